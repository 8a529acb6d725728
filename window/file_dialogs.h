#pragma once
// Where the program's file dialogs open: Export List… and Save Report… in the
// home folder until the user has saved somewhere, then where they last did; the
// junk folder's picker at the folder in use (or as near to it as exists).
#include <QString>

class QWidget;

namespace tarnwell::ui {

// A save dialog starting in `lastFolder` (the home folder while it is empty) with
// `fileName` proposed; `lastFolder` becomes the chosen file's folder. Empty when cancelled.
QString AskSavePath(QWidget* parent, const QString& title, const QString& fileName, const QString& filter,
                    QString& lastFolder);

// The folder picker, opened at `current` or its nearest existing parent.
QString AskFolder(QWidget* parent, const QString& title, const QString& current);

}  // namespace tarnwell::ui
