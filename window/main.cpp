// Tarnwell: the junk-file cleaner's window.
#include <QApplication>

#include <cstdio>
#include <cstring>

#include "about/program_help.h"
#include "window/main_window.h"
#include "window/pictures.h"

namespace {

// --help prints this text first, then the shared tarnwell::kFilesAndEnvironmentHelp, then
// kWindowEnvironmentHelp, so the three pieces read as one page.
const char kWindowHelp[] =
    "NAME\n"
    "    tarnwell - find and remove junk files\n\n"
    "SYNOPSIS\n"
    "    tarnwell [QT-OPTION]...\n"
    "    tarnwell --help\n"
    "    tarnwell --version\n\n"
    "DESCRIPTION\n"
    "    Opens the Tarnwell window, a wizard of five pages: tick the drives or\n"
    "    folders to search (Drives) and the masks to look for (Filters), scan and\n"
    "    untick the files to keep (Files), choose whether to delete them, send them\n"
    "    to the Trash or move them into a junk folder (Clean), and read the report\n"
    "    (Result). The options of the Clean page and the list of masks are kept\n"
    "    when the window closes.\n\n"
    "    The ? button opens the help page, Tarnwell.html, with the desktop's\n"
    "    handler (xdg-open). It is looked for beside the program, then in\n"
    "    ../share/doc/tarnwell from the program's folder (/usr/share/doc/tarnwell\n"
    "    for the package).\n\n"
    "    The same engine runs without a window as tarnwell-cli(1).\n\n"
    "OPTIONS\n"
    "    -h, --help    Show this text.\n"
    "    --version     Print the version.\n\n"
    "    The options every Qt program takes are accepted too, such as\n"
    "    '-platform NAME' and '-style STYLE'.\n\n"
    "EXIT STATUS\n"
    "    0  the window was closed\n\n"
    "    Any other status means the window could not start, for instance without a\n"
    "    display; Qt tells why on stderr.\n\n";

// Printed last, after the shared text, with its entries indented to continue that text's list; it
// ends the page with SEE ALSO.
const char kWindowEnvironmentHelp[] =
    "    DISPLAY, WAYLAND_DISPLAY  \n"
    "                     The display the window opens on.\n"
    "    QT_QPA_PLATFORM  The Qt platform plugin (xcb, wayland, offscreen, ...).\n"
    "    PATH             Where xdg-open is looked for.\n\n"
    "SEE ALSO\n"
    "    tarnwell-cli(1), xdg-open(1)\n";

}  // namespace

int main(int argc, char** argv) {
    // Answered before Qt starts, so that they work without a display.
    for (int i = 1; i < argc; ++i) {
        // The first --help, -h or --version in argv wins and exits with 0. Any other argument is
        // left for QApplication.
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(kWindowHelp, stdout);
            std::fputs(tarnwell::kFilesAndEnvironmentHelp, stdout);
            std::fputs(kWindowEnvironmentHelp, stdout);
            return 0;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::fputs(tarnwell::VersionLine("tarnwell").c_str(), stdout);
            return 0;
        }
    }
    // QApplication takes argc by reference and may remove from argc and argv the Qt options it
    // recognises.
    QApplication app(argc, argv);
    // Sets the application's name, desktop file name, icon and font before any window exists, so
    // that MainWindow and its dialogs inherit them.
    tarnwell::ui::SetUpApplication();
    // The window makes the Add filter dialog and the progress window, hidden.
    MainWindow window;
    window.show();
    // exec returns when the last window has closed, and its value becomes the process's exit
    // status.
    return app.exec();
}
