#include "platform/atomic_file.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/file_ops.h"
#include "platform/read_regular_file.h"

namespace tarnwell::platform {

namespace {

void SyncFolderOf(const std::string& path) {
    auto slash = path.rfind('/');
    std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    if (int dfd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
}

// A temporary file beside `path` holding `data`, synced, with the target's mode (0600
// for a new one): its descriptor, or -1 with errno set and nothing left behind.
int WriteTemporary(const std::string& path, std::string_view data, std::string& tmp) {
    tmp = path + ".tmp.XXXXXX";
    int fd = mkostemp(tmp.data(), O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat old{};
    mode_t mode = (::stat(path.c_str(), &old) == 0) ? (old.st_mode & 07777) : 0600;
    if (::fchmod(fd, mode) == 0 && WriteAll(fd, data) && ::fsync(fd) == 0) return fd;
    int saved = errno;
    ::close(fd);
    ::unlink(tmp.c_str());
    errno = saved;
    return -1;
}

// Puts the temporary file in the place of `path` and makes that durable. False with
// errno set (the temporary file removed) when the rename fails.
bool PutInPlace(const std::string& tmp, const std::string& path) {
    if (::rename(tmp.c_str(), path.c_str()) != 0) {
        int saved = errno;
        ::unlink(tmp.c_str());
        errno = saved;
        return false;
    }
    SyncFolderOf(path);
    return true;
}

}  // namespace

bool WriteFileAtomically(const std::string& path, std::string_view data) {
    std::string tmp;
    int fd = WriteTemporary(path, data, tmp);
    if (fd < 0) return false;
    if (::close(fd) != 0) {
        int saved = errno;
        ::unlink(tmp.c_str());
        errno = saved;
        return false;
    }
    return PutInPlace(tmp, path);
}

Handle ReplaceFileKeepOpen(const std::string& path, std::string_view data) {
    std::string tmp;
    Handle file(WriteTemporary(path, data, tmp));
    if (!file) return file;
    if (!PutInPlace(tmp, path)) {
        int saved = errno;
        file.Close();
        errno = saved;
        return Handle();
    }
    return file;
}

bool ReadRegularFile(const std::string& path, std::string& out, size_t limit, bool cut) {
    out.clear();
    // O_NONBLOCK: a FIFO put where a settings file belongs must not hang the start.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return false;
    struct stat st{};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        int saved = errno;
        if (S_ISDIR(st.st_mode))
            saved = EISDIR;
        else if (st.st_mode != 0)
            saved = EINVAL;  // a device, FIFO or socket is not a file we read
        ::close(fd);
        errno = saved;
        return false;
    }
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            int saved = errno;
            ::close(fd);
            errno = saved;
            return false;
        }
        if (n == 0) break;
        if (out.size() + static_cast<size_t>(n) > limit) {
            if (cut) {
                out.append(buf, limit - out.size());
                break;
            }
            ::close(fd);
            out.clear();
            errno = EFBIG;
            return false;
        }
        out.append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    return true;
}

int MoveFileNoReplace(const std::string& from, const std::string& to) {
    int err = RenameNoReplace(AT_FDCWD, from, AT_FDCWD, to);
    if (err != 0) return err;
    SyncFolderOf(to);
    SyncFolderOf(from);
    return 0;
}

bool PathExists(const std::string& path) {
    struct stat st{};
    return ::lstat(path.c_str(), &st) == 0;
}

}  // namespace tarnwell::platform
