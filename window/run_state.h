#pragma once
// What one run of the wizard carries between its pages. Nothing here is stored.
#include <cstdint>
#include <string>
#include <vector>

namespace tarnwell {

// The walk's stop flag is its worker's (BackgroundJob::Channel::running), read by
// the walk itself; the Files page asks the worker whether a walk is under way.
struct RunState {
    int32_t WizardStep = 0;      // the page shown, 0..4
    bool ScanDone = false;       // set by a finished or stopped scan, cleared by Next on Filters
    bool CleanDone = false;      // set by Clean Now!, never cleared
    int32_t FilesFound = 0;
    int64_t FoundBytes = 0;
    int32_t ProcessedCount = 0;
    uint64_t ProcessedKB = 0;    // 64-bit: a large clean must not wrap
    std::string RecycleBinText;
    std::vector<std::string> FixedDrives;    // drive roots, with their trailing '/'
    std::vector<std::string> SelectedPaths;  // ticked places, a node before its descendants
};

}  // namespace tarnwell
