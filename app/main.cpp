// Tarnwell: the junk-file cleaner's window.
#include <QApplication>

#include "app/main_window_ui.h"
#include "app/pictures_ui.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tarnwell"));
    QApplication::setApplicationDisplayName(QStringLiteral("Tarnwell"));
    QApplication::setDesktopFileName(QStringLiteral("tarnwell"));
    QApplication::setWindowIcon(tarnwell::ui::ProgramIconSet());
    QApplication::setFont(tarnwell::ui::WindowFont());
    // The window makes the Add filter dialog and the progress window, hidden.
    Tmainform mainform;
    mainform.show();
    return app.exec();
}
