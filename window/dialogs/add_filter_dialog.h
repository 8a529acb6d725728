#pragma once
// The Add filter dialog: made once, shown for every "Add filter"; its edits keep
// the last texts typed. exec() gives kOk or kCancel; Enter and Esc press neither.
#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

class Taddfilter : public QDialog {
public:
    enum Result { kOk = 1, kCancel = 2 };
    explicit Taddfilter(QWidget* parent = nullptr);

    QLabel* Label1;
    QLineEdit* Edit1;  // the mask
    QLabel* Label2;
    QLineEdit* Edit2;  // the description
    QPushButton* Button1;  // "Ok"
    QPushButton* Button2;  // "Cancel"

    // The title bar's close gives Cancel.
    void reject() override { done(kCancel); }

private:
    void Arrange();

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};
