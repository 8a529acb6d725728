// Measures how long the location tree takes to show the children of a folder with
// many sub-folders: the first expansion (listing, node creation, layout), the paint
// that initialises and draws the visible rows, and the relayout that settles their
// expand buttons.
//   tree_expand [count=10000] [runs=5]
#include <QApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "platform/paths.h"
#include "window/controls/location_tree.h"

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    const int count = argc > 1 ? std::atoi(argv[1]) : 10000;
    const int runs = argc > 2 ? std::atoi(argv[2]) : 5;

    const char* tmp = std::getenv("TMPDIR");
    std::string base = std::string(tmp && *tmp ? tmp : "/tmp") + "/tree_expand.XXXXXX";
    if (!mkdtemp(base.data())) return 1;
    const std::string parent = tarnwell::JoinPath(base, "big");
    mkdir(parent.c_str(), 0755);
    // Every other sub-folder holds a folder, the rest a file, so each child needs a
    // real probe to decide its expand button.
    for (int i = 0; i < count; ++i) {
        const std::string dir = tarnwell::JoinPath(parent, "folder-" + std::to_string(i));
        mkdir(dir.c_str(), 0755);
        if (i % 2)
            mkdir(tarnwell::JoinPath(dir, "sub").c_str(), 0755);
        else
            std::fclose(std::fopen(tarnwell::JoinPath(dir, "file").c_str(), "w"));
    }

    std::vector<double> times;
    for (int run = 0; run < runs; ++run) {
        LocationTree tree;
        tree.resize(600, 800);
        tree.setDrives({tarnwell::AddSlash(base)});
        tree.show();
        app.processEvents();
        tree.viewport()->grab();
        tree.expand(tree.locationModel()->index(0, 0));
        tree.viewport()->grab();
        const QModelIndex big = tree.locationModel()->index(0, 0, tree.locationModel()->index(0, 0));
        QElapsedTimer timer;
        timer.start();
        tree.expand(big);
        tree.viewport()->grab();
        // Include settling the expand buttons of the rows just painted.
        app.processEvents();
        tree.viewport()->grab();
        times.push_back(timer.nsecsElapsed() / 1e6);
        if (tree.locationModel()->rowCount(big) != count) {
            std::fprintf(stderr, "expected %d children, got %d\n", count, tree.locationModel()->rowCount(big));
            return 1;
        }
    }
    std::sort(times.begin(), times.end());
    std::printf("expand %d sub-folders: median %.1f ms, best %.1f ms, worst %.1f ms (%d runs, warm cache)\n", count,
                times[times.size() / 2], times.front(), times.back(), runs);
    std::system(("rm -rf '" + base + "'").c_str());
    return 0;
}
