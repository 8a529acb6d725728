// tarnwell-cli clean, trash-size and empty-trash: disposal without the window.
#include "cli/commands.h"
#include "cli/options.h"
#include "cli/progress_line.h"
#include "cli/telling.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <iterator>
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
#include "platform/paths.h"
#include "scan/scanner.h"
#include "scan/status_text.h"
#include "settings/settings.h"

namespace tarnwell::cli {

namespace {

// The false marks an option that takes no value, as the true of --method below marks one that
// does; 'n' gives it the short form -n.
constexpr KnownOption kDryRunOption{"--dry-run", false, 'n'};
constexpr KnownOption kSaveSettingsOption{"--save-settings", false};
// Where a junk folder that cannot take files is replaced.
constexpr std::string_view kChooseFolder = "with --folder";

// Printed whole to stdout by --help, which then ends with status 0 before any settings are loaded;
// its EXIT STATUS list describes what RunClean returns below.
const char kCleanHelp[] =
    "Usage: tarnwell-cli clean [OPTION]... PATH...\n\n"
    "NAME\n"
    "    tarnwell-cli clean - find junk files and dispose of them\n\n"
    "SYNOPSIS\n"
    "    tarnwell-cli clean [--mask MASK]... [--older-than DAYS]\n"
    "                       [--method delete|recycle|folder] [--folder DIR]\n"
    "                       [--skip|--no-skip] [--include-in-use]\n"
    "                       [--empty-recycle-bin|--keep-recycle-bin] [--yes]\n"
    "                       [--dry-run] [--save-settings] [--quiet|--verbose]\n"
    "                       [--format text|json] PATH...\n\n"
    "DESCRIPTION\n"
    "    Walks each PATH as 'preview' does, then disposes of every file found:\n"
    "    deletes it, sends it to the Trash, or moves it into the junk folder.\n"
    "    The age limit, method, junk folder and skip rule not given are taken from\n"
    "    the window's saved settings. The Trash is emptied only with the option\n"
    "    --empty-recycle-bin on this command line, never because of a saved\n"
    "    setting. The Trash folders and the junk folder are never walked.\n"
    "    A file that changed since the walk (replaced, turned into a link, gone, or\n"
    "    of another size or modification time: written to) is left alone, in a dry\n"
    "    run too. Nothing is ever overwritten: a file whose name is taken in the\n"
    "    junk folder goes in as 'name (2).ext' (the first free number), and 'undo'\n"
    "    puts it back under its own name. Files that could not be disposed\n"
    "    of and files left alone by the skip rule are listed on stderr with the\n"
    "    reason. A file that a running program holds open or mapped is left alone\n"
    "    too, whatever the skip rule says, and listed with the program's name and\n"
    "    process id. The report is printed at the end. 'tarnwell-cli undo' puts\n"
    "    back what the last clean moved into the Trash or the junk folder.\n\n"
    "    Files and folders on the keep list ('tarnwell-cli keep --help') are never\n"
    "    found, entered or disposed of; the report then ends with 'Kept by the keep\n"
    "    list: N' (kept files a mask matched and kept folders met). A stored keep\n"
    "    list that cannot be read, or has a line that is not a path, stops the\n"
    "    clean before its walk: nothing is done.\n\n"
    "    On a terminal the count, size and method (and what the Trash holds, when it\n"
    "    is to be emptied) are shown and confirmation is asked for once. The count is\n"
    "    of the files the clean will act on, decided first as it decides (files in\n"
    "    use, the skip rule); with none, and no Trash to empty, nothing is asked.\n"
    "    Without a terminal nothing is done unless --yes is given.\n\n"
    "    With --dry-run the walk is made and each file found is checked as the clean\n"
    "    would check it just before disposing of it (in use, the skip rule, still the\n"
    "    file found and reachable the same way), and what would happen is printed,\n"
    "    one line a file: 'would delete: PATH', 'would trash: PATH', 'would move:\n"
    "    PATH -> DIR', 'would skip: PATH: REASON' (read-only, belongs to the system,\n"
    "    immutable, in use by a program), 'would fail: PATH: REASON', then a summary.\n"
    "    Nothing is touched: no file, no Trash, no journal; no question is asked.\n"
    "    Whether the Trash or the junk folder would take a file is not tried.\n\n"
    "    With --save-settings the method, junk folder, skip rule and age limit this\n"
    "    clean ran with are stored once it has run, as the window stores them when\n"
    "    it closes: a later 'clean' without those options and the window use them.\n"
    "    The other settings stay as they were. A dry run stores nothing.\n\n"
    "OUTPUT\n"
    "    Usually the report of the window's Result page is printed at the end, and\n"
    "    files skipped or not disposed of are named on stderr. With --verbose each\n"
    "    file is also printed as it is disposed of: 'deleted: PATH', 'trashed: PATH'\n"
    "    or 'moved: PATH -> PATH'. With --quiet only errors are printed.\n"
    "    With --format json stdout holds JSON objects, one a line: with --verbose\n"
    "    or --dry-run one per file, {\"path\":...,\"action\":...} with \"to\" (where it\n"
    "    went) or \"reason\" (why it stayed), the action one of deleted, trashed,\n"
    "    moved, skipped, failed (would delete... in a dry run); then one summary\n"
    "    object: {\"command\":\"clean\", \"dry_run\", \"method\", \"folder\" (for\n"
    "    folder), \"files_found\", \"bytes_found\", \"disposed\", \"disposed_bytes\",\n"
    "    \"by_mask\":[{\"mask\",\"files\",\"bytes\"}...], \"skipped\", \"failed\",\n"
    "    \"not_reached\", \"places_not_walked\", \"folders_not_searched\",\n"
    "    \"trash_emptied\", \"kept_by_keep_list\", with --empty-recycle-bin\n"
    "    \"trash_items\", \"trash_bytes\" and \"trash_items_left\", and \"interrupted\"}. Paths are written as\n"
    "    'preview --format json' writes them. Messages stay prose, on stderr.\n\n"
    "OPTIONS\n"
    "    --mask MASK          Look for MASK; may be repeated (default: the filter catalogue).\n"
    "    --older-than DAYS    Only files last modified at least DAYS x 24 hours before\n"
    "                         the walk starts; 0 for any age.\n"
    "    --method METHOD      delete (permanently), recycle (to the Trash) or folder\n"
    "                         (into the junk folder).\n"
    "    --folder DIR         The junk folder for --method folder. It is never created.\n"
    "    --skip, --no-skip    Leave read-only and system files alone, or not.\n"
    "    -x, --one-file-system  Do not walk into other file systems mounted\n"
    "                         below a PATH (as find -xdev).\n"
    "    --include-in-use     Dispose of files that running programs hold open or\n"
    "                         mapped too.\n"
    "    --empty-recycle-bin  Empty the Trash before cleaning.\n"
    "    --keep-recycle-bin   Leave the Trash as it is (the default).\n"
    "    --keep PATH          Keep PATH out of this clean as if it were on the keep\n"
    "                         list; may be repeated.\n"
    "    --no-keep-list       Ignore the stored keep list (--keep still counts); the\n"
    "                         question says so.\n"
    "    -y, --yes            Do not ask for confirmation.\n"
    "    -n, --dry-run        Decide for each file and print it; touch nothing.\n"
    "    --save-settings      Store the method, junk folder, skip rule and age limit\n"
    "                         of this clean as the saved settings.\n"
    "    -q, --quiet          Print only errors.\n"
    "    -v, --verbose        Print each file as it is disposed of.\n"
    "    --format text|json   Prose (the default) or JSON lines; see OUTPUT.\n"
    "    -h, --help           Show this text.\n\n"
    "EXIT STATUS\n"
    "    0  nothing failed: every file found was disposed of or left alone by the\n"
    "       skip rule or for being in use (those are listed, not failures)\n"
    "    1  a file could not be disposed of, a PATH could not be walked or a folder\n"
    "       below it could not be searched (each named on stderr), the Trash was not\n"
    "       fully emptied, the journal for 'undo' could not be written (the clean\n"
    "       then does not start, or stops there), the stored keep list could not be\n"
    "       read whole (nothing is done), the question was answered no, or with\n"
    "       --save-settings the settings could not be stored (the clean is done)\n"
    "    2  the command line was wrong, the saved method is unknown and --method is\n"
    "       not given, or --yes is missing without a terminal\n"
    "    130  interrupted (Ctrl-C): the file in hand is finished, the rest left alone;\n"
    "       the report of what was done is printed\n"
    "    143  the same, stopped by a TERM signal\n"
    "    A dry run ends as the clean would as far as it can tell: 1 when a file would\n"
    "    fail or a place could not be walked.\n";

// Printed by trash-size --help; the sizes it describes come from RecycleBinSizeText, and the items
// and bytes come from MeasureTrash.
const char kTrashSizeHelp[] =
    "Usage: tarnwell-cli trash-size [OPTION]...\n\n"
    "NAME\n"
    "    tarnwell-cli trash-size - how much the Trash holds\n\n"
    "SYNOPSIS\n"
    "    tarnwell-cli trash-size [--verbose] [--format text|json]\n\n"
    "DESCRIPTION\n"
    "    Prints the size of every Trash of this user (the home Trash and those of\n"
    "    mounted file systems) as the window shows it: 'N KBytes' up to 1024 KBytes,\n"
    "    else 'N MBytes'. With --verbose the number of items and the exact bytes\n"
    "    follow: '292 KBytes (3 items, 298706 bytes)'. With --format json one object:\n"
    "    {\"command\":\"trash-size\",\"items\":N,\"bytes\":N,\"text\":\"292 KBytes\"}.\n\n"
    "OPTIONS\n"
    "    -v, --verbose      Add the items and the exact bytes.\n"
    "    --format text|json Prose (the default) or a JSON object.\n"
    "    -h, --help         Show this text.\n";

// Printed by empty-trash --help; the exit statuses it lists are those RunEmptyTrash returns once
// the command line has parsed.
const char kEmptyTrashHelp[] =
    "Usage: tarnwell-cli empty-trash [OPTION]...\n\n"
    "NAME\n"
    "    tarnwell-cli empty-trash - empty the Trash\n\n"
    "SYNOPSIS\n"
    "    tarnwell-cli empty-trash [--yes] [--quiet|--verbose] [--format text|json]\n\n"
    "DESCRIPTION\n"
    "    Removes everything in every Trash of this user, permanently. On a terminal\n"
    "    confirmation is asked for; without one nothing is done unless --yes is given.\n"
    "    Prints nothing when all went well; with --verbose 'Removed: N' (the items\n"
    "    removed). With --format json one object: {\"command\":\"empty-trash\",\n"
    "    \"removed\":N,\"left\":N} (items that could not be removed). Errors are\n"
    "    printed on stderr in any case.\n\n"
    "OPTIONS\n"
    "    -y, --yes          Do not ask for confirmation.\n"
    "    -q, --quiet        Print only errors (the default says no more).\n"
    "    -v, --verbose      Print how many items were removed.\n"
    "    --format text|json Prose (the default) or a JSON object.\n"
    "    -h, --help         Show this text.\n\n"
    "EXIT STATUS\n"
    "    0  the Trash is empty\n"
    "    1  some entries could not be removed, or the question was answered no\n"
    "    2  the command line was wrong, or --yes is missing without a terminal\n";

// Words that follow a count in the question and the dry-run summary; anything other than delete or
// recycle reads "move into", to which callers append the junk folder for kMoveToFolder.
const char* MethodWords(int32_t method) {
    switch (method) {
        case kDeletePermanently: return "delete permanently";
        case kMoveToRecycleBin: return "move to the Trash";
        default: return "move into";
    }
}

// --method's word for the method.
const char* MethodName(int32_t method) {
    // Written as "method" in the JSON summary, with the words --method accepts, so a summary's
    // method can be passed back on a command line.
    switch (method) {
        case kDeletePermanently: return "delete";
        case kMoveToRecycleBin: return "recycle";
        default: return "folder";
    }
}

// --save-settings: what this clean ran with over what was stored (the Trash is
// emptied only on a command line's word, so Clean Recycle Bin stays as stored).
// False, said on stderr, when the store could not be written.
bool SaveRunSettings(const Config& stored, const Config& ran) {
    // Starts from the stored settings and overwrites only four fields; recycle is taken from
    // `stored`, because RunClean forces it false in `ran`.
    Config config = stored;
    config.method = ran.method;
    config.folder = ran.folder;
    config.skip = ran.skip;
    config.minage = ran.minage;
    // A non-empty notice from SaveSettings is only shown, and the result stays true; only a thrown
    // Error counts as not saved and makes the exit status 1.
    try {
        if (const std::string notice = SaveSettings(config); !notice.empty()) Complain(Printable(notice));
    } catch (const Error& e) {
        Complain("the settings were not saved: " + Printable(e.what()));
        return false;
    }
    return true;
}

// The lines of --verbose and --dry-run: one per file, as prose or JSON.
struct FileLines {
    // Held by reference: a FileLines must not outlive the Telling and Config it was built from,
    // which RunClean keeps for its whole run.
    const Telling& telling;
    const Config& config;
    bool dryRun;

