/*
 * Lays out the Add filter dialog at fixed pixel positions, and ends exec() with kOk or kCancel
 * from its buttons or its keys. Arrange stacks the labels and edits from top to bottom, letting a
 * wrapped label push the rest down. It runs at construction and on every font change. No button is
 * a default, so keyPressEvent decides what Enter does.
 */
#include "window/dialogs/add_filter_dialog.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>

AddFilterDialog::AddFilterDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("addfilter"));
    setWindowTitle(QStringLiteral("Add filter"));
    resize(300, 142);
    move(495, 329);
    maskLabel_ = new QLabel(QStringLiteral("Define the file type (for example: *.bak)"), this);
    maskEdit_ = new QLineEdit(this);
    descriptionLabel_ = new QLabel(QStringLiteral("Enter filter description (for example: Temporary Files)"), this);
    descriptionEdit_ = new QLineEdit(this);
    okButton_ = new QPushButton(QStringLiteral("Ok"), this);
    cancelButton_ = new QPushButton(QStringLiteral("Cancel"), this);
    for (QLabel* l : {maskLabel_, descriptionLabel_}) {
        l->setWordWrap(true);
        l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    }
    Arrange();
    // With no default or auto-default button, QDialog presses none on Enter, which leaves Enter to
    // keyPressEvent below.
    for (QPushButton* b : {okButton_, cancelButton_}) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }
    // Both end through done() with the class's own codes: kCancel is 2, so callers compare against
    // kCancel rather than QDialog::Rejected.
    connect(okButton_, &QPushButton::clicked, this, [this] { done(kOk); });
    connect(cancelButton_, &QPushButton::clicked, this, [this] { done(kCancel); });
    setTabOrder(maskEdit_, descriptionEdit_);
    setTabOrder(descriptionEdit_, okButton_);
    setTabOrder(okButton_, cancelButton_);
}

QString AddFilterDialog::Mask() const { return maskEdit_->text(); }
QString AddFilterDialog::Description() const { return descriptionEdit_->text(); }

void AddFilterDialog::Arrange() {
    // As laid out while each label takes one line; a label that needs two at the
    // dialog's font pushes what is below it down, so that no text is cut.
    const int width = 268;
    auto place = [width](QLabel* label, int y) {
        // heightForWidth gives the wrapped height at the current font; bottom() is the last row
        // inside, so the lambda returns the first free row.
        label->setGeometry(16, y, width, label->heightForWidth(width));
        return label->geometry().bottom() + 1;
    };
    // With labels 13 pixels high: the mask label ends at 22, its edit stays at 30 and ends at 50,
    // the second label sits at 56 and ends at 68, its edit stays at 72 and the buttons at 104.
    const int below1 = place(maskLabel_, 10);
    maskEdit_->setGeometry(16, std::max(30, below1 + 4), 265, 21);
    const int below2 = place(descriptionLabel_, std::max(56, maskEdit_->geometry().bottom() + 5));
    descriptionEdit_->setGeometry(16, std::max(72, below2 + 3), 265, 21);
    const int buttons = std::max(104, descriptionEdit_->geometry().bottom() + 9);
    okButton_->setGeometry(128, buttons, 75, 25);
    cancelButton_->setGeometry(208, buttons, 75, 25);
}

void AddFilterDialog::changeEvent(QEvent* event) {
    QDialog::changeEvent(event);
    // Label heights depend on the font, so a new font means new positions.
    if (event->type() == QEvent::FontChange) Arrange();
}

void AddFilterDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Typing goes into the mask each time, not to the button pressed last time.
    maskEdit_->setFocus(Qt::OtherFocusReason);
}

void AddFilterDialog::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Escape:
            done(kCancel);
            return;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // Enter on Cancel is Cancel; anywhere else it is Ok.
            done(focusWidget() == cancelButton_ ? kCancel : kOk);
            return;
    }
    QDialog::keyPressEvent(event);
}
