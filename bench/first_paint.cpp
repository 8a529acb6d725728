// Start to first paint of the main window: from the process's start (as the
// kernel records it) and from main() to the end of the window's first paint
// event. Prints both in milliseconds and exits. Run it under a real display
// server (bench/first_paint runs it under Xvfb).
#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QTimer>

#include <cstdio>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

#include "window/main_window.h"

namespace {

// Milliseconds since the process started, from /proc/self/stat's start time.
double SinceProcessStart() {
    std::ifstream stat("/proc/self/stat");
    std::string line;
    std::getline(stat, line);
    std::istringstream rest(line.substr(line.rfind(')') + 2));
    std::string field;
    for (int i = 3; i <= 22; ++i) rest >> field;  // field 22: starttime, in clock ticks since boot
    const double started = std::stod(field) / sysconf(_SC_CLK_TCK);
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    return (now.tv_sec + now.tv_nsec / 1e9 - started) * 1000.0;
}

class FirstPaint : public QObject {
public:
    explicit FirstPaint(const QElapsedTimer& sinceMain) : sinceMain_(sinceMain) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && !done_) {
            done_ = true;
            // Report once this paint has been delivered.
            QTimer::singleShot(0, [this] {
                std::printf("first paint: %.1f ms after main(), %.0f ms after process start\n",
                            sinceMain_.nsecsElapsed() / 1e6, SinceProcessStart());
                QCoreApplication::quit();
            });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    const QElapsedTimer& sinceMain_;
    bool done_ = false;
};

}  // namespace

int main(int argc, char** argv) {
    QElapsedTimer sinceMain;
    sinceMain.start();
    QApplication app(argc, argv);
    tarnwell::ui::SetUpApplication();
    MainWindow window;
    FirstPaint probe(sinceMain);
    window.installEventFilter(&probe);
    window.show();
    return app.exec();
}
