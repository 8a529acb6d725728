// A clean as the window runs it: the question counts what the clean will take,
// the report lists only what this clean left, and counts every kept file.
#include "wizard/clean_run.h"

#include <gtest/gtest.h>

#include <memory>

#include "settings/settings.h"

namespace tarnwell {
namespace {

// Builds a row with only folder, name, size and inode number set; every other field keeps its
// default, so the row starts ticked with no skip reason or failure.
FoundFileEntry Row(const std::shared_ptr<const FoundFolder>& folder, const std::string& name, uint64_t size,
                   uint64_t ino) {
    FoundFileEntry row;
    row.folder = folder;
    row.name = name;
    row.size = size;
    row.ino = ino;
    return row;
}

TEST(CleanRun, QuestionCountsWhatTheCleanWillTake) {
    auto folder = std::make_shared<FoundFolder>();
    folder->path = "/home/u";
    FoundFiles rows{Row(folder, "a.tmp", 1024, 1), Row(folder, "ro.tmp", 4096, 2)};
    rows[1].skipped = SkipReason::ReadOnly;
    FilesList list;
    list.Append(rows);
    Config config;
    config.method = kDeletePermanently;
    // With skip on, the read-only row is left out: 1 file of 1024 bytes, shown as 1 KB.
    config.skip = true;
    EXPECT_EQ(CleanRun::Question(list, config, nullptr).text,
              "Delete 1 file (1 KB) permanently? This cannot be undone.");
    // With skip off, both rows count: 1024 + 4096 = 5120 bytes, shown as 5 KB.
    config.skip = false;
    EXPECT_EQ(CleanRun::Question(list, config, nullptr).text,
              "Delete 2 files (5 KB) permanently? This cannot be undone.");
    // A move to the Trash with no Trash to empty does nothing that cannot be undone, so there is
    // no question.
    config.method = kMoveToRecycleBin;
    EXPECT_TRUE(CleanRun::Question(list, config, nullptr).text.empty());
}

TEST(CleanRun, ReportsWhatThisCleanLeftAndEveryKeptFile) {
    auto folder = std::make_shared<FoundFolder>();
    folder->path = "/home/u";
    FoundFiles rows{Row(folder, "old-failure.tmp", 1, 1), Row(folder, "held.tmp", 1, 2)};
    rows[0].failure = DisposalFailure::Vanished;  // from an earlier clean, unticked since
    rows[0].ticked = false;
    FilesList list;
    list.Append(rows);
    CleanRun run;
    // Begin sees the list before the clean, so the failure from an earlier clean is not this
    // clean's.
    run.Begin(list);
    FoundRows back = list.Lend();
    // Marking held.tmp in use stands for what the clean left alone.
    back[1].skipped = SkipReason::InUse;
    CleanCounters counters;
    counters.skipped = 2;
    counters.keptByKeepList = 1;
    run.Finish(back, counters, {{"*.tmp", "Temporary"}});
    RunState state;
    // This adds to the 1 in the clean's counters, giving 3.
    state.keptByKeepList = 2;
    const ReportInput report = run.Report(state);
    // Only held.tmp is left alone, and the old failure is not counted as not disposed of.
    EXPECT_EQ(report.leftAloneCount, 1u);
    EXPECT_EQ(report.notDisposedCount, 0u);
    EXPECT_EQ(report.keptByKeepList, 3u);
    EXPECT_EQ(report.skipped, 2);
    // Only the mask patterns reach the report, not their descriptions.
    EXPECT_EQ(report.masks, (std::vector<std::string>{"*.tmp"}));
}

}  // namespace
}  // namespace tarnwell
