#include "clean/trash_send.h"

#include <cerrno>
#include <cstdint>
#include <map>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "clean/trash_info.h"
#include "platform/file_ops.h"
#include "platform/mounts.h"
#include "platform/paths.h"
#include "platform/trash_folders.h"

namespace tarnwell {

using platform::HomeTrashPath;
using platform::SharedTrashUsable;

namespace {

// A folder of ours, not a link: created (0700) when missing. Closed with errno
// set when it cannot be had.
platform::Handle OwnFolder(int at, const char* name, uint32_t uid) {
    if (int made = platform::CreateFolderAt(at, name); made != 0 && made != EEXIST) {
        errno = made;
        return {};
    }
    platform::Handle folder = platform::OpenFolderAt(at, name);
    if (!folder) return folder;
    const auto st = platform::StatusOfOpen(folder.get());
    if (!st || st->owner != uid) {
        folder.Close();
        errno = EPERM;
        return {};
    }
    return folder;
}

bool Exists(int dirFd, const std::string& name) {
    return platform::StatusAt(dirFd, name.c_str(), platform::Links::kNoFollow).has_value();
}

}  // namespace

struct Trash::Impl {
    struct Dir;
    Impl() : uid_(platform::CurrentUser()), dataHome_(platform::DataHome()) {}
    DisposalResult Send(FolderCache& folders, const FoundFileEntry& entry, const BeforeMove& before);

    // The trash folders, opened once and kept: nullptr with errno set when one
    // cannot be had.
    Dir* HomeTrash();
    int OpenHomeTrash();
    Dir* TopTrash(const std::string& top);
    DisposalResult MoveInto(Dir& trash, int dirFd, const FoundFileEntry& entry, const std::string& infoPath,
                            Placement& placed, const BeforeMove& before);