    // "deleted: PATH", "trashed: PATH", "moved: PATH -> PATH"; "would delete: PATH"...
    void Disposed(const std::string& enginePath, const Placement& placed) const {
        // Paths arrive in the engine's form and are converted for display, so on Windows users see
        // '\\' between names.
        const std::string path = NativePath(enginePath);
        const char* action = nullptr;
        std::string to;
        // The method picks the verb, and a dry run turns it into "would ...". `to` stays empty for
        // deletes, and for a trash move that names no folder.
        switch (config.method) {
            case kDeletePermanently: action = dryRun ? "would delete" : "deleted"; break;
            case kMoveToRecycleBin:
                action = dryRun ? "would trash" : "trashed";
                // The Trash entry lives under files/ of the trash folder, so a placement in folder
                // F as name N shows as F/files/N.
                if (!placed.folder.empty()) to = NativePath(JoinPath(JoinPath(placed.folder, "files"), placed.name));
                break;
            default:
                action = dryRun ? "would move" : "moved";
                // With no placement, as in a dry run where nothing moved, the junk folder itself
                // is shown as the destination.
                to = NativePath(placed.folder.empty() ? config.folder : JoinPath(placed.folder, placed.name));
                break;
        }
        // JSON lines always carry "to" when it is known, while prose lines for the Trash leave it
        // out.
        if (telling.json) {
            JsonObject line;
            line.Text("path", path).Text("action", action);
            if (!to.empty()) line.Text("to", to);
            telling.Write(line);
        } else if (to.empty() || config.method == kMoveToRecycleBin) {
            telling.Say(std::string(action) + ": " + path);
        } else {
            telling.Say(std::string(action) + ": " + path + " -> " + to);
        }
    }
    // A row left alone by the skip rule or for being in use, or whose disposal failed.
    void LeftAlone(const std::string& enginePath, bool failed, const std::string& reason) const {
        const std::string path = NativePath(enginePath);
        // One of four words: failed or skipped, each with a "would" form in a dry run.
        const char* action = failed ? (dryRun ? "would fail" : "failed") : (dryRun ? "would skip" : "skipped");
        if (telling.json) telling.Write(JsonObject().Text("path", path).Text("action", action).Text("reason", reason));
        else telling.Say(std::string(action) + ": " + path + ": " + reason);
    }
};

// What the clean will act on, decided as it decides (in use, the skip rule, the
// keep list, each file still the one found) without touching anything.
ToDispose WhatTheCleanWillTake(const FoundFiles& files, const Config& config, bool includeInUse,
                               const std::shared_ptr<const KeptPaths>& keep) {
    // CleanFoundFiles takes its rows by non-const reference, so it runs on a copy: the caller's
    // rows reach the real clean unmarked. recycle is cleared so the count never involves emptying
    // the Trash.
    FoundFiles rows = files;
    Config checked = config;
    checked.recycle = false;
    const CleanCounters would =
        CleanFoundFiles(rows, checked, {.includeInUse = includeInUse, .dryRun = true, .keep = keep});
    // Only what the clean would act on is counted; rows it would skip or fail are left out. For
    // example, 5 found with 2 in use gives 3 files.
    return {static_cast<uint64_t>(would.processedCount), would.processedBytes};
}

// The question before a clean: what cannot be undone in its own words ("Delete 2
// files (3 KB) permanently? ..."), a move, which undo takes back, as "2 files,
// 3 KB: move to the Trash. Go ahead?".
std::string CleanQuestionText(const Config& config, ToDispose going, const TrashContents* trash, bool ignoringKeepList) {
    // A non-empty text from AskBeforeCleaning is used as it stands, with a note on the keep list
    // appended; otherwise the question is built here.
    std::string question = AskBeforeCleaning(config.method, PrintablePath(config.folder), going, trash).text;
    if (!question.empty()) return ignoringKeepList ? question + " The keep list is ignored." : question;
    // Built from the count and KB: 2 files of 3072 bytes give "2 files, 3 KB: move to the Trash.
    // Go ahead?". KB truncates, so 1023 bytes shows as 0 KB.
    question = std::to_string(going.files) + (going.files == 1 ? " file" : " files") + ", " +
               std::to_string(going.bytes / 1024) + " KB: " + MethodWords(config.method);
    if (config.method == kMoveToFolder) question.append(" ").append(PrintablePath(config.folder));
    // `trash` is given only when --empty-recycle-bin was passed. It adds, for example, ", after
    // emptying the Trash: 1 item, 4 KBytes".
    if (trash)
        question += ", after emptying the Trash: " + std::to_string(trash->items) +
                    (trash->items == 1 ? " item, " : " items, ") + RecycleBinSizeText(trash->bytes);
    if (ignoringKeepList) question += ", ignoring the keep list";
    return question + ". Go ahead?";
}

}  // namespace

// Steps in this order: parse and refuse what cannot run, walk, ask, prepare the junk folder,
// clean, report, then store settings. Each refusal comes before the walk when it can, so a long
// walk is never wasted on a clean that could not start.
int RunClean(const std::vector<std::string>& args) {
    ParsedArgs parsed;
    std::vector<std::string> places;
    Config config;
    Config loadedConfig;  // as stored, for --save-settings
    Telling telling;
    // Only UsageError is caught here, and ReportUsageError turns it into the status for a wrong
    // command line. Any other exception leaves RunClean.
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
                                  kOneFileSystemOption,
                                  kDryRunOption,
                                  kSaveSettingsOption,
                                  kQuietOption,
                                  kVerboseOption,
                                  kFormatOption,
                                  kKeepOption,
                                  kNoKeepListOption});
        // Help is handled before settings are read, so --help works even when the settings cannot
        // be loaded.
        if (parsed.help) {
            std::fputs(kCleanHelp, stdout);
            return 0;
        }
        telling = TellingFrom(parsed);
        places = PlacesFrom(parsed);
        // The stored settings are the defaults that the options below override. loadedConfig keeps
        // them unchanged for --save-settings.
        LoadedSettings loaded = LoadSettings();
        config = loadedConfig = loaded.config;
        if (!loaded.problems.empty()) Complain("settings: " + loaded.problems);
        // Clean Recycle Bin is the window's option: here only the command line empties the Trash.
        config.recycle = false;
        // Options are applied in the order given, and each overwrites the field, so with repeats
        // the last one wins, e.g. "--skip --no-skip" leaves skip off.
        for (const auto& [name, value] : parsed.options) {
            if (name == "--method") {
                if (value == "delete") config.method = kDeletePermanently;
                else if (value == "recycle") config.method = kMoveToRecycleBin;
                else if (value == "folder") config.method = kMoveToFolder;
                else throw UsageError("--method takes delete, recycle or folder, not '" + value + "'");
            } else if (name == "--folder") {
                if (value.empty()) throw UsageError("--folder needs a folder");
                // An empty value was rejected above, so PathFromUser always gets a non-empty
                // string.
                config.folder = PathFromUser(value);
            } else if (name == "--skip" || name == "--no-skip") {
                config.skip = name == "--skip";
            } else if (name == "--empty-recycle-bin" || name == "--keep-recycle-bin") {
                config.recycle = name == "--empty-recycle-bin";
            }
        }
        // The stored age limit is the default when --older-than is absent.
        config.minage = OlderThanFrom(parsed, config.minage);
        // A method read from stored settings that is not known reaches this check too, and is a
        // usage error unless --method replaces it.
        if (!IsKnownMethod(config.method)) throw UsageError(UnknownMethodText(config.method, "with --method"));
        // Checked after the loop, so "--folder DIR" may come before or after "--method folder".
        if (config.method == kMoveToFolder && config.folder.empty())
            throw UsageError("--method folder needs a junk folder: give --folder DIR");
    } catch (const UsageError& e) {
        return ReportUsageError("clean", e.what());
    }
    // A dry run skips the terminal and --yes check: it asks nothing and touches nothing.
    const bool dryRun = parsed.Has(kDryRunOption.name);
    // Refused before the walk, which may take long, rather than at the question.
    if (!dryRun)
        if (int status = CanGoAhead(parsed, "clean")) return status;
    // Checked before the walk; kChooseFolder tells the user to replace an unusable junk folder
    // with --folder.
    if (const std::string problem = JunkFolderProblem(config, kChooseFolder); !problem.empty()) {
        Complain(Printable(problem));
        return 1;
    }
    std::vector<std::string> masks;
    // A non-zero status means the masks could not be resolved, and it is returned as it is.
    if (int status = MasksOrExitStatus(parsed, "clean", masks)) return status;
    bool keepListFailed = false;
    // A keep list that cannot be read whole stops everything, because an empty list would let kept
    // files be cleaned.
    const auto keep = KeepListFrom(parsed, keepListFailed);
    if (keepListFailed) {
        // Whatever the user kept would be found and cleaned now.
        Complain("nothing was cleaned: the keep list could not be read whole (mend it, or give --no-keep-list to "
                 "clean without it)");
        return 1;
    }

    // File by file on stdout: a terminal's status line would cut into it.
    const bool perFile = !telling.quiet && (telling.verbose || dryRun);
    FoundFiles files;
    ScanResult scanned;
    {
        // The block limits the progress line and the interrupt handler to the walk; both are made
        // anew for the clean below.
        ProgressLine line(!telling.quiet && !perFile);
        StopOnInterrupt stop;
        ScanCallbacks options;
        options.progress = [&](const ScanStatus& s) { line.Show(FilesFoundText(s.filesFound)); };
        options.keepOut = KeepOutFor(config);
        // The age limit is turned into a modification-time cutoff before which files qualify; 0
        // days means any age.
        options.modifiedBeforeNs = AgeCutOff(config.minage);
        options.oneFileSystem = parsed.Has(kOneFileSystemOption.name);
        options.keep = keep;
        // The walk polls gRunning, so Ctrl-C ends it early and the code below sees it.
        scanned = ScanAll(places, MaskSet(masks), files, &gRunning, std::move(options));
    }
    // An interrupted walk leaves a partial list; nothing is disposed of, and the interrupt status
    // is returned at once.
    if (!gRunning) {
        Complain("interrupted during the scan; nothing was disposed of");
        return InterruptedStatus();
    }
    // Both lists are only reported here; they make the exit status 1 at the end.
    for (const auto& u : scanned.unreachable) Complain("cannot open " + NativePath(u.path) + ": " + std::strerror(u.error));
    for (const auto& u : scanned.unsearched) Complain(UnsearchedText(u));
    // The number found is taken before the clean, for "files_found" in the JSON summary.
    const size_t foundCount = files.size();

    std::string recycleBinText;
    TrashContents inTrash;
    // The Trash is measured only when it is to be emptied. The result feeds the question, the
    // dry-run line, the JSON summary and the report.
    if (config.recycle) {
        inTrash = MeasureTrash();
        recycleBinText = RecycleBinSizeText(inTrash.bytes);
    }
    // Asked only on a terminal: --yes goes ahead, and no terminal without it never gets here.
    if (!dryRun && (!files.empty() || config.recycle) && !parsed.Has(kYesOption.name)) {
        // The count comes from a dry run of the clean on copies, so the question names what will
        // really be acted on, not just what was found.
        const ToDispose going = WhatTheCleanWillTake(files, config, parsed.Has("--include-in-use"), keep);
        // When every file found would be left alone and the Trash is not to be emptied, nothing is
        // asked and the clean goes on to report the skips.
        if (going.files > 0 || config.recycle) {
            const std::string question =
                CleanQuestionText(config, going, config.recycle ? &inTrash : nullptr, parsed.Has(kNoKeepListOption.name));
            // The question text is made only if Confirm asks; a no or a refusal returns its status
            // before anything is touched.
            if (int rc = Confirm(parsed, "clean", [&] { return question; })) return rc;
        }
    }
    // The junk folder is prepared only when there are files and this is not a dry run, so a dry
    // run never touches it.
    if (!files.empty() && !dryRun) {
        if (const std::string problem = PrepareJunkFolder(config, kChooseFolder); !problem.empty()) {
            Complain(Printable(problem));
            return 1;
        }
    }

    // Lives to the end of RunClean, after the callbacks that capture it are gone.
    const FileLines lines{telling, config, dryRun};
    CleanCounters counters;
    {
        ProgressLine line(!telling.quiet && !perFile);
        StopOnInterrupt stop;
        // The last call, pos == max, is marked so the line can finish, e.g. "Cleaning 40 of 40".
        auto progress = [&](int32_t pos, int32_t max) {
            line.Show((dryRun ? "Checking " : "Cleaning ") + std::to_string(pos) + " of " + std::to_string(max),
                      pos == max);
        };
        // Designated initializers must follow the declaration order of CleanOptions' fields.
        CleanOptions options{.progress = progress,
                             .running = &gRunning,
                             .includeInUse = parsed.Has("--include-in-use"),
                             .dryRun = dryRun,
                             .keep = keep};
        // The per-file callback is set only with per-file output; JSON and prose both go through
        // FileLines.
        if (perFile)
            options.disposed = [&](const FoundFileEntry& row, const Placement& placed) {
                lines.Disposed(row.fullPath(), placed);
            };
        // A thrown Error ends the run with 1. The progress line is cleared first so the message
        // starts on a clean line.
        try {
            counters = CleanFoundFiles(files, config, options);
        } catch (const Error& e) {
            line.Clear();
            Complain(Printable(e.what()));
            return 1;
        }
    }
    // Read before the loop below, which takes some time, so it reflects the state when the clean
    // returned.
    bool interrupted = !gRunning;
    if (interrupted) Complain("interrupted; the files not reached were left as they are");
    // CleanFoundFiles leaves failure and skipped set on each row, and these rows are reported
    // here.
    for (const auto& row : files) {
        const bool failed = row.failure != DisposalFailure::None;
        if (!failed && row.skipped == SkipReason::None) continue;
        const std::string reason =
            failed ? DisposalFailureText(row.failure, row.failureErrno) : SkipReasonText(row);
        // Per-file output lists rows left alone on stdout in dry runs and in JSON. A real prose
        // run names them on stderr instead, below.
        if (perFile && (dryRun || telling.json)) lines.LeftAlone(row.fullPath(), failed, reason);
        // A dry run writes nothing to stderr for rows; its verdicts are already on stdout.
        if (dryRun) continue;
        // Failures are always named; skips are silenced by --quiet.
        if (failed) Complain("not disposed of: " + PrintablePath(row.fullPath()) + ": " + reason);
        else if (!telling.quiet) Complain("skipped: " + PrintablePath(row.fullPath()) + ": " + reason);
    }
    if (counters.trashLeft > 0)
        Complain("the Trash was not fully emptied: " + std::to_string(counters.trashLeft) + " items left");
    // A failed journal write stops the clean there, and the message says so; it makes the exit
    // status 1.
    if (counters.journal.err != 0)
        Complain(std::string("the journal for 'undo' could not be written (") + std::strerror(counters.journal.err) +
                 "): the clean stopped there");

    if (telling.json) {
        std::string byMask = "[";
        // byMask follows the order of `masks`, and the loop stops at the shorter list. Masks with
        // no files are left out, so two masks with 0 and 4 files give one entry.
        for (size_t i = 0; i < counters.byMask.size() && i < masks.size(); ++i) {
            if (counters.byMask[i].files == 0) continue;
            if (byMask.size() > 1) byMask += ',';
            byMask += JsonObject()
                          .Text("mask", masks[i])
                          .Number("files", counters.byMask[i].files)
                          .Number("bytes", static_cast<int64_t>(counters.byMask[i].bytes))
                          .Json();
        }
        byMask += ']';
        JsonObject summary;
        summary.Text("command", "clean")
            .Flag("dry_run", dryRun)
            .Text("method", MethodName(config.method));
        if (config.method == kMoveToFolder) summary.Text("folder", NativePath(config.folder));
        // Keep-list counts are added from the walk (keptOut) and from the clean (keptByKeepList),
        // so "kept_by_keep_list" is their sum.
        summary.Number("files_found", static_cast<int64_t>(foundCount))
            .Number("bytes_found", static_cast<int64_t>(scanned.foundBytes))
            .Number("disposed", counters.processedCount)
            .Number("disposed_bytes", static_cast<int64_t>(counters.processedBytes))
            .Raw("by_mask", byMask)
            .Number("skipped", counters.skipped)
            .Number("failed", counters.notProcessed)
            .Number("not_reached", counters.notReached)
            .Number("places_not_walked", static_cast<int64_t>(scanned.unreachable.size()))
            .Number("folders_not_searched", static_cast<int64_t>(scanned.unsearched.size()))
            .Flag("trash_emptied", counters.trashEmptied)
            .Number("kept_by_keep_list", static_cast<int64_t>(scanned.keptOut) + counters.keptByKeepList);
        // The Trash figures appear only with --empty-recycle-bin, matching the help text.
        if (config.recycle)
            summary.Number("trash_items", static_cast<int64_t>(inTrash.items))
                .Number("trash_bytes", static_cast<int64_t>(inTrash.bytes))
                .Number("trash_items_left", static_cast<int64_t>(counters.trashLeft));
        summary.Flag("interrupted", interrupted);
        telling.Write(summary);
    } else if (dryRun) {
        // For example: "Dry run, nothing was touched: 1 file, 2 KB would delete permanently; 0
        // left alone; 0 would fail."
        std::string line = "Dry run, nothing was touched: " + std::to_string(counters.processedCount) +
                           (counters.processedCount == 1 ? " file, " : " files, ") +
                           std::to_string(counters.processedBytes / 1024) + " KB would " +
                           MethodWords(config.method);
        if (config.method == kMoveToFolder) line.append(" ").append(NativePath(config.folder));
        line += "; " + std::to_string(counters.skipped) + " left alone; " + std::to_string(counters.notProcessed) +
                " would fail";
        if (config.recycle)
            line += "; the Trash would be emptied: " + std::to_string(inTrash.items) +
                    (inTrash.items == 1 ? " item, " : " items, ") + recycleBinText;
        telling.Say(line + ".");
    } else {
        // The report gets the same inputs as the window's Result page, with paths converted for
        // display.
        ReportInput report;
        // As users typed and read paths: '\\' between names on Windows.
        for (const std::string& place : places) report.selectedPaths.push_back(NativePath(place));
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
        report.keptByKeepList = scanned.keptOut + static_cast<uint32_t>(counters.keptByKeepList);
        // A copy, so only the report sees the display form of the folder; `config` keeps the
        // engine path for saving.
        Config shown = config;
        shown.folder = NativePath(config.folder);
        for (const auto& line : WriteReport(report, shown)) telling.Say(line);
    }
    // Evaluated after the report is printed and never in a dry run. It merges into loadedConfig,
    // so stored settings other than the four this clean ran with stay untouched.
    const bool notSaved = !dryRun && parsed.Has(kSaveSettingsOption.name) && !SaveRunSettings(loadedConfig, config);
    // A failed flush of stdout, such as a closed pipe, turns any result into 1.
    if (std::fflush(stdout) != 0) return 1;
    // An interrupt takes precedence over failures, even though the report of what was done has
    // been printed.
    if (interrupted) return InterruptedStatus();
    // Any one of these gives 1; skips and files in use alone still give 0.
    return counters.notProcessed > 0 || !scanned.unreachable.empty() || !scanned.unsearched.empty() ||
                   counters.trashLeft > 0 || counters.journal.err != 0 || notSaved
               ? 1
               : 0;
}

