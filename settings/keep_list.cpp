/*
 * Reads, checks and rewrites the keep list file, and applies additions and removals to it.
 * LoadKeepList reads the file whole, and ParseKeepList splits it into accepted paths and numbered
 * rejected lines. The result records whether the file may be replaced. SaveKeepList refuses a file
 * that was not read whole, checks each new path with KeptPathProblem, and writes the encoded text
 * atomically. Adding and removing go through ChangeKeepList, which loads, edits, sorts and saves
 * in that order, so each change starts from the file as it is on disk.
 */
#include "settings/keep_list.h"

#include <algorithm>
#include <cerrno>

#include "settings/program_files.h"
#include "formats/text.h"
#include "platform/atomic_file.h"
#include "platform/error.h"
#include "platform/paths.h"

namespace tarnwell {

namespace {

// Some hundred thousand paths; anything larger is not ours.
constexpr size_t kFileLimit = 16u << 20;

constexpr const char* kHeader =
    "# Tarnwell keep list: files and folders never cleaned, one absolute path a line.\n"
    "# %XX (two hex digits) stands for one byte: %25 is '%', %0A a line break.\n"
    "# Lines beginning with '#' are comments. Tarnwell rewrites this file when the\n"
    "# list is changed in the window or with 'tarnwell-cli keep'.\n";

}  // namespace

// Empty when ConfigHome() is, since ProgramFolderIn then gives an empty folder; callers treat an
// empty path as having no file at all.
std::string KeepListPath() {
    const std::string folder = ProgramFolderIn(platform::ConfigHome());
    return folder.empty() ? std::string() : JoinPath(folder, "keep-list");
}

std::string KeepListText(const std::vector<std::string>& paths) {
    std::string text = kHeader;
    for (const std::string& p : paths) {
        text += platform::PercentEncode(p, platform::PercentStyle::kReadable);
        text += '\n';
    }
    return text;
}

// Checks run in a fixed order and only the first problem is reported: a relative path of 40000
// bytes gets "longer than 32768 bytes", not "not an absolute path".
std::string KeptPathProblem(std::string_view path) {
    if (path.find('\0') != std::string_view::npos) return "holds a NUL byte";
    if (path.size() > kKeptPathLimit) return "longer than " + std::to_string(kKeptPathLimit) + " bytes";
    if (!IsAbsolutePath(path)) return "not an absolute path";
    return {};
}

std::vector<RejectedKeepLine> ParseKeepList(std::string_view text, std::vector<std::string>& paths) {
    paths.clear();
    std::vector<RejectedKeepLine> rejected;
    size_t number = 0;
    for (std::string_view line : platform::SplitLines(text)) {
        ++number;
        // Trimming comes before the '#' test, so an indented '#' line is a comment too; spaces
        // that belong to a path survive only in their %XX form, restored by the decode below.
        line = platform::Trim(line);
        if (line.empty() || line[0] == '#') continue;
        std::string path = platform::PercentDecode(line);
        if (std::string why = KeptPathProblem(path); !why.empty()) {
            rejected.push_back({number, std::move(why)});
            continue;
        }
        paths.push_back(std::move(path));
    }
    return rejected;
}

std::string RejectedKeepLineText(const RejectedKeepLine& line) {
    return "line " + std::to_string(line.number) + ": " + line.reason;
}

namespace {

// The rejected lines named in a notice; the command line names them all.
constexpr size_t kLinesShown = 20;

std::string RejectedLinesNotice(const KeepListFile& file) {
    std::string text = "The keep list " + NativePath(file.path) +
                       " has lines that are not paths; they are ignored and the other paths are kept:";
    // At most kLinesShown lines are listed: with 25 rejected lines, the first 20 are named and
    // then "... and 5 more".
    for (size_t i = 0; i < file.rejected.size() && i < kLinesShown; ++i) {
        text += '\n';
        text += RejectedKeepLineText(file.rejected[i]);
    }
    if (file.rejected.size() > kLinesShown) {
        text += "\n... and ";
        text += std::to_string(file.rejected.size() - kLinesShown);
        text += " more";
    }
    return text;
}

}  // namespace

std::string KeepListRefusal(const KeepListFile& file) {
    if (file.writable) return {};
    if (file.path.empty()) return file.notice;
    const std::string head = "The keep list " + NativePath(file.path) + " was not changed: ";
    if (file.failed) return head + "it cannot be read (" + file.readFailure + "); make it a file you can read, or remove it, then try again";
    // Reached only for a file that has a path, did not fail and is not writable; LoadKeepList sets
    // that state only when lines were rejected, so front() exists. With three rejected lines, the
    // first is named and then ", and 2 more".
    std::string text = head + "it has lines that are not paths (" + RejectedKeepLineText(file.rejected.front());
    if (file.rejected.size() > 1) text += ", and " + std::to_string(file.rejected.size() - 1) + " more";
    return text + "); mend or delete those lines with a text editor, then try again";
}

KeepListFile LoadKeepList() {
    KeepListFile file;
    file.path = KeepListPath();
    if (file.path.empty()) {
        file.writable = false;
        file.notice = "The settings folder cannot be determined (" + platform::MissingConfigHomeReason() +
                      "); the keep list is empty and changes to it are not kept";
        return file;
    }
    std::string bytes;
    if (!platform::ReadWholeFile(file.path, bytes, kFileLimit)) {
        // errno is copied at once, before the string building below can change it.
        const int err = errno;
        // A missing file, or a missing folder on its path, is an empty list that stays writable.
        if (err == ENOENT || err == ENOTDIR) return file;
        // Left as it is: it may be fine and only out of reach for now.
        file.failed = true;
        file.writable = false;
        file.readFailure = err == EFBIG ? "larger than 16 MiB" : platform::ReadFailureText(err);
        file.notice = "The keep list " + NativePath(file.path) + " cannot be read (" + file.readFailure +
                      "); nothing is kept and the file is left as it is";
        return file;
    }
    // Accepted paths are kept even when some lines are rejected; only rewriting is refused, so the
    // rejected lines are never lost.
    file.rejected = ParseKeepList(bytes, file.paths);
    if (!file.rejected.empty()) {
        file.writable = false;
        file.notice = RejectedLinesNotice(file);
    }
    return file;
}

void SaveKeepList(KeepListFile& file, const std::vector<std::string>& paths) {
    if (!file.writable) throw Error(KeepListRefusal(file));
    for (const std::string& p : paths)
        if (const std::string why = KeptPathProblem(p); !why.empty())
            throw Error("Unable to keep " + NativePath(p) + ": " + why);
    // With an empty path, rfind gives npos and substr yields an empty folder; the empty-path test
    // on the next line then throws before any folder is made.
    const std::string folder = file.path.substr(0, file.path.rfind('/'));
    if (file.path.empty() || !platform::MakeFolders(folder) || !platform::WriteFileAtomically(file.path, KeepListText(paths)))
        throw Error(Format("Unable to write to %s", file.path.empty() ? std::string("the keep list") : NativePath(file.path)));
    file.paths = paths;
    file.failed = false;
    file.notice.clear();
}

std::shared_ptr<const KeptPaths> LoadKeptPaths(std::string& notice) {
    // A file that could not be read has no paths, so nothing is kept; with rejected lines the
    // accepted paths still serve.
    KeepListFile file = LoadKeepList();
    notice = std::move(file.notice);
    return std::make_shared<const KeptPaths>(file.paths);
}

namespace {

// Loads the list, lets `change` edit its paths, saves them sorted; the load's notice.
template <typename Change>
std::string ChangeKeepList(Change&& change) {
    KeepListFile file = LoadKeepList();
    // Checked before `change` runs, so a refused list is never edited.
    if (!file.writable) throw Error(KeepListRefusal(file));
    std::vector<std::string> paths = file.paths;
    change(paths);
    // Sorted by byte order, so the saved order does not depend on the order in which paths were
    // added.
    std::sort(paths.begin(), paths.end());
    SaveKeepList(file, paths);
    return file.notice;
}

}  // namespace

std::string AddToKeepList(const std::vector<std::string>& paths) {
    return ChangeKeepList([&](std::vector<std::string>& kept) {
        for (const std::string& p : paths) {
            // Paths with equal PathKey count as one; since `kept` grows inside the loop, a repeat
            // within `paths` is added only once, in its first spelling.
            const std::string key = PathKey(p);
            if (std::none_of(kept.begin(), kept.end(), [&](const std::string& k) { return PathKey(k) == key; }))
                kept.push_back(p);
        }
    });
}

std::string RemoveFromKeepList(const std::vector<std::string>& paths, std::vector<std::string>& absent) {
    absent.clear();
    return ChangeKeepList([&](std::vector<std::string>& kept) {
        for (const std::string& p : paths) {
            const std::string key = PathKey(p);
            // erase_if drops every entry with that key; a path given twice finds nothing the
            // second time and is reported in `absent`.
            if (std::erase_if(kept, [&](const std::string& k) { return PathKey(k) == key; }) == 0) absent.push_back(p);
        }
    });
}

}  // namespace tarnwell
