#include "clean/trash.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <set>
#include <utility>

#include "platform/atomic_file.h"
#include "platform/file_ops.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "platform/trash_folders.h"

namespace tarnwell {

using platform::HomeTrashPath;
using platform::SharedTrashUsable;
using platform::UserTrashFolders;

namespace {

constexpr size_t kNameMax = 255;
const std::string kInfoSuffix = ".trashinfo";

int OpenDir(int at, const char* name) { return platform::OpenFolderAt(at, name); }

// A folder of ours, not a link: created (0700) when missing.
int OwnFolder(int at, const char* name, uid_t uid, int& err) {
    if (int made = platform::CreateFolderAt(at, name); made != 0 && made != EEXIST) {
        err = made;
        return -1;
    }
    int fd = OpenDir(at, name);
    if (fd < 0) {
        err = errno;
        return -1;
    }
    platform::FileStatus st;
    if (!platform::StatusOfOpen(fd, st) || st.owner != uid) {
        platform::CloseHandle(fd);
        err = EPERM;
        return -1;
    }
    return fd;
}

template <typename F>
void ForEachEntry(int dirFd, F&& f) {
    int fd = dup(dirFd);
    if (fd < 0) return;
    DIR* d = fdopendir(fd);
    if (!d) {
        platform::CloseHandle(fd);
        return;
    }
    rewinddir(d);
    std::vector<std::string> names;
    while (dirent* e = readdir(d)) {
        if (e->d_name[0] == '.' && (e->d_name[1] == 0 || (e->d_name[1] == '.' && e->d_name[2] == 0))) continue;
        names.emplace_back(e->d_name);
    }
    closedir(d);
    for (const auto& n : names) f(n);
}

// The file system and mount that measuring and emptying keep to: those of a trash's
// files/ folder. Nothing mounted inside it is entered, so a bind mount on a trashed
// folder cannot hand outside data to the emptying.
struct OwnMount {
    dev_t dev = 0;
};

// One entry as statx sees it, links not followed.
struct Seen {
    mode_t mode = 0;
    dev_t dev = 0;
    ino_t ino = 0;
    uint64_t size = 0;
    bool mountRoot = false;  // something is mounted on it (kernels from 5.8 tell)
};

bool StatEntry(int dirFd, const char* name, Seen& out) {
    struct statx sx{};
    if (statx(dirFd, name, AT_SYMLINK_NOFOLLOW, STATX_TYPE | STATX_MODE | STATX_INO | STATX_SIZE, &sx) != 0)
        return false;
    out.mode = sx.stx_mode;
    out.dev = makedev(sx.stx_dev_major, sx.stx_dev_minor);
    out.ino = sx.stx_ino;
    out.size = sx.stx_size;
    out.mountRoot = (sx.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) && (sx.stx_attributes & STATX_ATTR_MOUNT_ROOT);
    return true;
}

std::atomic<bool> gHaveOpenat2{true};

// Opens the folder `name` of dirFd only when it is the very folder `seen` describes
// and lies on the mount of dirFd: a link, a mount point or a swap gives -1.
// The device check holds on every kernel; openat2 also stops a bind mount of the
// same file system where statx could not tell.
int OpenOnOwnMount(int dirFd, const char* name, int flags, const OwnMount& own, const Seen& seen) {
    if (!S_ISDIR(seen.mode) || seen.mountRoot || seen.dev != own.dev) {
        errno = S_ISDIR(seen.mode) ? EXDEV : ENOTDIR;
        return -1;
    }
    flags |= O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    int fd = -1;
    if (gHaveOpenat2.load(std::memory_order_relaxed)) {
        open_how how{};
        how.flags = static_cast<uint64_t>(flags);
        how.resolve = RESOLVE_BENEATH | RESOLVE_NO_XDEV | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
        fd = static_cast<int>(syscall(SYS_openat2, dirFd, name, &how, sizeof how));
        if (fd < 0 && errno != ENOSYS && errno != EPERM) return -1;
        if (fd < 0) gHaveOpenat2.store(false, std::memory_order_relaxed);  // old kernel or a filter
    }
    if (fd < 0) fd = openat(dirFd, name, flags);
    if (fd < 0) return -1;
    struct stat st{};
    if (fstat(fd, &st) != 0 || !S_ISDIR(st.st_mode) || st.st_dev != own.dev || st.st_ino != seen.ino) {
        platform::CloseHandle(fd);
        errno = st.st_dev != own.dev ? EXDEV : EAGAIN;  // EAGAIN: swapped since the look
        return -1;
    }
    return fd;
}

// Bytes below an entry as MeasureTrash counts them; a mount inside counts nothing.
uint64_t SizeOf(int dirFd, const std::string& name, const OwnMount& own, int depth) {
    Seen seen;
    if (!StatEntry(dirFd, name.c_str(), seen) || seen.mountRoot) return 0;
    if (!S_ISDIR(seen.mode)) return seen.size;
    if (depth > 256) return 0;
    int fd = OpenOnOwnMount(dirFd, name.c_str(), O_RDONLY, own, seen);
    if (fd < 0) return 0;
    uint64_t total = 0;
    ForEachEntry(fd, [&](const std::string& n) { total += SizeOf(fd, n, own, depth + 1); });
    platform::CloseHandle(fd);
    return total;
}

// A trashed folder may be read-only, or not even readable, and must still be emptied.
// Its rights are given back through a handle on that very folder, never by name.
int OpenToEmpty(int dirFd, const char* name, const OwnMount& own, const Seen& seen) {
    int fd = OpenOnOwnMount(dirFd, name, O_RDONLY, own, seen);
    mode_t wanted = (seen.mode & 07777) | 0700;
    if (fd < 0 && errno == EACCES) {
        int handle = OpenOnOwnMount(dirFd, name, O_PATH, own, seen);
        if (handle < 0) return -1;
        int fixed = chmod(("/proc/self/fd/" + std::to_string(handle)).c_str(), wanted);
        platform::CloseHandle(handle);
        if (fixed != 0) {
            errno = EACCES;
            return -1;
        }
        fd = OpenOnOwnMount(dirFd, name, O_RDONLY, own, seen);
    }
    if (fd >= 0 && (seen.mode & 0700) != 0700) fchmod(fd, wanted);
    return fd;
}

// Removes an entry and, for a folder, everything in it; links are removed, never
// followed, and nothing mounted inside is entered. 0 when it went, ENOENT when it
// was not there, else why it (or part of it) stays.
int RemoveTree(int dirFd, const std::string& name, const OwnMount& own, int depth) {
    const int removed = platform::RemoveEntry(dirFd, name);
    if (removed == 0 || removed == ENOENT) return removed;
    if (removed != EISDIR && removed != EPERM) return removed;  // EBUSY: a file mounted on
    Seen seen;
    if (!StatEntry(dirFd, name.c_str(), seen)) return errno;
    if (!S_ISDIR(seen.mode)) return EPERM;
    if (depth > 256) return ELOOP;
    int fd = OpenToEmpty(dirFd, name.c_str(), own, seen);
    if (fd < 0) return errno;
    int err = 0;
    ForEachEntry(fd, [&](const std::string& n) {
        int e = RemoveTree(fd, n, own, depth + 1);
        if (e && e != ENOENT && !err) err = e;
    });
    platform::CloseHandle(fd);
    if (err) return err;
    if (unlinkat(dirFd, name.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT) return errno;
    return 0;
}

bool Exists(int dirFd, const std::string& name) {
    platform::FileStatus st;
    return platform::StatusAt(dirFd, name.c_str(), platform::Links::kNoFollow, st);
}

}  // namespace

std::string RecycleBinSizeText(uint64_t bytes) {
    // 64-bit throughout: a Trash of 2 TiB and more keeps counting in MBytes.
    uint64_t kb = bytes / 1024;
    if (kb <= 1024) return std::to_string(kb) + " KBytes";
    return std::to_string(kb / 1024) + " MBytes";
}

std::string EncodeTrashPath(std::string_view path) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(path.size());
    for (unsigned char c : path) {
        bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                     c == '_' || c == '.' || c == '~' || c == '/';
        if (plain) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

std::string DecodeTrashPath(std::string_view text) {
    auto val = platform::HexDigitValue;
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && val(text[i + 1]) >= 0 && val(text[i + 2]) >= 0) {
            out += static_cast<char>(val(text[i + 1]) * 16 + val(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::string TrashInfoText(std::string_view encodedPath, std::time_t deleted) {
    struct tm local{};
    localtime_r(&deleted, &local);
    char date[32];
    strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &local);
    std::string text = "[Trash Info]\nPath=";
    text += encodedPath;
    text += "\nDeletionDate=";
    text += date;
    text += '\n';
    return text;
}

std::string TrashName(const std::string& name, uint64_t n) {
    std::string stem = name, ext;
    size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0 && name.size() - dot <= 32) {
        stem = name.substr(0, dot);
        ext = name.substr(dot);
    }
    std::string suffix;
    if (n >= 2) suffix.append(".").append(std::to_string(n));
    size_t room = kNameMax - kInfoSuffix.size() - suffix.size() - ext.size();
    if (stem.size() > room) {
        size_t cut = room;
        // Keep whole UTF-8 characters where the name is UTF-8.
        while (cut > 0 && (static_cast<unsigned char>(stem[cut]) & 0xC0) == 0x80) --cut;
        stem.resize(cut);
    }
    return stem + suffix + ext;
}

struct Trash::Dir {
    int filesFd = -1, infoFd = -1;
    uint64_t dev = 0;
    std::unordered_map<std::string, uint64_t> nextNumber;  // per name: where the last search ended
    ~Dir() {
        if (filesFd >= 0) platform::CloseHandle(filesFd);
        if (infoFd >= 0) platform::CloseHandle(infoFd);
    }
};

Trash::Trash() : uid_(geteuid()), dataHome_(platform::DataHome()) {}
Trash::~Trash() = default;

namespace {
// Opens files/ and info/ inside an open trash folder.
bool OpenParts(int trashFd, uid_t uid, int& filesFd, int& infoFd, int& err) {
    filesFd = OwnFolder(trashFd, "files", uid, err);
    if (filesFd < 0) return false;
    infoFd = OwnFolder(trashFd, "info", uid, err);
    if (infoFd < 0) {
        platform::CloseHandle(filesFd);
        filesFd = -1;
        return false;
    }
    return true;
}
}  // namespace

Trash::Dir* Trash::HomeTrash(int& err) {
    if (homeTried_) {
        err = homeErr_;
        return home_.get();
    }
    homeTried_ = true;
    std::string path = HomeTrashPath();
    if (path.empty() || !platform::MakeFolders(path)) {
        homeErr_ = err = path.empty() ? ENOENT : errno;
        return nullptr;
    }
    // The user may have put their own Trash elsewhere through a link; it is theirs.
    int fd = platform::OpenFolder(path);
    if (fd < 0) {
        homeErr_ = err = errno;
        return nullptr;
    }
    auto dir = std::make_unique<Dir>();
    platform::FileStatus st;
    platform::StatusOfOpen(fd, st);
    dir->dev = st.id.dev;
    bool ok = OpenParts(fd, uid_, dir->filesFd, dir->infoFd, homeErr_);
    platform::CloseHandle(fd);
    if (!ok) {
        err = homeErr_;
        return nullptr;
    }
    home_ = std::move(dir);
    return home_.get();
}

Trash::Dir* Trash::TopTrash(const std::string& top, int& err) {
    auto it = tops_.find(top);
    if (it != tops_.end()) return it->second.get();
    int topFd = platform::OpenFolder(top);
    if (topFd < 0) {
        err = errno;
        return nullptr;
    }
    auto dir = std::make_unique<Dir>();
    std::string uid = std::to_string(uid_);
    int trashFd = -1;
    if (SharedTrashUsable(topFd)) {
        int shared = OpenDir(topFd, ".Trash");
        if (shared >= 0) {
            trashFd = OwnFolder(shared, uid.c_str(), uid_, err);
            platform::CloseHandle(shared);
        }
    }
    if (trashFd < 0) trashFd = OwnFolder(topFd, (".Trash-" + uid).c_str(), uid_, err);
    platform::CloseHandle(topFd);
    if (trashFd < 0) return nullptr;
    platform::FileStatus st;
    platform::StatusOfOpen(trashFd, st);
    dir->dev = st.id.dev;
    bool ok = OpenParts(trashFd, uid_, dir->filesFd, dir->infoFd, err);
    platform::CloseHandle(trashFd);
    if (!ok) return nullptr;
    return (tops_[top] = std::move(dir)).get();
}

DisposalResult Trash::MoveInto(Dir& trash, int dirFd, const FoundFileEntry& entry, const std::string& infoPath) {
    const std::string& name = entry.name;
    std::string info = TrashInfoText(EncodeTrashPath(infoPath), std::time(nullptr));
    uint64_t& next = trash.nextNumber[name];
    for (int attempts = 0; attempts < 100000; ++attempts) {
        uint64_t n = next < 2 ? 1 : next;
        std::string candidate = TrashName(name, n);
        next = n < 2 ? 2 : n + 1;
        // The .trashinfo is claimed first: whoever creates it owns the name.
        std::string infoName = candidate + kInfoSuffix;
        int fd = platform::CreateFileAt(trash.infoFd, infoName);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return Failed(errno);
        }
        int err = platform::WriteAll(fd, info) ? 0 : errno;
        if (int closed = platform::CloseHandle(fd); closed != 0 && !err) err = closed;
        if (!err) err = RenameNoReplace(dirFd, entry.name, trash.filesFd, candidate);
        if (err == 0) {
            auto arrived = CheckArrival(dirFd, trash.filesFd, candidate, entry);
            // Put back: nothing of it is left in the Trash. Kept aside: restorable.
            if (arrived.failure == DisposalFailure::Changed) platform::RemoveEntry(trash.infoFd, infoName);
            return arrived;
        }
        platform::RemoveEntry(trash.infoFd, infoName);
        if (err == EEXIST) continue;  // a stray file of that name in files/
        return Failed(err);
    }
    return Failed(EEXIST);
}

DisposalResult Trash::SendToRecycleBin(FolderCache& folders, const FoundFileEntry& entry) {
    int dir = folders.Open(entry.folder);
    if (dir < 0) return folders.Failure();
    auto same = folders.CheckIdentity(entry);
    if (!same.ok()) return same;

    if (entry.folder != lastFolder_) {
        // Where the checked folder really is, links of the selected place resolved.
        lastReal_ = platform::PathOfOpenFolder(dir);
        if (lastReal_.empty()) {
            lastReal_ = platform::RealPath(entry.folderPath());
            if (lastReal_.empty()) lastReal_ = entry.folderPath();
        }
        lastFolder_ = entry.folder;
    }
    std::string original = JoinPath(lastReal_, entry.name);

    int err = 0;
    Dir* home = HomeTrash(err);
    if (home && home->dev == entry.dev) {
        auto moved = MoveInto(*home, dir, entry, original);
        if (moved.err != EXDEV) return moved;  // EXDEV: another mount of the home file system
    }
    if (!mountsRead_) {
        mounts_ = platform::ReadMountTable();
        mountsRead_ = true;
    }
    std::string top = platform::MountPointOf(lastReal_, entry.dev, mounts_);
    Dir* trash = TopTrash(top, err);
    if (!trash || trash->dev != entry.dev) return {DisposalFailure::TrashRefused, err};
    std::string relative = original.substr(top == "/" ? 1 : top.size() + 1);
    auto moved = MoveInto(*trash, dir, entry, relative);
    if (moved.err == EXDEV) moved.failure = DisposalFailure::TrashRefused;
    return moved;
}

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
        // Only the home trash may be reached through a link of the user's own. O_PATH:
        // looking into files/ and info/ needs no right to list the trash folder itself.
        int follow = trashFolder == HomeTrashPath() ? 0 : O_NOFOLLOW;
        int fd = open(trashFolder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC | follow);
        struct stat st{};
        if (fd < 0 || fstat(fd, &st) != 0 || !S_ISDIR(st.st_mode)) {
            folderErr = fd < 0 ? (errno == ENOENT ? 0 : errno) : ENOTDIR;
            if (fd >= 0) platform::CloseHandle(fd);
            return;
        }
        own.dev = st.st_dev;
        files = OpenPart(fd, "files", filesErr);
        // An info/ that cannot be opened keeps only its .trashinfo files: files/ is
        // emptied all the same.
        int infoErr = 0;
        info = OpenPart(fd, "info", infoErr);
        platform::CloseHandle(fd);
    }
    ~OpenedTrash() {
        if (files >= 0) platform::CloseHandle(files);
        if (info >= 0) platform::CloseHandle(info);
    }
    OpenedTrash(const OpenedTrash&) = delete;
    OpenedTrash& operator=(const OpenedTrash&) = delete;

