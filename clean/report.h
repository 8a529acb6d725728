#pragma once
// The text of the Result page.
#include <cstdint>
#include <string>
#include <vector>

#include "clean/cleaner.h"
#include "settings/settings.h"

namespace tarnwell {

struct ReportInput {
    std::vector<std::string> selectedPaths;
    int32_t processedCount = 0;
    uint64_t processedKB = 0;
    int32_t notProcessed = 0;  // failed disposals of the last Clean Now!
    std::string recycleBinText;
    int32_t skipped = 0;       // ticked files the skip rule left alone
    uint64_t trashLeft = 0;    // entries the last emptying of the Trash left behind
    // What each mask's rows disposed of: masks[i] is the scan's mask i, byMask[i]
    // its tally (CleanCounters::byMask).
    std::vector<std::string> masks = {};
    std::vector<MaskTally> byMask = {};
    int32_t notReached = 0;            // ticked files a stopped clean did not reach
    uint32_t foldersNotSearched = 0;   // folders the scan could not open or read
    uint32_t keptByKeepList = 0;       // what the keep list left out of the scan (ScanResult::keptOut)
};

// The report's lines, each without its line break, in order. The method's line
// says "All" only when every ticked file was disposed of. After the lines of
// every report, "Folders not searched: N" when N > 0, "Kept by the keep list: N"
// when N > 0, then a "By mask:" section when something was disposed of: one line per
// mask that disposed of files, the most bytes first ("*.tmp: 12 files, 340 KB").
std::vector<std::string> WriteReport(const ReportInput& input, const Config& config);
// The lines joined, each followed by '\n'.
std::string ReportText(const std::vector<std::string>& lines);

}  // namespace tarnwell
