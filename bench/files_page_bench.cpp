// The Files page during a big scan: the window on the Files page runs Scan Now!
// over ROOT while a 5 ms timer measures the longest the window's thread went
// without serving it; then the list's memory per row.
//   files_page_bench ROOT [MASK]...      (default mask "*"; run with a Release build)
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QTimer>

#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "bench/memory.h"
#include "window/controls/picture_button.h"
#include "window/found_files_model.h"
#include "window/main_window.h"
#include "window/message_box.h"
#include "window/pages/files_page.h"
#include "window/pages/filters_page.h"

namespace {


// Replaces the places to walk with `places`, so the scan covers just ROOT.
class Form : public MainWindow {
public:
    std::vector<std::string> places;
    void CollectSelectedPaths() override { run.selectedPaths = places; }
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: files_page_bench ROOT [MASK]...\n");
        return 2;
    }
    QApplication app(argc, argv);
    // Boxes print to stderr instead of opening, so none can block the event loop while the timer
    // measures it.
    tarnwell::ui::SetMessageBoxHook([](QMessageBox::Icon, const QString&, const QString& text) {
        std::fprintf(stderr, "box: %s\n", qPrintable(text));
    });
    Form form;
    form.trashMounts.emplace();
    form.places = {argv[1]};
    std::vector<tarnwell::FilterEntry> masks;
    // Each further argument becomes a mask with the description "bench". With none, "*" takes
    // every file.
    for (int i = 2; i < argc; ++i) masks.push_back({argv[i], "bench", true});
    if (masks.empty()) masks.push_back({"*", "bench", true});
    form.filtersPage->SetEntries(masks);
    form.show();
    form.GoNext();
    form.GoNext();
    // Lets the page changes settle before the heap and RSS baseline is taken.
    app.processEvents();

    FilesPage* page = form.filesPage;
    // Baseline for the per-row memory: whatever the scan adds shows up as the difference from
    // these readings.
    const long heap0 = HeapInUse(), rss0 = RssKiB();

    QElapsedTimer clock, sinceTick;
    qint64 worst = 0, worstAt = 0, ticks = 0, over50 = 0;
    std::vector<qint64> gaps;
    QTimer ping;
    ping.setTimerType(Qt::PreciseTimer);
    ping.setInterval(5);
    // The gap is the time since the previous tick. With a 5 ms interval, a gap of 62000 us means
    // the thread was busy for about 57 ms. The tick also ends the loop once the scan is over.
    QObject::connect(&ping, &QTimer::timeout, [&] {
        const qint64 gap = sinceTick.nsecsElapsed() / 1000;  // microseconds
        sinceTick.restart();
        ++ticks;
        gaps.push_back(gap);
        if (gap > 50000) ++over50;
        if (gap > worst) {
            worst = gap;
            worstAt = clock.elapsed();
        }
        if (!page->Scanning()) app.quit();
    });
    // Follow the end of the list, as a user watching rows arrive would.
    QObject::connect(page->filesModel(), &QAbstractItemModel::rowsInserted, page->filesView(),
                     [&] { page->filesView()->scrollToBottom(); });

    clock.start();
    sinceTick.start();
    ping.start();
    // The scan starts only after the clocks and the timer are running, so the first gap is counted
    // too.
    page->ScanNow();
    app.exec();
    const qint64 scanMs = clock.elapsed();
    ping.stop();

    const tarnwell::FoundRows& rows = page->filesModel()->rows();
    const long heap1 = HeapInUse(), rss1 = RssKiB();
    double nameBytes = 0;
    // The name bytes are summed so the heap per row can be split into names and everything else.
    for (size_t i = 0; i < rows.size(); ++i) nameBytes += static_cast<double>(rows[i].name.size());
    // n is 1 for an empty list, to avoid dividing by zero.
    const double n = rows.empty() ? 1.0 : static_cast<double>(rows.size());
    std::sort(gaps.begin(), gaps.end());
    // From the sorted gaps: with 1000 gaps this is index 990.
    const qint64 p99 = gaps.empty() ? 0 : gaps[gaps.size() * 99 / 100];

    // Ticks on a million rows, as Check All / Clear All do them.
    QElapsedTimer tick;
    tick.start();
    // Every row changes twice. processEvents brings the views' queued updates into the timed span.
    page->clearAllFilesButton()->click();
    page->checkAllFilesButton()->click();
    app.processEvents();
    const qint64 tickMs = tick.elapsed();

    std::printf("rows %zu  scan %lld ms  %s\n", rows.size(), static_cast<long long>(scanMs),
                qPrintable(form.statusCount->text() + "  " + form.statusSize->text()));
    std::printf("window thread: longest gap %.1f ms (at %lld ms), p99 %.1f ms, %lld gaps over 50 ms, %lld pings\n",
                worst / 1000.0, static_cast<long long>(worstAt), p99 / 1000.0, static_cast<long long>(over50),
                static_cast<long long>(ticks));
    // RSS is read in KiB, hence the factor of 1024 to get bytes.
    std::printf("memory: heap %.1f bytes/row (%.1f beyond the names' bytes), RSS %.1f bytes/row; sizeof row %zu\n",
                (heap1 - heap0) / n, (heap1 - heap0 - nameBytes) / n, (rss1 - rss0) * 1024.0 / n,
                sizeof(tarnwell::FoundFileEntry));
    std::printf("Clear All + Check All on every row: %lld ms\n", static_cast<long long>(tickMs));
    return 0;
}
