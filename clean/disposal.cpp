#include "clean/disposal.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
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

#include "platform/file_ops.h"
#include "platform/paths.h"

namespace tarnwell {

namespace {

int Check(int rc) { return rc == 0 ? 0 : errno; }

struct Fd {
    int fd = -1;
    explicit Fd(int f = -1) : fd(f) {}
    ~Fd() {
        if (fd >= 0) close(fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
};

// The scan lists regular files and symbolic links (a link as itself). The entry
// must still be that very inode of that kind; the birth time tells a reused
// inode number from the one found, where the file system keeps it.
DisposalResult Matches(const platform::FileStatus& st, const FoundFileEntry& e) {
    bool kind = st.type == (e.link ? platform::EntryType::Link : platform::EntryType::File);
    bool same = kind && st.id == platform::FileId{e.dev, e.ino};
    if (same && e.birthNs != 0 && st.birthNs != 0) same = st.birthNs == e.birthNs;
    return same ? DisposalResult{} : DisposalResult{DisposalFailure::Changed, 0};
}

DisposalResult CheckOpenFile(int fd, const FoundFileEntry& entry) {
    platform::FileStatus st;
    if (!platform::StatusOfOpen(fd, st)) return Failed(errno);
    return Matches(st, entry);
}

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
DisposalResult CopyLinkInto(int dir, const std::string& name, const struct stat& st, int junkFd) {
    std::string target(static_cast<size_t>(st.st_size) + 1, '\0');
    ssize_t n = readlinkat(dir, name.c_str(), target.data(), target.size());
    if (n < 0) return Failed(errno);
    if (static_cast<size_t>(n) >= target.size()) return {DisposalFailure::Changed, 0};
    target.resize(static_cast<size_t>(n));
    if (symlinkat(target.c_str(), junkFd, name.c_str()) != 0) return Failed(errno);
    if (fchownat(junkFd, name.c_str(), st.st_uid, st.st_gid, AT_SYMLINK_NOFOLLOW) != 0) {
        // Only root may give a link away.
    }
    // Without /proc (ENOENT) a link's attributes cannot be reached: it goes without them.
    int err = CopyAttributes(LinkIn(dir, name), LinkIn(junkFd, name));
    if (err != 0 && err != ENOENT) {
        unlinkat(junkFd, name.c_str(), 0);
        return Failed(err);
    }
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    utimensat(junkFd, name.c_str(), times, AT_SYMLINK_NOFOLLOW);
    fsync(junkFd);
    return {};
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
    int fd = openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* d = fd >= 0 ? fdopendir(fd) : nullptr;
    if (!d) {
        if (fd >= 0) close(fd);
        return names;
    }
    while (dirent* e = readdir(d))
        if (std::string_view(e->d_name).starts_with(prefix)) names.emplace_back(e->d_name);
    closedir(d);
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
        Fd file(openat(dirFd, name.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        if (file.fd < 0 && errno != EACCES) continue;
        if (file.fd >= 0 && (fstat(file.fd, &opened) != 0 || !SameFile(opened, st) || !Lock(file.fd) ||
                             !NameIs(dirFd, name, st)))
            continue;
        unlinkat(dirFd, name.c_str(), 0);
    }
}

// This process's own partials never outlive their copy, so a folder is swept
// once, not on every move into it.
bool FirstPartialIn(int dirFd) {
    platform::FileStatus st;
    if (!platform::StatusOfOpen(dirFd, st)) return true;
    static std::mutex mutex;
    static std::set<std::tuple<uint64_t, uint64_t, int64_t>> swept;
    std::lock_guard lock(mutex);
    return swept.emplace(st.id.dev, st.id.ino, st.birthNs).second;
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

// Copies the open source into `junkFd` under `target`, never replacing.
// On failure nothing of the copy is left. The owner goes first, as a change of
// owner drops file capabilities; the extended attributes while the copy is still
// writable and before the mode, which an ACL would rewrite; the times last.
DisposalResult CopyInto(int src, const struct stat& st, int junkFd, const std::string& target) {
    std::string tmpName;
    Fd tmp(OpenUnnamed(junkFd));
    if (tmp.fd < 0) {
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL && errno != ENOENT)
            return Failed(errno);
        if (FirstPartialIn(junkFd)) RemoveLeftoverPartials(junkFd);
        tmp.fd = CreatePartial(junkFd, tmpName);
        if (tmp.fd < 0) return Failed(errno);
    }
    auto dropTemp = [&] {
        if (!tmpName.empty()) unlinkat(junkFd, tmpName.c_str(), 0);
    };
    int err = CopyData(src, tmp.fd);
    if (err == 0) {
        if (fchown(tmp.fd, st.st_uid, st.st_gid) != 0) {
            // Only root may give a file away; an ordinary user keeps the copy as their own.
        }
        err = CopyAttributes({src, {}}, {tmp.fd, {}});
    }
    if (err == 0) err = Check(fchmod(tmp.fd, st.st_mode & 07777));
    if (err == 0) {
        const struct timespec times[2] = {st.st_atim, st.st_mtim};
        err = Check(futimens(tmp.fd, times));
    }
    if (err == 0) err = Check(fsync(tmp.fd));
    if (err != 0) {
        dropTemp();
        return Failed(err);
    }
    if (tmpName.empty()) {
        std::string self = "/proc/self/fd/" + std::to_string(tmp.fd);
        err = Check(linkat(AT_FDCWD, self.c_str(), junkFd, target.c_str(), AT_SYMLINK_FOLLOW));
        if (err == ENOENT)  // no /proc: only possible with CAP_DAC_READ_SEARCH
            err = Check(linkat(tmp.fd, "", junkFd, target.c_str(), AT_EMPTY_PATH));
    } else {
        err = RenameNoReplace(junkFd, tmpName, junkFd, target);
        if (err != 0) dropTemp();
    }
    if (err != 0) return Failed(err);
    fsync(junkFd);
    return {};
}

}  // namespace

DisposalFailure FailureFromErrno(int err) {
    switch (err) {
        case 0: return DisposalFailure::None;
        case ENOENT: return DisposalFailure::Vanished;
        case ELOOP:
        case EISDIR:
        case ENOTDIR: return DisposalFailure::Changed;
        case EACCES:
        case EPERM: return DisposalFailure::NoRights;
        case EBUSY:
        case ETXTBSY:
        case EROFS: return DisposalFailure::Busy;
        case EEXIST:
        case ENOTEMPTY: return DisposalFailure::TargetExists;
        case ENOSPC:
        case EDQUOT:
        case EFBIG: return DisposalFailure::NoSpace;
        default: return DisposalFailure::Other;
    }
}

FolderCache::~FolderCache() { Close(); }

void FolderCache::Close() {
    for (Step& step : chain_)
        if (step.fd >= 0) close(step.fd);
    chain_.clear();
    fd_ = -1;
    folder_.reset();
    statName_.clear();
}

int FolderCache::StatEntry(const std::string& name, platform::FileStatus& out) {
    statName_.clear();
    if (fd_ < 0) return EBADF;
    if (!platform::StatusAt(fd_, name.c_str(), platform::Links::kNoFollow, out)) return errno;
    stat_ = out;
    statName_ = name;
    return 0;
}

DisposalResult FolderCache::CheckIdentity(const FoundFileEntry& entry) {
    if (!statName_.empty() && statName_ == entry.name) {
        statName_.clear();
        return Matches(stat_, entry);
    }
    statName_.clear();
    return tarnwell::CheckIdentity(fd_, entry);
}

namespace {
// Deep trees keep this many folders of the chain open; the ones further up give
// their descriptor back and are reached again from the nearest open one.
constexpr size_t kOpenSteps = 48;
}  // namespace

// Opens step i of `want` below step i - 1, which is open, and checks it.
int FolderCache::OpenStep(size_t i, const std::vector<const FoundFolder*>& want) {
    const FoundFolder& folder = *want[i];
    int fd;
    if (i == 0) {
        // The selected place itself may be reached through links the user chose.
        std::string path = folder.path.size() > 1 ? RemoveSlash(folder.path) : folder.path;
        fd = ::open(path.empty() ? "/" : path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    } else {
        std::string name(folder.name());
        fd = name.empty() || name.find('/') != std::string::npos
                 ? (errno = EINVAL, -1)
                 : openat(chain_[i - 1].fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    }
    if (fd < 0) {
        int err = errno;
        failure_ = err == ELOOP || err == ENOTDIR ? DisposalResult{DisposalFailure::Changed, err} : Failed(err);
        return -1;
    }
    struct stat st{};
    if (fstat(fd, &st) != 0 || st.st_dev != folder.dev || st.st_ino != folder.ino) {
        close(fd);
        failure_ = {DisposalFailure::Changed, 0};
        return -1;
    }
    return fd;
}

int FolderCache::Open(const std::shared_ptr<const FoundFolder>& folder) {
    if (fd_ >= 0 && folder == folder_) return fd_;
    statName_.clear();
    failure_ = {};
    if (!folder) {
        failure_ = {DisposalFailure::Vanished, ENOENT};
        return -1;
    }
    std::vector<const FoundFolder*> want;
    for (const FoundFolder* f = folder.get(); f; f = f->parent.get()) want.push_back(f);
    std::reverse(want.begin(), want.end());

    // Keep what the new folder shares with the last one.
    size_t common = 0;
    while (common < chain_.size() && common < want.size() && chain_[common].folder == want[common]) ++common;
    for (size_t i = common; i < chain_.size(); ++i)
        if (chain_[i].fd >= 0) close(chain_[i].fd);
    chain_.resize(common);
    folder_ = folder;  // keeps the kept steps' folders alive
    fd_ = -1;
    size_t from = common;
    while (from > 0 && chain_[from - 1].fd < 0) --from;
    for (size_t i = from; i < want.size(); ++i) {
        if (i < chain_.size() && chain_[i].fd >= 0) continue;
        int fd = OpenStep(i, want);
        if (fd < 0) {
            // The steps from here down are unknown now.
            for (size_t k = i; k < chain_.size(); ++k)
                if (chain_[k].fd >= 0) close(chain_[k].fd);
            chain_.resize(i);
            folder_.reset();
            if (chain_.empty()) return -1;
            // Keep the steps that were checked, for the next row.
            folder_ = std::shared_ptr<const FoundFolder>(folder, chain_.back().folder);
            return -1;
        }
        if (i < chain_.size()) chain_[i].fd = fd;
        else chain_.push_back(Step{want[i], fd});
        if (i >= kOpenSteps && chain_[i - kOpenSteps].fd >= 0) {
            close(chain_[i - kOpenSteps].fd);
            chain_[i - kOpenSteps].fd = -1;
        }
    }
    fd_ = chain_.back().fd;
    return fd_;
}

DisposalResult CheckIdentity(int dirFd, const FoundFileEntry& entry) {
    platform::FileStatus st;
    if (!platform::StatusAt(dirFd, entry.name.c_str(), platform::Links::kNoFollow, st)) return Failed(errno);
    return Matches(st, entry);
}

DisposalResult CheckArrival(int fromDir, int toDir, const std::string& toName, const FoundFileEntry& entry) {
    platform::FileStatus st;
    if (platform::StatusAt(toDir, toName.c_str(), platform::Links::kNoFollow, st) && Matches(st, entry).ok())
        return {};
    if (RenameNoReplace(toDir, toName, fromDir, entry.name) == 0) return {DisposalFailure::Changed, 0};
    return {DisposalFailure::SwappedKeptAside, 0};
}

DisposalResult DeleteFoundFile(FolderCache& folders, const FoundFileEntry& entry) {
    int dir = folders.Open(entry.folder);
    if (dir < 0) return folders.Failure();
    auto same = folders.CheckIdentity(entry);
    if (!same.ok()) return same;
    if (unlinkat(dir, entry.name.c_str(), 0) != 0) return Failed(errno);
    return {};
}

DisposalResult MoveToJunkFolder(FolderCache& folders, const FoundFileEntry& entry,
                                const std::string& junkFolder) {
    if (junkFolder.empty()) return {DisposalFailure::NoJunkFolder, ENOENT};
    Fd junk(open(junkFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (junk.fd < 0) {
        int err = errno;
        if (err == ENOENT || err == ENOTDIR) return {DisposalFailure::NoJunkFolder, err};
        return Failed(err);
    }
    int dir = folders.Open(entry.folder);
    if (dir < 0) return folders.Failure();
    auto same = folders.CheckIdentity(entry);
    if (!same.ok()) return same;

    int err = RenameNoReplace(dir, entry.name, junk.fd, entry.name);
    if (err == 0) return CheckArrival(dir, junk.fd, entry.name, entry);
    if (err != EXDEV) return Failed(err);

    // Another file system: copy, then remove the source only once the copy is in place.
    struct stat there{};
    if (fstatat(junk.fd, entry.name.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0)
        return {DisposalFailure::TargetExists, EEXIST};
    struct stat st{};
    DisposalResult copied;
    Fd src(openat(dir, entry.name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (src.fd < 0 && errno == ELOOP) {
        if (auto same = CheckIdentity(dir, entry); !same.ok()) return same;
        if (fstatat(dir, entry.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return Failed(errno);
        copied = CopyLinkInto(dir, entry.name, st, junk.fd);
    } else {
        if (src.fd < 0) return Failed(errno);
        if (auto same = CheckOpenFile(src.fd, entry); !same.ok()) return same;
        if (fstat(src.fd, &st) != 0) return Failed(errno);
        copied = CopyInto(src.fd, st, junk.fd, entry.name);
    }
    if (!copied.ok()) return copied;
    same = CheckIdentity(dir, entry);
    err = same.ok() ? Check(unlinkat(dir, entry.name.c_str(), 0)) : 0;
    if (!same.ok() || err != 0) {
        // The source could not go: take the copy back so the file exists once.
        unlinkat(junk.fd, entry.name.c_str(), 0);
        fsync(junk.fd);
        return same.ok() ? Failed(err) : same;
    }
    return {};
}

}  // namespace tarnwell
