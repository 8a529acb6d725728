#pragma once
// The Add filter dialog: made once, shown for every "Add filter"; its edits keep
// the last texts typed. exec() gives kOk or kCancel; Enter and Esc press neither.
#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

class AddFilterDialog : public QDialog {
public:
    enum Result { kOk = 1, kCancel = 2 };
    explicit AddFilterDialog(QWidget* parent = nullptr);

    // The texts as typed.
    QString Mask() const;
    QString Description() const;

    // The title bar's close gives Cancel.
    void reject() override { done(kCancel); }

    /// \internal The dialog's widgets, for tests only.
    QLabel* maskLabel() const { return maskLabel_; }
    QLineEdit* maskEdit() const { return maskEdit_; }
    QLabel* descriptionLabel() const { return descriptionLabel_; }
    QLineEdit* descriptionEdit() const { return descriptionEdit_; }
    QPushButton* okButton() const { return okButton_; }
    QPushButton* cancelButton() const { return cancelButton_; }

private:
    void Arrange();

    QLabel* maskLabel_;
    QLineEdit* maskEdit_;
    QLabel* descriptionLabel_;
    QLineEdit* descriptionEdit_;
    QPushButton* okButton_;
    QPushButton* cancelButton_;

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};
