// Not built yet for Windows: every call fails with ENOSYS.
#include "platform/atomic_file.h"

#include <cerrno>
#include <cstring>

namespace tarnwell::platform {

bool WriteFileAtomically(const std::string&, std::string_view) { errno = ENOSYS; return false; }
Handle ReplaceFileKeepOpen(const std::string&, std::string_view) { errno = ENOSYS; return Handle(); }
bool ReadWholeFile(const std::string&, std::string&, size_t) { errno = ENOSYS; return false; }
bool ReadFileStart(const std::string&, std::string&, size_t) { errno = ENOSYS; return false; }
std::string ReadFailureText(int err) { return std::strerror(err); }
int MoveFileNoReplace(const std::string&, const std::string&) { return ENOSYS; }
bool PathExists(const std::string&) { return false; }

}  // namespace tarnwell::platform
