#pragma once
// Each system's reading of a regular file (atomic_file_posix.cpp,
// atomic_file_win32.cpp), under the shared readers of atomic_file.cpp.
#include <cstddef>
#include <string>

namespace tarnwell::platform {

// Reads up to `limit` bytes of a regular file; more than that is an error (EFBIG)
// unless `cut`, which keeps the first `limit` bytes. EINVAL for what is not a
// regular file (a FIFO, a device, a socket).
bool ReadRegularFile(const std::string& path, std::string& out, size_t limit, bool cut);

}  // namespace tarnwell::platform
