// The readers of atomic_file.h, the same on every system: over each one's
// ReadRegularFile.
#include "platform/atomic_file.h"

#include <cerrno>
#include <cstring>

#include "platform/read_regular_file.h"

namespace tarnwell::platform {

bool ReadWholeFile(const std::string& path, std::string& out, size_t limit) {
    return ReadRegularFile(path, out, limit, false);
}

bool ReadFileStart(const std::string& path, std::string& out, size_t count) {
    return ReadRegularFile(path, out, count, true);
}

std::string ReadFailureText(int err) { return err == EINVAL ? "not a regular file" : std::strerror(err); }

}  // namespace tarnwell::platform
