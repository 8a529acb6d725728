// Not built yet for Windows: every call fails with ENOSYS.
#include "platform/paths.h"

#include <cerrno>

namespace tarnwell::platform {

std::string HomeFolder() { return {}; }
std::string ConfigHome() { return {}; }
std::string DataHome() { return {}; }
std::string StateHome() { return {}; }
std::string WorkingFolder() { return {}; }
std::string ExecutableFolder() { return {}; }
bool MakeFolders(const std::string&) { errno = ENOSYS; return false; }
int FolderWritableError(const std::string&) { return ENOSYS; }
std::string PathOfOpenFolder(int) { return {}; }

}  // namespace tarnwell::platform
