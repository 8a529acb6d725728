// Tarnwell: the junk-file cleaner's window.
#include <QApplication>

#include "app/main_window_ui.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    tarnwell::ui::SetUpApplication();
    // The window makes the Add filter dialog and the progress window, hidden.
    Tmainform mainform;
    mainform.show();
    return app.exec();
}
