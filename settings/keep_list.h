#pragma once
// The keep list: files and folders the user never wants cleaned, kept in the
// settings folder as plain text, one absolute path a line.
//
// The file (`keep-list` beside Settings.reg):
//
//     # Tarnwell keep list: ...            lines beginning with '#' are comments
//     /home/ann/logs/backup.log
//     /home/ann/.cache/some tool
//
// A path is written with its own bytes, except that '%', control characters
// (line breaks among them), DEL, bytes that are not valid UTF-8 and spaces at its
// end are written %XX (two hex digits), so any byte of a path survives and each
// path stays on its line. A '%' that is not followed by two hex digits stands
// for itself. Empty lines and spaces or tabs around a line are ignored.
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "scan/kept_paths.h"

namespace tarnwell {

// ConfigHome()/Corvenhall/Tarnwell/keep-list; empty when no home folder is known.
std::string KeepListPath();

// The longest path a line may hold, in bytes once decoded.
inline constexpr size_t kKeptPathLimit = 32768;

// The file's text for `paths`, comment first.
std::string KeepListText(const std::vector<std::string>& paths);

// A line of the file that the reader cannot accept: its number (from 1) and why.
struct RejectedKeepLine {
    size_t number = 0;
    std::string reason;  // "not an absolute path", "holds a NUL byte", "longer than 32768 bytes"
};
// Why `path` cannot stand on a line of the list; empty when it can.
std::string KeptPathProblem(std::string_view path);
// The paths of a keep list's text, in file order, and the lines it holds that are
// not paths of a keep list, also in file order.
std::vector<RejectedKeepLine> ParseKeepList(std::string_view text, std::vector<std::string>& paths);

struct KeepListFile {
    std::string path;                // the file's path; empty when no home folder is known
    std::vector<std::string> paths;  // as stored, in file order
    std::vector<RejectedKeepLine> rejected;  // lines not taken; their paths are not kept
    // The file could not be read at all: the walk keeps nothing, and `notice` says why.
    bool failed = false;
    std::string readFailure;  // why it could not be read, when it could not
    // Saving may replace the file: it was read whole, or is missing. A list that was
    // not read whole is never rewritten: the lines not taken would be lost.
    bool writable = true;
    // What the user must hear about the load; empty when all went well. For rejected
    // lines, a sentence and then "line N: reason" a line.
    std::string notice;

    // Every line of the stored list was taken (a missing list is whole and empty).
    bool Whole() const { return !failed && rejected.empty(); }
};

// "line 2: not an absolute path".
std::string RejectedKeepLineText(const RejectedKeepLine& line);
// Why `file` must not be rewritten and how to mend it; empty when it may be.
std::string KeepListRefusal(const KeepListFile& file);

// Reads the keep list. It is never renamed nor set aside: the lines that are paths
// are kept, the others are listed in `rejected` with a notice; a file that cannot
// be read (unreadable, not a regular file, over 16 MiB) keeps nothing, with a
// notice. No file: no paths.
KeepListFile LoadKeepList();

// Writes `paths` atomically into `file.path`, creating its folder. Throws
// Error("Unable to write to %s"), also when the file must not be replaced
// (`writable` false, said with how to mend it), or Error when a path could not be
// read back (KeptPathProblem).
void SaveKeepList(KeepListFile& file, const std::vector<std::string>& paths);

// The stored list as the walk and the clean ask it: the lines it could take (none
// when it could not be read); `notice` gets what the user must hear about the load.
std::shared_ptr<const KeptPaths> LoadKeptPaths(std::string& notice);

// Loads the list, adds each of `paths` not on it yet, and saves it sorted.
// Returns the load's notice (empty when all went well); throws Error when the
// list cannot be written, or was not read whole (it is then not changed).
std::string AddToKeepList(const std::vector<std::string>& paths);
// The same, taking each of `paths` off the list; `absent` gets those that were
// not on it.
std::string RemoveFromKeepList(const std::vector<std::string>& paths, std::vector<std::string>& absent);

}  // namespace tarnwell
