#pragma once
// Where the program keeps its own files: a Corvenhall/Tarnwell folder under each of
// the user's base folders (data, state, settings). Files an older version kept
// elsewhere are moved in on first use.
#include <functional>
#include <string>
#include <string_view>

namespace tarnwell {

// `base`/Corvenhall/Tarnwell; empty when `base` is (no home folder known).
std::string ProgramFolderIn(const std::string& base);

struct FileHome {
    std::string path;    // where the file is read and written
    std::string notice;  // why an older file could not be moved in; empty when it could
};

// `newPath`, once the file at `oldPath` has been moved there, when nothing is at
// `newPath` yet and `isOurs` accepts the start of the old file (up to `look`
// bytes). Nothing is ever replaced or removed: an old file that cannot be moved
// (a read-only folder, a full disk) stays and is used where it is, and the move is
// tried again next time; an old file that is not ours stays and is not used.
FileHome MoveIntoPlace(const std::string& oldPath, const std::string& newPath, size_t look,
                       const std::function<bool(std::string_view start)>& isOurs);

}  // namespace tarnwell
