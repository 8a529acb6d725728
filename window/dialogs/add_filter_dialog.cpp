#include "window/dialogs/add_filter_dialog.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>

Taddfilter::Taddfilter(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("addfilter"));
    setWindowTitle(QStringLiteral("Add filter"));
    resize(300, 142);
    move(495, 329);
    Label1 = new QLabel(QStringLiteral("Define the file type (for example: *.bak)"), this);
    Edit1 = new QLineEdit(this);
    Label2 = new QLabel(QStringLiteral("Enter filter description (for example: Temporary Files)"), this);
    Edit2 = new QLineEdit(this);
    Button1 = new QPushButton(QStringLiteral("Ok"), this);
    Button2 = new QPushButton(QStringLiteral("Cancel"), this);
    for (QLabel* l : {Label1, Label2}) {
        l->setWordWrap(true);
        l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    }
    Arrange();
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

void Taddfilter::Arrange() {
    // As laid out while each label takes one line; a label that needs two at the
    // dialog's font pushes what is below it down, so that no text is cut.
    const int width = 268;
    auto place = [width](QLabel* label, int y) {
        label->setGeometry(16, y, width, label->heightForWidth(width));
        return label->geometry().bottom() + 1;
    };
    const int below1 = place(Label1, 10);
    Edit1->setGeometry(16, std::max(30, below1 + 4), 265, 21);
    const int below2 = place(Label2, std::max(56, Edit1->geometry().bottom() + 5));
    Edit2->setGeometry(16, std::max(72, below2 + 3), 265, 21);
    const int buttons = std::max(104, Edit2->geometry().bottom() + 9);
    Button1->setGeometry(128, buttons, 75, 25);
    Button2->setGeometry(208, buttons, 75, 25);
}

void Taddfilter::changeEvent(QEvent* event) {
    QDialog::changeEvent(event);
    if (event->type() == QEvent::FontChange) Arrange();
}

void Taddfilter::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Typing goes into the mask each time, not to the button pressed last time.
    Edit1->setFocus(Qt::OtherFocusReason);
}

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
