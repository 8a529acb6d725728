#pragma once
// What a clean did with each found row: why a disposal left it in place, or why
// the skip rule left it alone. Rows carry these (scan/found_file.h declares them).
#include <cstdint>

namespace tarnwell {

// Why a disposal left a row in place.
enum class DisposalFailure : uint8_t {
    None = 0,
    Vanished,      // no entry of that name any more
    Changed,       // the name now points at another file, a link or a folder
    NoRights,      // permission refused
    Busy,          // in use, read-only file system and the like
    TargetExists,  // a file of that name is already in the junk folder
    NoJunkFolder,  // the junk folder is missing or not a folder
    TrashRefused,  // no usable Trash for that file system
    NoSpace,       // the target file system is full
    Other,
    // The name held another file at the move: what arrived was not the file found
    // and could not be put back, since its old name was taken meanwhile. It stays
    // in the Trash (restorable) or in the junk folder.
    SwappedKeptAside,
    // The same at a removal: what was set aside to be removed was not the file
    // found, and stays in its folder under a name beginning ".tarnwell-".
    SwappedRenamed,
    // Its size or last modification is not what the scan read: written to since,
    // so not what the user chose.
    ChangedSinceScan,
};

// Why the skip rule left a ticked file alone.
enum class SkipReason : uint8_t {
    None = 0,
    ReadOnly,   // the owner's write bit is clear
    System,     // owned by a system account, or marked as the system's (Windows)
    Immutable,  // immutable or append-only
    InUse,      // held open or mapped by a running program (`heldBy` says which)
    Kept,       // on the keep list, or inside a kept folder
};

}  // namespace tarnwell
