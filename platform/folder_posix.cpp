#include "platform/folder.h"

#include "platform/file_ops.h"
#include "platform/mounts.h"

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace tarnwell::platform {

namespace {

constexpr size_t kListBuffer = 64 * 1024;
constexpr int kDirFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// Cleared for the rest of the process once openat2 turns out to be missing (an
// old kernel) or filtered.
std::atomic<bool> useOpenat2{true};

int Fd(intptr_t handle) { return static_cast<int>(handle); }

// openat2 with the mount and links checked by the kernel: the descriptor, or -1
// with errno set; `tried` is clear when openat2 is not there to ask (an old
// kernel or a filter), and the caller must then check for itself.
int OpenOnSameMount(int dirFd, const char* name, int flags, bool& tried) {
    tried = false;
    if (!useOpenat2.load(std::memory_order_relaxed)) return -1;
    open_how how{};
    how.flags = static_cast<uint64_t>(flags);
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_XDEV | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    long fd = ::syscall(SYS_openat2, dirFd, name, &how, sizeof how);
    if (fd < 0 && (errno == ENOSYS || errno == EPERM)) {
        useOpenat2.store(false, std::memory_order_relaxed);
        return -1;
    }
    tried = true;
    return static_cast<int>(fd);
}

EntryType TypeOfMode(unsigned mode) {
    return S_ISDIR(mode) ? EntryType::Folder : S_ISREG(mode) ? EntryType::File
                                             : S_ISLNK(mode) ? EntryType::Link
                                                             : EntryType::Other;
}

// In ns since 1970, held at the ends of int64 (some 292 years either side).
int64_t NsOf(const statx_timestamp& t) {
    constexpr int64_t kNs = 1000000000;
    if (t.tv_sec > INT64_MAX / kNs - 1) return INT64_MAX;
    if (t.tv_sec < INT64_MIN / kNs + 1) return INT64_MIN;
    return t.tv_sec * kNs + t.tv_nsec;
}

}  // namespace

namespace {

bool StatusWithFlags(int dirFd, const char* name, int flags, FileStatus& out) {
    struct statx sx {};
    // The change time is read every time: on kernels with multigrain timestamps only
    // a file whose times were read gets fine-grained ones when it changes, and so a
    // file removed and made anew under its name within one clock tick still gets a
    // birth time of its own.
    constexpr unsigned kWanted =
        STATX_TYPE | STATX_MODE | STATX_SIZE | STATX_NLINK | STATX_INO | STATX_BTIME | STATX_UID | STATX_CTIME | STATX_MTIME;
    if (::statx(dirFd, name, flags, kWanted, &sx) != 0) return false;
    out.type = TypeOfMode(sx.stx_mode);
    out.readOnly = !(sx.stx_mode & S_IWUSR);
    out.permissions = static_cast<uint16_t>(sx.stx_mode & 07777);
    out.size = sx.stx_size;
    out.links = (sx.stx_mask & STATX_NLINK) ? sx.stx_nlink : 0;
    out.id = FileId{makedev(sx.stx_dev_major, sx.stx_dev_minor), sx.stx_ino};
    out.birthNs = (sx.stx_mask & STATX_BTIME) ? NsOf(sx.stx_btime) : 0;
    out.modifiedNs = NsOf(sx.stx_mtime);
    out.changedNs = NsOf(sx.stx_ctime);
    constexpr unsigned kBasic = STATX_TYPE | STATX_MODE | STATX_UID;
    out.owner = (sx.stx_mask & kBasic) == kBasic ? sx.stx_uid : FileStatus::kUnknownOwner;
    constexpr uint64_t kLocked = STATX_ATTR_IMMUTABLE | STATX_ATTR_APPEND;
    out.lockKnown = (sx.stx_attributes_mask & kLocked) == kLocked;
    out.locked = out.lockKnown && (sx.stx_attributes & kLocked);
    out.mountRoot = (sx.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) && (sx.stx_attributes & STATX_ATTR_MOUNT_ROOT);
    return true;
}

}  // namespace

namespace {
bool StatusWithLinks(int dirFd, const char* name, Links links, FileStatus& out) {
    return StatusWithFlags(dirFd, name, AT_NO_AUTOMOUNT | (links == Links::kNoFollow ? AT_SYMLINK_NOFOLLOW : 0), out);
}
}  // namespace

std::optional<FileStatus> StatusAt(int dirFd, const char* name, Links links) {
    FileStatus st;
    if (!StatusWithLinks(dirFd, name, links, st)) return std::nullopt;
    return st;
}

std::optional<FileStatus> StatusOfOpen(int fd) {
    FileStatus st;
    if (!StatusWithFlags(fd, "", AT_EMPTY_PATH, st)) return std::nullopt;
    return st;
}

Handle OpenFolderOnMount(int dirFd, const char* name, const FileId& expected, Access access) {
    const int flags = (access == Access::kLookOnly ? O_PATH : O_RDONLY) | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    bool tried = false;
    int fd = OpenOnSameMount(dirFd, name, flags, tried);
    if (fd < 0 && tried) return Handle();
    if (fd < 0) fd = ::openat(dirFd, name, flags);
    if (fd < 0) return Handle();
    // The device check holds on every kernel; openat2 also stops a bind mount of
    // the same file system, where a status read could not tell.
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISDIR(st.st_mode) || st.st_dev != expected.dev || st.st_ino != expected.ino) {
        ::close(fd);
        errno = st.st_dev != expected.dev ? EXDEV : EAGAIN;
        return Handle();
    }
    return Handle(fd);
}

