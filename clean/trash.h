#pragma once
// The Trash as freedesktop.org defines it (Trash 1.0): the home trash under
// $XDG_DATA_HOME/Trash and the top-directory trashes of other mounted file systems.
#include <cstdint>
#include <ctime>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "clean/disposal.h"
#include "platform/mounts.h"

namespace tarnwell {

// "N KBytes" up to 1,024 KiB, else "N MBytes" (whole units, remainder dropped).
std::string RecycleBinSizeText(uint64_t bytes);

// Percent-encodes the raw bytes of a path for a .trashinfo "Path=" line; '/' and
// the unreserved characters stay as they are.
std::string EncodeTrashPath(std::string_view path);
std::string DecodeTrashPath(std::string_view text);
// The whole .trashinfo text; `deleted` is written in local time.
std::string TrashInfoText(std::string_view encodedPath, std::time_t deleted);
// The name a file takes in a trash: `name` itself for n < 2, else "stem.n.ext";
// shortened so that it and its ".trashinfo" fit in a file name.
std::string TrashName(const std::string& name, uint64_t n);

// Sends found files to the Trash. Keeps the trash folders it used open, so a run
// over many files checks and opens each of them once.
class Trash {
public:
    Trash();
    ~Trash();
    Trash(const Trash&) = delete;
    Trash& operator=(const Trash&) = delete;

    // Moves the file into the trash of its file system and records where it came
    // from. A file that cannot be trashed stays where it is. The result's `placed`
    // names the trash folder and the entry of files/ it took. `before` is told of
    // the file once its name in the Trash is claimed, before it moves (BeforeMove).
    DisposalResult SendToRecycleBin(FolderCache& folders, const FoundFileEntry& entry, const BeforeMove& before = {});

private:
    struct Dir;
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

// What the trashes of this user hold. An item is one top-level entry of a trash's
// files/ folder, whatever it holds; a .trashinfo without its file is none.
struct TrashContents {
    uint64_t items = 0;
    uint64_t bytes = 0;  // a trashed link counts as the link
};
// Nothing mounted inside a files/ folder is entered: such an entry is an item of no bytes.
// Without `mounts`, the trashes of this process's mount table.
TrashContents MeasureTrash(const std::vector<platform::MountInfo>* mounts = nullptr);
// The bytes of MeasureTrash.
uint64_t MeasureTrashBytes(const std::vector<platform::MountInfo>* mounts = nullptr);
// RecycleBinSizeText of MeasureTrash's bytes.
std::string MeasureRecycleBin(const std::vector<platform::MountInfo>* mounts = nullptr);

// Counted in items as MeasureTrash counts them, never in files inside a folder.
struct EmptyOutcome {
    uint64_t removed = 0;  // items removed
    // Items left behind: an entry that could not be removed whole (a folder that kept
    // part of its content counts once), an entry on or holding a mount (never
    // entered). A files/ folder there but not to be opened (a link, a mount, no rights)
    // counts one per .trashinfo, and at least one; a trash folder that cannot be opened
    // counts one. A .trashinfo removed without an entry counts in neither.
    uint64_t failed = 0;
    int firstErr = 0;  // why the first of them stayed
};
// Removes every entry of every trash of this user, following no link inside them and
// never leaving the file system, nor the mount, of each files/ folder. A .trashinfo
// goes only after its file, or alone when its file is gone or its name is no entry
// name ("", ".", "..", one with '/'), which touches nothing else. "directorysizes"
// loses the lines of what was removed.
EmptyOutcome EmptyRecycleBin(const std::vector<platform::MountInfo>* mounts = nullptr);
// The same for one trash folder (one holding files/ and info/).
EmptyOutcome EmptyTrashFolder(const std::string& trashFolder);

}  // namespace tarnwell
