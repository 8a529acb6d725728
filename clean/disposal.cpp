#include "clean/disposal.h"
#include "platform/error.h"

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

// The source of a copy, open: still the file found? `st` is its status, as it is
// copied.
DisposalResult CheckOpenFile(int fd, const FoundFileEntry& entry, platform::FileStatus& st) {
    const auto read = platform::StatusOfOpen(fd);
    if (!read) return Failed(errno);
    st = *read;
    return Matches(st, entry);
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
        same = {DisposalFailure::ChangedSinceScan, 0};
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

DisposalResult CheckArrival(int fromDir, int toDir, const std::string& toName, const FoundFileEntry& entry) {
    const auto st = platform::StatusAt(toDir, toName.c_str(), platform::Links::kNoFollow);
    const DisposalResult same = st ? Matches(*st, entry) : DisposalResult{DisposalFailure::Changed, 0};
    if (same.ok()) return {};
    if (RenameNoReplace(toDir, toName, fromDir, entry.name) == 0) return same;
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
// The longest name file systems take, in bytes; the most "(N)" tried for one name.
constexpr size_t kNameMax = 255;
constexpr uint32_t kMostNumbers = 1000000;

// "name (2).ext" as file managers number a name taken: before the last dot, unless
// it leads the name (".profile (2)"); the stem cut short, on a character's
// boundary, where the whole would be too long.
std::string NumberedName(std::string_view name, uint32_t number) {
    const std::string mark = " (" + std::to_string(number) + ")";
    const size_t dot = name.rfind('.');
    std::string_view stem = name, ext;
    if (dot != std::string_view::npos && dot > 0 && name.size() - dot + mark.size() < kNameMax) {
        stem = name.substr(0, dot);
        ext = name.substr(dot);
    }
    if (stem.size() + mark.size() + ext.size() > kNameMax) {
        stem = stem.substr(0, kNameMax - mark.size() - ext.size());
        while (!stem.empty() && (static_cast<unsigned char>(stem.back()) & 0xC0) == 0x80) stem.remove_suffix(1);
        if (!stem.empty() && static_cast<unsigned char>(stem.back()) >= 0xC0) stem.remove_suffix(1);
    }
    return std::string(stem) + mark + std::string(ext);
}
}  // namespace

std::string JunkFolderMover::FreeName(const std::string& name) {
    auto taken = [&](const std::string& n) {
        return batchNames_.count(n) > 0 || platform::StatusAt(junk_.get(), n.c_str(), platform::Links::kNoFollow);
    };
    if (!taken(name)) return name;
    uint32_t& next = nextNumber_[name];
    for (next = std::max(next, 2u); next < kMostNumbers; ++next) {
        std::string numbered = NumberedName(name, next);
        if (!taken(numbered)) {
            ++next;
            return numbered;
        }
    }
    return name;
}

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
    placed.name = FreeName(entry.name);
    const std::string& toName = placed.name;
    // The journal's line goes first, naming what will be at the target.
    auto tell = [&](const platform::FileId& at, int64_t atBirthNs) {
        placed.id = at;
        placed.birthNs = atBirthNs;
        return before_ ? before_(placed) : 0;
    };

    // A file of another device waits in the batch; the rest moves at once (a
    // rename, a link, or a copy from another mount of the same device).
    if (entry.link || entry.dev == junkDev_) {
        DisposalResult moved = MoveCheckedEntry(dir, entry, junk_.get(), toName, tell);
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
        int err = asCopied ? platform::LinkAgainAt(junk_.get(), first->second.name, first->second.copy, toName) : ESTALE;
        if (err == 0) {
            platform::SyncFolder(junk_.get());
            DisposalResult moved = RemoveSourceOrTakeBack(dir, entry, junk_.get(), toName, &st);
            if (moved.ok()) {
                placed.id = moved.placed.id;
                placed.birthNs = moved.placed.birthNs;
                moved.placed = std::move(placed);
            }
            return done_(row, moved);
        }
        if (err != ESTALE && err != ENOENT) return done_(row, Failed(err));
    }
    if (batchNames_.count(toName) > 0 || platform::StatusAt(junk_.get(), toName.c_str(), platform::Links::kNoFollow))
        return done_(row, {DisposalFailure::TargetExists, EEXIST});
    platform::Handle src = platform::OpenFileAt(dir, entry.name.c_str());
    if (!src) return done_(row, Failed(errno));
    same = CheckOpenFile(src.get(), entry, st);
    if (!same.ok()) return done_(row, same);
    int err = batch_->Add(src.get(), toName);
    if ((err == EMFILE || err == ENFILE) && batch_->size() > 0) {
        Finish();  // gives the batch's descriptors back
        err = batch_->Add(src.get(), toName);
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
    batchNames_.insert(toName);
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
    batchNames_.clear();
    for (size_t i = 0; i < batch.size(); ++i) {
        Waiting& w = batch[i];
        DisposalResult result;
        if (linked[i] != 0) {
            result = Failed(linked[i]);
        } else if (const ReachedFolder dir = folders_.Open(w.entry.folder); !dir.ok()) {
            // The source's folder is no longer the one walked: the source stays.
            TakeBack(junk_.get(), w.placed.name);
            result = dir.failure;
        } else {
            result = RemoveSourceOrTakeBack(dir.fd, w.entry, junk_.get(), w.placed.name, &w.copiedAs);
        }
        if (result.ok()) {
            w.placed.id = result.placed.id;
            w.placed.birthNs = result.placed.birthNs;
            result.placed = std::move(w.placed);
            if (w.copiedAs.links > 1)
                copied_.emplace(platform::FileId{w.entry.dev, w.entry.ino},
                                Copied{result.placed.name, result.placed.id, w.copiedAs});
        }
        done_(w.row, result);
    }
    if (batchEnded_) batchEnded_();
}

}  // namespace tarnwell
