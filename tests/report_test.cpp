/*
 * Checks the clean report and the status line. WriteReport turns a ReportInput and a Config into
 * lines, and ReportText joins them; each parameter case fixes the whole text. CleanOutcomeText
 * turns CleanCounters into the status line. ListWhatStayed adds files a clean left to a
 * ReportInput, and the last test checks where those lists land and how they are capped.
 */
#include "clean/report.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "clean/disposal_outcome.h"

namespace tarnwell {
namespace {

// One report case: the input, the three Config settings that shape the text, and the exact text
// expected.
struct ReportCase {
    const char* name;
    ReportInput input;
    int32_t method;
    std::string folder;
    bool recycle;
    std::string text;
};

class Report : public ::testing::TestWithParam<ReportCase> {};

// Only method, folder and recycle are set; the rest of Config keeps its defaults.
TEST_P(Report, LinesInOrder) {
    const auto& c = GetParam();
    Config config;
    config.method = c.method;
    config.folder = c.folder;
    config.recycle = c.recycle;
    EXPECT_EQ(ReportText(WriteReport(c.input, config)), c.text);
}

// Frames the selected folders above and below, even when there are none.
const std::string kStars = "*********************\n";

// Input positions as used here: paths, processed count, size in KB, not processed, bin text,
// skipped, items left in the bin, masks, per-mask count and bytes, not reached, folders not
// searched. "All" appears only when nothing failed, was skipped or was stopped; bin lines need
// recycle ticked; an unknown method gives no method line. By mask is sorted by bytes, largest
// first, omits masks with no files and rounds down to KB: 500000 bytes is 488 KB, 3000 is 2.
INSTANTIATE_TEST_SUITE_P(
    Cases, Report,
    ::testing::Values(
        ReportCase{"DeleteWithRecycle",
                   {{"/", "/home/ann/tmp"}, 12, 345, 0, "12 KBytes"},
                   kDeletePermanently, "", true,
                   "Report for folders: \n" + kStars + "/\n/home/ann/tmp\n" + kStars +
                       "Junk files processed total: 12\nJunk files size total: 345 KB\n"
                       "All Junk files permanently deleted\nRecycle Bin cleared: 12 KBytes\n"},
        ReportCase{"RecycleOffEndsWithMethod",
                   {{"/var/tmp"}, 0, 0, 0, "9 KBytes"},
                   kMoveToRecycleBin, "", false,
                   "Report for folders: \n" + kStars + "/var/tmp\n" + kStars +
                       "Junk files processed total: 0\nJunk files size total: 0 KB\n"
                       "All Junk files moved to Recycle Bin\n"},
        ReportCase{"FolderAsStoredAndUnmeasuredBin",
                   {{}, 1, 5000000000ull, 0, ""},
                   kMoveToFolder, "/mnt/junk/", true,
                   "Report for folders: \n" + kStars + kStars +
                       "Junk files processed total: 1\nJunk files size total: 5000000000 KB\n"
                       "All Junk files moved to /mnt/junk/\nRecycle Bin cleared: \n"},
        ReportCase{"EmptyFolderAndFailures",
                   {{"/data"}, 3, 7, 2, "1 MBytes"},
                   kMoveToFolder, "", false,
                   "Report for folders: \n" + kStars + "/data\n" + kStars +
                       "Junk files processed total: 3\nJunk files size total: 7 KB\n"
                       "Junk files not processed: 2\nJunk files moved to \n"},
        ReportCase{"UnknownMethodHasNoMethodLine",
                   {{"/x"}, 0, 0, 0, "0 KBytes"},
                   5, "", true,
                   "Report for folders: \n" + kStars + "/x\n" + kStars +
                       "Junk files processed total: 0\nJunk files size total: 0 KB\n"
                       "Recycle Bin cleared: 0 KBytes\n"},
        ReportCase{"SkippedAfterFailuresAndTrashNotEmptied",
                   {{"/x"}, 4, 9, 1, "3 MBytes", 2, 5},
                   kMoveToRecycleBin, "", true,
                   "Report for folders: \n" + kStars + "/x\n" + kStars +
                       "Junk files processed total: 4\nJunk files size total: 9 KB\n"
                       "Junk files not processed: 1\nJunk files skipped: 2\n"
                       "Junk files moved to Recycle Bin\nRecycle Bin not fully emptied: 5 items left\n"},
        ReportCase{"ByMaskLastBiggestFirstUnusedLeftOut",
                   {{"/x"}, 4, 490, 0, "3 MBytes", 0, 0, {"*.tmp", "*.bak", "~*.*", "*.old"}, {{2, 3000}, {0, 0}, {1, 500000}, {1, 0}}},
                   kDeletePermanently, "", false,
                   "Report for folders: \n" + kStars + "/x\n" + kStars +
                       "Junk files processed total: 4\nJunk files size total: 490 KB\n"
                       "All Junk files permanently deleted\nBy mask:\n  ~*.*: 1 file, 488 KB\n  *.tmp: 2 files, 2 KB\n"
                       "  *.old: 1 file, 0 KB\n"},
        ReportCase{"SkippedAloneIsNotAll",
                   {{"/x"}, 1, 1, 0, "", 1},
                   kDeletePermanently, "", false,
                   "Report for folders: \n" + kStars + "/x\n" + kStars +
                       "Junk files processed total: 1\nJunk files size total: 1 KB\n"
                       "Junk files skipped: 1\nJunk files permanently deleted\n"},
        ReportCase{"StoppedCleanIsNotAllAndUnsearchedFoldersBeforeByMask",
                   {{"/x"}, 1, 2, 0, "", 0, 0, {"*.tmp"}, {{1, 2048}}, 3, 2},
                   kMoveToRecycleBin, "", false,
                   "Report for folders: \n" + kStars + "/x\n" + kStars +
                       "Junk files processed total: 1\nJunk files size total: 2 KB\n"
                       "Junk files not reached (stopped): 3\n"
                       "Junk files moved to Recycle Bin\nFolders not searched: 2\nBy mask:\n  *.tmp: 1 file, 2 KB\n"},
        ReportCase{"TrashLeftShownOnlyWhenRecycleIsTicked",
                   {{"/x"}, 0, 0, 0, "3 MBytes", 0, 5},
                   kDeletePermanently, "", false,
                   "Report for folders: \n" + kStars + "/x\n" + kStars +
                       "Junk files processed total: 0\nJunk files size total: 0 KB\n"
                       "All Junk files permanently deleted\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ReportLists, StatusLineSaysWhatHappened) {
    CleanCounters c;
    c.processedCount = 13;
    c.processedBytes = 1468007;
    // 1468007 bytes over 1048576 is 1.40, shown as 1.4 MB.
    EXPECT_EQ(CleanOutcomeText(c), "Cleaned 13 files (1.4 MB)");
    c.skipped = 3;
    c.notProcessed = 2;
    c.notReached = 4;
    // The extra counts follow in a fixed order: left alone, failed, not reached.
    EXPECT_EQ(CleanOutcomeText(c), "Cleaned 13 files (1.4 MB); 3 left alone; 2 failed; 4 not reached");
}

// The files a clean left come last, each kind listed up to kReportListed with a
// count of the rest, so that a saved report keeps them; a kind with none has no title.
TEST(ReportLists, WhatStayedComesLastAndIsCapped) {
    // Every entry shares this folder, and its path is joined to each name, as in "/x/s0.tmp".
    auto folder = std::make_shared<FoundFolder>();
    folder->path = "/x";
    auto row = [&](std::string name) {
        FoundFileEntry entry;
        entry.name = std::move(name);
        entry.folder = folder;
        return entry;
    };
    ReportInput input;
    input.selectedPaths = {"/x"};
    FoundFileEntry failed = row("f.tmp");
    failed.failure = DisposalFailure::Vanished;
    // Three more skipped files than the cap are listed, then one failure and one file that neither
    // failed nor was skipped.
    for (size_t i = 0; i < kReportListed + 3; ++i) {
        FoundFileEntry skipped = row("s" + std::to_string(i) + ".tmp");
        skipped.skipped = SkipReason::ReadOnly;
        ListWhatStayed(skipped, input);
    }
    ListWhatStayed(failed, input);
    ListWhatStayed(row("done.tmp"), input);
    // The totals are set to match the entries listed.
    input.skipped = static_cast<int32_t>(kReportListed + 3);
    input.notProcessed = 1;
    const std::vector<std::string> lines = WriteReport(input, Config{});
    const auto at = std::find(lines.begin(), lines.end(), "Left alone:");
    ASSERT_NE(at, lines.end());
    // From the title to the end: the title, kReportListed entries, the count of the rest, the
    // second title and one failure, so these lists come last and done.tmp adds nothing.
    ASSERT_EQ(lines.end() - at, static_cast<long>(kReportListed) + 4);
    EXPECT_EQ(at[1], "  /x/s0.tmp: read-only");
    // The last entry shown is s199, so entries keep their listing order and the cap here is 200.
    EXPECT_EQ(at[kReportListed], "  /x/s199.tmp: read-only");
    EXPECT_EQ(at[kReportListed + 1], "  \xe2\x80\xa6 and 3 more");
    EXPECT_EQ(at[kReportListed + 2], "Not disposed of:");
    // Only the prefix is checked, leaving the failure's wording free.
    EXPECT_EQ(at[kReportListed + 3].rfind("  /x/f.tmp: ", 0), 0u) << at[kReportListed + 3];
    // The title appears only once, however many entries were listed.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Left alone:"), 1);
}

}  // namespace
}  // namespace tarnwell
