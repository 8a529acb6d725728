#include "window/message_box.h"

#include <QApplication>
#include <QPushButton>

namespace tarnwell::ui {
namespace {

MessageBoxHook& Hook() {
    static MessageBoxHook hook;
    return hook;
}

QuestionHook& AskHook() {
    static QuestionHook hook;
    return hook;
}

// The box belongs over the program's window even when no window of ours has the
// focus (a start-up error, a desktop that does not activate windows).
QWidget* Owner() {
    if (QWidget* active = QApplication::activeWindow()) return active;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->windowType() == Qt::Window) return w;
    return nullptr;
}

void Show(QMessageBox::Icon icon, const QString& title, const QString& text) {
    if (Hook()) {
        Hook()(icon, title, text);
        return;
    }
    QMessageBox box(icon, title, text, QMessageBox::Ok, Owner());
    box.exec();
}

}  // namespace

void SetMessageBoxHook(MessageBoxHook hook) { Hook() = std::move(hook); }

void SetQuestionHook(QuestionHook hook) { AskHook() = std::move(hook); }

bool AskToGoAhead(const QString& text, const QString& action) {
    if (AskHook()) return AskHook()(text, action);
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Tarnwell"), text, QMessageBox::NoButton, Owner());
    // Its first letter with Alt presses it, as a deliberate second key.
    QPushButton* goAhead = box.addButton(QLatin1Char('&') + action, QMessageBox::DestructiveRole);
    QPushButton* cancel = box.addButton(QMessageBox::Cancel);
    box.setDefaultButton(cancel);
    box.setEscapeButton(cancel);
    box.exec();
    return box.clickedButton() == goAhead;
}

void ShowInformation(const QString& text) {
    Show(QMessageBox::Information, QStringLiteral("Information"), text);
}

void ShowError(const QString& text) {
    QString shown = text.trimmed();
    if (!shown.endsWith(u'.')) shown += u'.';
    Show(QMessageBox::Critical, QStringLiteral("Tarnwell"), shown);
}

}  // namespace tarnwell::ui
