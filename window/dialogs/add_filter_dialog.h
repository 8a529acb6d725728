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

    QLabel* maskLabel;
    QLineEdit* maskEdit;  // the mask
    QLabel* descriptionLabel;
    QLineEdit* descriptionEdit;  // the description
    QPushButton* okButton;  // "Ok"
    QPushButton* cancelButton;  // "Cancel"

    // The title bar's close gives Cancel.
    void reject() override { done(kCancel); }

private:
    void Arrange();

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};
