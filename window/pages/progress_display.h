#pragma once
// What Clean Now! shows while its worker runs: the window's progress window.
#include <cstdint>
#include <functional>

class QWidget;

class ProgressDisplay {
public:
    virtual ~ProgressDisplay() = default;
    // Shown over `page`, its bar busy until the first Step. `stop` is called when
    // the user asks the work to stop (Esc, a close); the display stays until End.
    virtual void Begin(QWidget* page, std::function<void()> stop) = 0;
    virtual void Step(int32_t position, int32_t maximum) = 0;
    virtual void End() = 0;
};
