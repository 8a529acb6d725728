#include "clean/trash.h"

#include <cerrno>
#include <optional>
#include <set>
#include <utility>

#include "clean/trash_info.h"
#include "platform/atomic_file.h"
#include "platform/file_ops.h"
#include "platform/paths.h"
#include "platform/trash_folders.h"

namespace tarnwell {

using platform::HomeTrashPath;
using platform::UserTrashFolders;

namespace {

template <typename F>
void ForEachEntry(int dirFd, F&& f) {
    std::vector<std::string> names;
    platform::ListNames(dirFd, names);
    for (const auto& n : names) f(n);
}

// The file system and mount that measuring and emptying keep to: those of a trash's
// files/ folder. Nothing mounted inside it is entered, so a bind mount on a trashed
// folder cannot hand outside data to the emptying.
struct OwnMount {
    uint64_t dev = 0;
};

std::optional<platform::FileStatus> StatEntry(int dirFd, const char* name) {
    return platform::StatusAt(dirFd, name, platform::Links::kNoFollow);
}

bool IsFolder(const platform::FileStatus& st) { return st.type == platform::EntryType::Folder; }

// Opens the folder `name` of dirFd only when it is the very folder `seen` describes
// and lies on the mount of dirFd: a link, a mount point or a swap gives a closed
// handle.
platform::Handle OpenOnOwnMount(int dirFd, const char* name, platform::Access access, const OwnMount& own,
                                const platform::FileStatus& seen) {
    if (!IsFolder(seen) || seen.mountRoot || seen.id.dev != own.dev) {
        errno = IsFolder(seen) ? EXDEV : ENOTDIR;
        return {};
    }
    return platform::OpenFolderOnMount(dirFd, name, seen.id, access);
}

// Bytes below an entry as MeasureTrash counts them; a mount inside counts nothing.
uint64_t SizeOf(int dirFd, const std::string& name, const OwnMount& own, int depth) {
    const auto seen = StatEntry(dirFd, name.c_str());
    if (!seen || seen->mountRoot) return 0;
    if (!IsFolder(*seen)) return seen->size;
    if (depth > 256) return 0;
    platform::Handle folder = OpenOnOwnMount(dirFd, name.c_str(), platform::Access::kList, own, *seen);
    if (!folder) return 0;
    uint64_t total = 0;
    ForEachEntry(folder.get(), [&](const std::string& n) { total += SizeOf(folder.get(), n, own, depth + 1); });
    return total;
}

// A trashed folder may be read-only, or not even readable, and must still be emptied.
// Its rights are given back through a handle on that very folder, never by name.
platform::Handle OpenToEmpty(int dirFd, const char* name, const OwnMount& own, const platform::FileStatus& seen) {
    platform::Handle folder = OpenOnOwnMount(dirFd, name, platform::Access::kList, own, seen);
    const uint32_t wanted = seen.permissions | 0700u;
    if (!folder && errno == EACCES) {
        platform::Handle handle = OpenOnOwnMount(dirFd, name, platform::Access::kLookOnly, own, seen);
        if (!handle) return handle;
        int fixed = platform::SetPermissions(handle.get(), wanted);
        handle.Close();
        if (fixed != 0) {
            errno = EACCES;
            return {};
        }
        folder = OpenOnOwnMount(dirFd, name, platform::Access::kList, own, seen);
    }
    if (folder && (seen.permissions & 0700u) != 0700u) platform::SetPermissions(folder.get(), wanted);
    return folder;
}

// Removes an entry and, for a folder, everything in it; links are removed, never
// followed, and nothing mounted inside is entered. 0 when it went, ENOENT when it
// was not there, else why it (or part of it) stays.
int RemoveTree(int dirFd, const std::string& name, const OwnMount& own, int depth) {
    const int removed = platform::RemoveEntry(dirFd, name);
    if (removed == 0 || removed == ENOENT) return removed;
    if (removed != EISDIR && removed != EPERM) return removed;  // EBUSY: a file mounted on
    const auto seen = StatEntry(dirFd, name.c_str());
    if (!seen) return errno;
    if (!IsFolder(*seen)) return EPERM;
    if (depth > 256) return ELOOP;
    platform::Handle folder = OpenToEmpty(dirFd, name.c_str(), own, *seen);
    if (!folder) return errno;
    int err = 0;
    ForEachEntry(folder.get(), [&](const std::string& n) {
        int e = RemoveTree(folder.get(), n, own, depth + 1);
        if (e && e != ENOENT && !err) err = e;
    });
    folder.Close();
    if (err) return err;
    const int gone = platform::RemoveFolderAt(dirFd, name);
    return gone == ENOENT ? 0 : gone;
}

}  // namespace

namespace {
std::vector<std::string> FoldersOf(const std::vector<platform::MountInfo>* mounts) {
    return UserTrashFolders(mounts ? *mounts : platform::ReadMountTable());
}
}  // namespace

namespace {

// One trash folder opened for measuring or emptying. Its files/ and info/ are opened
// only on the trash folder's own mount: one mounted there is never entered.
class OpenedTrash {
public:
    explicit OpenedTrash(const std::string& trashFolder) {
        // Only the home trash may be reached through a link of the user's own. Look-only:
        // looking into files/ and info/ needs no right to list the trash folder itself.
        const auto links = trashFolder == HomeTrashPath() ? platform::Links::kFollow : platform::Links::kNoFollow;
        platform::Handle folder = platform::OpenFolderFor(trashFolder, links, platform::Access::kLookOnly);
        if (!folder) {
            folderErr = errno == ENOENT ? 0 : errno;
            return;
        }
        const auto st = platform::StatusOfOpen(folder.get());
        if (!st || !IsFolder(*st)) {
            folderErr = ENOTDIR;
            return;
        }
        own.dev = st->id.dev;
        files = OpenPart(folder.get(), "files");
        if (!files && errno != ENOENT) filesErr = errno;
        info = OpenPart(folder.get(), "info");
        if (!info && errno != ENOENT) infoErr = errno;
    }