    int files = -1, info = -1;
    // Why the folder, or a files/ that is there, could not be opened; 0 when all is
    // well or the thing is simply absent.
    int folderErr = 0, filesErr = 0;
    OwnMount own;

private:
    int OpenPart(int folderFd, const char* name, int& err) {
        Seen seen;
        if (!StatEntry(folderFd, name, seen)) {
            err = errno == ENOENT ? 0 : errno;
            return -1;
        }
        int fd = OpenOnOwnMount(folderFd, name, O_RDONLY, own, seen);
        if (fd < 0) err = errno;
        return fd;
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
        if (trash.files < 0) continue;
        ForEachEntry(trash.files, [&](const std::string& n) {
            ++total.items;
            total.bytes += SizeOf(trash.files, n, trash.own, 0);
        });
    }
    return total;
}

uint64_t MeasureTrashBytes(const std::vector<platform::MountInfo>* mounts) { return MeasureTrash(mounts).bytes; }

std::string MeasureRecycleBin(const std::vector<platform::MountInfo>* mounts) {
    return RecycleBinSizeText(MeasureTrash(mounts).bytes);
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
    std::set<std::string> stayed;  // tried once already: neither tried nor counted again
    if (trash.info >= 0) {
        ForEachEntry(trash.info, [&](const std::string& n) {
            if (!n.ends_with(kInfoSuffix)) return;
            std::string name = n.substr(0, n.size() - kInfoSuffix.size());
            // A hostile name would lead the removal out of files/: only the .trashinfo goes.
            if (!IsEntryName(name)) {
                platform::RemoveEntry(trash.info, n);
                return;
            }
            // files/ there but not to be opened (a link, a mount, no rights): its entries
            // stay, so their .trashinfo files must stay too.
            if (trash.filesErr) {
                stays(trash.filesErr);
                return;
            }
            int err = trash.files >= 0 ? RemoveTree(trash.files, name, trash.own, 0) : ENOENT;
            // ENOENT: a .trashinfo left without its file (a trashing cut short) goes alone.
            if (err == 0 || err == ENOENT) {
                platform::RemoveEntry(trash.info, n);
            } else {
                stayed.insert(name);
            }
            tried(err);
        });
    }
    // Whatever files/ holds stays unseen: at least one entry is not known to be gone.
    if (trash.filesErr && out.failed == 0) stays(trash.filesErr);
    if (trash.files >= 0) {
        // Entries without a .trashinfo are still the user's trash.
        ForEachEntry(trash.files, [&](const std::string& n) {
            if (!stayed.count(n)) tried(RemoveTree(trash.files, n, trash.own, 0));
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
                if (sp != std::string::npos && Exists(trash.files, DecodeTrashPath(line.substr(sp + 1))))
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
