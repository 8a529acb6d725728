#include "clean/folder_cache.h"
#include "platform/error.h"

#include <algorithm>
#include <cerrno>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/file_ops.h"
#include "platform/paths.h"

namespace tarnwell {

DisposalResult Matches(const platform::FileStatus& st, const FoundFileEntry& e) {
    bool kind = st.type == (e.link ? platform::EntryType::Link : platform::EntryType::File);
    bool same = kind && st.id == platform::FileId{e.dev, e.ino};
    if (same && e.birthNs != 0 && st.birthNs != 0) same = st.birthNs == e.birthNs;
    if (!same) return {DisposalFailure::Changed, 0};
    // A row that carries no time (one made to put a file back) goes by identity alone.
    if (e.modifiedNs != 0 && (st.size != e.size || st.modifiedNs != e.modifiedNs))
        return {DisposalFailure::ChangedSinceScan, 0};
    return {};
}

bool OthersMayRenameIn(int dirFd) {
    const auto st = platform::StatusOfOpen(dirFd);
    if (!st) return true;
    return st->owner != platform::CurrentUser() || ((st->permissions & 022) != 0 && (st->permissions & 01000) == 0);
}

DisposalResult RemoveChecked(int dir, platform::PrivateRemover* remover, const FoundFileEntry& entry,
                             const platform::FileStatus* copiedAs) {
    if (!remover) return Failed(platform::RemoveEntry(dir, entry.name));
    std::string keptAs;
    DisposalResult refused{DisposalFailure::Changed, 0};  // why what was set aside went back
    const int err = remover->Remove(
        entry.name,
        [&](const platform::FileStatus& st) {
            refused = Matches(st, entry);
            if (refused.ok() && copiedAs && (st.size != copiedAs->size || st.modifiedNs != copiedAs->modifiedNs))
                refused = {DisposalFailure::ChangedSinceScan, 0};
            return refused.ok();
        },
        keptAs);
    if (err == ESTALE) return refused.ok() ? DisposalResult{DisposalFailure::Changed, 0} : refused;
    if (err == EEXIST) return {DisposalFailure::SwappedRenamed, 0};
    return Failed(err);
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

}  // namespace tarnwell
