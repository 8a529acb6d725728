#pragma once
// Option parsing and the pieces the subcommands of tarnwell-cli share.
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/terminal.h"

namespace tarnwell {
struct UnreachablePlace;
class KeptPaths;
struct KeepListFile;
}

namespace tarnwell::cli {

inline constexpr const char* kProgram = "tarnwell-cli";

// A mistake on the command line: reported with a hint and exit status 2.
struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct KnownOption {
    std::string_view name;  // "--mask", "--paths-only", or a short one alone: "-0"
    bool takesValue = false;
    char shortName = 0;     // 'y' for "-y" beside "--yes"; 0 for none
};

// The options shared by the commands that walk places.
inline constexpr KnownOption kMaskOption{"--mask", true};
inline constexpr KnownOption kNulOption{"-0", false};
inline constexpr KnownOption kOlderThanOption{"--older-than", true};
inline constexpr KnownOption kThreadsOption{"--threads", true};
inline constexpr KnownOption kYesOption{"--yes", false, 'y'};
inline constexpr KnownOption kOneFileSystemOption{"--one-file-system", false, 'x'};
inline constexpr KnownOption kKeepOption{"--keep", true};
inline constexpr KnownOption kNoKeepListOption{"--no-keep-list", false};


struct ParsedArgs {
    std::vector<std::pair<std::string, std::string>> options;  // in command-line order
    std::vector<std::string> operands;
    bool help = false;  // --help or -h

    bool Has(std::string_view name) const;
    std::vector<std::string> Values(std::string_view name) const;
};

// Parses `args` as GNU tools do (getopt_long): the `options` and --help/-h, in
// any order among the operands; "--name VALUE" and "--name=VALUE" for those that
// take a value, a long name abbreviated to any unambiguous beginning, short ones
// bundled ("-y0"; "-xVALUE" or "-x VALUE" for one that takes a value), and "--"
// before operands that begin with '-'. Each option is recorded under its long
// name, or its short one when it has none. Throws UsageError for an unknown or
// ambiguous option, a missing value, or a value given to an option without one.
ParsedArgs ParseArgs(const std::vector<std::string>& args, const std::vector<KnownOption>& options);

// The masks of --mask, else every mask of the user's filter catalogue (filters.dat,
// created with the defaults when missing). Problems with the catalogue are told on
// stderr; throws Error when no mask is left to use.
std::vector<std::string> MasksFrom(const ParsedArgs& args);
// MasksFrom for `command`, its failures told: 0, or the exit status to end with
// (2 for a usage error, 1 when no mask could be read).
int MasksOrExitStatus(const ParsedArgs& args, std::string_view command, std::vector<std::string>& masks);

// The last --older-than as a count of days (0 to 4294967295), else `fallback`.
// Throws UsageError for anything but decimal digits in that range.
uint32_t OlderThanFrom(const ParsedArgs& args, uint32_t fallback);
// The last --threads as a count of threads (1 to 256), 0 when none is given. Throws
// UsageError for anything else.
unsigned ThreadsFrom(const ParsedArgs& args);

// The operands as absolute folder paths (as the system reports them when they
// exist). Throws UsageError when there is none.
std::vector<std::string> PlacesFrom(const ParsedArgs& args);

// `path` made absolute as the walk spells it: relative to the working folder,
// the links of the folders above its last name resolved as for a PATH operand,
// the last name itself as it is (a kept link is the link).
std::string AbsolutePath(const std::string& path);

// What the load of the keep list must tell, on stderr: each line it did not take
// ("PATH: line 2: not an absolute path; the line is ignored"), or why it could not
// be read.
void TellKeepListLoad(const KeepListFile& file);
// The keep list of a walk: the stored one (unless --no-keep-list) and each --keep
// PATH. A stored list that could not be read whole (some lines not taken, or none)
// is told on stderr and leaves `failed` set; the lines it could take are kept.
std::shared_ptr<const KeptPaths> KeepListFrom(const ParsedArgs& args, bool& failed);

// Prints "tarnwell-cli: <message>" and a pointer to the command's help on stderr; returns 2.
int ReportUsageError(std::string_view command, std::string_view message);
// Prints "tarnwell-cli: <message>" on stderr.
void Complain(std::string_view message);

// 0 when the user may be asked (stdin and stderr are a terminal) or has agreed with
// --yes or -y; otherwise the exit status to end with (a usage error), nothing done.
int CanGoAhead(const ParsedArgs& args, const std::string& command);
// 0: go ahead; otherwise the exit status to end with (1 when the answer is no). The
// question ("... Go ahead?") is made only when it is asked: it may take a while.
int Confirm(const ParsedArgs& args, const std::string& command, const std::function<std::string()>& question);

// Cleared by Ctrl-C or a TERM while a StopOnInterrupt lives: the work in hand ends
// after the file in hand, so nothing is left half-moved. Outside one (at a
// question) the signals act as usual.
extern std::atomic<bool> gRunning;
// The exit status of a command stopped that way, as a shell reports a program the
// signal ended: 130 for Ctrl-C (SIGINT), 143 for a TERM.
int InterruptedStatus();

class StopOnInterrupt {
public:
    StopOnInterrupt();

private:
    platform::InterruptCatcher catcher_;
};

// Writes one path followed by '\n', or by '\0' when `nul`.
void WritePath(std::FILE* out, std::string_view folder, std::string_view name, bool nul);
// "cannot search FOLDER: reason", for a folder the walk could not open or read.
std::string UnsearchedText(const UnreachablePlace& folder);
// The text with control characters written as \xHH, for lines meant to be read.
std::string Printable(std::string_view text);
// A path so, as users read it (NativePath: '\\' between names on Windows).
std::string PrintablePath(std::string_view path);

}  // namespace tarnwell::cli
