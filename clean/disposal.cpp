#include "clean/disposal.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_ops.h"
#include "platform/paths.h"

namespace tarnwell {

namespace {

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
        if (step.fd >= 0) platform::CloseHandle(step.fd);
    chain_.clear();
    fd_ = -1;
    folder_.reset();
    statName_.clear();
    realPath_.clear();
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
        fd = platform::OpenFolder(path.empty() ? "/" : path);
    } else {
        std::string name(folder.name());
        fd = name.empty() || name.find('/') != std::string::npos
                 ? (errno = EINVAL, -1)
                 : platform::OpenFolderAt(chain_[i - 1].fd, name.c_str());
    }
    if (fd < 0) {
        failure_ = Failed(errno);  // a link or a file in its place reads as Changed
        return -1;
    }
    platform::FileStatus st;
    if (!platform::StatusOfOpen(fd, st) || st.id != platform::FileId{folder.dev, folder.ino}) {
        platform::CloseHandle(fd);
        failure_ = {DisposalFailure::Changed, 0};
        return -1;
    }
    return fd;
}

int FolderCache::Open(const std::shared_ptr<const FoundFolder>& folder) {
    if (fd_ >= 0 && folder == folder_) return fd_;
    statName_.clear();
    realPath_.clear();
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
        if (chain_[i].fd >= 0) platform::CloseHandle(chain_[i].fd);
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
                if (chain_[k].fd >= 0) platform::CloseHandle(chain_[k].fd);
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
            platform::CloseHandle(chain_[i - kOpenSteps].fd);
            chain_[i - kOpenSteps].fd = -1;
        }
    }
    fd_ = chain_.back().fd;
    return fd_;
}

const std::string& FolderCache::RealPath() {
    if (realPath_.empty() && folder_) {
        realPath_ = platform::PathOfOpenFolder(fd_);
        if (realPath_.empty()) realPath_ = platform::RealPath(folder_->path);
        if (realPath_.empty()) realPath_ = folder_->path;
    }
    return realPath_;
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
    return Failed(platform::RemoveEntry(dir, entry.name));
}

DisposalResult MoveCheckedEntry(int dir, const FoundFileEntry& entry, int toDir, const std::string& toName) {
    int err = RenameNoReplace(dir, entry.name, toDir, toName);
    if (err == 0) {
        DisposalResult arrived = CheckArrival(dir, toDir, toName, entry);
        arrived.placed.id = {entry.dev, entry.ino};
        arrived.placed.birthNs = entry.birthNs;
        return arrived;
    }
    if (err != EXDEV) return Failed(err);

    // Another file system: copy, then remove the source only once the copy is in place.
    platform::FileStatus there;
    if (platform::StatusAt(toDir, toName.c_str(), platform::Links::kNoFollow, there))
        return {DisposalFailure::TargetExists, EEXIST};
    DisposalResult copied;
    platform::UniqueHandle src(platform::OpenFileAt(dir, entry.name.c_str()));
    if (src.fd < 0 && errno == ELOOP) {
        if (auto same = CheckIdentity(dir, entry); !same.ok()) return same;
        if (toName != entry.name) return Failed(EXDEV);
        int err = platform::CopyLinkInto(dir, entry.name, toDir);
        copied = err == ESTALE ? DisposalResult{DisposalFailure::Changed, 0} : Failed(err);
    } else {
        if (src.fd < 0) return Failed(errno);
        if (auto same = CheckOpenFile(src.fd, entry); !same.ok()) return same;
        copied = Failed(platform::CopyFileInto(src.fd, toDir, toName));
    }
    if (!copied.ok()) return copied;
    auto same = CheckIdentity(dir, entry);
    err = same.ok() ? platform::RemoveEntry(dir, entry.name) : 0;
    if (!same.ok() || err != 0) {
        // The source could not go: take the copy back so the file exists once.
        platform::RemoveEntry(toDir, toName);
        platform::SyncFolder(toDir);
        return same.ok() ? Failed(err) : same;
    }
    if (platform::StatusAt(toDir, toName.c_str(), platform::Links::kNoFollow, there)) {
        copied.placed.id = there.id;
        copied.placed.birthNs = there.birthNs;
    }
    return copied;
}

DisposalResult MoveToJunkFolder(FolderCache& folders, const FoundFileEntry& entry,
                                const std::string& junkFolder) {
    if (junkFolder.empty()) return {DisposalFailure::NoJunkFolder, ENOENT};
    platform::UniqueHandle junk(platform::OpenFolder(junkFolder));
    if (junk.fd < 0) {
        int err = errno;
        if (err == ENOENT || err == ENOTDIR) return {DisposalFailure::NoJunkFolder, err};
        return Failed(err);
    }
    int dir = folders.Open(entry.folder);
    if (dir < 0) return folders.Failure();
    auto same = folders.CheckIdentity(entry);
    if (!same.ok()) return same;
    DisposalResult moved = MoveCheckedEntry(dir, entry, junk.fd, entry.name);
    if (moved.ok()) {
        moved.placed.from = JoinPath(folders.RealPath(), entry.name);
        // The junk folder as the kernel knows it: a relative or linked path given
        // today may lead elsewhere when the clean is undone.
        moved.placed.folder = platform::PathOfOpenFolder(junk.fd);
        if (moved.placed.folder.empty()) moved.placed.folder = junkFolder;
        moved.placed.name = entry.name;
    }
    return moved;
}

}  // namespace tarnwell
