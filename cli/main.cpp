// tarnwell-cli: the junk-file engine without a window.
#include "about/program_help.h"
#include "cli/commands.h"
#include "cli/options.h"
#include "platform/terminal.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

using tarnwell::cli::kProgram;

// One row of the subcommand table: the word main compares against the first argument, the handler
// whose return value becomes the exit status, and the synopsis line PrintHelp prints after
// kProgram.
struct Command {
    const char* name;
    int (*run)(const std::vector<std::string>& args);
    const char* synopsis;
};

// One line per subcommand; each lives in its own file of cli/.
const Command kCommands[] = {
    {"preview", tarnwell::cli::RunPreview, "preview [--mask MASK]... [--older-than DAYS] [--keep PATH]... [--no-keep-list] [--paths-only] [-0] [--threads N] PATH..."},
    {"clean", tarnwell::cli::RunClean,
     "clean [--mask MASK]... [--older-than DAYS] [--keep PATH]... [--no-keep-list] [--method delete|recycle|folder] [--folder DIR] [--yes] [--dry-run] [--quiet|--verbose] [--format text|json] PATH..."},
    {"trash-size", tarnwell::cli::RunTrashSize, "trash-size [--verbose] [--format text|json]"},
    {"empty-trash", tarnwell::cli::RunEmptyTrash, "empty-trash [--yes] [--quiet|--verbose] [--format text|json]"},
    {"undo", tarnwell::cli::RunUndo, "undo [--yes] [--quiet|--verbose] [--format text|json]"},
    {"keep", tarnwell::cli::RunKeep, "keep [list [-0] | add [--force] PATH... | remove PATH...]"},
    {"masks", tarnwell::cli::RunMasks, "masks [list [--format json] | add MASK DESCRIPTION | remove MASK | restore-defaults | add-linux]"},
};

// Writes the general help to `out`, framing the per-command synopses with fixed sections; a row
// added to kCommands shows up here with no other change.
void PrintHelp(std::FILE* out) {
    std::fprintf(out,
                 "Usage: %s COMMAND [OPTION]... [ARGUMENT]...\n\n"
                 "NAME\n"
                 "    %s - find and remove junk files without the window\n\n"
                 "SYNOPSIS\n",
                 kProgram, kProgram);
    // One synopsis line per table row, in table order, each prefixed with kProgram.
    for (const Command& c : kCommands) std::fprintf(out, "    %s %s\n", kProgram, c.synopsis);
    std::fprintf(out,
                 "    %s COMMAND --help\n"
                 "    %s --version\n\n"
                 "DESCRIPTION\n"
                 "    Runs one command of the Tarnwell junk-file cleaner. 'COMMAND --help'\n"
                 "    describes each command in full; --version prints the version.\n\n"
                 "EXIT STATUS\n"
                 "    0  the command ran\n"
                 "    1  it ran, but something could not be done (told on stderr)\n"
                 "    2  the command line was wrong\n\n",
                 kProgram, kProgram);
    std::fputs(tarnwell::kFilesAndEnvironmentHelp, out);
    std::fputs("    LC_ALL, LC_NUMERIC, LANG  \n"
               "                     The digit grouping and decimal mark of 'Files size'.\n\n"
               "SEE ALSO\n"
               "    tarnwell(1), trash-list(1)\n",
               out);
}

}  // namespace

// Handles only the words that stand in the command's place: help and version are recognised only
// as the first argument, so "preview --help" reaches the preview parser instead. The console
// object lives for the whole run, since main returns from within its scope.
int main(int argc, char** argv) {
    const tarnwell::platform::Utf8Console console;
    const std::vector<std::string> given = tarnwell::platform::ProgramArguments(argc, argv);
    // given[0] is the program itself, so fewer than two words means no command was named; exit
    // status 2 is the usage error of the help's EXIT STATUS.
    if (given.size() < 2) {
        tarnwell::cli::ReportUsageError("", "missing command");
        return 2;
    }
    const std::string& name = given[1];
    if (name == "--help" || name == "-h" || name == "help") {
        PrintHelp(stdout);
        return 0;
    }
    if (name == "--version") {
        std::fputs(tarnwell::VersionLine(kProgram).c_str(), stdout);
        return 0;
    }
    // The handler sees neither the program name nor its own command word, so its operands start at
    // args[0].
    const std::vector<std::string> args(given.begin() + 2, given.end());
    // Exact, case-sensitive match; the first matching row wins.
    for (const Command& c : kCommands)
        if (name == c.name) return c.run(args);
    // ReportUsageError returns 2; the empty command makes the hint point at the general help
    // instead of a subcommand's.
    return tarnwell::cli::ReportUsageError("", "unknown command '" + name + "'");
}