    platform::Handle files, info;
    // Why the folder, or a files/ or info/ that is there, could not be opened; 0
    // when all is well or the thing is simply absent.
    int folderErr = 0, filesErr = 0, infoErr = 0;
    OwnMount own;

private:
    // Closed with errno set (ENOENT when it is not there).
    platform::Handle OpenPart(int folderFd, const char* name) {
        const auto seen = StatEntry(folderFd, name);
        if (!seen) return {};
        return OpenOnOwnMount(folderFd, name, platform::Access::kList, own, *seen);
    }
};

// What a .trashinfo's name may give as an entry of files/: one name inside it, never
// files/ itself, the trash folder or a path.
bool IsEntryName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos;
}

}  // namespace

TrashContents MeasureTrash(const std::vector<platform::MountInfo>* mounts) {
    TrashContents total;
    for (const auto& folder : FoldersOf(mounts)) {
        OpenedTrash trash(folder);
        if (const int err = trash.folderErr ? trash.folderErr : trash.filesErr; err && !total.unreadErr) {
            total.unreadFolder = folder;
            total.unreadErr = err;
        }
        if (!trash.files) continue;
        ForEachEntry(trash.files.get(), [&](const std::string& n) {
            ++total.items;
            total.bytes += SizeOf(trash.files.get(), n, trash.own, 0);
        });
    }
    return total;
}

EmptyOutcome EmptyTrashFolder(const std::string& trashFolder) {
    EmptyOutcome out;
    auto stays = [&](int err) {
        ++out.failed;
        if (!out.firstErr) out.firstErr = err;
    };
    auto tried = [&](int err) {
        if (err == 0) {
            ++out.removed;
        } else if (err != ENOENT) {
            stays(err);
        }
    };
    OpenedTrash trash(trashFolder);
    if (trash.folderErr) {
        stays(trash.folderErr);  // nothing in it is known to be gone
        return out;
    }
    if (trash.infoErr) {
        // Its .trashinfo files could not go with their entries, and entries left
        // without them would be lost to every other Trash program: all stays.
        if (trash.files) ForEachEntry(trash.files.get(), [&](const std::string&) { stays(trash.infoErr); });
        if (out.failed == 0) stays(trash.infoErr);
        return out;
    }
    std::set<std::string> stayed;  // tried once already: neither tried nor counted again
    if (trash.info) {
        ForEachEntry(trash.info.get(), [&](const std::string& n) {
            if (!n.ends_with(kInfoSuffix)) return;
            std::string name = n.substr(0, n.size() - kInfoSuffix.size());
            // A hostile name would lead the removal out of files/: only the .trashinfo goes.
            if (!IsEntryName(name)) {
                platform::RemoveEntry(trash.info.get(), n);
                return;
            }
            // files/ there but not to be opened (a link, a mount, no rights): its entries
            // stay, so their .trashinfo files must stay too.
            if (trash.filesErr) {
                stays(trash.filesErr);
                return;
            }
            int err = trash.files ? RemoveTree(trash.files.get(), name, trash.own, 0) : ENOENT;
            // ENOENT: a .trashinfo left without its file (a trashing cut short) goes alone.
            if (err == 0 || err == ENOENT) {
                platform::RemoveEntry(trash.info.get(), n);
            } else {
                stayed.insert(name);
            }
            tried(err);
        });
    }
    // Whatever files/ holds stays unseen: at least one entry is not known to be gone.
    if (trash.filesErr && out.failed == 0) stays(trash.filesErr);
    if (trash.files) {
        // Entries without a .trashinfo are still the user's trash.
        ForEachEntry(trash.files.get(), [&](const std::string& n) {
            if (!stayed.count(n)) tried(RemoveTree(trash.files.get(), n, trash.own, 0));
        });
        std::string sizesPath = JoinPath(trashFolder, "directorysizes");
        std::string sizes;
        if (platform::ReadWholeFile(sizesPath, sizes)) {
            std::string kept;
            size_t at = 0;
            while (at < sizes.size()) {
                size_t end = sizes.find('\n', at);
                if (end == std::string::npos) end = sizes.size();
                std::string line = sizes.substr(at, end - at);
                at = end + 1;
                size_t sp = line.rfind(' ');
                if (sp != std::string::npos && StatEntry(trash.files.get(), DecodeTrashPath(line.substr(sp + 1)).c_str()))
                    kept += line + '\n';
            }
            if (kept != sizes) platform::WriteFileAtomically(sizesPath, kept);
        }
    }
    return out;
}

EmptyOutcome EmptyRecycleBin(const std::vector<platform::MountInfo>* mounts) {
    EmptyOutcome all;
    for (const auto& folder : FoldersOf(mounts)) {
        auto one = EmptyTrashFolder(folder);
        all.removed += one.removed;
        all.failed += one.failed;
        if (!all.firstErr) all.firstErr = one.firstErr;
    }
    return all;
}

}  // namespace tarnwell
