#pragma once
// A clean as a window runs it, without a toolkit: the question before Clean Now!
// acts, what the last clean did, and the report the Result page shows of it.
// Both windows keep one and call it at the same points: Question before lending
// the rows, Begin when lending them, Finish with what the clean gave back.
#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "clean/clean_question.h"
#include "clean/cleaner.h"
#include "clean/report.h"
#include "wizard/files_list.h"
#include "wizard/run_state.h"

namespace tarnwell {

class CleanRun {
public:
    // What to ask before a clean of `list` with `config`: the files the clean will
    // take (the skip rule's rows left out while it is on) and, with `trash` (the
    // Trash as measured now, given only when it is to be emptied), its contents.
    // An empty text: nothing to ask.
    static CleanQuestion Question(const FilesList& list, const Config& config, const TrashContents* trash);

    // Before the rows go to the clean: the rows already marked and unticked are not
    // this clean's to report.
    void Begin(const FilesList& list);
    // What the clean left (`rows`, before they go back to the list) and its counters.
    void Finish(const FoundRows& rows, const CleanCounters& counters, const std::vector<FilterEntry>& masks);

    const CleanCounters& counters() const { return counters_; }
    const std::vector<std::string>& masks() const { return masks_; }
    // The rows the last clean left alone or failed on, for the report.
    const ReportInput& stayed() const { return stayed_; }

    // The report's input: the run's figures, the last clean's, and what stayed.
    ReportInput Report(const RunState& run) const;

private:
    CleanCounters counters_;
    std::vector<std::string> masks_;
    ReportInput stayed_;
    std::set<std::pair<const void*, uint64_t>> markedBefore_;  // folder record and inode
};

}  // namespace tarnwell
