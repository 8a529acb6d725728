#pragma once
// What the Trash holds: measuring and emptying it. On Linux the Trash as
// freedesktop.org defines it (Trash 1.0), the home trash under $XDG_DATA_HOME/Trash
// and the top-directory trashes of other mounted file systems (trash.cpp); on
// Windows the Recycle Bins of all drives, through the shell (recycle_bin.cpp),
// where `mounts` is not looked at.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/mounts.h"

namespace tarnwell {

// "N KBytes" up to 1,024 KiB, else "N MBytes" (whole units, remainder dropped).
std::string RecycleBinSizeText(uint64_t bytes);

// What the trashes of this user hold. An item is one top-level entry of a trash's
// files/ folder, whatever it holds; a .trashinfo without its file is none. The
// Recycle Bin counts as the shell does; a bin the shell cannot measure holds nothing
// and is unread, with no folder named.
struct TrashContents {
    uint64_t items = 0;
    uint64_t bytes = 0;  // a trashed link counts as the link
    // A trash that is there but could not be read (its folder or its files/): the
    // first such folder and why, errno-style. The figures above leave it out.
    std::string unreadFolder;
    int unreadErr = 0;
};
// "Cannot read the Trash <folder>: <reason>" (or "the Recycle Bin") for a measure
// with unreadErr set, else "".
std::string TrashMeasureProblem(const TrashContents& contents);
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
// The Recycle Bin: emptied by the shell, `removed` and `failed` told by measuring
// before and after.
// The freedesktop Trash: removes every entry of every trash of this user, following no link inside them and
// never leaving the file system, nor the mount, of each files/ folder. A .trashinfo
// goes only after its file, or alone when its file is gone or its name is no entry
// name ("", ".", "..", one with '/'), which touches nothing else. "directorysizes"
// loses the lines of what was removed.
EmptyOutcome EmptyRecycleBin(const std::vector<platform::MountInfo>* mounts = nullptr);
// The same for one freedesktop trash folder (one holding files/ and info/); Linux only.
EmptyOutcome EmptyTrashFolder(const std::string& trashFolder);

}  // namespace tarnwell
