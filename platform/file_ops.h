#pragma once
// Single-entry operations on the files of an open folder: what disposal and the
// Trash do to one name at a time.
//
// A folder is given as the descriptor of an open folder and a file by its bare
// name in it ('\0'-ended, no '/'); no call here follows a symbolic link in that
// last step, so a link is acted on as itself. A descriptor handed out comes as a
// Handle (handle.h); one passed in as an `int` stays the caller's.
//
// Failures come back as an errno value (0 for success), or as a closed Handle,
// an empty status or false with errno set; other platforms map their errors onto
// the same values.
//
// POSIX implementation: file_ops_posix.cpp.
#include <cerrno>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_flags.h"
#include "platform/folder.h"
#include "platform/handle.h"

namespace tarnwell::platform {

// A folder by path, for the descriptor-based calls below; links on the way are
// followed, the user chose the path. Open calls give a handle, closed with errno
// set when they fail.
Handle OpenFolder(const std::string& path);
// The sub-folder `name` of `dirFd`; a link is refused (ELOOP or ENOTDIR).
Handle OpenFolderAt(int dirFd, const char* name);

// What a folder is opened for: listing it and acting in it, or only as a handle
// to act through (reaching what it holds needs no right to list it; Win32:
// FILE_TRAVERSE).
enum class Access : uint8_t { kList, kLookOnly };

// The folder at `path`, the last step followed or not as `links` says.
Handle OpenFolderFor(const std::string& path, Links links, Access access);

// The sub-folder `name` of `dirFd` only when it is still the folder `expected`
// and lies on the mount of `dirFd`: never through a link or a mount point.
// EXDEV when it lies elsewhere, EAGAIN when something else took the name since
// `expected` was read.
Handle OpenFolderOnMount(int dirFd, const char* name, const FileId& expected, Access access);

// The names in the open folder `dirFd`, from its start, "." and ".." left out.
// False with errno set when it cannot
// be listed (what was read is kept).
bool ListNames(int dirFd, std::vector<std::string>& out);
// The file `name` of `dirFd` for reading: a link is refused (ELOOP); never blocks
// on a FIFO or device, never takes a terminal.
Handle OpenFileAt(int dirFd, const char* name);
// Creates the folder `name` in `dirFd`, for its owner alone (0700). 0 or an errno
// (EEXIST when the name is taken, whatever by).
int CreateFolderAt(int dirFd, const char* name);
// Creates the file `name` in `dirFd` and opens it for writing, for its owner
// alone (0600): closed with errno set when it cannot be (EEXIST when the name is
// taken, a link included).
Handle CreateFileAt(int dirFd, const std::string& name);
// Removes the entry `name` of `dirFd` (not a folder). 0 or an errno.
int RemoveEntry(int dirFd, const std::string& name);
// Removes the empty folder `name` of `dirFd`. 0 or an errno.
int RemoveFolderAt(int dirFd, const std::string& name);

// Sets the rights bits (07777) of an open file or folder, one opened with
// Access::kLookOnly too. 0 or an errno.
int SetPermissions(int fd, uint32_t permissions);

// The user this process acts as (its effective user id). FileStatus::kUnknownOwner
// where the system keeps no user ids (Windows): no status names an owner there.
uint32_t CurrentUser();

// Whether an open file or folder is this user's alone, as a file trusted to say
// what to move must be (ssh treats its keys so): owned by the user this process
// acts as (or by root, where `rootMayOwn`: a folder root made for the user), and
// writable by no one else.
enum class Ownership : uint8_t { kOwn, kOtherOwner, kOthersMayWrite, kUnknown };
// kUnknown with errno set when the status cannot be read.
Ownership OwnershipOf(int fd, bool rootMayOwn);

// Makes the folder's entries (a name added or removed) durable; best effort.
void SyncFolder(int dirFd);

// The status of `name` in `dirFd` (links as `links` says); never mounts an
// automount point. Empty with errno set.
std::optional<FileStatus> StatusAt(int dirFd, const char* name, Links links);
// The status of an open file or folder itself.
std::optional<FileStatus> StatusOfOpen(int fd);

// ReadFileFlags of the entry `name` of `dirFd`, opened the same way.
FileFlagsRead ReadFileFlagsAt(int dirFd, const char* name);

// Moves `name` of `fromDir` to `toName` of `toDir`, never replacing what is there:
// renameat2(RENAME_NOREPLACE), or a hard link and an unlink where the file system
// refuses the flag (a failed unlink takes the link back). 0, EEXIST when the
// target is taken, EXDEV when the two lie on different mounts, or another errno.
int RenameNoReplace(int fromDir, const std::string& name, int toDir, const std::string& toName);

// Removes entries of a folder in which other users may rename entries, leaving no
// moment at which one of them could slip another file under a name between its
// last check and its removal: the entry is first moved, under its name, into a
// folder of this user's alone made inside that folder (".tarnwell-" and 32 random
// hex digits, no rights for others), looked at there, where no one else can rename
// anything, and unlinked only when it is the file wanted. That folder is made at
// the first removal and removed when this goes; a process killed meanwhile leaves
// it behind, holding at most the one entry in hand.
class PrivateRemover {
public:
    explicit PrivateRemover(int dirFd) : dir_(dirFd) {}
    ~PrivateRemover();
    PrivateRemover(const PrivateRemover&) = delete;
    PrivateRemover& operator=(const PrivateRemover&) = delete;

