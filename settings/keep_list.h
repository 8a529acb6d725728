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
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "scan/kept_paths.h"

namespace tarnwell {

// ConfigHome()/Corvenhall/Tarnwell/keep-list; empty when no home folder is known.
std::string KeepListPath();

// The file's text for `paths`, comment first.
std::string KeepListText(const std::vector<std::string>& paths);
// The paths of a keep list's text, in file order. False, with `why` naming the
// first bad line ("line 3 is not an absolute path"), when the text is not a keep list.
bool ParseKeepList(std::string_view text, std::vector<std::string>& paths, std::string& why);

struct KeepListFile {
    std::string path;                // the file's path; empty when no home folder is known
    std::vector<std::string> paths;  // as stored, in file order
    // Nothing could be taken from the file (unreadable, or not a keep list and set
    // aside): the walk keeps nothing, and `notice` says why.
    bool failed = false;
    // Saving may replace the file: it was read, missing, or set aside.
    bool writable = true;
    std::string notice;  // what the user must hear about the load; empty when all went well
};

// Reads the keep list. A file that is not a keep list (binary, a line that is not
// an absolute path, over 16 MiB) is moved aside as "<name>.bad" with a notice; a
// file that cannot be read is left as it is, with a notice. No file: no paths.
KeepListFile LoadKeepList();

// Writes `paths` atomically into `file.path`, creating its folder. Throws
// Error("Unable to write to %s"), also when the file must not be replaced
// (`writable` false).
void SaveKeepList(KeepListFile& file, const std::vector<std::string>& paths);

// The stored list as the walk and the clean ask it: empty when it could not be
// read; `notice` gets what the user must hear about the load.
std::shared_ptr<const KeptPaths> LoadKeptPaths(std::string& notice);

// Loads the list, adds each of `paths` not on it yet, and saves it sorted.
// Returns the load's notice (empty when all went well); throws Error when the
// list cannot be written.
std::string AddToKeepList(const std::vector<std::string>& paths);
// The same, taking each of `paths` off the list; `absent` gets those that were
// not on it.
std::string RemoveFromKeepList(const std::vector<std::string>& paths, std::vector<std::string>& absent);

}  // namespace tarnwell
