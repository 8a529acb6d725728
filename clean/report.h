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
    // Files the last clean did not dispose of, as "path: reason": the first
    // kReportListed of each kind, and how many there were in all.
    std::vector<std::string> leftAlone = {};
    uint64_t leftAloneCount = 0;
    std::vector<std::string> notDisposed = {};
    uint64_t notDisposedCount = 0;
};

inline constexpr size_t kReportListed = 200;

// Adds `row` to the lists of `input` when a clean left it alone (skip rule, in use)
// or failed to dispose of it.
void ListWhatStayed(const FoundFileEntry& row, ReportInput& input);

// The report's lines, each without its line break, in order. The method's line
// says "All" only when every ticked file was disposed of; before it, the counts of
// files not processed, skipped and not reached (a Stop), each when not 0. After the
// lines of every report, "Folders not searched: N" when N > 0, "Kept by the keep
// list: N" when N > 0, then a "By mask:" section when something was disposed of: one line per
// mask that disposed of files, the most bytes first ("*.tmp: 12 files, 340 KB").
// Last, "Left alone:" and "Not disposed of:", each followed by its files, one an
// indented line, and "  … and N more" for those beyond the list.
std::vector<std::string> WriteReport(const ReportInput& input, const Config& config);
// One line on what a clean did, for a status strip: "Cleaned 13 files (1.4 MB);
// 3 left alone; 2 failed", with "; N not reached" after a Stop; a part with
// nothing to count is left out.
std::string CleanOutcomeText(const CleanCounters& counters);
// The lines joined, each followed by '\n'.
std::string ReportText(const std::vector<std::string>& lines);

}  // namespace tarnwell
