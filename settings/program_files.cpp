/*
 * Finds the program's own folder under a base folder, and moves an older file into its new place
 * without replacing or deleting anything.
 */
#include "settings/program_files.h"

#include <cerrno>
#include <cstring>

#include "platform/atomic_file.h"
#include "platform/paths.h"

namespace tarnwell {

std::string ProgramFolderIn(const std::string& base) {
    return base.empty() ? std::string() : JoinPath(base, "Corvenhall/Tarnwell");
}

FileHome MoveIntoPlace(const std::string& oldPath, const std::string& newPath, size_t look,
                       const std::function<bool(std::string_view start)>& isOurs) {
    FileHome home{newPath, {}};
    // Anything already at newPath wins, and the old file is left alone.
    if (oldPath.empty() || newPath.empty() || platform::PathExists(newPath)) return home;
    std::string start;
    if (!platform::ReadFileStart(oldPath, start, look) || !isOurs(start)) return home;
    int err = 0;
    // MakeFolders reports through errno while MoveFileNoReplace returns its error code, so both
    // failures end up in `err`.
    if (!platform::MakeFolders(newPath.substr(0, newPath.rfind('/')))) err = errno;
    else err = platform::MoveFileNoReplace(oldPath, newPath);
    // Taken meanwhile, by another instance moving the same file: that one is in place.
    if (err == 0 || err == EEXIST) return home;
    home.path = oldPath;
    home.notice = NativePath(oldPath) + " could not be moved to " + NativePath(newPath) + " (" + std::strerror(err) +
                  "); it is used where it is";
    return home;
}

}  // namespace tarnwell
