#pragma once
// One row of the files found by a scan, as the scanner makes it and the cleaner,
// the files page and the command line read it.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwell {

// A folder the scan walked: a drive root keeps its '/', a folder has none. Shared
// by every row of that folder and by its sub-folders, so a row costs no copy of its
// path, and disposal can reach it again from the selected place one step at a time,
// checking each step against what the walk saw.
struct FoundFolder {
    std::string path;
    std::shared_ptr<const FoundFolder> parent;  // the folder it was entered from; none for a selected place
    uint64_t dev = 0, ino = 0;                  // identity when it was walked

    // The last step of `path`, below `parent`; the whole path for a selected place.
    std::string_view name() const;
};

// What the last clean did with a row; defined beside disposal
// (clean/disposal_outcome.h). A row only carries them; zero is None.
enum class DisposalFailure : uint8_t;
enum class SkipReason : uint8_t;

struct FoundFileEntry {
    std::string name;                           // the entry's bytes, as listed
    std::shared_ptr<const FoundFolder> folder;  // the folder it was found in
    uint64_t size = 0;                          // bytes
    uint64_t dev = 0, ino = 0;                  // identity, checked again before disposal
    int64_t birthNs = 0;                        // creation time (statx btime) in ns; 0 when not kept
    int64_t modifiedNs = 0;                     // last modification, ns since 1970, as the walk read it
    bool link : 1 = false;      // a symbolic link, listed as itself
    // What the walk's status read said, for the skip rule's first word (the clean
    // asks again): the owner's write bit clear, the system's mark (Windows),
    // immutable or append-only where the status itself tells.
    bool readOnly : 1 = false;
    bool system : 1 = false;
    bool locked : 1 = false;
    bool ticked = true;
    DisposalFailure failure{};                  // None
    SkipReason skipped{};                       // None; else left alone by the last clean's skip rule
    int failureErrno = 0;                       // errno behind `failure`, when there was one
    uint32_t mask = 0;                          // the mask that found it: its index in the scan's masks
    uint32_t owner = 0xFFFFFFFF;                // the owner's user id; all ones when the system did not say
    // With SkipReason::InUse: the program that held the file, as "vim (pid 4242)";
    // one text for all the rows it held.
    std::shared_ptr<const std::string> heldBy;

    // Whole KiB followed directly by "Kb": "0Kb" for 1,023 bytes, "12Kb" for 12,800.
    std::string sizeText() const { return std::to_string(size / 1024) + "Kb"; }
    uint64_t sizeKB() const { return size / 1024; }
    const std::string& folderPath() const;
    std::string fullPath() const;
};

using FoundFiles = std::vector<FoundFileEntry>;

}  // namespace tarnwell
