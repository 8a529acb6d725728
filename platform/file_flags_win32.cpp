// Not built yet for Windows: every call fails with ENOSYS.
#include "platform/file_flags.h"

#include <cerrno>

#include "platform/file_ops.h"

namespace tarnwell::platform {

FileFlagsRead ReadFileFlagsAt(int, const char*) { return {{}, ENOSYS}; }
FileFlagsRead ReadFileFlags(const Folder&) { return {{}, ENOSYS}; }
FileFlagsRead ReadFileFlags(const Folder&, const char*) { return {{}, ENOSYS}; }
FileFlagsRead ReadFileFlags(const std::string&) { return {{}, ENOSYS}; }

}  // namespace tarnwell::platform
