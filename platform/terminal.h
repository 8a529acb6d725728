#pragma once
// What a command-line program asks of the system about the terminal and the
// process: whether a stream is a terminal, its width, and Ctrl-C.
//
// POSIX implementation: terminal_posix.cpp.
#include <cstddef>
#include <memory>

namespace tarnwell::platform {

enum class Stream { kInput, kOutput, kError };

// Whether the stream is a terminal.
bool IsTerminal(Stream stream);
// The width in columns of the terminal the stream goes to; 0 when unknown.
size_t TerminalWidth(Stream stream);

// While one lives, Ctrl-C and a TERM call `onSignal` instead of ending the
// process; what was there before comes back when it goes. `onSignal` runs in a
// signal handler: it may only store into a lock-free atomic.
class InterruptCatcher {
public:
    explicit InterruptCatcher(void (*onSignal)());
    ~InterruptCatcher();
    InterruptCatcher(const InterruptCatcher&) = delete;
    InterruptCatcher& operator=(const InterruptCatcher&) = delete;

private:
    struct Saved;  // the handlers in place before, as the system keeps them
    std::unique_ptr<Saved> saved_;
};

}  // namespace tarnwell::platform
