#include "clean/disposal.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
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

// The source of a copy, open: still the file found? `st` is its status, as it is
// copied.
DisposalResult CheckOpenFile(int fd, const FoundFileEntry& entry, platform::FileStatus& st) {
    const auto read = platform::StatusOfOpen(fd);
    if (!read) return Failed(errno);
    st = *read;
    return Matches(st, entry);
}

// Whether users other than this one may rename entries of the open folder: with
// write rights for its group or for others and no sticky bit, or as its owner.
// Unknown counts as yes.
bool OthersMayRenameIn(int dirFd) {
    const auto st = platform::StatusOfOpen(dirFd);
    if (!st) return true;
    return st->owner != platform::CurrentUser() || ((st->permissions & 022) != 0 && (st->permissions & 01000) == 0);
}

// Removes the entry of `dir` named as `entry`, just checked to be the file found
// (and, with `copiedAs`, as it was copied). Without `remover` at once: only this
// user's own programs can rename entries of such a folder. With it, only that very
// file goes (platform::PrivateRemover); anything slipped in under the name since
// is put back.
DisposalResult RemoveChecked(int dir, platform::PrivateRemover* remover, const FoundFileEntry& entry,
                             const platform::FileStatus* copiedAs) {
    if (!remover) return Failed(platform::RemoveEntry(dir, entry.name));
    std::string keptAs;
    const int err = remover->Remove(
        entry.name,
        [&](const platform::FileStatus& st) {
            return Matches(st, entry).ok() &&
                   (!copiedAs || (st.size == copiedAs->size && st.modifiedNs == copiedAs->modifiedNs));
        },
        keptAs);
    if (err == ESTALE) return {DisposalFailure::Changed, 0};
    if (err == EEXIST) return {DisposalFailure::SwappedRenamed, 0};
    return Failed(err);
}

// The copy in `toDir` could not stay: taken back, so the file exists once.
void TakeBack(int toDir, const std::string& toName) {
    platform::RemoveEntry(toDir, toName);
    platform::SyncFolder(toDir);
}

// The copy of `entry` is in `toDir` under `toName`: the source goes when it is
// still the file found and, for a file, still as it was copied (`copiedAs`: not
// written to since, which the change time tells even when the modification time
// was set back); else the copy is taken back. `placed.id` and `placed.birthNs` of
// the result tell what is at the target.
DisposalResult RemoveSourceOrTakeBack(int dir, const FoundFileEntry& entry, int toDir, const std::string& toName,
                                      const platform::FileStatus* copiedAs) {
    const auto st = platform::StatusAt(dir, entry.name.c_str(), platform::Links::kNoFollow);
    DisposalResult same = st ? Matches(*st, entry) : Failed(errno);
    if (same.ok() && copiedAs &&
        (st->modifiedNs != copiedAs->modifiedNs || st->size != copiedAs->size || st->changedNs != copiedAs->changedNs))
        same = {DisposalFailure::Changed, 0};
    if (same.ok()) {
        std::unique_ptr<platform::PrivateRemover> remover;
        if (OthersMayRenameIn(dir)) remover = std::make_unique<platform::PrivateRemover>(dir);
        same = RemoveChecked(dir, remover.get(), entry, copiedAs);
    }
    if (!same.ok()) {
        // The source stays, or what was swapped in for it went back or aside: the
        // copy goes, so the file found is in one place.
        TakeBack(toDir, toName);
        return same;
    }
    if (const auto there = platform::StatusAt(toDir, toName.c_str(), platform::Links::kNoFollow)) {
        same.placed.id = there->id;
        same.placed.birthNs = there->birthNs;
    }
    return same;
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
    remover_.reset();  // before the folder it works in is given back
    othersMayRename_ = -1;
    chain_.clear();
    fd_ = -1;
    folder_.reset();
    statName_.clear();
    realPath_.clear();
    birthNs_ = -1;
}