Handle OpenFolderFor(const std::string& path, Links links, Access access) {
    const int flags = (access == Access::kLookOnly ? O_PATH : O_RDONLY) | O_DIRECTORY | O_CLOEXEC |
                      (links == Links::kNoFollow ? O_NOFOLLOW : 0);
    return Handle(::open(path.c_str(), flags));
}

Folder Folder::Open(const std::string& path, Links links) {
    int flags = links == Links::kFollow ? O_RDONLY | O_DIRECTORY | O_CLOEXEC : kDirFlags;
    return Folder(::open(path.c_str(), flags));
}

Folder Folder::OpenChild(const char* name, bool& sameMount) const {
    sameMount = false;
    // The kernel checks the mount for free with RESOLVE_NO_XDEV where openat2 exists.
    bool tried = false;
    int fd = OpenOnSameMount(Fd(handle_), name, kDirFlags, tried);
    if (fd >= 0) {
        sameMount = true;
        return Folder(fd);
    }
    if (tried && (errno == ENOENT || errno == ENOTDIR || errno == EACCES || errno == ELOOP)) return Folder();
    return Folder(::openat(Fd(handle_), name, kDirFlags));
}

Folder Folder::OpenParent() const { return Folder(::openat(Fd(handle_), "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC)); }

void Folder::Close() {
    if (handle_ != -1) ::close(Fd(handle_));
    handle_ = -1;
}

bool Folder::Identity(FileId& out) const {
    struct stat st {};
    if (::fstat(Fd(handle_), &st) != 0) return false;
    out = FileId{st.st_dev, st.st_ino};
    return true;
}

FileSystemFacts Folder::FileSystem() const {
    struct statfs sf {};
    if (::fstatfs(Fd(handle_), &sf) != 0) return {};
    const auto magic = static_cast<int64_t>(sf.f_type);
    return {IsVirtualFileSystemMagic(magic), ListsExactInodes(magic), MarksListingEnd(magic)};
}

bool Folder::List(Listing& out) {
    static_assert(offsetof(dirent64, d_ino) == Listing::kInoAt && offsetof(dirent64, d_reclen) == Listing::kLengthAt &&
                      offsetof(dirent64, d_type) == Listing::kTypeAt && offsetof(dirent64, d_name) == Listing::kNameAt,
                  "Listing reads getdents64 records as they are");
    static_assert(DT_UNKNOWN == 0 && DT_DIR == 4 && DT_REG == 8 && DT_LNK == 10, "Listing's type codes");
    if (!out.bytes_) out.bytes_.reset(new char[kListBuffer]);
    out.used_ = 0;
    out.endMarked_ = false;
    long n = ::syscall(SYS_getdents64, Fd(handle_), out.bytes_.get(), kListBuffer);
    if (n <= 0) return false;  // the end, or a folder that cannot be read further
    out.used_ = static_cast<size_t>(n);
    // The last record's d_off is where the next call would go on from.
    const char* last = out.bytes_.get();
    for (const char* at = last; at < out.bytes_.get() + n;) {
        last = at;
        uint16_t length;
        std::memcpy(&length, at + offsetof(dirent64, d_reclen), sizeof length);
        at += length;
    }
    int64_t next;
    std::memcpy(&next, last + offsetof(dirent64, d_off), sizeof next);
    out.endMarked_ = next == INT64_MAX;
    return true;
}

bool Folder::ResolveType(FolderEntry& entry) const {
    struct stat st {};
    if (::fstatat(Fd(handle_), entry.name.data(), &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
    entry.type = TypeOfMode(st.st_mode);
    entry.ino = st.st_ino;
    return true;
}

bool Folder::Status(const char* name, FileStatus& out, Links links) const {
    return StatusWithLinks(Fd(handle_), name, links, out);
}

bool StatusOf(const std::string& path, Links links, FileStatus& out) {
    return StatusWithLinks(AT_FDCWD, path.c_str(), links, out);
}

std::string RealPath(const std::string& path) {
    char* real = ::realpath(path.c_str(), nullptr);
    if (!real) return {};
    std::string out(real);
    std::free(real);
    return out;
}

}  // namespace tarnwell::platform
