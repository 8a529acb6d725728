/*
 * Shows message boxes, or passes icon, title and text to a hook when one is set, so a caller such
 * as the benchmark can take the text without a modal dialog.
 */
#include "app/message_box_ui.h"

#include <QApplication>

namespace tarnwell::ui {
namespace {

// A function-local static, made on first use and empty until SetMessageBoxHook fills it.
MessageBoxHook& Hook() {
    static MessageBoxHook hook;
    return hook;
}

void Show(QMessageBox::Icon icon, const QString& title, const QString& text) {
    if (Hook()) {
        Hook()(icon, title, text);
        return;
    }
    QMessageBox box(icon, title, text, QMessageBox::Ok, QApplication::activeWindow());
    box.exec();
}

}  // namespace

void SetMessageBoxHook(MessageBoxHook hook) { Hook() = std::move(hook); }

void ShowInformation(const QString& text) {
    Show(QMessageBox::Information, QStringLiteral("Information"), text);
}

void ShowError(const QString& text) {
    QString shown = text.trimmed();
    // Trimmed first, so "Failed\n" becomes "Failed.", while "Done." stays as it is.
    if (!shown.endsWith(u'.')) shown += u'.';
    Show(QMessageBox::Critical, QStringLiteral("Tarnwell"), shown);
}

}  // namespace tarnwell::ui
