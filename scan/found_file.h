#pragma once
// One row of the files found by a scan, as the scanner makes it and the cleaner,
// the files page and the command line read it.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tarnwell {

// The folder that holds found files: a drive root keeps its '/', a folder has none.
// Shared by every row of that folder, so a row costs no copy of its path.
struct FoundFolder {
    std::string path;
};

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
};

struct FoundFileEntry {
    std::string name;                           // the entry's bytes, as listed
    std::shared_ptr<const FoundFolder> folder;  // the folder it was found in
    uint64_t size = 0;                          // bytes
    uint64_t dev = 0, ino = 0;                  // identity, checked again before disposal
    int64_t birthNs = 0;                        // creation time (statx btime) in ns; 0 when not kept
    bool link = false;                          // a symbolic link, listed as itself
    bool ticked = true;
    DisposalFailure failure = DisposalFailure::None;
    int failureErrno = 0;                       // errno behind `failure`, when there was one

    // Whole KiB followed directly by "Kb": "0Kb" for 1,023 bytes, "12Kb" for 12,800.
    std::string sizeText() const { return std::to_string(size / 1024) + "Kb"; }
    uint64_t sizeKB() const { return size / 1024; }
    const std::string& folderPath() const;
    std::string fullPath() const;
};

using FoundFiles = std::vector<FoundFileEntry>;

}  // namespace tarnwell
