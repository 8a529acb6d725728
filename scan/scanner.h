#pragma once
// The walk that fills the list of found files.
//
// Output order: per folder, its matching files grouped by mask in mask order and,
// within one mask, in listing order; then its sub-folders in listing order, each
// walked the same way. A file matching two masks gives two rows and counts twice.
//
// Rules: names beginning with "." are never entered, and listed only when a mask
// that itself begins with "." matches them (other masks never see them); folders whose
// name contains "RECYCLER" (ASCII letters compared without case) are not entered;
// files whose name contains "DATA.BAK" are never listed; folders are never listed;
// regular files and symbolic links are listed (a link as itself, never followed),
// other special files (sockets, pipes, devices) are not. A folder already open
// further up the walk is not entered again (bind mounts), nor is a virtual file
// system (proc, sysfs, ...). A folder that cannot be opened or read in full is
// reported as not searched (after its rows, if any), and the walk goes on.
//
// The user's Trash folders are never walked (the Recycle Bin here), nor any folder
// in `keepOut`: not entered, and a selected place that is one or lies inside one
// gives no rows.
//
// The keep list (`keep`): a kept file is never listed, a kept folder never opened
// nor anything below it, and a place that is kept or lies inside a kept folder
// gives no rows. Paths are compared as the walk spells them from the absolute
// place given (its own links followed, none below it); a relative place matches
// nothing.
//
// A selected place that cannot be opened is reported and the remaining places are
// still walked. The place itself may be given through a symbolic link.
// Each file is found once: a place naming a folder an earlier one names is left
// out, and a place inside another is walked on its own, not again within it
// (scan/places.h).
//
// Age limit: only files whose content last changed at or before a cut-off are
// found; the status the walk reads of each matching name tells, so the limit
// costs no further read.
//
// Stop: `running` is tested before each sub-folder is entered. Once it is clear,
// the folder being entered still has its files listed but none of its sub-folders
// entered; each remaining place still has its own files listed.
//
// Threads: readers open and list folders ahead of the one being handed out (a
// bounded number of them), and the calling thread does the same while it waits,
// so the walk uses every core; the rows, their order, the counts and the status
// are those of one thread walking alone, whatever the timing. Folders read ahead
// of a Stop are dropped unseen.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "scan/found_file.h"
#include "scan/kept_paths.h"
#include "scan/mask_set.h"

namespace tarnwell {

// The cut-off that finds files of every age.
inline constexpr int64_t kAnyAge = INT64_MAX;

// The cut-off of "older than `days` days" for a walk that starts at `start`: files
// last modified at least days x 24 hours before it. kAnyAge for 0 days.
int64_t AgeCutOff(uint32_t days, std::chrono::system_clock::time_point start = std::chrono::system_clock::now());

struct ScanStatus {
    std::string folder;       // the folder being walked
    uint32_t filesFound = 0;  // rows made so far
    uint64_t foundBytes = 0;  // their sizes added up
};

struct UnreachablePlace {
    std::string path;
    int error = 0;  // errno
};

struct ScanCallbacks {
    // New rows, in order: those of an interval, or fewer when many come at once.
    // Take them (move or swap them out); whatever is left in the vector is dropped
    // after the call, its room kept for the next batch.
    std::function<void(FoundFiles& rows)> rows;
    // The folder being walked and the counters, once the rows made so far were
    // handed over; at least once per interval while folders are walked, and once
    // at the end.
    std::function<void(const ScanStatus& status)> progress;
    // A selected place that could not be opened.
    std::function<void(const UnreachablePlace& place)> unreachable;
    // A folder below a place, or a place, that could not be opened or read in full.
    std::function<void(const UnreachablePlace& folder)> unsearched;
    // How long rows may wait before they are handed over. Zero: after every folder.
    std::chrono::milliseconds interval{30};
    // Folders not to walk besides the Trash folders: the junk folder of a run that
    // moves files into it.
    std::vector<std::string> keepOut;
    // Only files last modified at or before this time (ns since 1970) are found.
    int64_t modifiedBeforeNs = kAnyAge;
    // Folders on another file system than their selected place's (mounts below
    // it) are not entered, as with find -xdev.
    bool oneFileSystem = false;
    // Files and folders never listed nor entered (the keep list); none when null.
    std::shared_ptr<const KeptPaths> keep;
    // Threads walking: the calling thread and readers listing folders ahead of it.
    // 0: four per core in all (at most 16); 1: the calling thread alone.
    unsigned threads = 0;
};

struct ScanResult {
    uint32_t filesFound = 0;
    uint64_t foundBytes = 0;
    std::vector<UnreachablePlace> unreachable;
    std::vector<UnreachablePlace> unsearched;  // as the callback gave them, in walk order
    bool stopped = false;  // `running` was cleared before the walk ended by itself
    // What the keep list left out, each once: kept files that a mask matched, kept
    // folders the walk would have entered, kept places.
    uint32_t keptOut = 0;
};

// Walks `places` in order (each a folder path; a drive root keeps its '/').
// `running` may be cleared from another thread to stop early. Callbacks run on the
// calling thread.
ScanResult Scan(const std::vector<std::string>& places, const MaskSet& masks, const std::atomic<bool>& running,
                const ScanCallbacks& callbacks);

// The whole walk into one list, sized to its rows (no spare capacity is kept:
// a million rows would otherwise carry up to as many again). `running` and
// `options` as for Scan, when given; `options.rows` is the walk's own. Name the
// options where they are given: `ScanAll(places, masks, rows, &running,
// {.keepOut = {junk}, .modifiedBeforeNs = cutOff})`.
ScanResult ScanAll(const std::vector<std::string>& places, const MaskSet& masks, FoundFiles& out,
                   const std::atomic<bool>* running = nullptr, ScanCallbacks options = {});

// A selected place as the walk records it, its identity read now; null when it
// cannot be read. For rows made without a walk.
std::shared_ptr<const FoundFolder> PlaceFolder(const std::string& path);

}  // namespace tarnwell
