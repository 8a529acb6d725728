#pragma once
// Handing files to the desktop: its handler for a file's type (xdg-open) and its
// file manager, neither waited for.
#include <QString>

#include <string>

class QObject;
class QProcess;

namespace tarnwell::ui {

// Runs xdg-open on `target` (a path or a URI, one argument, no shell) without
// waiting for it. When it cannot be started or reports a failure, `failure` is
// shown in the error box once that is known, as long as `owner` lives. Returns
// the handler's process, which deletes itself once it has ended. When no program
// is there to show it (no xdg-open, or its exit status 3), `noProgram` is shown
// instead, when given.
QProcess* OpenWithDesktop(const QString& target, const QString& failure, QObject* owner,
                          const QString& noProgram = {});

// What to hand the desktop for the file at `path` (bytes): the path itself when it
// is valid UTF-8, else a file:// URI with its bytes percent-encoded, the one form
// that carries them unchanged.
QString DesktopTarget(const std::string& path);
// "file://" and the path with every byte but letters, digits, "-._~/" percent-encoded.
QString FileUri(const std::string& path);

// Shows the file at `path` selected in the desktop's file manager when one answers
// on the session bus as org.freedesktop.FileManager1; otherwise, or when it
// refuses, opens `folder` (the file's folder) with OpenWithDesktop.
void ShowInFileManager(const std::string& path, const std::string& folder, QObject* owner);

}  // namespace tarnwell::ui
