// tarnwell-cli keep: the keep list, read and changed as the window's Keep List dialog does.
#include "cli/commands.h"
#include "cli/options.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "formats/text.h"
#include "platform/atomic_file.h"
#include "platform/error.h"
#include "platform/paths.h"
#include "settings/keep_list.h"

namespace tarnwell::cli {

namespace {

// The text printed for -h or --help. It sets out the list file's form, how paths are compared, and
// the exit statuses RunKeep returns.
const char kKeepHelp[] =
    "Usage: tarnwell-cli keep [list|add|remove] [OPTION]... [PATH]...\n\n"
    "NAME\n"
    "    tarnwell-cli keep - list or change the keep list\n\n"
    "SYNOPSIS\n"
    "    tarnwell-cli keep [list] [-0]\n"
    "    tarnwell-cli keep add [--force] PATH...\n"
    "    tarnwell-cli keep remove PATH...\n\n"
    "DESCRIPTION\n"
    "    The keep list holds files and folders that are never cleaned: the walk of\n"
    "    'preview', 'clean' and the window's Scan Now! never lists a kept file and\n"
    "    never enters a kept folder nor anything below it, and a clean leaves alone\n"
    "    a file found before its path was kept. A PATH given to walk that is kept,\n"
    "    or lies inside a kept folder, gives nothing.\n\n"
    "    Paths are compared as the walk spells them: byte for byte, letter case\n"
    "    included (on Windows without regard to it), and without following symbolic\n"
    "    links below the PATH walked. A path kept through a link (~/link/x.log, with\n"
    "    link pointing at real/) keeps ~/link/x.log, not ~/real/x.log, which the walk\n"
    "    of ~ reaches. 'add' and 'remove' make each PATH absolute as 'preview' does\n"
    "    with the PATH it walks: relative to the working folder, with the links of\n"
    "    the folders above the last name resolved; the last name is kept as it is,\n"
    "    so keeping a link keeps the link.\n\n"
    "    list      Prints each kept path on a line, sorted as stored (the default\n"
    "              command), in the file's form (below); with -0, each path with\n"
    "              its own bytes, ended by a NUL byte.\n"
    "    add       Adds each PATH. A PATH that does not exist is refused, and\n"
    "              nothing is added, unless --force is given.\n"
    "    remove    Removes each PATH; one that is not on the list is named on\n"
    "              stderr.\n\n"
    "    The list is the file keep-list in the settings folder\n"
    "    ($XDG_CONFIG_HOME/Corvenhall/Tarnwell/, ~/.config/Corvenhall/Tarnwell/ by\n"
    "    default): plain text, one absolute path a line, lines beginning with '#'\n"
    "    are comments; it may be edited by hand. Each path is written with its own\n"
    "    bytes, except that '%', control characters (a line break among them), DEL,\n"
    "    bytes that are not valid UTF-8 and spaces at the end of a path are written\n"
    "    as '%' and two hex digits (%25, %0A, %FF, %20), so any byte of a path\n"
    "    comes back as it was. A change is written at once, atomically.\n\n"
    "    A line that is not a path of the list (not absolute, a NUL byte, over\n"
    "    32768 bytes) is named on stderr with its number and reason, and ignored:\n"
    "    'list' and 'preview' go on with the other lines, 'clean' does nothing\n"
    "    (give --no-keep-list to clean without the list), and 'add' and 'remove'\n"
    "    leave the file as it is, since rewriting it would drop the lines they\n"
    "    could not read: mend or delete those lines with a text editor. A list that\n"
    "    cannot be read at all is treated alike, keeping nothing. The list is never\n"
    "    renamed nor set aside. The window reads it afresh at each Scan Now!.\n\n"
    "OPTIONS\n"
    "    --force     With 'add': keep a PATH that does not exist (yet).\n"
    "    -0          With 'list': end each path with a NUL byte, bytes as they are.\n"
    "    -h, --help  Show this text.\n\n"
    "EXIT STATUS\n"
    "    0  done\n"
    "    1  the list could not be read whole or written, 'add' was given a PATH that\n"
    "       does not exist, or 'remove' a PATH that is not on the list\n"
    "    2  the command line was wrong\n\n"
    "EXAMPLES\n"
    "    Never clean the log a backup tool needs, nor a folder of an application:\n\n"
    "        tarnwell-cli keep add ~/backup/last-run.log ~/.local/share/someapp\n";

}  // namespace

// Checks the whole command line before it touches the keep list, so a bad command line goes to
// ReportUsageError and nothing is read or written. It then either prints the list or adds or
// removes the absolute forms of the given PATHs, and returns 0 or 1.
int RunKeep(const std::vector<std::string>& args) {
    ParsedArgs parsed;
    // With no operand at all the action stays "list", which makes plain "keep" list the paths.
    std::string action = "list";
    std::vector<std::string> operands;
    try {
        parsed = ParseArgs(args, {{"--force"}, kNulOption});
        if (parsed.help) {
            std::fputs(kKeepHelp, stdout);
            return 0;
        }
        operands = parsed.operands;
        // The first operand names the subcommand and is taken off, so operands keeps only the
        // PATHs: "add a b" gives action add with operands {a, b}, while "keep a" gives action "a",
        // which the next check refuses.
        if (!operands.empty()) {
            action = operands.front();
            operands.erase(operands.begin());
        }
        if (action != "list" && action != "add" && action != "remove")
            throw UsageError("unknown keep command '" + action + "'");
        if (action == "list" && !operands.empty()) throw UsageError("keep list takes no operand");
        if (action != "list" && operands.empty()) throw UsageError("keep " + action + " needs a PATH");
        // Each option is checked against the action, so "keep remove --force x" and "keep add -0
        // x" are usage errors rather than ignored flags.
        if (parsed.Has("--force") && action != "add") throw UsageError("--force goes with keep add");
        if (parsed.Has(kNulOption.name) && action != "list") throw UsageError("-0 goes with keep list");
    } catch (const UsageError& e) {
        return ReportUsageError("keep", e.what());
    }

    if (action == "list") {
        KeepListFile file = LoadKeepList();
        // TellKeepListLoad reports any problem found while loading, and listing still goes on with
        // the paths that were read.
        TellKeepListLoad(file);
        const bool nul = parsed.Has(kNulOption.name);
        for (const std::string& stored : file.paths) {
            const std::string p = NativePath(stored);
            if (nul) {
                // The size + 1 also writes the NUL that std::string keeps after its data, so each
                // path is ended by a NUL byte, as -0 promises.
                std::fwrite(p.data(), 1, p.size() + 1, stdout);
            } else {
                // Without -0, each path is percent-encoded in the readable style and then ended by
                // a newline.
                const std::string line = platform::PercentEncode(p, platform::PercentStyle::kReadable) + '\n';
                std::fwrite(line.data(), 1, line.size(), stdout);
            }
        }
        // Returns 1 when stdout could not be flushed, so a failed write of the output is noticed,
        // or when the list was not read whole, even though the lines that were read have been
        // printed.
        return std::fflush(stdout) == 0 && file.Whole() ? 0 : 1;
    }

    std::vector<std::string> paths;
    // Every PATH is made absolute before any check, so the existence test and the list compare the
    // same spelling.
    for (const std::string& given : operands) paths.push_back(AbsolutePath(given));
    int status = 0;
    try {
        std::string notice;
        if (action == "add") {
            for (const std::string& path : paths) {
                // With --force every path passes. Without it, each missing path is named in turn
                // instead of stopping at the first.
                if (platform::PathExists(path) || parsed.Has("--force")) continue;
                Complain("cannot keep " + PrintablePath(path) + ": " + std::strerror(ENOENT) +
                         " (give --force to keep it all the same)");
                status = 1;
            }
            // Returning before AddToKeepList makes add all or nothing: one missing PATH leaves the
            // list unchanged, even for the PATHs that exist.
            if (status != 0) return status;
            notice = AddToKeepList(paths);
        } else {
            std::vector<std::string> absent;
            // RemoveFromKeepList fills absent with the given paths it did not find. Each is named
            // on stderr and sets status 1, while a run that finds them all keeps status 0.
            notice = RemoveFromKeepList(paths, absent);
            for (const std::string& path : absent) Complain("not on the keep list: " + PrintablePath(path));
            if (!absent.empty()) status = 1;
        }
        // A non-empty notice from the add or remove goes to stderr and leaves the status
        // unchanged.
        if (!notice.empty()) Complain(notice);
    } catch (const Error& e) {
        Complain(Printable(e.what()));
        return 1;
    }
    return status;
}

}  // namespace tarnwell::cli
