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
    DisposalResult result;
    JunkFolderMover mover(folders, junkFolder, [&](size_t, const DisposalResult& r) { result = r; });
    mover.Move(entry, 0);
    mover.Finish();
    return result;
}

namespace {
// A batch ends at this many files or bytes copied: one flush then covers many
// files, and the descriptors and the space held until then stay modest.
constexpr size_t kBatchFiles = 256;
constexpr uint64_t kBatchBytes = uint64_t{64} << 20;
}  // namespace

JunkFolderMover::JunkFolderMover(FolderCache& folders, std::string junkFolder, Done done)
    : folders_(folders), junkFolder_(std::move(junkFolder)), done_(std::move(done)) {}

JunkFolderMover::~JunkFolderMover() { Finish(); }

bool JunkFolderMover::Holds(const FoundFileEntry& entry) const {
    return waitingIds_.count(platform::FileId{entry.dev, entry.ino}) > 0;
}

void JunkFolderMover::Move(const FoundFileEntry& entry, size_t row) {
    if (junkFolder_.empty()) return done_(row, {DisposalFailure::NoJunkFolder, ENOENT});
    if (junk_.fd < 0) {
        junk_.fd = platform::OpenFolder(junkFolder_);
        if (junk_.fd < 0) {
            int err = errno;
            if (err == ENOENT || err == ENOTDIR) return done_(row, {DisposalFailure::NoJunkFolder, err});
            return done_(row, Failed(err));
        }
        batch_ = std::make_unique<platform::CopyBatch>(junk_.fd);
    }
    int dir = folders_.Open(entry.folder);
    if (dir < 0) return done_(row, folders_.Failure());
    auto same = folders_.CheckIdentity(entry);
    if (!same.ok()) return done_(row, same);
    std::string from = JoinPath(folders_.RealPath(), entry.name);

    int err = RenameNoReplace(dir, entry.name, junk_.fd, entry.name);
    if (err == 0) {
        DisposalResult arrived = CheckArrival(dir, junk_.fd, entry.name, entry);
        if (arrived.ok()) arrived.placed = Placed(std::move(from), entry.name, {entry.dev, entry.ino}, entry.birthNs);
        return done_(row, arrived);
    }
    if (err != EXDEV) return done_(row, Failed(err));

    // Another file system: copy, then remove the source only once the copy is in place.
    platform::FileStatus there;
    if (platform::StatusAt(junk_.fd, entry.name.c_str(), platform::Links::kNoFollow, there))
        return done_(row, {DisposalFailure::TargetExists, EEXIST});
    platform::UniqueHandle src(platform::OpenFileAt(dir, entry.name.c_str()));
    if (src.fd < 0 && errno == ELOOP) {
        // A link, made anew at once: they are few.
        if (auto same = CheckIdentity(dir, entry); !same.ok()) return done_(row, same);
        int err = platform::CopyLinkInto(dir, entry.name, junk_.fd);
        if (err != 0) return done_(row, err == ESTALE ? DisposalResult{DisposalFailure::Changed, 0} : Failed(err));
        return done_(row, RemoveSource(Waiting{entry, row, 0, 0, std::move(from)}));
    }
    if (src.fd < 0) return done_(row, Failed(errno));
    platform::FileStatus st;
    if (!platform::StatusOfOpen(src.fd, st)) return done_(row, Failed(errno));
    if (auto same = Matches(st, entry); !same.ok()) return done_(row, same);
    err = batch_->Add(src.fd, entry.name);
    if ((err == EMFILE || err == ENFILE) && batch_->size() > 0) {
        Finish();  // gives the batch's descriptors back
        err = batch_->Add(src.fd, entry.name);
    }
    if (err != 0) return done_(row, Failed(err));
    waiting_.push_back(Waiting{entry, row, st.modifiedNs, st.size, std::move(from)});
    waitingIds_.insert(platform::FileId{entry.dev, entry.ino});
    if (batch_->size() >= kBatchFiles || batch_->bytes() >= kBatchBytes) Finish();
}

void JunkFolderMover::Finish() {
    if (waiting_.empty()) return;
    const std::vector<int> linked = batch_->Commit();
    std::vector<Waiting> batch;
    batch.swap(waiting_);
    waitingIds_.clear();
    for (size_t i = 0; i < batch.size(); ++i)
        done_(batch[i].row, linked[i] != 0 ? Failed(linked[i]) : RemoveSource(batch[i]));
}

// The copy is in place: the source goes, reached again as the walk reached it,
// when it is still the file found, as it was copied (a link: as it was found).
// Otherwise the copy is taken back, so the file exists once.
DisposalResult JunkFolderMover::RemoveSource(const Waiting& w) {
    const FoundFileEntry& entry = w.entry;
    int dir = folders_.Open(entry.folder);
    DisposalResult same = dir < 0 ? folders_.Failure() : DisposalResult{};
    platform::FileStatus st;
    if (same.ok() && !platform::StatusAt(dir, entry.name.c_str(), platform::Links::kNoFollow, st)) same = Failed(errno);
    if (same.ok()) same = Matches(st, entry);
    if (same.ok() && !entry.link && (st.modifiedNs != w.modifiedNs || st.size != w.size))
        same = {DisposalFailure::Changed, 0};  // written to since it was copied
    int err = same.ok() ? platform::RemoveEntry(dir, entry.name) : 0;
    if (!same.ok() || err != 0) {
        platform::RemoveEntry(junk_.fd, entry.name);
        platform::SyncFolder(junk_.fd);
        return same.ok() ? Failed(err) : same;
    }
    DisposalResult moved;
    platform::FileStatus there;
    if (platform::StatusAt(junk_.fd, entry.name.c_str(), platform::Links::kNoFollow, there))
        moved.placed = Placed(w.from, entry.name, there.id, there.birthNs);
    return moved;
}

// Where a moved file now is, for the journal that can undo the clean.
Placement JunkFolderMover::Placed(std::string from, const std::string& name, platform::FileId id, int64_t birthNs) {
    if (junkReal_.empty()) {
        // The junk folder as the kernel knows it: a relative or linked path given
        // today may lead elsewhere when the clean is undone.
        junkReal_ = platform::PathOfOpenFolder(junk_.fd);
        if (junkReal_.empty()) junkReal_ = junkFolder_;
    }
    Placement placed;
    placed.from = std::move(from);
    placed.folder = junkReal_;
    placed.name = name;
    placed.id = id;
    placed.birthNs = birthNs;
    return placed;
}

}  // namespace tarnwell
