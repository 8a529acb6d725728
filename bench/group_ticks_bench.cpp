// Group ticks on a big files list: a shown Files list over ROWS rows (1,000 rows
// per folder, each row found by one of 49 masks in turn) times each action of the
// row menu on the window's thread, the repaint it causes included, and Check All /
// Clear All beside them, each with the ticked total it updates (target 50 ms);
// sorting by each column and finding in paths (target 1 s); then how long Export
// List… takes to make its text (on a worker: the window does not wait for it).
//   group_ticks_bench [ROWS]      (default 1000000; run with a Release build)
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QTableView>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "window/found_files_model.h"
#include "window/pages/files_page.h"

namespace {

constexpr int kRounds = 5;

// The slowest of kRounds runs of `action`, in milliseconds, events served after each.
template <class Action>
double Slowest(QApplication& app, Action&& action) {
    double worst = 0;
    for (int i = 0; i < kRounds; ++i) {
        QElapsedTimer t;
        t.start();
        action(i);
        app.processEvents();
        worst = std::max(worst, t.nsecsElapsed() / 1e6);
    }
    return worst;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const size_t count = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1000000;
    FilesPage page;
    page.resize(520, 260);
    page.show();

    std::vector<tarnwell::FilterEntry> masks;
    for (int i = 0; i < 49; ++i) masks.push_back({"*.m" + std::to_string(i), "bench"});
    tarnwell::FoundFiles rows;
    rows.reserve(count);
    std::shared_ptr<tarnwell::FoundFolder> folder;
    for (size_t i = 0; i < count; ++i) {
        if (i % 1000 == 0) {
            folder = std::make_shared<tarnwell::FoundFolder>();
            folder->path = "/bench/tree/folder" + std::to_string(i / 1000);
        }
        tarnwell::FoundFileEntry row;
        row.folder = folder;
        row.name = "file" + std::to_string(i) + ".m" + std::to_string(i % 49);
        row.size = i;
        row.mask = static_cast<uint32_t>(i % 49);
        rows.push_back(std::move(row));
    }
    page.filesModel()->Append(rows);
    page.filesModel()->SetMasks(masks);
    app.processEvents();
    const int n = page.filesModel()->rowCount();
    // A row in the middle of the list, shown as a user scrolled there would see it.
    const int middle = n / 2;
    page.filesView()->scrollTo(page.filesModel()->index(middle, 0));
    app.processEvents();

    std::printf("rows %d, %d folders, 49 masks; slowest of %d runs, repaint included\n", n, (n + 999) / 1000, kRounds);
    const auto line = [](const char* what, double ms) { std::printf("  %-36s %8.2f ms\n", what, ms); };
    // Each round acts on another folder or mask, so every run changes rows.
    line("Untick all files in this folder", Slowest(app, [&](int i) { page.TickFolder(middle + i * 1000, false); }));
    line("Tick all files in this folder", Slowest(app, [&](int i) { page.TickFolder(middle + i * 1000, true); }));
    line("Untick all files found by this mask", Slowest(app, [&](int i) { page.TickMask(middle + i, false); }));
    line("Tick all files found by this mask", Slowest(app, [&](int i) { page.TickMask(middle + i, true); }));
    line("Clear All", Slowest(app, [&](int) { page.ClearAllFiles(); }));
    line("Check All", Slowest(app, [&](int) { page.CheckAllFiles(); }));
    FoundFilesModel* model = page.filesModel();
    line("One tick, the ticked total shown", Slowest(app, [&](int i) {
             model->setData(model->index(middle + i, 0), i % 2 ? Qt::Checked : Qt::Unchecked, Qt::CheckStateRole);
         }));
    std::printf("  %s\n", page.tickedTotal()->text().toUtf8().constData());
    std::printf("  target for the above: 50 ms each\n");
    const auto once = [&](auto&& action) {
        QElapsedTimer timer;
        timer.start();
        action();
        app.processEvents();
        return timer.nsecsElapsed() / 1e6;
    };
    line("Sort by File", once([&] { page.SortByColumn(FoundFilesModel::kFileColumn, false); }));
    line("Sort by File, descending", once([&] { page.SortByColumn(FoundFilesModel::kFileColumn, false); }));
    line("Sort by Path", once([&] { page.SortByColumn(FoundFilesModel::kPathColumn, false); }));
    line("Sort by File Size", once([&] { page.SortByColumn(FoundFilesModel::kSizeColumn, false); }));
    line("Walk order again (Ctrl+click)", once([&] { page.SortByColumn(FoundFilesModel::kFileColumn, true); }));
    line("Find \"folder77\" in paths", once([&] { model->ShowOnly(QStringLiteral("folder77")); }));
    line("Find cleared", once([&] { model->ShowOnly({}); }));
    std::printf("  target for sorting and finding: 1000 ms each\n");
    QElapsedTimer t;
    t.start();
    const std::string csv = page.filesModel()->Csv();
    std::printf("  %-36s %8.2f ms (%zu bytes)\n", "Export List: the CSV text", t.nsecsElapsed() / 1e6, csv.size());
    return 0;
}
