/*
 * Hands paths to the desktop without blocking. OpenWithDesktop starts xdg-open as a process nobody
 * owns and turns its later outcome into error boxes. ShowInFileManager asks the file manager on
 * the session bus to select a file, and falls back to OpenWithDesktop on the folder. DesktopTarget
 * and FileUri turn byte paths into text the desktop takes. Every outcome arrives through signals
 * after these functions have returned.
 */
#include "window/desktop_open.h"

#include <QByteArray>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QProcess>
#include <QStringList>

#include "platform/error.h"
#include "window/message_box.h"

namespace tarnwell::ui {

QProcess* OpenWithDesktop(const QString& target, const QString& failure, QObject* owner, const QString& noProgram) {
    // xdg-open may stay until the viewer it started is closed: it is watched, never
    // waited for. Nobody owns it, so closing the window kills no viewer; it goes
    // once it has ended.
    auto* handler = new QProcess;
    // A process that never started emits no finished, which is why the errorOccurred handler below
    // deletes it instead.
    QObject::connect(handler, &QProcess::finished, handler, &QObject::deleteLater);
    QObject::connect(handler, &QProcess::errorOccurred, handler, [handler](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart) handler->deleteLater();
    });
    // Nothing able to open it: xdg-open says so by its exit status (3 when no
    // program handles the type), or is not there at all.
    const QString none = noProgram.isEmpty() ? failure : noProgram;
    // Tied to owner, so these handlers go with it while the process runs on. Exit code 3 shows
    // none, any other nonzero code or a crash shows failure, and 0 shows nothing.
    QObject::connect(handler, &QProcess::finished, owner, [failure, none](int code, QProcess::ExitStatus status) {
        if (status == QProcess::NormalExit && code == 3) ShowError(none);
        else if (status != QProcess::NormalExit || code != 0) ShowError(failure);
    });
    QObject::connect(handler, &QProcess::errorOccurred, owner, [none](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart) ShowError(none);
    });
    handler->setProcessChannelMode(QProcess::ForwardedChannels);
    handler->setStandardInputFile(QProcess::nullDevice());
    handler->start(QStringLiteral("xdg-open"), {target});
    return handler;
}

QString FileUri(const std::string& path) {
    // Only letters, digits, the unreserved marks and the slash stay plain, so the result is ASCII
    // and fromLatin1 keeps it as it is: a space becomes %20.
    return QStringLiteral("file://") + QString::fromLatin1(QByteArray::fromStdString(path).toPercentEncoding("/"));
}

QString DesktopTarget(const std::string& path) {
    const QString text = QString::fromUtf8(path.data(), static_cast<qsizetype>(path.size()));
    // fromUtf8 replaces invalid bytes, so the re-encoded text differs from path exactly when path
    // was not valid UTF-8.
    if (text.toUtf8().toStdString() == path) return text;
    return FileUri(path);
}

void ShowInFileManager(const std::string& path, const std::string& folder, QObject* owner) {
    const QString service = QStringLiteral("org.freedesktop.FileManager1");
    const QString failure = QString::fromStdString(Format("Unable to open %s", folder));
    // Captured by value, since it may run from the reply handler after this function has returned.
    auto openFolder = [folder, failure, owner] { OpenWithDesktop(DesktopTarget(folder), failure, owner); };
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface() || !bus.interface()->isServiceRegistered(service).value()) {
        openFolder();
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(service, QStringLiteral("/org/freedesktop/FileManager1"),
                                                       service, QStringLiteral("ShowItems"));
    call << QStringList{FileUri(path)} << QString();
    // Parented to owner, so the watcher goes with the owner if no reply has come; otherwise the
    // handler deletes it.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), owner);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, owner, [openFolder](QDBusPendingCallWatcher* w) {
        if (w->isError()) openFolder();
        w->deleteLater();
    });
}

}  // namespace tarnwell::ui