    uint32_t uid_;  // the user whose trashes these are
    std::string dataHome_;
    std::unique_ptr<Dir> home_;
    bool homeTried_ = false;
    int homeErr_ = 0;
    std::map<std::string, std::unique_ptr<Dir>> tops_;
    std::vector<platform::MountInfo> mounts_;
    bool mountsRead_ = false;
};

struct Trash::Impl::Dir {
    std::string path;  // the trash folder, holding files/ and info/
    platform::Handle files, info;
    uint64_t dev = 0;
    std::unordered_map<std::string, uint64_t> nextNumber;  // per name: where the last search ended
};

Trash::Trash() : impl_(std::make_unique<Impl>()) {}
Trash::~Trash() = default;

DisposalResult Trash::SendToRecycleBin(FolderCache& folders, const FoundFileEntry& entry, const BeforeMove& before) {
    return impl_->Send(folders, entry, before);
}

std::string TrashUndoRefusal() { return {}; }

namespace {
struct TrashParts {
    platform::Handle files, info;
    int err = 0;  // why they could not be had; then both are closed
};

// Opens files/ and info/ inside an open trash folder.
TrashParts OpenParts(int trashFd, uint32_t uid) {
    TrashParts parts;
    parts.files = OwnFolder(trashFd, "files", uid);
    if (!parts.files) {
        parts.err = errno;
        return parts;
    }
    parts.info = OwnFolder(trashFd, "info", uid);
    if (!parts.info) {
        parts.err = errno;
        parts.files.Close();
    }
    return parts;
}
}  // namespace

Trash::Impl::Dir* Trash::Impl::HomeTrash() {
    if (!homeTried_) {
        homeTried_ = true;
        homeErr_ = OpenHomeTrash();
    }
    errno = homeErr_;
    return home_.get();
}

int Trash::Impl::OpenHomeTrash() {
    std::string path = HomeTrashPath();
    if (path.empty()) return ENOENT;
    if (!platform::MakeFolders(path)) return errno;
    // The user may have put their own Trash elsewhere through a link; it is theirs.
    platform::Handle folder = platform::OpenFolder(path);
    if (!folder) return errno;
    auto dir = std::make_unique<Dir>();
    dir->path = path;
    if (const auto st = platform::StatusOfOpen(folder.get())) dir->dev = st->id.dev;
    TrashParts parts = OpenParts(folder.get(), uid_);
    if (parts.err != 0) return parts.err;
    dir->files = std::move(parts.files);
    dir->info = std::move(parts.info);
    home_ = std::move(dir);
    return 0;
}

Trash::Impl::Dir* Trash::Impl::TopTrash(const std::string& top) {
    auto it = tops_.find(top);
    if (it != tops_.end()) return it->second.get();
    platform::Handle topFolder = platform::OpenFolder(top);
    if (!topFolder) return nullptr;
    auto dir = std::make_unique<Dir>();
    std::string uid = std::to_string(uid_);
    platform::Handle trashFolder;
    if (SharedTrashUsable(topFolder.get())) {
        if (platform::Handle shared = platform::OpenFolderAt(topFolder.get(), ".Trash")) {
            trashFolder = OwnFolder(shared.get(), uid.c_str(), uid_);
            dir->path = JoinPath(top, ".Trash/" + uid);
        }
    }
    if (!trashFolder) {
        trashFolder = OwnFolder(topFolder.get(), (".Trash-" + uid).c_str(), uid_);
        dir->path = JoinPath(top, ".Trash-" + uid);
    }
    if (!trashFolder) return nullptr;
    if (const auto st = platform::StatusOfOpen(trashFolder.get())) dir->dev = st->id.dev;
    TrashParts parts = OpenParts(trashFolder.get(), uid_);
    if (parts.err != 0) {
        errno = parts.err;
        return nullptr;
    }
    dir->files = std::move(parts.files);
    dir->info = std::move(parts.info);
    return (tops_[top] = std::move(dir)).get();
}

DisposalResult Trash::Impl::MoveInto(Dir& trash, int dirFd, const FoundFileEntry& entry, const std::string& infoPath,
                               Placement& placed, const BeforeMove& before) {
    const std::string& name = entry.name;
    std::string info = TrashInfoText(EncodeTrashPath(infoPath), std::time(nullptr));
    uint64_t& next = trash.nextNumber[name];
    for (int attempts = 0; attempts < 100000; ++attempts) {
        uint64_t n = next < 2 ? 1 : next;
        std::string candidate = TrashName(name, n);
        next = n < 2 ? 2 : n + 1;
        // The .trashinfo is claimed first: whoever creates it owns the name.
        std::string infoName = candidate + kInfoSuffix;
        platform::Handle infoFile = platform::CreateFileAt(trash.info.get(), infoName);
        if (!infoFile) {
            if (errno == EEXIST) continue;
            return Failed(errno);
        }
        int err = platform::WriteAll(infoFile.get(), info) ? 0 : errno;
        if (int closed = infoFile.Close(); closed != 0 && !err) err = closed;
        // A stray file of that name in files/ is passed by before the journal names it.
        if (!err && Exists(trash.files.get(), candidate)) err = EEXIST;
        placed.folder = trash.path;
        placed.name = candidate;
        if (!err && before) err = before(placed);
        if (!err) err = RenameNoReplace(dirFd, entry.name, trash.files.get(), candidate);
        if (err == 0) {
            auto arrived = CheckArrival(dirFd, trash.files.get(), candidate, entry);
            // Put back: nothing of it is left in the Trash. Kept aside: restorable.
            if (arrived.failure == DisposalFailure::Changed || arrived.failure == DisposalFailure::ChangedSinceScan)
                platform::RemoveEntry(trash.info.get(), infoName);
            arrived.placed = placed;
            return arrived;
        }
        platform::RemoveEntry(trash.info.get(), infoName);
        if (err == EEXIST) continue;  // a stray file of that name in files/
        return Failed(err);
    }
    return Failed(EEXIST);
}

DisposalResult Trash::Impl::Send(FolderCache& folders, const FoundFileEntry& entry, const BeforeMove& before) {
    const ReachedFolder reached = folders.Open(entry.folder);
    if (!reached.ok()) return reached.failure;
    const int dir = reached.fd;
    auto same = folders.PlacementOf(entry);  // the identity check too
    if (!same.ok()) return same;
    Placement placed = std::move(same.placed);
    // Where the checked folder really is, links of the selected place resolved.
    const std::string& real = folders.RealPath();
    const std::string& original = placed.from;

    Dir* home = HomeTrash();
    if (home && home->dev == entry.dev) {
        auto moved = MoveInto(*home, dir, entry, original, placed, before);
        if (moved.err != EXDEV) return moved;  // EXDEV: another mount of the home file system
    }
    if (!mountsRead_) {
        mounts_ = platform::ReadMountTable();
        mountsRead_ = true;
    }
    std::string top = platform::MountPointOf(real, entry.dev, mounts_);
    Dir* trash = TopTrash(top);
    if (!trash) return {DisposalFailure::TrashRefused, errno};
    if (trash->dev != entry.dev) return {DisposalFailure::TrashRefused, 0};
    std::string relative = original.substr(top == "/" ? 1 : top.size() + 1);
    auto moved = MoveInto(*trash, dir, entry, relative, placed, before);
    if (moved.err == EXDEV) moved.failure = DisposalFailure::TrashRefused;
    return moved;
}

}  // namespace tarnwell