std::optional<platform::FileStatus> FolderCache::StatEntry(const std::string& name) {
    statName_.clear();
    if (fd_ < 0) {
        errno = EBADF;
        return std::nullopt;
    }
    auto st = platform::StatusAt(fd_, name.c_str(), platform::Links::kNoFollow);
    if (!st) return st;
    stat_ = *st;
    statName_ = name;
    return st;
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
platform::Handle FolderCache::OpenStep(size_t i, const std::vector<const FoundFolder*>& want) {
    const FoundFolder& folder = *want[i];
    platform::Handle step;
    if (i == 0) {
        // The selected place itself may be reached through links the user chose.
        std::string path = folder.path.size() > 1 ? RemoveSlash(folder.path) : folder.path;
        step = platform::OpenFolder(path.empty() ? "/" : path);
    } else {
        std::string name(folder.name());
        if (name.empty() || name.find('/') != std::string::npos) errno = EINVAL;
        else step = platform::OpenFolderAt(chain_[i - 1].fd.get(), name.c_str());
    }
    if (!step) {
        failure_ = Failed(errno);  // a link or a file in its place reads as Changed
        return step;
    }
    // Steps of which only the place and the last are known are checked there.
    const bool known = checks_ == Checks::kEveryStep || i == 0 || i + 1 == want.size();
    const auto st = platform::StatusOfOpen(step.get());
    if (!st || (known && st->id != platform::FileId{folder.dev, folder.ino})) {
        failure_ = {DisposalFailure::Changed, 0};
        return {};
    }
    return step;
}

ReachedFolder FolderCache::Open(const std::shared_ptr<const FoundFolder>& folder) {
    if (fd_ >= 0 && folder == folder_) return {fd_, {}};
    remover_.reset();
    othersMayRename_ = -1;
    statName_.clear();
    realPath_.clear();
    birthNs_ = -1;
    failure_ = {};
    if (!folder) {
        failure_ = {DisposalFailure::Vanished, ENOENT};
        return {-1, failure_};
    }
    std::vector<const FoundFolder*> want;
    for (const FoundFolder* f = folder.get(); f; f = f->parent.get()) want.push_back(f);
    std::reverse(want.begin(), want.end());

    // Keep what the new folder shares with the last one.
    size_t common = 0;
    while (common < chain_.size() && common < want.size() && chain_[common].folder == want[common]) ++common;
    chain_.resize(common);
    folder_ = folder;  // keeps the kept steps' folders alive
    fd_ = -1;
    size_t from = common;
    while (from > 0 && !chain_[from - 1].fd) --from;
    for (size_t i = from; i < want.size(); ++i) {
        if (i < chain_.size() && chain_[i].fd) continue;
        platform::Handle step = OpenStep(i, want);
        if (!step) {
            // The steps from here down are unknown now.
            chain_.resize(i);
            folder_.reset();
            if (chain_.empty()) return {-1, failure_};
            // Keep the steps that were checked, for the next row.
            folder_ = std::shared_ptr<const FoundFolder>(folder, chain_.back().folder);
            return {-1, failure_};
        }
        if (i < chain_.size()) chain_[i].fd = std::move(step);
        else chain_.push_back(Step{want[i], std::move(step)});
        if (i >= kOpenSteps) chain_[i - kOpenSteps].fd.Close();
    }
    fd_ = chain_.back().fd.get();
    return {fd_, {}};
}

const std::string& FolderCache::RealPath() {
    if (realPath_.empty() && folder_ && !chain_.empty()) {
        const Step& place = chain_.front();
        if (place_ != place.folder) {
            place_ = place.folder;
            placePath_ = place.fd ? platform::PathOfOpenFolder(place.fd.get()) : std::string();
            if (placePath_.empty()) placePath_ = platform::RealPath(place.folder->path);
            if (placePath_.empty()) placePath_ = place.folder->path;
        }
        // The steps below the place were taken by name, never through a link.
        realPath_ = placePath_;
        for (size_t i = 1; i < chain_.size(); ++i) realPath_ = JoinPath(realPath_, chain_[i].folder->name());
    }
    return realPath_;
}

DisposalResult FolderCache::RemoveChecked(const FoundFileEntry& entry) {
    if (fd_ < 0) return Failed(EBADF);
    if (othersMayRename_ < 0) othersMayRename_ = OthersMayRenameIn(fd_) ? 1 : 0;
    if (othersMayRename_ && !remover_) remover_ = std::make_unique<platform::PrivateRemover>(fd_);
    return tarnwell::RemoveChecked(fd_, remover_.get(), entry, nullptr);
}

DisposalResult FolderCache::PlacementOf(const FoundFileEntry& entry) {
    DisposalResult out;
    platform::FileStatus st = stat_;
    const bool kept = !statName_.empty() && statName_ == entry.name;  // read by StatEntry, used once
    statName_.clear();
    if (!kept) {
        if (fd_ < 0) return Failed(EBADF);
        const auto read = platform::StatusAt(fd_, entry.name.c_str(), platform::Links::kNoFollow);
        if (!read) return Failed(errno);
        st = *read;
    }
    if (DisposalResult same = Matches(st, entry); !same.ok()) return same;
    Placement& p = out.placed;
    p.from = JoinPath(RealPath(), entry.name);
    p.place = placePath_;
    p.placeId = {chain_.front().folder->dev, chain_.front().folder->ino};
    p.folderId = {chain_.back().folder->dev, chain_.back().folder->ino};
    if (birthNs_ < 0) {
        const auto folder = platform::StatusOfOpen(fd_);
        birthNs_ = folder ? folder->birthNs : 0;
    }
    p.folderBirthNs = birthNs_;
    p.file = p.id = st.id;
    p.fileBirthNs = p.birthNs = st.birthNs;
    p.size = st.size;
    p.modifiedNs = st.modifiedNs;
    return out;
}

DisposalResult CheckIdentity(int dirFd, const FoundFileEntry& entry) {
    const auto st = platform::StatusAt(dirFd, entry.name.c_str(), platform::Links::kNoFollow);
    if (!st) return Failed(errno);
    return Matches(*st, entry);
}

DisposalResult CheckArrival(int fromDir, int toDir, const std::string& toName, const FoundFileEntry& entry) {
    if (const auto st = platform::StatusAt(toDir, toName.c_str(), platform::Links::kNoFollow); st && Matches(*st, entry).ok())
        return {};
    if (RenameNoReplace(toDir, toName, fromDir, entry.name) == 0) return {DisposalFailure::Changed, 0};
    return {DisposalFailure::SwappedKeptAside, 0};
}

DisposalResult DeleteFoundFile(FolderCache& folders, const FoundFileEntry& entry) {
    if (const ReachedFolder dir = folders.Open(entry.folder); !dir.ok()) return dir.failure;
    auto same = folders.CheckIdentity(entry);
    if (!same.ok()) return same;
    return folders.RemoveChecked(entry);
}

DisposalResult MoveCheckedEntry(int dir, const FoundFileEntry& entry, int toDir, const std::string& toName,
                                const BeforeLinkIn& before) {
    // Across devices no rename can work: the line is told of the copy alone.
    const auto target = platform::StatusOfOpen(toDir);
    const bool sameDevice = !target || target->id.dev == entry.dev;
    if (before && sameDevice) {
        if (int err = before({entry.dev, entry.ino}, entry.birthNs); err != 0) return Failed(err);
    }
    int err = sameDevice ? RenameNoReplace(dir, entry.name, toDir, toName) : EXDEV;
    if (err == 0) {
        DisposalResult arrived = CheckArrival(dir, toDir, toName, entry);
        arrived.placed.id = {entry.dev, entry.ino};
        arrived.placed.birthNs = entry.birthNs;
        return arrived;
    }
    if (err != EXDEV) return Failed(err);

    // Another file system: copy, then remove the source only once the copy is in place.
    if (platform::StatusAt(toDir, toName.c_str(), platform::Links::kNoFollow))
        return {DisposalFailure::TargetExists, EEXIST};
    platform::Handle src = platform::OpenFileAt(dir, entry.name.c_str());
    if (!src && errno == ELOOP) {
        if (auto same = CheckIdentity(dir, entry); !same.ok()) return same;
        if (toName != entry.name) return Failed(EXDEV);
        int err = platform::CopyLinkInto(dir, entry.name, toDir);
        if (err != 0) return err == ESTALE ? DisposalResult{DisposalFailure::Changed, 0} : Failed(err);
        // A link is made under its name at once: it is told of as soon as it is there.
        if (before) {
            const auto made = platform::StatusAt(toDir, toName.c_str(), platform::Links::kNoFollow);
            err = made ? before(made->id, made->birthNs) : errno;
            if (err != 0) {
                TakeBack(toDir, toName);
                return Failed(err);
            }
        }
        return RemoveSourceOrTakeBack(dir, entry, toDir, toName, nullptr);
    }
    if (!src) return Failed(errno);
    platform::FileStatus st;
    if (auto same = CheckOpenFile(src.get(), entry, st); !same.ok()) return same;
    platform::CopyBatch copy(toDir);
    if (int err = copy.Add(src.get(), toName); err != 0) return Failed(err);
    if (before) {
        const auto made = copy.StatusOfLast();
        if (int err = made ? before(made->id, made->birthNs) : errno; err != 0) return Failed(err);
    }
    if (int err = copy.Commit()[0]; err != 0) return Failed(err);
    return RemoveSourceOrTakeBack(dir, entry, toDir, toName, &st);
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

JunkFolderMover::JunkFolderMover(FolderCache& folders, std::string junkFolder, Done done, BeforeMove before,
                                 std::function<void()> batchEnded)
    : folders_(folders),
      junkFolder_(std::move(junkFolder)),
      done_(std::move(done)),
      before_(std::move(before)),
      batchEnded_(std::move(batchEnded)) {}

JunkFolderMover::~JunkFolderMover() { Finish(); }

bool JunkFolderMover::Holds(const FoundFileEntry& entry) const {
    return waitingIds_.count(platform::FileId{entry.dev, entry.ino}) > 0;
}

void JunkFolderMover::Move(const FoundFileEntry& entry, size_t row) {
    if (junkFolder_.empty()) return done_(row, {DisposalFailure::NoJunkFolder, ENOENT});
    if (!junk_) {
        platform::Handle junk = platform::OpenFolder(junkFolder_);
        const auto st = junk ? platform::StatusOfOpen(junk.get()) : std::nullopt;
        if (!st) {
            int err = errno;
            if (err == ENOENT || err == ENOTDIR) return done_(row, {DisposalFailure::NoJunkFolder, err});
            return done_(row, Failed(err));
        }
        junk_ = std::move(junk);
        junkDev_ = st->id.dev;
        // The junk folder as the kernel knows it: a relative or linked path given
        // today may lead elsewhere when the clean is undone.
        junkPath_ = platform::PathOfOpenFolder(junk_.get());
        if (junkPath_.empty()) junkPath_ = junkFolder_;
        batch_ = std::make_unique<platform::CopyBatch>(junk_.get());
    }
    const ReachedFolder reached = folders_.Open(entry.folder);
    if (!reached.ok()) return done_(row, reached.failure);
    const int dir = reached.fd;
    auto same = folders_.PlacementOf(entry);  // the identity check too
    if (!same.ok()) return done_(row, same);
    Placement placed = std::move(same.placed);
    placed.folder = junkPath_;
    placed.name = entry.name;
    // The journal's line goes first, naming what will be at the target.
    auto tell = [&](const platform::FileId& at, int64_t atBirthNs) {
        placed.id = at;
        placed.birthNs = atBirthNs;
        return before_ ? before_(placed) : 0;
    };

    // A file of another device waits in the batch; the rest moves at once (a
    // rename, a link, or a copy from another mount of the same device).
    if (entry.link || entry.dev == junkDev_) {
        DisposalResult moved = MoveCheckedEntry(dir, entry, junk_.get(), entry.name, tell);
        if (moved.ok()) {
            placed.id = moved.placed.id;
            placed.birthNs = moved.placed.birthNs;
            moved.placed = std::move(placed);
        }
        return done_(row, moved);
    }
    platform::FileStatus st;
    // Another name of a file copied in this run: it becomes one more name of that copy.
    if (auto first = copied_.find(platform::FileId{entry.dev, entry.ino}); first != copied_.end()) {
        const auto now = platform::StatusAt(dir, entry.name.c_str(), platform::Links::kNoFollow);
        if (!now) return done_(row, Failed(errno));
        st = *now;
        if (same = Matches(st, entry); !same.ok()) return done_(row, same);
        // Written to since the first name was copied: copied anew below.
        const bool asCopied = st.size == first->second.source.size && st.modifiedNs == first->second.source.modifiedNs;
        int err = asCopied ? platform::LinkAgainAt(junk_.get(), first->second.name, first->second.copy, entry.name) : ESTALE;
        if (err == 0) {
            platform::SyncFolder(junk_.get());
            DisposalResult moved = RemoveSourceOrTakeBack(dir, entry, junk_.get(), entry.name, &st);
            if (moved.ok()) {
                placed.id = moved.placed.id;
                placed.birthNs = moved.placed.birthNs;
                moved.placed = std::move(placed);
            }
            return done_(row, moved);
        }
        if (err != ESTALE && err != ENOENT) return done_(row, Failed(err));
    }
    if (platform::StatusAt(junk_.get(), entry.name.c_str(), platform::Links::kNoFollow))
        return done_(row, {DisposalFailure::TargetExists, EEXIST});
    platform::Handle src = platform::OpenFileAt(dir, entry.name.c_str());
    if (!src) return done_(row, Failed(errno));
    same = CheckOpenFile(src.get(), entry, st);
    if (!same.ok()) return done_(row, same);
    int err = batch_->Add(src.get(), entry.name);
    if ((err == EMFILE || err == ENFILE) && batch_->size() > 0) {
        Finish();  // gives the batch's descriptors back
        err = batch_->Add(src.get(), entry.name);
    }
    if (err != 0) return done_(row, Failed(err));
    placed.size = st.size;
    placed.modifiedNs = st.modifiedNs;
    const auto copy = batch_->StatusOfLast();
    err = copy ? tell(copy->id, copy->birthNs) : errno;
    if (err != 0) {
        batch_->DropLast();
        return done_(row, Failed(err));
    }
    waiting_.push_back(Waiting{entry, row, st, std::move(placed)});
    waitingIds_.insert(platform::FileId{entry.dev, entry.ino});
    if (batch_->size() >= kBatchFiles || batch_->bytes() >= kBatchBytes) Finish();
}

void JunkFolderMover::Finish() {
    if (waiting_.empty()) return;
    const std::vector<int> linked = batch_->Commit();
    std::vector<Waiting> batch;
    batch.swap(waiting_);
    waitingIds_.clear();
    for (size_t i = 0; i < batch.size(); ++i) {
        Waiting& w = batch[i];
        DisposalResult result;
        if (linked[i] != 0) {
            result = Failed(linked[i]);
        } else if (const ReachedFolder dir = folders_.Open(w.entry.folder); !dir.ok()) {
            // The source's folder is no longer the one walked: the source stays.
            TakeBack(junk_.get(), w.entry.name);
            result = dir.failure;
        } else {
            result = RemoveSourceOrTakeBack(dir.fd, w.entry, junk_.get(), w.entry.name, &w.copiedAs);
        }
        if (result.ok()) {
            w.placed.id = result.placed.id;
            w.placed.birthNs = result.placed.birthNs;
            result.placed = std::move(w.placed);
            if (w.copiedAs.links > 1)
                copied_.emplace(platform::FileId{w.entry.dev, w.entry.ino}, Copied{w.entry.name, result.placed.id, w.copiedAs});
        }
        done_(w.row, result);
    }
    if (batchEnded_) batchEnded_();
}

}  // namespace tarnwell