// Measures every Trash once and prints it as text, verbose text or one JSON object; the exit
// status is 1 only if stdout cannot be flushed.
int RunTrashSize(const std::vector<std::string>& args) {
    Telling telling;
    try {
        ParsedArgs parsed = ParseArgs(args, {kVerboseOption, kFormatOption});
        if (parsed.help) {
            std::fputs(kTrashSizeHelp, stdout);
            return 0;
        }
        // It takes no path, so any operand is a usage error.
        if (!parsed.operands.empty()) throw UsageError("trash-size takes no operand");
        telling = TellingFrom(parsed);
    } catch (const UsageError& e) {
        return ReportUsageError("trash-size", e.what());
    }
    const TrashContents trash = MeasureTrash();
    const std::string text = RecycleBinSizeText(trash.bytes);
    if (telling.json)
        telling.Write(JsonObject()
                          .Text("command", "trash-size")
                          .Number("items", static_cast<int64_t>(trash.items))
                          .Number("bytes", static_cast<int64_t>(trash.bytes))
                          .Text("text", text));
    else if (telling.verbose)
        telling.Say(text + " (" + std::to_string(trash.items) + (trash.items == 1 ? " item, " : " items, ") +
                    std::to_string(trash.bytes) + " bytes)");
    else
        telling.Say(text);
    return std::fflush(stdout) == 0 ? 0 : 1;
}