    // Removes `name` when `wanted` takes the status of what was moved aside under
    // it: 0. Otherwise that goes back under `name` without replacing anything
    // (ESTALE, or the errno of an unlink that failed) or, when the name was taken meanwhile, stays in the folder under a
    // new name ".tarnwell-kept-" and random hex digits, given in `keptAs`
    // (EEXIST). Any other errno: the entry could not be moved aside and is where
    // it was (ENOENT when it is gone).
    int Remove(const std::string& name, const std::function<bool(const FileStatus&)>& wanted, std::string& keptAs);

private:
    int Open();

    int dir_;
    int private_ = -1;
    std::string privateName_;
};

// Makes `newName` in `dirFd` one more name of the file `name` there, only while
// that is still the file `expected`: 0, ESTALE when it is another file now, or an
// errno (EEXIST when `newName` is taken).
int LinkAgainAt(int dirFd, const std::string& name, const FileId& expected, const std::string& newName);

// Writes all of `data` to `fd`, going on after a signal and after a short write.
// False with errno set when a write fails; how much was written is then unknown.
bool WriteAll(int fd, std::string_view data);

// Copies of files into one folder (on another file system than their sources),
// made durable together. Each copy is written whole to a file without a name
// (O_TMPFILE, or a locked partial named ".tarnwell-partial-*" where the file
// system refuses that; partials that killed copies left are swept once per
// folder); Commit then flushes them all at once and only then links each in
// under its name, never replacing. So a crash or a kill leaves no copy, or a
// half one, under a real name, and a name once there holds the whole copy.
// The folder's descriptor stays the caller's; copies not committed are dropped.
class CopyBatch {
public:
    explicit CopyBatch(int toDir) : dir_(toDir) {}
    ~CopyBatch();
    CopyBatch(const CopyBatch&) = delete;
    CopyBatch& operator=(const CopyBatch&) = delete;

    // Copies the open file `src` for `toName`: the data, then the owner (where
    // allowed), the extended attributes the target takes, the mode and the times.
    // 0, or an errno (ENOSPC, EMFILE, ...), and nothing is left of that copy. Each
    // copy holds a descriptor until Commit.
    int Add(int src, const std::string& toName);
    size_t size() const { return copies_.size(); }
    // The status of the copy added last (its identity before it has a name), and
    // that copy dropped again. Empty with errno set.
    std::optional<FileStatus> StatusOfLast() const {
        if (copies_.empty()) {
            errno = EINVAL;
            return std::nullopt;
        }
        return StatusOfOpen(copies_.back().fd);
    }
    void DropLast();
    uint64_t bytes() const { return bytes_; }  // data copied since the last Commit
    // Flushes every copy, links each in and flushes the folder. Per copy, in the
    // order added: 0, or an errno (EEXIST when its name was taken meanwhile); a
    // copy not linked in is gone. Leaves the batch empty.
    std::vector<int> Commit();

private:
    struct Copy {
        int fd;
        std::string partial;  // its name while it has one of its own
        std::string target;
        uint32_t attributes = 0;  // Win32: the source's attributes, given to the copy at its link-in
    };
    void Drop();

    int dir_;
    std::vector<Copy> copies_;
    uint64_t bytes_ = 0;
};

// One copy as CopyBatch makes it, committed at once: 0, or an errno (EEXIST when
// `toName` is taken).
inline int CopyFileInto(int src, int toDir, const std::string& toName) {
    CopyBatch batch(toDir);
    if (int err = batch.Add(src, toName); err != 0) return err;
    return batch.Commit()[0];
}

// Up to `size` bytes of the open file `fd` from `offset` on: how many were read (0
// at its end), or -1 with errno set.
long long ReadAt(int fd, char* buffer, size_t size, uint64_t offset);

// Whether the two open files hold the same bytes (read from their start).
// False with errno 0 when they differ, or with errno set when one cannot be read.
// In file_ops.cpp, over ReadAt, the same on every system.
bool SameContents(int fdA, int fdB);

// Makes the link `name` of `dirFd` anew in `toDir` under the same name, with its
// owner (where allowed), extended attributes and times. 0, ESTALE when the link
// changed while it was read, or another errno.
int CopyLinkInto(int dirFd, const std::string& name, int toDir);

}  // namespace tarnwell::platform
