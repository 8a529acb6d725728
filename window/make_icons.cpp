// Writes the program's icon as PNG files for the desktop's icon theme:
// make_icons <folder> writes <folder>/<n>x<n>/apps/tarnwell.png for 16 to 256: the
// menus and launchers of today ask for the large ones.
#include <QDir>
#include <QGuiApplication>

#include <cstdio>

#include "window/pictures.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_icons <folder>\n");
        return 2;
    }
    QGuiApplication app(argc, argv);
    const QString root = QString::fromLocal8Bit(argv[1]);
    for (int size : {16, 32, 48, 64, 128, 256}) {
        const QString dir = QStringLiteral("%1/%2x%2/apps").arg(root).arg(size);
        if (!QDir().mkpath(dir) || !tarnwell::ui::ProgramIcon(size).save(dir + QStringLiteral("/tarnwell.png"))) {
            std::fprintf(stderr, "make_icons: cannot write %s\n", qPrintable(dir));
            return 1;
        }
    }
    return 0;
}
