#pragma once
// What a command-line program asks of the system about the terminal and the
// process: whether a stream is a terminal, its width, and Ctrl-C.
//
// POSIX implementation: terminal_posix.cpp; Win32: terminal_win32.cpp (the
// console's mode and screen buffer, a console control handler).
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace tarnwell::platform {

enum class Stream { kInput, kOutput, kError };

// Whether the stream is a terminal.
bool IsTerminal(Stream stream);
// The width in columns of the terminal the stream goes to; 0 when unknown.
size_t TerminalWidth(Stream stream);

// While one lives, Ctrl-C and a TERM call `onSignal` with SIGINT or SIGTERM
// instead of ending the process (on Windows Ctrl-C and Ctrl-Break are SIGINT,
// closing the console SIGTERM); what was there before comes back when it goes.
// `onSignal` runs in a signal handler: it may only store into lock-free atomics.
class InterruptCatcher {
public:
    explicit InterruptCatcher(void (*onSignal)(int signal));
    ~InterruptCatcher();
    InterruptCatcher(const InterruptCatcher&) = delete;
    InterruptCatcher& operator=(const InterruptCatcher&) = delete;

private:
    struct Saved;  // the handlers in place before, as the system keeps them
    std::unique_ptr<Saved> saved_;
};

// The program's arguments as UTF-8, its name first: argv itself on POSIX; on
// Windows the command line the process was started with (argv there is in the
// ANSI code page and loses what it cannot spell).
std::vector<std::string> ProgramArguments(int argc, char** argv);

// While one lives, the console takes and gives text as UTF-8 (on Windows its code
// pages, put back when it goes), and stdout and stderr write their bytes as they
// are (no LF made CR LF on Windows; POSIX never changes them).
class Utf8Console {
public:
    Utf8Console();
    ~Utf8Console();
    Utf8Console(const Utf8Console&) = delete;
    Utf8Console& operator=(const Utf8Console&) = delete;

private:
    struct Saved;
    std::unique_ptr<Saved> saved_;
};

}  // namespace tarnwell::platform
