#pragma once
// What Clean Now! shows while its worker runs: the window's progress window.
#include <cstdint>

class QWidget;

class ProgressDisplay {
public:
    virtual ~ProgressDisplay() = default;
    // Shown over `page`, its bar busy until the first Step.
    virtual void Begin(QWidget* page) = 0;
    virtual void Step(int32_t position, int32_t maximum) = 0;
    virtual void End() = 0;
};
