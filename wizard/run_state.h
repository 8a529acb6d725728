#pragma once
// What one run of the wizard carries between its pages. Nothing here is stored.
#include <cstdint>
#include <string>
#include <vector>

namespace tarnwell {

// The walk's stop flag is its worker's (BackgroundJob::Channel::running), read by
// the walk itself; the Files page asks the worker whether a walk is under way.
struct RunState {
    int32_t wizardStep = 0;      // the page shown, 0..4
    bool scanDone = false;       // set by a finished or stopped scan, cleared by Next on Filters
    bool cleanDone = false;      // set by Clean Now!, never cleared
    int32_t filesFound = 0;
    int64_t foundBytes = 0;
    uint32_t foldersNotSearched = 0;  // by the last scan: could not be opened or read
    uint32_t keptByKeepList = 0;      // left out by the keep list: by the last scan, and since from its list
    int32_t processedCount = 0;
    uint64_t processedKB = 0;    // 64-bit: a large clean must not wrap
    std::string recycleBinText;
    std::vector<std::string> fixedDrives;    // drive roots, with their trailing '/'
    std::vector<std::string> selectedPaths;  // ticked places, a node before its descendants
};

}  // namespace tarnwell