// Asks, empties every Trash and reports; the exit status is 1 when an entry stays or the answer is
// no.
int RunEmptyTrash(const std::vector<std::string>& args) {
    ParsedArgs parsed;
    Telling telling;
    try {
        parsed = ParseArgs(args, {kYesOption, kQuietOption, kVerboseOption, kFormatOption});
        if (parsed.help) {
            std::fputs(kEmptyTrashHelp, stdout);
            return 0;
        }
        if (!parsed.operands.empty()) throw UsageError("empty-trash takes no operand");
        telling = TellingFrom(parsed);
    } catch (const UsageError& e) {
        return ReportUsageError("empty-trash", e.what());
    }
    // The lambda measures the Trash only when a question is actually put, so --yes skips the
    // measuring.
    if (int rc = Confirm(parsed, "empty-trash",
                         [] { return "Remove everything in the Trash (" + MeasureRecycleBin() + ") permanently?"; }))
        return rc;
    EmptyOutcome outcome = EmptyRecycleBin();
    // Only the first errno is reported, for all the failed entries.
    if (outcome.failed > 0)
        Complain(std::to_string(outcome.failed) + " entries of the Trash could not be removed: " +
                 std::strerror(outcome.firstErr));
    if (telling.json)
        telling.Write(JsonObject()
                          .Text("command", "empty-trash")
                          .Number("removed", static_cast<int64_t>(outcome.removed))
                          .Number("left", static_cast<int64_t>(outcome.failed)));
    else if (telling.verbose)
        telling.Say("Removed: " + std::to_string(outcome.removed));
    if (std::fflush(stdout) != 0) return 1;
    // The flush is checked first, then any entry left makes 1, as the help's EXIT STATUS says.
    return outcome.failed > 0 ? 1 : 0;
}

}  // namespace tarnwell::cli
