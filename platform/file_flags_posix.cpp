/*
 * Reads the file system's flag word with the FS_IOC_GETFLAGS ioctl and keeps its compressed,
 * immutable and append-only bits. The folder form asks the Folder's own descriptor. The entry and
 * path forms open first through openat, the path form relative to the current folder.
 */
#include "platform/file_flags.h"
#include "platform/file_ops.h"

#include <cerrno>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace tarnwell::platform {

namespace {

FileFlagsRead FlagsOfFd(int fd) {
    FileFlagsRead out;
    int attr = 0;
    if (::ioctl(fd, FS_IOC_GETFLAGS, &attr) != 0) {
        // Each of these three answers means the flags are not kept, and all become ENOTSUP.
        out.err = errno == ENOTTY || errno == EOPNOTSUPP || errno == EINVAL ? ENOTSUP : errno;
        return out;
    }
    out.flags.compressed = attr & FS_COMPR_FL;
    out.flags.immutable = attr & FS_IMMUTABLE_FL;
    out.flags.appendOnly = attr & FS_APPEND_FL;
    return out;
}

}  // namespace

FileFlagsRead ReadFileFlagsAt(int dirFd, const char* name) {
    // O_NOFOLLOW makes a link fail instead of reading its target. O_NONBLOCK returns at once on a
    // FIFO, and O_NOCTTY keeps a terminal from becoming the controlling one.
    int fd = ::openat(dirFd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return {{}, errno};
    FileFlagsRead out = FlagsOfFd(fd);
    ::close(fd);
    return out;
}

FileFlagsRead ReadFileFlags(const Folder& folder) { return FlagsOfFd(static_cast<int>(folder.handle_)); }

FileFlagsRead ReadFileFlags(const Folder& folder, const char* name) {
    return ReadFileFlagsAt(static_cast<int>(folder.handle_), name);
}

FileFlagsRead ReadFileFlags(const std::string& path) { return ReadFileFlagsAt(AT_FDCWD, path.c_str()); }

}  // namespace tarnwell::platform
