// The Trash on Windows: the shell's Recycle Bin.
#include <cerrno>

#include "clean/trash.h"
#include "clean/trash_send.h"
#include "platform/error.h"
#include "platform/paths.h"
#include "platform/recycle_bin.h"
#include "platform/trash_folders.h"

namespace tarnwell {

// The bin is queried as a whole, whatever mounts are passed. When the query gives nothing, the
// errno left by it is kept, or EIO when that is 0, so unreadErr is never 0 on a failed read.
TrashContents MeasureTrash(const std::vector<platform::MountInfo>*) {
    TrashContents contents;
    if (const auto bin = platform::QueryRecycleBin()) {
        contents.items = bin->items;
        contents.bytes = bin->bytes;
    } else {
        contents.unreadErr = errno ? errno : EIO;
    }
    return contents;
}

EmptyOutcome EmptyRecycleBin(const std::vector<platform::MountInfo>*) {
    EmptyOutcome out;
    // The result is judged from item counts before and after emptying, not from the empty's own
    // return alone.
    const auto before = platform::QueryRecycleBin();
    const int err = platform::EmptyRecycleBin();
    const auto after = platform::QueryRecycleBin();
    if (!after) {
        // Nothing is known to be gone.
        out.failed = before ? before->items : 1;
        out.firstErr = err ? err : errno;
        return out;
    }
    // Example: 10 items before and 3 after give removed 7, failed 3, and firstErr the empty's
    // errno, or EIO when it returned 0.
    out.failed = after->items;
    if (before && before->items > after->items) out.removed = before->items - after->items;
    if (out.failed > 0) out.firstErr = err ? err : EIO;
    return out;
}

struct Trash::Impl {};

Trash::Trash() : impl_(std::make_unique<Impl>()) {}
Trash::~Trash() = default;

DisposalResult Trash::SendToRecycleBin(FolderCache& folders, const FoundFileEntry& entry, const BeforeMove& before) {
    const ReachedFolder reached = folders.Open(entry.folder);
    if (!reached.ok()) return reached.failure;
    auto same = folders.PlacementOf(entry);  // the identity check too
    if (!same.ok()) return same;
    Placement placed = std::move(same.placed);
    // The bin keeps its own records of where the file went; the journal names
    // the bin and the file's own name.
    placed.folder = platform::HomeTrashPath();
    placed.name = entry.name;
    placed.id = placed.file;
    placed.birthNs = placed.fileBirthNs;
    // The callback runs before the send; a nonzero error from it stops the send and is returned as
    // the failure.
    if (before)
        if (int err = before(placed); err != 0) return Failed(err);
    const platform::FileId found{entry.dev, entry.ino};
    // The entry's dev and ino go with the path so the send can tell the found file from another;
    // each special errno maps to its own failure kind.
    switch (const int err = platform::SendToRecycleBin(JoinPath(folders.RealPath(), entry.name), found)) {
        case 0: {
            DisposalResult sent;
            sent.placed = std::move(placed);
            return sent;
        }
        case ENOTSUP: return {DisposalFailure::TrashRefused, 0};
        case ESTALE: return {DisposalFailure::Changed, 0};
        case platform::kAnotherFileSent: return {DisposalFailure::SwappedKeptAside, 0};
        default: return Failed(err);
    }
}

std::string TrashUndoRefusal() {
    return "The last clean sent its files to the Recycle Bin: restore them from there";
}

}  // namespace tarnwell
