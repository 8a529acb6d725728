#include "platform/file_ops.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace tarnwell::platform {

Handle OpenFolder(const std::string& path) { return Handle(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)); }

Handle OpenFolderAt(int dirFd, const char* name) {
    return Handle(::openat(dirFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

Handle OpenFileAt(int dirFd, const char* name) {
    return Handle(::openat(dirFd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
}

int CreateFolderAt(int dirFd, const char* name) { return ::mkdirat(dirFd, name, 0700) == 0 ? 0 : errno; }

Handle CreateFileAt(int dirFd, const std::string& name) {
    return Handle(::openat(dirFd, name.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600));
}

int Handle::Close() {
    if (fd_ < 0) return 0;
    return ::close(release()) == 0 ? 0 : errno;
}

int RemoveEntry(int dirFd, const std::string& name) { return ::unlinkat(dirFd, name.c_str(), 0) == 0 ? 0 : errno; }

int RemoveFolderAt(int dirFd, const std::string& name) {
    return ::unlinkat(dirFd, name.c_str(), AT_REMOVEDIR) == 0 ? 0 : errno;
}

int SetPermissions(int fd, uint32_t permissions) {
    if (::fchmod(fd, permissions) == 0) return 0;
    if (errno != EBADF) return errno;
    // A handle opened only to look through (O_PATH) takes no fchmod; its /proc
    // name reaches that very folder all the same.
    return ::chmod(("/proc/self/fd/" + std::to_string(fd)).c_str(), permissions) == 0 ? 0 : errno;
}

uint32_t CurrentUser() { return ::geteuid(); }

Ownership OwnershipOf(int fd, bool rootMayOwn) {
    struct stat st{};
    if (::fstat(fd, &st) != 0) return Ownership::kUnknown;
    if (st.st_uid != ::geteuid() && !(rootMayOwn && st.st_uid == 0)) return Ownership::kOtherOwner;
    return (st.st_mode & (S_IWGRP | S_IWOTH)) ? Ownership::kOthersMayWrite : Ownership::kOwn;
}

bool ListNames(int dirFd, std::vector<std::string>& out) {
    // The copy shares the caller's position, which is why the listing rewinds.
    int fd = ::fcntl(dirFd, F_DUPFD_CLOEXEC, 0);
    DIR* d = fd >= 0 ? ::fdopendir(fd) : nullptr;
    if (!d) {
        if (fd >= 0) ::close(fd);
        return false;
    }
    ::rewinddir(d);
    errno = 0;
    while (dirent* e = ::readdir(d)) {
        const char* n = e->d_name;
        if (n[0] == '.' && (!n[1] || (n[1] == '.' && !n[2]))) continue;
        out.emplace_back(n);
    }
    const int err = errno;
    ::closedir(d);
    errno = err;
    return err == 0;
}

void SyncFolder(int dirFd) { ::fsync(dirFd); }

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

namespace {

// Hex digits no other process can foresee; where the system has no random source
// they only need to differ from any name already there.
std::string RandomHex() {
    unsigned char bytes[16];
    size_t got = 0;
    while (got < sizeof bytes) {
        ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
        if (n > 0) got += static_cast<size_t>(n);
        else if (errno != EINTR) break;
    }
    if (got < sizeof bytes) {
        static std::atomic<uint64_t> counter{0};
        const uint64_t mix[2] = {static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()),
                                 (static_cast<uint64_t>(getpid()) << 32) ^ counter++};
        std::memcpy(bytes, mix, sizeof bytes);
    }
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned char b : bytes) {
        hex += kDigits[b >> 4];
        hex += kDigits[b & 15];
    }
    return hex;
}

constexpr char kPrivatePrefix[] = ".tarnwell-";

// A rename that never replaces, for a target no other user can have made: where
// the file system refuses the flag a plain rename does (a link and an unlink
// would unlink the source by its name, which is what must not happen here).
int RenameAside(int fromDir, const std::string& name, int toDir, const std::string& toName) {
    if (renameat2(fromDir, name.c_str(), toDir, toName.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return errno;
    return renameat(fromDir, name.c_str(), toDir, toName.c_str()) == 0 ? 0 : errno;
}

}  // namespace

PrivateRemover::~PrivateRemover() {
    if (private_ < 0) return;
    // Only our own folder, and only when empty: one left holding an entry stays.
    struct stat mine{}, now{};
    if (fstat(private_, &mine) == 0 && fstatat(dir_, privateName_.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 &&
        mine.st_dev == now.st_dev && mine.st_ino == now.st_ino)
        unlinkat(dir_, privateName_.c_str(), AT_REMOVEDIR);
    close(private_);
}

int PrivateRemover::Open() {
    for (int tries = 0; tries < 16; ++tries) {
        std::string name = kPrivatePrefix + RandomHex();
        if (mkdirat(dir_, name.c_str(), 0700) != 0) {
            if (errno == EEXIST) continue;
            return errno;
        }
        // Another user may have put a folder of theirs under the name meanwhile: only
        // one that is this user's, with no rights for others, is private.
        int fd = openat(dir_, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        struct stat st{};
        if (fd >= 0 && fstat(fd, &st) == 0 && st.st_uid == geteuid() && fchmod(fd, 0700) == 0) {
            private_ = fd;
            privateName_ = std::move(name);
            return 0;
        }
        const int err = errno;
        if (fd >= 0) close(fd);
        // A file system that gives every file one owner (FAT and the like): no
        // folder of this user's alone can be made there.
        if (fd >= 0 && st.st_uid != geteuid()) {
            unlinkat(dir_, name.c_str(), AT_REMOVEDIR);
            return ENOTSUP;
        }
        if (fd < 0 && err != ENOENT && err != ENOTDIR && err != ELOOP) return err;
    }
    return EEXIST;
}

int PrivateRemover::Remove(const std::string& name, const std::function<bool(const FileStatus&)>& wanted,
                           std::string& keptAs) {
    // Where no private folder can be made (a full disk, a file system with one
    // owner for all) the entry is set aside under a private name beside it, which
    // others can see, and so only narrows the gap.
    int aside = dir_;
    std::string asideName = name;
    if (private_ < 0) {
        int err = Open();
        if (err == ENOSPC || err == EDQUOT || err == EMLINK || err == ENOTSUP) asideName = kPrivatePrefix + RandomHex();
        else if (err != 0) return err;
    }
    for (int tries = 0;; ++tries) {
        if (private_ >= 0) aside = private_;
        int err = RenameAside(dir_, name, aside, asideName);
        if (err == 0) break;
        // An empty folder in a folder others write to can be removed by them: made anew, once.
        struct stat st{};
        if (err != ENOENT || aside == dir_ || tries > 0 || fstat(private_, &st) != 0 || st.st_nlink > 0) return err;
        close(private_);
        private_ = -1;
        if ((err = Open()) != 0) return err;
    }
    // In the private folder its name holds still; beside the others' entries only a
    // handle does.
    std::optional<FileStatus> st;
    if (aside == private_) {
        st = StatusAt(aside, asideName.c_str(), Links::kNoFollow);
    } else {
        Handle handle(openat(aside, asideName.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
        if (handle) st = StatusOfOpen(handle.get());
    }
    int refused = ESTALE;
    if (st && wanted(*st)) {
        if (unlinkat(aside, asideName.c_str(), 0) == 0) return 0;
        refused = errno;
    }
    if (RenameNoReplace(aside, asideName, dir_, name) == 0) return refused;
    if (aside == dir_) {
        keptAs = asideName;
        return EEXIST;
    }
    for (int tries = 0; tries < 16; ++tries) {
        keptAs = std::string(kPrivatePrefix) + "kept-" + RandomHex();
        if (RenameAside(aside, asideName, dir_, keptAs) == 0) return EEXIST;
    }
    keptAs = privateName_ + "/" + asideName;  // then the private folder stays too
    return EEXIST;
}

int LinkAgainAt(int dirFd, const std::string& name, const FileId& expected, const std::string& newName) {
    Handle handle(openat(dirFd, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (!handle) return errno;
    const auto st = StatusOfOpen(handle.get());
    if (!st) return errno;
    if (st->id != expected || st->type != EntryType::File) return ESTALE;
    // The very file the handle holds, whatever has its name by now.
    std::string self = "/proc/self/fd/" + std::to_string(handle.get());
    if (linkat(AT_FDCWD, self.c_str(), dirFd, newName.c_str(), AT_SYMLINK_FOLLOW) == 0) return 0;
    if (errno != ENOENT) return errno;
    return linkat(handle.get(), "", dirFd, newName.c_str(), AT_EMPTY_PATH) == 0 ? 0 : errno;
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

namespace {

int Check(int rc) { return rc == 0 ? 0 : errno; }

// The extended attributes of an open file, or of a link itself by its path.
struct Attributes {
    int fd = -1;
    std::string path;  // when there is no fd; never followed

    ssize_t List(char* buf, size_t size) const {
        return fd >= 0 ? flistxattr(fd, buf, size) : llistxattr(path.c_str(), buf, size);
    }
    ssize_t Get(const char* name, char* buf, size_t size) const {
        return fd >= 0 ? fgetxattr(fd, name, buf, size) : lgetxattr(path.c_str(), name, buf, size);
    }
    int Set(const char* name, const std::string& value) const {
        return fd >= 0 ? fsetxattr(fd, name, value.data(), value.size(), 0)
                       : lsetxattr(path.c_str(), name, value.data(), value.size(), 0);
    }
    int Remove(const char* name) const { return fd >= 0 ? fremovexattr(fd, name) : lremovexattr(path.c_str(), name); }
};

// A link has no fd of its own: it is reached through its folder's.
Attributes LinkIn(int dirFd, const std::string& name) {
    return {-1, "/proc/self/fd/" + std::to_string(dirFd) + "/" + name};
}

// Reads a value whose size may change between asking for it and reading it.
// 0, or an errno.
template <typename Read>
int ReadSized(Read read, std::string& out) {
    for (int tries = 0; tries < 8; ++tries) {
        ssize_t n = read(nullptr, 0);
        if (n < 0) return errno;
        out.resize(static_cast<size_t>(n));
        if (n == 0) return 0;
        n = read(out.data(), out.size());
        if (n >= 0) {
            out.resize(static_cast<size_t>(n));
            return 0;
        }
        if (errno != ERANGE) return errno;
    }
    return ERANGE;
}

// An attribute the file system does not take, or this user may not read or
// set, is left behind: the data is what counts. Gone meanwhile is no error either.
bool Refused(int err) {
    return err == EOPNOTSUPP || err == EPERM || err == EACCES || err == EINVAL || err == E2BIG || err == ERANGE ||
           err == ENODATA;
}

constexpr char kAccessAcl[] = "system.posix_acl_access";

// Copies the extended attributes (user, ACLs, capabilities, security, trusted)
// that the target takes. 0, or the errno that fails the copy (no space, I/O).
int CopyAttributes(const Attributes& from, const Attributes& to) {
    std::string names, value;
    int err = ReadSized([&](char* buf, size_t size) { return from.List(buf, size); }, names);
    if (err != 0 && !Refused(err)) return err;
    bool aclSet = false;
    for (size_t at = 0; err == 0 && at < names.size(); at += std::strlen(names.c_str() + at) + 1) {
        const char* name = names.c_str() + at;
        int e = ReadSized([&](char* buf, size_t size) { return from.Get(name, buf, size); }, value);
        if (e == 0) e = Check(to.Set(name, value));
        if (e != 0 && !Refused(e)) return e;
        aclSet |= e == 0 && std::strcmp(name, kAccessAcl) == 0;
    }
    // The new file may have taken an ACL from the junk folder's default ACL: it
    // would grant what the source never did.
    if (!aclSet && to.Remove(kAccessAcl) != 0 && !Refused(errno)) return errno;
    return 0;
}

// A found link moved to another file system: made anew there, never followed.
int CopyLink(int dir, const std::string& name, const struct stat& st, int junkFd) {
    std::string target(static_cast<size_t>(st.st_size) + 1, '\0');
    ssize_t n = readlinkat(dir, name.c_str(), target.data(), target.size());
    if (n < 0) return errno;
    if (static_cast<size_t>(n) >= target.size()) return ESTALE;  // the link changed while being read
    target.resize(static_cast<size_t>(n));
    if (symlinkat(target.c_str(), junkFd, name.c_str()) != 0) return errno;
    if (fchownat(junkFd, name.c_str(), st.st_uid, st.st_gid, AT_SYMLINK_NOFOLLOW) != 0) {
        // Only root may give a link away.
    }
    // Without /proc (ENOENT) a link's attributes cannot be reached: it goes without them.
    int err = CopyAttributes(LinkIn(dir, name), LinkIn(junkFd, name));
    if (err != 0 && err != ENOENT) {
        unlinkat(junkFd, name.c_str(), 0);
        return err;
    }
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    utimensat(junkFd, name.c_str(), times, AT_SYMLINK_NOFOLLOW);
    fsync(junkFd);
    return 0;
}

// Copies the whole of `from` into `to`; 0 or an errno.
int CopyData(int from, int to) {
    bool kernelCopy = true;
    for (;;) {
        if (kernelCopy) {
            ssize_t n = copy_file_range(from, nullptr, to, nullptr, 1 << 30, 0);
            if (n > 0) continue;
            if (n == 0) return 0;
            if (errno == EINTR) continue;
            if (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP &&
                errno != EPERM)
                return errno;
            kernelCopy = false;  // nothing written yet by a refused call: go on by hand
        }
        char buf[1 << 16];
        ssize_t n = read(from, buf, sizeof buf);
        if (n == 0) return 0;
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (!platform::WriteAll(to, std::string_view(buf, static_cast<size_t>(n)))) return errno;
    }
}

// Where a file system refuses O_TMPFILE the copy is built under a name of its
// own. Its mover holds a lock on it while copying; the lock ends with the
// process, so an unlocked partial is what a mover killed mid-copy left.
constexpr std::string_view kPartialPrefix = ".tarnwell-partial-";

// Takes the lock on an open partial: false when another mover holds it. A file
// system without locks lets everyone through.
bool Lock(int fd) { return flock(fd, LOCK_EX | LOCK_NB) == 0 || errno != EWOULDBLOCK; }

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Whether `name` in `dirFd` is still the file whose status is `st`.
bool NameIs(int dirFd, const std::string& name, const struct stat& st) {
    struct stat now{};
    return fstatat(dirFd, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 && SameFile(now, st);
}

std::vector<std::string> NamesStartingWith(int dirFd, std::string_view prefix) {
    std::vector<std::string> names;
    ListNames(dirFd, names);
    std::erase_if(names, [&](const std::string& n) { return !n.starts_with(prefix); });
    return names;
}

// Removes the partials that killed movers left in `dirFd`: regular files of
// this user that no mover holds; never a folder, a link or another's file.
void RemoveLeftoverPartials(int dirFd) {
    for (const auto& name : NamesStartingWith(dirFd, kPartialPrefix)) {
        struct stat st{}, opened{};
        if (fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
            st.st_uid != geteuid())
            continue;
        // Opened for writing, as locks emulated over NFS want. A partial given its final
        // mode just before the link-in may refuse that: its status has to do.
        Handle file(openat(dirFd, name.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        if (!file && errno != EACCES) continue;
        if (file && (fstat(file.get(), &opened) != 0 || !SameFile(opened, st) || !Lock(file.get()) ||
                             !NameIs(dirFd, name, st)))
            continue;
        unlinkat(dirFd, name.c_str(), 0);
    }
}

// This process's own partials never outlive their copy, so a folder is swept
// once, not on every move into it.
bool FirstPartialIn(int dirFd) {
    const auto st = platform::StatusOfOpen(dirFd);
    if (!st) return true;
    static std::mutex mutex;
    static std::set<std::tuple<uint64_t, uint64_t, int64_t>> swept;
    std::lock_guard lock(mutex);
    return swept.emplace(st->id.dev, st->id.ino, st->birthNs).second;
}

// A new partial in `junkFd`, locked, or -1 with errno set.
int CreatePartial(int junkFd, std::string& name) {
    static std::atomic<unsigned> counter{0};
    for (int tries = 0; tries < 100; ++tries) {
        name = std::string(kPartialPrefix) + std::to_string(getpid()) + "-" + std::to_string(counter++);
        int fd = openat(junkFd, name.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST) return -1;
        if (fd < 0) continue;
        // A sweeper may have come between the create and the lock: the name is then its to remove.
        struct stat st{};
        if (Lock(fd) && fstat(fd, &st) == 0 && NameIs(junkFd, name, st)) return fd;
        close(fd);
    }
    errno = EEXIST;
    return -1;
}

// An unnamed file in `junkFd`. TARNWELL_NAMED_PARTIAL makes it fail as on a
// file system without O_TMPFILE, so that tests reach the named path.
int OpenUnnamed(int junkFd) {
    if (std::getenv("TARNWELL_NAMED_PARTIAL")) {
        errno = EOPNOTSUPP;
        return -1;
    }
    return openat(junkFd, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
}

// Writes the open source into `copy`: the data, then the owner, as a change of
// owner drops file capabilities; the extended attributes while the copy is still
// writable and before the mode, which an ACL would rewrite; the times last.
int CopyContent(int src, const struct stat& st, int copy) {
    int err = CopyData(src, copy);
    if (err == 0) {
        if (fchown(copy, st.st_uid, st.st_gid) != 0) {
            // Only root may give a file away; an ordinary user keeps the copy as their own.
        }
        err = CopyAttributes({src, {}}, {copy, {}});
    }
    if (err == 0) err = Check(fchmod(copy, st.st_mode & 07777));
    if (err == 0) {
        const struct timespec times[2] = {st.st_atim, st.st_mtim};
        err = Check(futimens(copy, times));
    }
    return err;
}

}  // namespace

CopyBatch::~CopyBatch() { Drop(); }

void CopyBatch::Drop() {
    for (Copy& c : copies_) {
        if (!c.partial.empty()) unlinkat(dir_, c.partial.c_str(), 0);
        close(c.fd);
    }
    copies_.clear();
    bytes_ = 0;
}

int CopyBatch::Add(int src, const std::string& toName) {
    struct stat st{};
    if (fstat(src, &st) != 0) return errno;
    Copy copy{OpenUnnamed(dir_), {}, toName};
    if (copy.fd < 0) {
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL && errno != ENOENT) return errno;
        if (FirstPartialIn(dir_)) RemoveLeftoverPartials(dir_);
        copy.fd = CreatePartial(dir_, copy.partial);
        if (copy.fd < 0) return errno;
    }
    if (int err = CopyContent(src, st, copy.fd); err != 0) {
        if (!copy.partial.empty()) unlinkat(dir_, copy.partial.c_str(), 0);
        close(copy.fd);
        return err;
    }
    copies_.push_back(std::move(copy));
    bytes_ += static_cast<uint64_t>(st.st_size);
    return 0;
}

std::vector<int> CopyBatch::Commit() {
    // One copy is flushed by itself; more with their whole file system at once,
    // or one by one where the system cannot tell whether that worked.
    int flushed = 0;
    if (copies_.size() == 1) flushed = Check(fsync(copies_[0].fd));
    else if (!copies_.empty() && syncfs(dir_) != 0) {
        for (const Copy& c : copies_)
            if ((flushed = Check(fsync(c.fd))) != 0) break;
    }
    std::vector<int> linked(copies_.size(), flushed);
    bool any = false;
    for (size_t i = 0; i < copies_.size() && flushed == 0; ++i) {
        Copy& c = copies_[i];
        if (c.partial.empty()) {
            std::string self = "/proc/self/fd/" + std::to_string(c.fd);
            linked[i] = Check(linkat(AT_FDCWD, self.c_str(), dir_, c.target.c_str(), AT_SYMLINK_FOLLOW));
            if (linked[i] == ENOENT)  // no /proc: only possible with CAP_DAC_READ_SEARCH
                linked[i] = Check(linkat(c.fd, "", dir_, c.target.c_str(), AT_EMPTY_PATH));
        } else {
            linked[i] = RenameNoReplace(dir_, c.partial, dir_, c.target);
            if (linked[i] == 0) c.partial.clear();
        }
        any |= linked[i] == 0;
    }
    // The names are made durable before anyone removes a source; when that cannot
    // be done they are taken back, so the sources stay.
    if (any && fsync(dir_) != 0) {
        const int err = errno;
        for (size_t i = 0; i < copies_.size(); ++i)
            if (linked[i] == 0) {
                unlinkat(dir_, copies_[i].target.c_str(), 0);
                linked[i] = err;
            }
    }
    Drop();
    return linked;
}

void CopyBatch::DropLast() {
    if (copies_.empty()) return;
    Copy& c = copies_.back();
    struct stat st{};
    if (fstat(c.fd, &st) == 0) bytes_ -= std::min(bytes_, static_cast<uint64_t>(st.st_size));
    if (!c.partial.empty()) unlinkat(dir_, c.partial.c_str(), 0);
    close(c.fd);
    copies_.pop_back();
}

long long ReadAt(int fd, char* buffer, size_t size, uint64_t offset) {
    return pread(fd, buffer, size, static_cast<off_t>(offset));
}

int CopyLinkInto(int dirFd, const std::string& name, int toDir) {
    struct stat st{};
    if (fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return errno;
    return CopyLink(dirFd, name, st, toDir);
}

}  // namespace tarnwell::platform
