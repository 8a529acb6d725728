// The console: its mode tells a console from a pipe or a file, its screen
// buffer the width; Ctrl-C, Ctrl-Break and closing the window reach the program
// through a console control handler.
#include "platform/terminal.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <io.h>

#include "platform/win32.h"

#include <shellapi.h>

namespace tarnwell::platform {

namespace {
HANDLE HandleOf(Stream stream) {
    switch (stream) {
        case Stream::kInput: return GetStdHandle(STD_INPUT_HANDLE);
        case Stream::kOutput: return GetStdHandle(STD_OUTPUT_HANDLE);
        case Stream::kError: return GetStdHandle(STD_ERROR_HANDLE);
    }
    return INVALID_HANDLE_VALUE;
}

std::atomic<void (*)(int)> gOnSignal{nullptr};

BOOL WINAPI CallOnSignal(DWORD event) {
    int signal = 0;
    switch (event) {
        case CTRL_C_EVENT:
        case CTRL_BREAK_EVENT: signal = SIGINT; break;
        case CTRL_CLOSE_EVENT: signal = SIGTERM; break;
        default: return FALSE;
    }
    auto call = gOnSignal.load();
    if (!call) return FALSE;
    call(signal);
    return TRUE;
}
}  // namespace

bool IsTerminal(Stream stream) {
    DWORD mode = 0;
    return GetConsoleMode(HandleOf(stream), &mode) != 0;
}

size_t TerminalWidth(Stream stream) {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!GetConsoleScreenBufferInfo(HandleOf(stream), &info)) return 0;
    return static_cast<size_t>(info.srWindow.Right - info.srWindow.Left + 1);
}

struct InterruptCatcher::Saved {
    void (*previous)(int) = nullptr;
};

InterruptCatcher::InterruptCatcher(void (*onSignal)(int)) : saved_(std::make_unique<Saved>()) {
    saved_->previous = gOnSignal.exchange(onSignal);
    SetConsoleCtrlHandler(CallOnSignal, TRUE);
}

InterruptCatcher::~InterruptCatcher() {
    SetConsoleCtrlHandler(CallOnSignal, FALSE);
    gOnSignal.store(saved_->previous);
}

std::vector<std::string> ProgramArguments(int, char**) {
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> out;
    for (int i = 0; wide && i < count; ++i) out.push_back(win32::Utf8(wide[i]));
    LocalFree(wide);
    return out;
}

struct Utf8Console::Saved {
    UINT output = 0;
    UINT input = 0;
};

Utf8Console::Utf8Console() : saved_(std::make_unique<Saved>()) {
    saved_->output = GetConsoleOutputCP();
    saved_->input = GetConsoleCP();
    SetConsoleOutputCP(CP_UTF8);
    SetConsoleCP(CP_UTF8);
    // Bytes as they are: a CSV row's CR LF stays one, a NUL-ended list exact.
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
}

Utf8Console::~Utf8Console() {
    if (saved_->output) SetConsoleOutputCP(saved_->output);
    if (saved_->input) SetConsoleCP(saved_->input);
}

}  // namespace tarnwell::platform
