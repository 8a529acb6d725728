#pragma once
// The program's two message boxes: the information box of a refused step and the
// error box of any error that reaches the top of a handler.
#include <QMessageBox>
#include <QString>

#include <exception>
#include <functional>
#include <string>

#include "platform/error.h"

namespace tarnwell::ui {

// Replaces the real boxes (tests): the hook gets the icon, title and text instead.
using MessageBoxHook = std::function<void(QMessageBox::Icon, const QString& title, const QString& text)>;
void SetMessageBoxHook(MessageBoxHook hook);

// Replaces the real question (tests): the hook answers instead of the user.
using QuestionHook = std::function<bool(const QString& text, const QString& action)>;
void SetQuestionHook(QuestionHook hook);

// "Tarnwell", warning icon, a button named `action` and Cancel, which is the
// default and what Esc and closing the box give; true only for `action`.
bool AskToGoAhead(const QString& text, const QString& action);

// "Information", information icon, one OK; waits until it is closed.
void ShowInformation(const QString& text);
// "Tarnwell", critical icon, one OK; the text ends with a full stop.
void ShowError(const QString& text);
inline void ShowError(const std::string& text) { ShowError(QString::fromStdString(text)); }

// Runs a handler's body; whatever error leaves it is shown in the error box and
// the program goes on.
template <class Body>
bool Guarded(Body&& body) {
    try {
        body();
        return true;
    } catch (const std::exception& e) {
        ShowError(std::string(e.what()));
    } catch (...) {
        ShowError(QStringLiteral("Unexpected error"));
    }
    return false;
}

}  // namespace tarnwell::ui
