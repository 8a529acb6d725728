/*
 * Draws one status line on stderr. Show throttles each text, cuts it to fit, returns the cursor to
 * the line start and erases the line before writing. Clear erases the line only once something was
 * shown.
 */
#include "cli/progress_line.h"

#include <cstdio>

#include "platform/terminal.h"

namespace tarnwell::cli {

ProgressLine::ProgressLine(bool wanted) : on_(wanted && platform::IsTerminal(platform::Stream::kError)) {}

void ProgressLine::Show(const std::string& text, bool force) {
    if (!on_) return;
    auto now = std::chrono::steady_clock::now();
    if (!force && shown_ && now - last_ < std::chrono::milliseconds(50)) return;
    last_ = now;
    const size_t columns = platform::TerminalWidth(platform::Stream::kError);
    size_t width = columns > 0 ? columns : 80;
    std::string line = text;
    // The text stops short of the last column, and a width of 0 falls back to 80: with 80 columns
    // at most 79 bytes are shown.
    if (line.size() >= width) line.resize(width - 1);
    std::fprintf(stderr, "\r\033[K%s", line.c_str());
    std::fflush(stderr);
    shown_ = true;
}

void ProgressLine::Clear() {
    if (shown_) std::fputs("\r\033[K", stderr);
    shown_ = false;
}

}  // namespace tarnwell::cli
