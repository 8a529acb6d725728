#pragma once
// One status line on stderr, rewritten in place; silent when stderr is no terminal.
#include <chrono>
#include <string>

namespace tarnwell::cli {

class ProgressLine {
public:
    // `wanted`: false keeps it silent (--quiet).
    explicit ProgressLine(bool wanted = true);
    ~ProgressLine() { Clear(); }
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    // Shows `text`, cut to the terminal's width. Calls closer than 50 ms apart are
    // dropped unless `force` is set, so a fast loop costs no terminal writes.
    void Show(const std::string& text, bool force = false);
    void Clear();

private:
    bool on_;
    bool shown_ = false;
    std::chrono::steady_clock::time_point last_{};
};

}  // namespace tarnwell::cli
