/*
 * Opens Qt's save and folder dialogs at a starting folder worked out from the caller's state, and
 * records the folder a save went to.
 */
#include "window/file_dialogs.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

namespace tarnwell::ui {

QString AskSavePath(QWidget* parent, const QString& title, const QString& fileName, const QString& filter,
                    QString& lastFolder) {
    const QString folder = lastFolder.isEmpty() ? QDir::homePath() : lastFolder;
    const QString chosen = QFileDialog::getSaveFileName(parent, title, QDir(folder).filePath(fileName), filter);
    if (!chosen.isEmpty()) lastFolder = QFileInfo(chosen).absolutePath();
    return chosen;
}

QString AskFolder(QWidget* parent, const QString& title, const QString& current) {
    QString start = current.isEmpty() ? QDir::homePath() : QDir::cleanPath(current);
    // Climbs one parent at a time from a path that is not a directory, such as /home/u/gone/x to
    // /home/u/gone to /home/u. It stops at the first existing directory, the root or an empty
    // path.
    while (!QFileInfo(start).isDir() && start != QDir::rootPath() && !start.isEmpty())
        start = QFileInfo(start).absolutePath();
    return QFileDialog::getExistingDirectory(parent, title, start, QFileDialog::ShowDirsOnly);
}

}  // namespace tarnwell::ui
