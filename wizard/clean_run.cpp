/*
 * Keeps what one clean did between the Files page's list and the Result page's report. Begin
 * records the unticked rows that already carry a mark. Finish reports only the rows outside that
 * record, then stores the clean's counters and mask texts. Report merges these with the run's own
 * figures.
 */
#include "wizard/clean_run.h"

namespace tarnwell {

CleanQuestion CleanRun::Question(const FilesList& list, const Config& config, const TrashContents* trash) {
    // Counted with toDispose, so while the skip rule is on, the ticked rows it keeps are left out
    // of the figures the question gives.
    const FilesTally going = list.toDispose(config.skip);
    return AskBeforeCleaning(config.method, config.folder, {going.files, going.bytes}, trash);
}

void CleanRun::Begin(const FilesList& list) {
    markedBefore_.clear();
    const FoundRows& rows = list.rows();
    for (size_t i = 0; i < rows.size(); ++i) {
        const FoundFileEntry& row = rows[i];
        // Only unticked rows that already carry a failure or skip mark, keyed by folder record and
        // inode, so Finish knows them after the rows come back from the clean.
        if (!row.ticked && (row.failure != DisposalFailure::None || row.skipped != SkipReason::None))
            markedBefore_.emplace(row.folder.get(), row.ino);
    }
}

void CleanRun::Finish(const FoundRows& rows, const CleanCounters& counters, const std::vector<FilterEntry>& masks) {
    stayed_ = {};
    for (size_t i = 0; i < rows.size(); ++i)
        if (!markedBefore_.contains({rows[i].folder.get(), rows[i].ino})) ListWhatStayed(rows[i], stayed_);
    // Cleared so that a later Finish without a new Begin treats every row as this clean's.
    markedBefore_.clear();
    counters_ = counters;
    masks_.clear();
    for (const FilterEntry& m : masks) masks_.push_back(m.mask);
}

ReportInput CleanRun::Report(const RunState& run) const {
    ReportInput input;
    input.selectedPaths = run.selectedPaths;
    input.processedCount = run.processedCount;
    input.processedKB = run.processedKB;
    input.notProcessed = counters_.notProcessed;
    input.recycleBinText = run.recycleBinText;
    input.skipped = counters_.skipped;
    input.trashLeft = counters_.trashLeft;
    input.masks = masks_;
    input.byMask = counters_.byMask;
    input.notReached = counters_.notReached;
    input.foldersNotSearched = run.foldersNotSearched;
    // Left out by the scan or the menu, and held back by the clean's own look at the list.
    input.keptByKeepList = run.keptByKeepList + static_cast<uint32_t>(counters_.keptByKeepList);
    input.leftAlone = stayed_.leftAlone;
    input.leftAloneCount = stayed_.leftAloneCount;
    input.notDisposed = stayed_.notDisposed;
    input.notDisposedCount = stayed_.notDisposedCount;
    return input;
}

}  // namespace tarnwell
