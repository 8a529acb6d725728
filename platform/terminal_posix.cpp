/*
 * POSIX answers for the terminal queries. Descriptors 0, 1 and 2 stand for the streams, and one
 * process-wide atomic carries the callback from an InterruptCatcher to the C handler that the
 * signals reach.
 */
#include "platform/terminal.h"

#include <atomic>
#include <csignal>
#include <sys/ioctl.h>
#include <unistd.h>

namespace tarnwell::platform {

namespace {
int Descriptor(Stream stream) {
    switch (stream) {
        case Stream::kInput: return STDIN_FILENO;
        case Stream::kOutput: return STDOUT_FILENO;
        case Stream::kError: return STDERR_FILENO;
    }
    return -1;
}

std::atomic<void (*)(int)> gOnSignal{nullptr};

extern "C" void CallOnSignal(int signal) {
    if (auto call = gOnSignal.load()) call(signal);
}
}  // namespace

bool IsTerminal(Stream stream) { return ::isatty(Descriptor(stream)) == 1; }

size_t TerminalWidth(Stream stream) {
    winsize ws{};
    return ::ioctl(Descriptor(stream), TIOCGWINSZ, &ws) == 0 ? ws.ws_col : 0;
}

struct InterruptCatcher::Saved {
    struct sigaction interrupt {}, terminate {};
};

InterruptCatcher::InterruptCatcher(void (*onSignal)(int)) : saved_(std::make_unique<Saved>()) {
    // Stored before the handler is installed, so a signal that arrives at once already finds the
    // callback.
    gOnSignal.store(onSignal);
    // Zeroed, so sa_flags has no SA_RESTART: a blocking call that the signal interrupts returns
    // EINTR rather than resuming.
    struct sigaction sa {};
    sa.sa_handler = CallOnSignal;
    sigemptyset(&sa.sa_mask);
    ::sigaction(SIGINT, &sa, &saved_->interrupt);
    ::sigaction(SIGTERM, &sa, &saved_->terminate);
}

InterruptCatcher::~InterruptCatcher() {
    ::sigaction(SIGINT, &saved_->interrupt, nullptr);
    ::sigaction(SIGTERM, &saved_->terminate, nullptr);
}

std::vector<std::string> ProgramArguments(int argc, char** argv) { return {argv, argv + argc}; }

struct Utf8Console::Saved {};
Utf8Console::Utf8Console() = default;
Utf8Console::~Utf8Console() = default;

}  // namespace tarnwell::platform
