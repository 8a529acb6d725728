#include "platform/file_ops.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace tarnwell::platform {

int RenameNoReplace(int fromDir, const std::string& name, int toDir, const std::string& toName) {
    if (renameat2(fromDir, name.c_str(), toDir, toName.c_str(), RENAME_NOREPLACE) == 0) return 0;
    int err = errno;
    if (err != EINVAL && err != ENOSYS && err != EOPNOTSUPP) return err;
    // A file system without the flag: a hard link cannot replace either.
    if (linkat(fromDir, name.c_str(), toDir, toName.c_str(), 0) != 0) return errno;
    if (unlinkat(fromDir, name.c_str(), 0) != 0) {
        err = errno;
        unlinkat(toDir, toName.c_str(), 0);
        return err;
    }
    return 0;
}

bool WriteAll(int fd, std::string_view data) {
    while (!data.empty()) {
        ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

}  // namespace tarnwell::platform
