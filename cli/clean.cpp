// tarnwell-cli clean, trash-size and empty-trash: disposal without the window.
#include "cli/commands.h"
#include "cli/options.h"
#include "cli/progress_line.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <iterator>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <functional>
#include <iostream>

#include "clean/clean_question.h"
#include "clean/cleaner.h"
#include "clean/junk_folder.h"
#include "clean/report.h"
#include "clean/trash.h"
#include "platform/error.h"
#include "scan/scanner.h"
#include "scan/status_text.h"
#include "settings/settings.h"

namespace tarnwell::cli {

namespace {

const char kCleanHelp[] =
    "Usage: tarnwell-cli clean [OPTION]... PATH...\n\n"
    "NAME\n"
    "    tarnwell-cli clean - find junk files and dispose of them\n\n"
    "SYNOPSIS\n"
    "    tarnwell-cli clean [--mask MASK]... [--older-than DAYS]\n"
    "                       [--method delete|recycle|folder] [--folder DIR]\n"
    "                       [--skip|--no-skip] [--include-in-use]\n"
    "                       [--empty-recycle-bin|--keep-recycle-bin] [--yes] PATH...\n\n"
    "DESCRIPTION\n"
    "    Walks each PATH as 'preview' does, then disposes of every file found:\n"
    "    deletes it, sends it to the Trash, or moves it into the junk folder.\n"
    "    The age limit, method, junk folder and skip rule not given are taken from\n"
    "    the window's saved settings. The Trash is emptied only with the option\n"
    "    --empty-recycle-bin on this command line, never because of a saved\n"
    "    setting. The Trash folders and the junk folder are never walked.\n"
    "    A file that changed since the walk (replaced, turned into a link, gone) is\n"
    "    left alone. Nothing is ever overwritten. Files that could not be disposed\n"
    "    of and files left alone by the skip rule are listed on stderr with the\n"
    "    reason. A file that a running program holds open or mapped is left alone\n"
    "    too, whatever the skip rule says, and listed with the program's name and\n"
    "    process id. The report is printed at the end. 'tarnwell-cli undo' puts\n"
    "    back what the last clean moved into the Trash or the junk folder.\n\n"
    "    On a terminal the count, size and method (and what the Trash holds, when it\n"
    "    is to be emptied) are shown and confirmation is asked for once. Without a\n"
    "    terminal nothing is done unless --yes is given.\n\n"
    "OPTIONS\n"
    "    --mask MASK          Look for MASK; may be repeated (default: the filter catalogue).\n"
    "    --older-than DAYS    Only files last modified at least DAYS x 24 hours before\n"
    "                         the walk starts; 0 for any age.\n"
    "    --method METHOD      delete (permanently), recycle (to the Trash) or folder\n"
    "                         (into the junk folder).\n"
    "    --folder DIR         The junk folder for --method folder. It is never created.\n"
    "    --skip, --no-skip    Leave read-only and system files alone, or not.\n"
    "    -x, --one-file-system\n"
    "                         Do not walk into other file systems mounted below a\n"
    "                         PATH (as find -xdev).\n"
    "    --include-in-use     Dispose of files that running programs hold open or\n"
    "                         mapped too.\n"
    "    --empty-recycle-bin  Empty the Trash before cleaning.\n"
    "    --keep-recycle-bin   Leave the Trash as it is (the default).\n"
    "    -y, --yes            Do not ask for confirmation.\n"
    "    -h, --help           Show this text.\n\n"
    "EXIT STATUS\n"
    "    0  nothing failed: every file found was disposed of or left alone by the\n"
    "       skip rule or for being in use (those are listed, not failures)\n"
    "    1  a file could not be disposed of, a PATH could not be walked or a folder\n"
    "       below it could not be searched (each named on stderr), the Trash was not\n"
    "       fully emptied, the journal for 'undo' could not be written (the clean\n"
    "       then does not start, or stops there), or the question was answered no\n"
    "    2  the command line was wrong, the saved method is unknown and --method is\n"
    "       not given, or --yes is missing without a terminal\n"
    "    130  interrupted (Ctrl-C): the file in hand is finished, the rest left alone\n";

const char kTrashSizeHelp[] =
    "Usage: tarnwell-cli trash-size\n\n"
    "NAME\n"
    "    tarnwell-cli trash-size - how much the Trash holds\n\n"
    "SYNOPSIS\n"
    "    tarnwell-cli trash-size\n\n"
    "DESCRIPTION\n"
    "    Prints the size of every Trash of this user (the home Trash and those of\n"
    "    mounted file systems) as the window shows it: 'N KBytes' up to 1024 KBytes,\n"
    "    else 'N MBytes'.\n";

const char kEmptyTrashHelp[] =
    "Usage: tarnwell-cli empty-trash [OPTION]...\n\n"
    "NAME\n"
    "    tarnwell-cli empty-trash - empty the Trash\n\n"
    "SYNOPSIS\n"
    "    tarnwell-cli empty-trash [--yes]\n\n"
    "DESCRIPTION\n"
    "    Removes everything in every Trash of this user, permanently. On a terminal\n"
    "    confirmation is asked for; without one nothing is done unless --yes is given.\n\n"
    "EXIT STATUS\n"
    "    0  the Trash is empty\n"
    "    1  some entries could not be removed, or the question was answered no\n"
    "    2  the command line was wrong, or --yes is missing without a terminal\n";

const char* MethodWords(int32_t method) {
    switch (method) {
        case kDeletePermanently: return "delete permanently";
        case kMoveToRecycleBin: return "move to the Trash";
        default: return "move into";
    }
}

}  // namespace

int RunClean(const std::vector<std::string>& args) {
    ParsedArgs parsed;
    std::vector<std::string> places;
    Config config;
    try {
        parsed = ParseArgs(args, {kMaskOption,
                                  kOlderThanOption,
                                  {"--method", true},
                                  {"--folder", true},
                                  {"--skip"},
                                  {"--no-skip"},
                                  {"--include-in-use"},
                                  {"--empty-recycle-bin"},
                                  {"--keep-recycle-bin"},
                                  kYesOption,
                                  kOneFileSystemOption});
        if (parsed.help) {
            std::fputs(kCleanHelp, stdout);
            return 0;
        }
        places = PlacesFrom(parsed);
        if (auto problems = LoadSettings(config); !problems.empty()) Complain("settings: " + problems);
        // Clean Recycle Bin is the window's option: here only the command line empties the Trash.
        config.recycle = false;
        for (const auto& [name, value] : parsed.options) {
            if (name == "--method") {
                if (value == "delete") config.method = kDeletePermanently;
                else if (value == "recycle") config.method = kMoveToRecycleBin;
                else if (value == "folder") config.method = kMoveToFolder;
                else throw UsageError("--method takes delete, recycle or folder, not '" + value + "'");
            } else if (name == "--folder") {
                if (value.empty()) throw UsageError("--folder needs a folder");
                config.folder = value;
            } else if (name == "--skip" || name == "--no-skip") {
                config.skip = name == "--skip";
            } else if (name == "--empty-recycle-bin" || name == "--keep-recycle-bin") {
                config.recycle = name == "--empty-recycle-bin";
            }
        }
        config.minage = OlderThanFrom(parsed, config.minage);
        if (!IsKnownMethod(config.method)) throw UsageError(UnknownMethodText(config.method) + ", or give --method");
        if (config.method == kMoveToFolder && config.folder.empty())
            throw UsageError("--method folder needs a junk folder: give --folder DIR");
    } catch (const UsageError& e) {
        return ReportUsageError("clean", e.what());
    }
    // Refused before the walk, which may take long, rather than at the question.
    if (int status = CanGoAhead(parsed, "clean")) return status;
    if (const std::string problem = JunkFolderProblem(config); !problem.empty()) {
        Complain(Printable(problem));
        return 1;
    }
    std::vector<std::string> masks;
    if (int status = MasksOrExitStatus(parsed, "clean", masks)) return status;

    FoundFiles files;
    ScanResult scanned;
    {
        ProgressLine line;
        StopOnInterrupt stop;
        ScanCallbacks options;
        options.progress = [&](const ScanStatus& s) { line.Show(FilesFoundText(s.filesFound)); };
        options.keepOut = KeepOutFor(config);
        options.modifiedBeforeNs = AgeCutOff(config.minage);
        options.oneFileSystem = parsed.Has(kOneFileSystemOption.name);
        scanned = ScanAll(places, MaskSet(masks), files, &gRunning, std::move(options));
    }
    if (!gRunning) {
        Complain("interrupted during the scan; nothing was disposed of");
        return 130;
    }
    for (const auto& u : scanned.unreachable) Complain("cannot open " + u.path + ": " + std::strerror(u.error));
    for (const auto& u : scanned.unsearched) Complain(UnsearchedText(u));

    std::string recycleBinText;
    TrashContents inTrash;
    if (config.recycle) {
        inTrash = MeasureTrash();
        recycleBinText = RecycleBinSizeText(inTrash.bytes);
    }
    if (!files.empty() || config.recycle) {
        // What cannot be undone is asked in its own words; a move, which undo takes back, as before.
        const CleanQuestion permanent = AskBeforeCleaning(config.method, Printable(config.folder), CountToDispose(files, config.skip),
                                                          config.recycle ? &inTrash : nullptr);
        std::string question = std::to_string(files.size()) + (files.size() == 1 ? " file" : " files") + ", " +
                               std::to_string(scanned.foundBytes / 1024) + " KB: " + MethodWords(config.method);
        if (config.method == kMoveToFolder) question.append(" ").append(Printable(config.folder));
        if (config.recycle)
            question += ", after emptying the Trash: " + std::to_string(inTrash.items) +
                        (inTrash.items == 1 ? " item, " : " items, ") + recycleBinText;
        question += ". Go ahead?";
        if (!permanent.text.empty()) question = permanent.text;
        if (int rc = Confirm(parsed, "clean", [&] { return question; })) return rc;
    }
    if (!files.empty()) {
        if (const std::string problem = PrepareJunkFolder(config); !problem.empty()) {
            Complain(Printable(problem));
            return 1;
        }
    }

    CleanCounters counters;
    {
        ProgressLine line;
        StopOnInterrupt stop;
        auto progress = [&](int32_t pos, int32_t max) {
            line.Show("Cleaning " + std::to_string(pos) + " of " + std::to_string(max), pos == max);
        };
        try {
            counters = CleanFoundFiles(files, config,
                                       {.progress = progress,
                                        .running = &gRunning,
                                        .includeInUse = parsed.Has("--include-in-use")});
        } catch (const Error& e) {
            line.Clear();
            Complain(Printable(e.what()));
            return 1;
        }
    }
    bool interrupted = !gRunning;
    if (interrupted) Complain("interrupted; the files not reached were left as they are");
    for (const auto& row : files) {
        if (row.failure != DisposalFailure::None)
            Complain("not disposed of: " + Printable(row.fullPath()) + ": " +
                     DisposalFailureText(row.failure, row.failureErrno));
        else if (row.skipped != SkipReason::None)
            Complain("skipped: " + Printable(row.fullPath()) + ": " + SkipReasonText(row));
    }
    if (counters.trashLeft > 0)
        Complain("the Trash was not fully emptied: " + std::to_string(counters.trashLeft) + " items left");
    if (counters.journal.err != 0)
        Complain(std::string("the journal for 'undo' could not be written (") + std::strerror(counters.journal.err) +
                 "): the clean stopped there");

    ReportInput report;
    report.selectedPaths = places;
    report.processedCount = counters.processedCount;
    report.processedKB = counters.processedKB;
    report.notProcessed = counters.notProcessed;
    report.recycleBinText = recycleBinText;
    report.skipped = counters.skipped;
    report.trashLeft = counters.trashLeft;
    report.masks = masks;
    report.byMask = counters.byMask;
    report.notReached = counters.notReached;
    report.foldersNotSearched = static_cast<uint32_t>(scanned.unsearched.size());
    for (const auto& line : WriteReport(report, config)) std::printf("%s\n", Printable(line).c_str());
    if (std::fflush(stdout) != 0) return 1;
    if (interrupted) return 130;
    return counters.notProcessed > 0 || !scanned.unreachable.empty() || !scanned.unsearched.empty() ||
                   counters.trashLeft > 0 || counters.journal.err != 0
               ? 1
               : 0;
}

int RunTrashSize(const std::vector<std::string>& args) {
    try {
        ParsedArgs parsed = ParseArgs(args, {});
        if (parsed.help) {
            std::fputs(kTrashSizeHelp, stdout);
            return 0;
        }
        if (!parsed.operands.empty()) throw UsageError("trash-size takes no operand");
    } catch (const UsageError& e) {
        return ReportUsageError("trash-size", e.what());
    }
    std::printf("%s\n", MeasureRecycleBin().c_str());
    return std::fflush(stdout) == 0 ? 0 : 1;
}

int RunEmptyTrash(const std::vector<std::string>& args) {
    ParsedArgs parsed;
    try {
        parsed = ParseArgs(args, {kYesOption});
        if (parsed.help) {
            std::fputs(kEmptyTrashHelp, stdout);
            return 0;
        }
        if (!parsed.operands.empty()) throw UsageError("empty-trash takes no operand");
    } catch (const UsageError& e) {
        return ReportUsageError("empty-trash", e.what());
    }
    if (int rc = Confirm(parsed, "empty-trash",
                         [] { return "Remove everything in the Trash (" + MeasureRecycleBin() + ") permanently?"; }))
        return rc;
    EmptyOutcome outcome = EmptyRecycleBin();
    if (outcome.failed > 0) {
        Complain(std::to_string(outcome.failed) + " entries of the Trash could not be removed: " +
                 std::strerror(outcome.firstErr));
        return 1;
    }
    return 0;
}

}  // namespace tarnwell::cli
