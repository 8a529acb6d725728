/*
 * Checks the junk folder of a clean that moves files into a folder, and makes the default folder
 * when it is missing. Problem holds the shared check: no message for any other method, one for no
 * folder chosen, then the folder's writability error turned into a message. JunkFolderProblem lets
 * a missing default folder pass; PrepareJunkFolder first makes it, then lets nothing missing pass.
 */
#include "clean/junk_folder.h"

#include <cerrno>
#include <cstring>

#include "platform/error.h"
#include "platform/paths.h"

namespace tarnwell {

namespace {

// Both paths go through RemoveSlash before the comparison, so each side is compared in the same
// form.
bool IsDefault(const Config& config) {
    return RemoveSlash(config.folder) == RemoveSlash(DefaultJunkFolder(config.path));
}

std::string Problem(const Config& config, std::string_view where, bool defaultMayBeMissing) {
    if (config.method != kMoveToFolder) return {};
    if (config.folder.empty()) return "No junk folder is chosen: choose one " + std::string(where);
    const int err = platform::FolderWritableError(config.folder);
    // A missing folder passes only when the caller allows it and it is the default one; any other
    // error falls through to the messages below.
    if (err == 0 || (err == ENOENT && defaultMayBeMissing && IsDefault(config))) return {};
    const std::string shown = NativePath(config.folder);
    if (err == ENOENT) return Format("The junk folder %s does not exist: choose another ", shown) + std::string(where);
    if (err == ENOTDIR) return Format("The junk folder %s is not a folder: choose another ", shown) + std::string(where);
    return Format("Files cannot be moved into the junk folder %s: ", shown) + std::strerror(err);
}

}  // namespace

std::string JunkFolderProblem(const Config& config, std::string_view where) { return Problem(config, where, true); }

std::string PrepareJunkFolder(const Config& config, std::string_view where) {
    // Only the default folder, and only while missing, is made; if making it fails, the Problem
    // call below reports the folder as it then is.
    if (config.method == kMoveToFolder && IsDefault(config) && platform::FolderWritableError(config.folder) == ENOENT)
        platform::MakeFolders(config.folder);
    return Problem(config, where, false);
}

}  // namespace tarnwell
