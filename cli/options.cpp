/*
 * Turns a subcommand's arguments into ParsedArgs by translating its KnownOption list into the
 * short-option string and long-option specs of the platform OptionReader, then mapping each
 * reported code back to the option. Subcommands call ParseArgs first and then the *From helpers,
 * which read the recorded options into typed values and throw UsageError for the caller to pass to
 * ReportUsageError (status 2). The rest is shared run-time support: the yes/no confirmation, the
 * gRunning flag that StopOnInterrupt's signal handler clears together with the signal it records,
 * and the escaping of text written for people to read.
 */
#include "cli/options.h"

#include "platform/error.h"
#include "platform/folder.h"
#include "platform/option_reader.h"
#include "platform/paths.h"
#include "platform/terminal.h"
#include "formats/text.h"
#include "scan/kept_paths.h"
#include "scan/scanner.h"
#include "settings/filter_catalogue.h"
#include "settings/keep_list.h"

#include <algorithm>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <iostream>

namespace tarnwell::cli {

// Linear search by the recorded name, which is the long name, or the short name alone when there
// is no long one.
bool ParsedArgs::Has(std::string_view name) const {
    for (const auto& [n, v] : options)
        if (n == name) return true;
    return false;
}

// All values in command-line order; the *From helpers take back(), so the last one given wins.
std::vector<std::string> ParsedArgs::Values(std::string_view name) const {
    std::vector<std::string> out;
    for (const auto& [n, v] : options)
        if (n == name) out.push_back(v);
    return out;
}

namespace {

// The letter an option answers to after a single '-' ('y' for --yes, '0' for -0); 0 for none.
char ShortName(const KnownOption& o) {
    if (o.shortName) return o.shortName;
    // A name of exactly two characters such as "-0" serves as its own short letter.
    return o.name.size() == 2 && o.name[0] == '-' ? o.name[1] : 0;
}

// The option of `accepted` whose long name begins with `given` ("--older" for
// "--older-than"): the one named exactly, else the only one so named; null when
// none is, or several are (`several` then lists them).
const KnownOption* LongOption(std::string_view given, const std::vector<KnownOption>& accepted, std::string& several) {
    const KnownOption* found = nullptr;
    int count = 0;
    for (const auto& s : accepted) {
        // Only long names that begin with what was typed are candidates.
        if (!s.name.starts_with("--") || !s.name.starts_with(given)) continue;
        // An exact name wins even if other names begin with it. Otherwise, for example, "--o"
        // among "--older-than" and "--one-file-system" counts 2, returns null and leaves several
        // as "--older-than, --one-file-system".
        if (s.name == given) return &s;
        found = &s;
        ++count;
        several += several.empty() ? "" : ", ";
        several += s.name;
    }
    return count == 1 ? found : nullptr;
}

}  // namespace

ParsedArgs ParseArgs(const std::vector<std::string>& args, const std::vector<KnownOption>& options) {
    std::vector<KnownOption> accepted = options;
    // Appended to every command's list, after the caller's options, so each subcommand accepts
    // --help and -h without declaring them.
    accepted.push_back({"--help", false, 'h'});
    // Each long option answers with its index in `accepted`, past the characters a
    // short option answers with.
    constexpr int kFirstLong = 256;
    std::string shortOptions;
    std::vector<platform::LongOptionSpec> longOptions;
    for (size_t i = 0; i < accepted.size(); ++i) {
        const KnownOption& s = accepted[i];
        // getopt convention: a ':' after the letter marks a value; options with no short letter,
        // such as --threads, are absent from this string.
        if (const char shortName = ShortName(s)) {
            shortOptions += shortName;
            if (s.takesValue) shortOptions += ':';
        }
        // Long specs are stored without the leading dashes; "-0" has none. For example, accepted
        // index 3 answers with code 259.
        if (s.name.starts_with("--"))
            longOptions.push_back({std::string(s.name.substr(2)), s.takesValue, kFirstLong + static_cast<int>(i)});
    }
    auto byShort = [&](int c) -> const KnownOption* {
        for (const auto& s : accepted)
            if (ShortName(s) == c) return &s;
        return nullptr;
    };

    ParsedArgs out;
    platform::OptionReader reader(kProgram, args, shortOptions, longOptions);
    for (;;) {
        const platform::OptionRead read = reader.Next();
        if (read.kind == platform::OptionRead::kEnd) break;
        // What was given, for a message: the word the option came in (or part of it).
        const std::string& word = read.word;
        const bool wasLong = word.starts_with("--");
        // What the user typed, for messages: "--older=5" gives "--older", while a short option
        // gives "-" plus its letter, even inside a bundle such as "-y0".
        const std::string given = wasLong ? word.substr(0, word.find('=')) : std::string("-") + read.letter;
        const KnownOption* matched = nullptr;
        // Codes from kFirstLong up map straight back to an index into accepted; short options
        // answer with their letter, which is below 256.
        if (read.kind == platform::OptionRead::kOption && read.code >= kFirstLong) {
            matched = &accepted[static_cast<size_t>(read.code - kFirstLong)];
        } else if (read.kind == platform::OptionRead::kMissingValue) {
            std::string several;
            // Names the full option when it can: "--old" at the end of the line reports "option
            // '--older-than' needs a value".
            const KnownOption* missing = wasLong ? LongOption(given, accepted, several) : byShort(read.letter);
            throw UsageError("option '" + std::string(missing ? missing->name : given) + "' needs a value");
        } else if (read.kind == platform::OptionRead::kUnknown) {
            // The reader only says the option is unknown; the cause is rebuilt here for the
            // message: a value given to a flag, an ambiguous abbreviation, or a truly unknown
            // name, checked in that order.
            if (!wasLong) throw UsageError("unknown option '" + given + "'");
            std::string several;
            const KnownOption* meant = LongOption(given, accepted, several);
            if (meant && !meant->takesValue && word.find('=') != std::string::npos)
                throw UsageError("option '" + std::string(meant->name) + "' takes no value");
            if (!meant && !several.empty())
                throw UsageError("option '" + given + "' is ambiguous; it could be " + several);
            throw UsageError("unknown option '" + given + "'");
        } else {
            // Otherwise the reader returned a short option, so its code is the letter itself.
            matched = byShort(read.code);
        }
        if (!matched) throw UsageError("unknown option '" + given + "'");
        // Help is flagged but not recorded, and parsing goes on, so a wrong option elsewhere on
        // the line still fails.
        if (matched->name == "--help") {
            out.help = true;
            continue;
        }
        // Flags are recorded with an empty value, so only Has is meaningful for them.
        out.options.emplace_back(std::string(matched->name), matched->takesValue ? read.value : std::string());
    }
    out.operands = reader.Operands();
    return out;
}

// Catches UsageError before Error so a bad --mask gives status 2 with the command's hint, while an
// unreadable or empty catalogue gives 1.
int MasksOrExitStatus(const ParsedArgs& args, std::string_view command, std::vector<std::string>& masks) {
    try {
        masks = MasksFrom(args);
    } catch (const UsageError& e) {
        return ReportUsageError(command, e.what());
    } catch (const Error& e) {
        Complain(e.what());
        return 1;
    }
    return 0;
}

// Given masks are used as they are, in order, and the catalogue is not read at all; an empty one
// is refused because it would match nothing.
std::vector<std::string> MasksFrom(const ParsedArgs& args) {
    std::vector<std::string> masks = args.Values(kMaskOption.name);
    if (args.Has(kMaskOption.name)) {
        for (const auto& m : masks)
            if (m.empty()) throw UsageError("an empty mask matches nothing");
        return masks;
    }
    const LoadedCatalogue loaded = LoadFilterCatalogue();
    if (!loaded.file.notice.empty()) Complain(loaded.file.notice);
    for (const auto& f : loaded.filters) masks.push_back(f.mask);
    // A catalogue that loaded but holds no rows leaves nothing to search for.
    if (masks.empty()) throw Error("the filter catalogue holds no mask; give one with --mask");
    return masks;
}

namespace {

// A count in decimal digits, at most `most`; false for anything else.
bool ParseCount(const std::string& value, uint64_t most, uint64_t& out) {
    uint64_t n = 0;
    // At most 19 digits keeps n below 10^19, which fits in uint64_t, so the accumulation cannot
    // overflow. A sign, space or empty string fails, while leading zeros pass ("007" gives 7).
    bool digits = !value.empty() && value.size() <= 19;
    for (char c : value) {
        if (c < '0' || c > '9') digits = false;
        // After a non-digit, accumulation stops, but the loop still finishes and the result is
        // reported as false.
        if (digits) n = n * 10 + static_cast<uint64_t>(c - '0');
    }
    out = n;
    return digits && n <= most;
}

}  // namespace

// For example, "4294967295" is accepted and "4294967296" is rejected as a usage error.
uint32_t OlderThanFrom(const ParsedArgs& args, uint32_t fallback) {
    const std::vector<std::string> given = args.Values(kOlderThanOption.name);
    if (given.empty()) return fallback;
    const std::string& value = given.back();
    uint64_t days = 0;
    if (!ParseCount(value, UINT32_MAX, days)) throw UsageError("--older-than takes a number of days, not '" + value + "'");
    return static_cast<uint32_t>(days);
}

// 0 is reserved for "not given", so an explicit "0" is rejected alongside anything above 256.
unsigned ThreadsFrom(const ParsedArgs& args) {
    const std::vector<std::string> given = args.Values(kThreadsOption.name);
    if (given.empty()) return 0;
    const std::string& value = given.back();
    uint64_t threads = 0;
    if (!ParseCount(value, 256, threads) || threads == 0)
        throw UsageError("--threads takes a number from 1 to 256, not '" + value + "'");
    return static_cast<unsigned>(threads);
}

namespace {

// `p` against the working folder when it is relative.
std::string AgainstWorkingFolder(const std::string& p) {
    // An empty path is returned empty, and a relative one stays relative when the working folder
    // cannot be found.
    if (p.empty() || IsAbsolutePath(p)) return p;
    const std::string cwd = platform::WorkingFolder();
    return cwd.empty() ? p : JoinPath(cwd, p);
}

}  // namespace

// Each operand is resolved through RealPath; one that fails to resolve is still kept so the walk
// can name it later instead of parsing failing here.
std::vector<std::string> PlacesFrom(const ParsedArgs& args) {
    if (args.operands.empty()) throw UsageError("missing PATH: name at least one folder to walk");
    std::vector<std::string> places;
    for (const std::string& typed : args.operands) {
        const std::string p = PathFromUser(typed);
        std::string real = platform::RealPath(p);
        // One that cannot be resolved is left for the walk to report as unreachable,
        // in the form the user gave.
        places.push_back(real.empty() ? AgainstWorkingFolder(p) : std::move(real));
    }
    return places;
}

std::string AbsolutePath(const std::string& path) {
    std::string given = AgainstWorkingFolder(PathFromUser(path));
    while (given.size() > 1 && !IsRootPath(given) && given.back() == '/') given.pop_back();
    const std::string_view name = BaseName(given);
    // With no real last name (".", "..", or a bare root), the whole path is resolved; for example,
    // "/a/b/.." resolves to "/a".
    if (name.empty() || name == "." || name == "..") {
        std::string real = platform::RealPath(given);
        return real.empty() ? NormalAbsolutePath(given) : real;
    }
    // Only the folder part, with its trailing slash ("/home/u/" for "/home/u/x"), is resolved, so
    // a symbolic link named last stays the link. If resolution fails the path is only normalised.
    std::string folder = platform::RealPath(given.substr(0, given.size() - name.size()));
    return folder.empty() ? NormalAbsolutePath(given) : JoinPath(folder, name);
}

void TellKeepListLoad(const KeepListFile& file) {
    // When lines were rejected, each one is reported and the general notice is not printed.
    if (file.rejected.empty()) {
        if (!file.notice.empty()) Complain(file.notice);
        return;
    }
    for (const RejectedKeepLine& line : file.rejected)
        Complain(NativePath(file.path) + ": " + RejectedKeepLineText(line) + "; the line is ignored");
}

// `failed` is reset first, so a caller's leftover value never leaks through. Each --keep path is
// made absolute and added after the stored list; the list is built once and shared as const.
std::shared_ptr<const KeptPaths> KeepListFrom(const ParsedArgs& args, bool& failed) {
    failed = false;
    std::vector<std::string> paths;
    if (!args.Has(kNoKeepListOption.name)) {
        KeepListFile file = LoadKeepList();
        TellKeepListLoad(file);
        failed = !file.Whole();
        paths = std::move(file.paths);
    }
    for (const std::string& p : args.Values(kKeepOption.name)) paths.push_back(AbsolutePath(p));
    return std::make_shared<const KeptPaths>(paths);
}

int ReportUsageError(std::string_view command, std::string_view message) {
    std::string hint(kProgram);
    if (!command.empty()) hint.append(" ").append(command);
    hint += " --help";
    // %.*s prints the string_view by length, since it need not end in a NUL.
    std::fprintf(stderr, "%s: %.*s\nTry '%s' for more information.\n", kProgram, static_cast<int>(message.size()),
                 message.data(), hint.c_str());
    return 2;
}

namespace {
// Both must be terminals: the question goes to stderr and the answer is read from stdin.
bool OnTerminal() { return platform::IsTerminal(platform::Stream::kInput) && platform::IsTerminal(platform::Stream::kError); }
}  // namespace

int CanGoAhead(const ParsedArgs& args, const std::string& command) {
    // --yes or -y counts even off a terminal; without it, no terminal means a usage error and
    // nothing done.
    if (args.Has(kYesOption.name) || OnTerminal()) return 0;
    return ReportUsageError(command, "not on a terminal: nothing done; give --yes to go ahead without asking");
}

int Confirm(const ParsedArgs& args, const std::string& command, const std::function<std::string()>& question) {
    // The question callback runs only once it is certain to be asked, so its cost is never paid
    // with --yes or off a terminal.
    if (int status = CanGoAhead(args, command)) return status;
    if (args.Has(kYesOption.name)) return 0;
    std::fprintf(stderr, "%s [y/N] ", question().c_str());
    std::fflush(stderr);
    std::string answer;
    // End of input or a read error leaves the answer empty, which counts as no.
    if (!std::getline(std::cin, answer)) answer.clear();
    // Only these five spellings agree; anything else, including "ye" or "y " with a space, means
    // no and status 1.
    if (answer == "y" || answer == "Y" || answer == "yes" || answer == "YES" || answer == "Yes") return 0;
    std::fputs("Nothing done.\n", stderr);
    return 1;
}

std::atomic<bool> gRunning{true};

namespace {
std::atomic<int> gStopSignal{0};  // the signal that cleared gRunning
}  // namespace

StopOnInterrupt::StopOnInterrupt()
    : catcher_([](int signal) {
          // The signal is stored before the flag is cleared, so a reader that sees gRunning false
          // and then loads gStopSignal finds the signal, both being sequentially consistent
          // atomics.
          gStopSignal.store(signal);
          gRunning.store(false);
      }) {}

// Shell convention, 128 plus the signal number; with no signal recorded it assumes SIGINT, giving
// 130.
int InterruptedStatus() { return 128 + (gStopSignal.load() != 0 ? gStopSignal.load() : SIGINT); }

void Complain(std::string_view message) {
    // The message is passed through Printable, so names inside it cannot put control characters on
    // the terminal.
    std::fprintf(stderr, "%s: %s\n", kProgram, Printable(message).c_str());
}

std::string UnsearchedText(const UnreachablePlace& folder) {
    return "cannot search " + NativePath(folder.path) + ": " + std::strerror(folder.error);
}

void WritePath(std::FILE* out, std::string_view folder, std::string_view name, bool nul) {
    // The path's own bytes, unescaped, so --paths-only output can be fed back to other tools
    // unchanged; only a non-POSIX path style converts the separators.
    std::string path = JoinPath(folder, name);
    if constexpr (kSystemPathStyle != PathStyle::kPosix) path = NativePath(path);
    std::fwrite(path.data(), 1, path.size(), out);
    std::fputc(nul ? '\0' : '\n', out);
}

std::string PrintablePath(std::string_view path) { return Printable(NativePath(path)); }

std::string Printable(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    auto escape = [&](unsigned char b) {
        char buf[5];
        std::snprintf(buf, sizeof buf, "\\x%02x", b);
        out += buf;
    };
    for (size_t i = 0; i < text.size();) {
        auto b = static_cast<unsigned char>(text[i]);
        uint32_t cp = 0;
        // A return of 0 means no valid UTF-8 sequence starts at i; that byte is then handled
        // alone.
        size_t len = platform::DecodeUtf8(text, i, cp);
        // C0, DEL and C1 controls, and stray bytes a terminal in an 8-bit mode
        // would take for C1 controls (0x9b starts an escape sequence there).
        if (len == 0 ? (b >= 0x80 && b <= 0x9f) : (cp < 0x20 || (cp >= 0x7f && cp <= 0x9f))) {
            for (size_t k = 0; k < std::max<size_t>(len, 1); ++k) escape(static_cast<unsigned char>(text[i + k]));
        } else {
            out.append(text.substr(i, std::max<size_t>(len, 1)));
        }
        i += std::max<size_t>(len, 1);
    }
    return out;
}

}  // namespace tarnwell::cli
