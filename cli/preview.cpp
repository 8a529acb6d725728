// tarnwell-cli preview: what a scan would find, touching nothing.
#include "cli/commands.h"
#include "cli/options.h"
#include "cli/progress_line.h"

#include "platform/error.h"
#include "platform/paths.h"
#include "platform/terminal.h"
#include "scan/found_export.h"
#include "scan/kept_paths.h"
#include "scan/scanner.h"
#include "scan/status_text.h"

#include <atomic>
#include <clocale>
#include <cstdio>
#include <cstring>

namespace tarnwell::cli {

namespace {

const char kPreviewHelp[] =
    "Usage: tarnwell-cli preview [OPTION]... PATH...\n\n"
    "NAME\n"
    "    tarnwell-cli preview - list the junk files a scan would find\n\n"
    "SYNOPSIS\n"
    "    tarnwell-cli preview [--mask MASK]... [--older-than DAYS] [-x] [--threads N]\n"
    "                         [--paths-only [-0] | --format csv|json] PATH...\n\n"
    "DESCRIPTION\n"
    "    Walks each PATH and everything below it and lists the files whose names\n"
    "    match a mask, exactly as the window's scan would: per folder its files,\n"
    "    grouped by mask in mask order, then its sub-folders. A file matching two\n"
    "    masks is listed twice. Nothing is changed.\n\n"
    "    Names beginning with '.' are skipped (files whose names a mask beginning\n"
    "    with '.' matches excepted), as are folders named like RECYCLER\n"
    "    and files named like DATA.BAK. Symbolic links are listed, never followed;\n"
    "    virtual file systems (/proc, /sys, ...) are not walked.\n\n"
    "    Each row is printed as folder, name and size (whole KiB, e.g. '12Kb'),\n"
    "    separated by tabs, followed by the lines 'Files found: N' and\n"
    "    'Files size: N.NNKb'. When stderr is a terminal a progress line is shown there.\n\n"
    "OPTIONS\n"
    "    --mask MASK   Look for MASK (wildcards '*' and '?', any letter case). May be\n"
    "                  given several times, in the order wanted. Without it, every\n"
    "                  mask of the filter catalogue (filters.dat in\n"
    "                  $XDG_DATA_HOME/Corvenhall/Tarnwell, created with the\n"
    "                  default masks when missing) is used.\n"
    "    --older-than DAYS\n"
    "                  Only files last modified at least DAYS x 24 hours before the\n"
    "                  walk starts (default 0: any age).\n"
    "    --paths-only  Print only each found file's full path, one a line, as stored.\n"
    "    -0            With --paths-only, end each path with a NUL byte instead.\n"
    "    -x, --one-file-system  Do not walk into other file systems mounted\n"
    "                  below a PATH (as find -xdev).\n"
    "    --threads N   Walk with N threads (default: four per core, at most 16);\n"
    "                  the output is the same whatever N is.\n"
    "    --keep PATH   Keep PATH out of this walk as if it were on the keep list;\n"
    "                  may be repeated.\n"
    "    --no-keep-list  Ignore the stored keep list (--keep still counts).\n"
    "    --format csv  Print the rows as CSV (RFC 4180, lines ended by CR LF) with\n"
    "                  the header path,size,modified,mask: the full path, the size\n"
    "                  in bytes, the modification time in UTC (ISO 8601, e.g.\n"
    "                  2026-12-17T04:00:00Z) and the mask that found the file.\n"
    "                  The counters at the end are left out. A field beginning\n"
    "                  with '=', '+', '-', '@', a tab or CR, which a spreadsheet\n"
    "                  would run as a formula, is written with a ' before it (in\n"
    "                  quotes), so that it opens as text.\n"
    "    --format json One JSON object per line with the same fields: path, size,\n"
    "                  modified, mask. Control characters are \\u escapes.\n"
    "                  Names are written with their own bytes. A name that is not\n"
    "                  UTF-8 comes back exactly: from CSV read as UTF-8 with\n"
    "                  Python's errors='surrogateescape' and os.fsencode; in JSON\n"
    "                  each such byte is the escape \\udcXX, which os.fsencode\n"
    "                  turns back into the byte XX.\n"
    "    -h, --help    Show this text.\n\n"
    "KEEP LIST\n"
    "    Files and folders on the keep list ('tarnwell-cli keep --help') are never\n"
    "    listed nor entered; when any were met, the line 'Kept by the keep list: N'\n"
    "    follows the counters (N counts kept files a mask matched and kept folders).\n\n"
    "EXIT STATUS\n"
    "    0  the walk ran and searched every folder\n"
    "    1  a PATH could not be opened, or a folder below one could not be opened\n"
    "       or read (each is named on stderr with the reason; the rest was still\n"
    "       walked), no mask could be read, or the stored keep list could not be\n"
    "       read (the walk then kept nothing of it)\n"
    "    2  the command line was wrong\n\n"
    "EXAMPLES\n"
    "    What a scan of the home folder would find; then a long listing of the\n"
    "    *.bak and *.old files under /srv:\n\n"
    "        tarnwell-cli preview ~\n"
    "        tarnwell-cli preview --mask '*.bak' --mask '*.old' --paths-only -0 /srv |\n"
    "            xargs -0 ls -l\n";

}  // namespace

// Validates every option before any work, in order: parse, places, age, the -0 and --format
// pairings, and threads. Only then does it read the masks and keep list, walk with Scan while
// callbacks print rows and messages, and finally print the counters and choose the exit status.
int RunPreview(const std::vector<std::string>& args) {
    ParsedArgs parsed;
    std::vector<std::string> places;
    uint32_t olderThan = 0;
    std::string format;
    unsigned threads = 0;
    try {
        parsed = ParseArgs(args, {kMaskOption, kOlderThanOption, {"--paths-only"}, kNulOption, {"--format", true},
                                  kThreadsOption, kOneFileSystemOption, kKeepOption, kNoKeepListOption});
        if (parsed.help) {
            std::fputs(kPreviewHelp, stdout);
            return 0;
        }
        // PlacesFrom resolves the places while parsing, so a missing PATH is a usage error (2)
        // before any mask is read.
        places = PlacesFrom(parsed);
        olderThan = OlderThanFrom(parsed, 0);
        // -0 only changes how --paths-only paths end, and --format replaces the row layout, so
        // both pairings are checked here.
        if (parsed.Has("-0") && !parsed.Has("--paths-only")) throw UsageError("-0 goes with --paths-only");
        threads = ThreadsFrom(parsed);
        if (parsed.Has("--format")) {
            format = parsed.Values("--format").back();
            if (format != "csv" && format != "json")
                throw UsageError("--format takes csv or json, not '" + format + "'");
            if (parsed.Has("--paths-only")) throw UsageError("--format and --paths-only exclude each other");
        }
    } catch (const UsageError& e) {
        return ReportUsageError("preview", e.what());
    }
    std::vector<std::string> masks;
    // Masks are read after the command line is known to be right, so a usage error never creates
    // or reads the catalogue.
    if (int status = MasksOrExitStatus(parsed, "preview", masks)) return status;
    bool keepListFailed = false;
    // A keep list that loads only in part does not stop the walk; it only turns the exit status
    // into 1 at the end.
    auto keep = KeepListFrom(parsed, keepListFailed);

    // Takes LC_NUMERIC from the environment so CurrentNumberSeparators gives the user's digit
    // grouping and decimal mark for the 'Files size' line.
    std::setlocale(LC_NUMERIC, "");
    const NumberSeparators sep = CurrentNumberSeparators();
    const bool pathsOnly = parsed.Has("--paths-only");
    const bool nul = parsed.Has("-0");
    // The buffer is static because setvbuf needs it valid as long as stdout is used, which lasts
    // past this function until exit flushes the stream; 64 KiB full buffering suits large listings
    // sent to a pipe.
    static char outBuf[1 << 16];
    std::setvbuf(stdout, outBuf, _IOFBF, sizeof outBuf);

    const MaskSet maskSet(masks);
    // The CSV header is written once, before any row; JSON has no header and the text layout
    // prints its counters after the walk.
    if (format == "csv") std::fputs(CsvHeader(false).c_str(), stdout);
    ProgressLine progress;
    ScanCallbacks cb;
    cb.interval = std::chrono::milliseconds(100);
    cb.threads = threads;
    cb.oneFileSystem = parsed.Has(kOneFileSystemOption.name);
    cb.keep = keep;
    // Each batch first clears the progress line, so rows never share a terminal line with it; then
    // it writes a path, a formatted CSV/JSON row, or the tab-separated text row.
    cb.rows = [&](FoundFiles& rows) {
        progress.Clear();
        for (const FoundFileEntry& r : rows) {
            if (pathsOnly) {
                WritePath(stdout, r.folderPath(), r.name, nul);
            } else if (!format.empty()) {
                // r.mask is an index into maskSet; the row carries the text of the mask that
                // matched.
                const std::string& mask = maskSet.mask(r.mask);
                std::string line = format == "csv" ? CsvRow(r, mask, false) : JsonRow(r, mask);
                std::fwrite(line.data(), 1, line.size(), stdout);
            } else {
                std::string line = PrintablePath(r.folderPath()) + '\t' + Printable(r.name) + '\t' + r.sizeText() + '\n';
                std::fwrite(line.data(), 1, line.size(), stdout);
            }
        }
        // Flushed after each batch only when stdout is a terminal, so rows appear as they are
        // found; into a pipe or file the buffer fills first.
        if (platform::IsTerminal(platform::Stream::kOutput)) std::fflush(stdout);
    };
    cb.progress = [&](const ScanStatus& s) { progress.Show(FilesFoundText(s.filesFound) + "  " + PrintablePath(s.folder)); };
    // A PATH operand that could not be opened is reported as "cannot open"; a folder below one
    // that could not be searched goes through UnsearchedText instead. Both are also counted in the
    // result.
    cb.unreachable = [&](const UnreachablePlace& u) {
        progress.Clear();
        Complain("cannot open " + NativePath(u.path) + ": " + std::strerror(u.error));
    };
    cb.unsearched = [&](const UnreachablePlace& u) {
        progress.Clear();
        Complain(UnsearchedText(u));
    };
    // A local flag, not gRunning, is passed to Scan, and no StopOnInterrupt is created, so Ctrl-C
    // ends the program as usual.
    std::atomic<bool> running{true};
    cb.modifiedBeforeNs = AgeCutOff(olderThan);
    ScanResult result = Scan(places, maskSet, running, cb);
    // Cleared again so the counters, or the shell prompt, start on a clean line.
    progress.Clear();
    // The counters belong to the text layout only; --paths-only and --format output stays
    // machine-readable.
    if (!pathsOnly && format.empty()) {
        std::printf("%s\n%s\n", FilesFoundText(result.filesFound).c_str(),
                    FilesSizeText(result.foundBytes, sep.group, sep.decimal).c_str());
        if (result.keptOut > 0) std::printf("%s\n", KeptByKeepListText(result.keptOut).c_str());
    }
    // Write errors held in the buffer surface only at this flush, so a full disk or closed pipe is
    // reported here as status 1.
    if (std::fflush(stdout) != 0) {
        Complain(std::string("cannot write the output: ") + std::strerror(errno));
        return 1;
    }
    // Status 1 when any place or folder went unsearched or the keep list was not read whole, even
    // though every other row was printed.
    return result.unreachable.empty() && result.unsearched.empty() && !keepListFailed ? 0 : 1;
}

}  // namespace tarnwell::cli
