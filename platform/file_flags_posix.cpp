#include "platform/file_flags.h"
#include "platform/file_ops.h"

#include <cerrno>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace tarnwell::platform {

namespace {

int FlagsOfFd(int fd, FileFlags& out) {
    int attr = 0;
    if (::ioctl(fd, FS_IOC_GETFLAGS, &attr) != 0)
        return errno == ENOTTY || errno == EOPNOTSUPP || errno == EINVAL ? ENOTSUP : errno;
    out.compressed = attr & FS_COMPR_FL;
    out.immutable = attr & FS_IMMUTABLE_FL;
    out.appendOnly = attr & FS_APPEND_FL;
    return 0;
}

}  // namespace

int ReadFileFlagsAt(int dirFd, const char* name, FileFlags& out) {
    int fd = ::openat(dirFd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return errno;
    int err = FlagsOfFd(fd, out);
    ::close(fd);
    return err;
}

int ReadFileFlags(const Folder& folder, FileFlags& out) { return FlagsOfFd(static_cast<int>(folder.handle_), out); }

int ReadFileFlags(const Folder& folder, const char* name, FileFlags& out) {
    return ReadFileFlagsAt(static_cast<int>(folder.handle_), name, out);
}

int ReadFileFlags(const std::string& path, FileFlags& out) { return ReadFileFlagsAt(AT_FDCWD, path.c_str(), out); }

}  // namespace tarnwell::platform
