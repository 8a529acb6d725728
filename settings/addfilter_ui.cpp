/*
 * Builds a fixed-layout dialog with a field for a file mask, a field for its description, and Ok
 * and Cancel buttons. Ok ends the dialog with kOk and Cancel with kCancel. Tab moves from the mask
 * field to the description field, then to Ok, then to Cancel.
 */
#include "settings/addfilter_ui.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

Taddfilter::Taddfilter(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("addfilter"));
    setWindowTitle(QStringLiteral("Add filter"));
    resize(300, 142);
    move(495, 329);
    Label1 = new QLabel(QStringLiteral("Define the file type (for example: *.bak)"), this);
    Label1->setGeometry(16, 12, 284, 16);
    Edit1 = new QLineEdit(this);
    Edit1->setGeometry(16, 30, 265, 21);
    Label2 = new QLabel(QStringLiteral("Enter filter description (for example: Temporary Files)"), this);
    Label2->setGeometry(16, 54, 284, 16);
    QFont narrow = Label2->font();  // the example is long for the dialog's width
    narrow.setFamily(QStringLiteral("DejaVu Sans Condensed"));
    narrow.setStretch(QFont::Condensed);
    Label2->setFont(narrow);
    Edit2 = new QLineEdit(this);
    Edit2->setGeometry(16, 72, 265, 21);
    Button1 = new QPushButton(QStringLiteral("Ok"), this);
    Button1->setGeometry(128, 104, 75, 25);
    Button2 = new QPushButton(QStringLiteral("Cancel"), this);
    Button2->setGeometry(208, 104, 75, 25);
    // Clearing autoDefault keeps QDialog from making either button the one that Return presses.
    for (QPushButton* b : {Button1, Button2}) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }
    connect(Button1, &QPushButton::clicked, this, [this] { done(kOk); });
    connect(Button2, &QPushButton::clicked, this, [this] { done(kCancel); });
    setTabOrder(Edit1, Edit2);
    setTabOrder(Edit2, Button1);
    setTabOrder(Button1, Button2);
}

// Swallowing these keys skips QDialog's reject on Escape and its default button on Return, so only
// a button click closes the dialog; every other key goes on to QDialog.
void Taddfilter::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Escape:
        case Qt::Key_Return:
        case Qt::Key_Enter:
            event->accept();  // neither button is the default or the cancel button
            return;
    }
    QDialog::keyPressEvent(event);
}
