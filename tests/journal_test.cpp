// The journal of the last clean: its lines keep any byte of a path, a line cut
// short or damaged is no record, and which clean it belongs to.
#include "clean/journal.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "clean/cleaner.h"
#include "clean/undo.h"
#include "platform/paths.h"
#include "support/clean_fixture.h"
#include "support/fixture.h"

namespace tarnwell {
namespace {

using test::TempDir;

const std::vector<platform::MountInfo> kNoMounts;

TEST(Journal, LinesKeepEveryByteAndLeaveOutWhatIsNoRecord) {
    std::string every;
    for (int c = 1; c < 256; ++c)
        if (c != '/') every += char(c);
    const JournalRecord records[] = {
        {"/home/u/" + every, "/home/u/.local/share/Trash", every, {64769, 1234567}, -5, 4096},
        {"/a.tmp", "/srv/junk folder", "a.tmp", {0, 0}, 0, 0},
        {"/x/%41 %", "/j", "%41 %", {~0ull, ~0ull}, 1700000000123456789, ~0ull},
    };
    std::string text = JournalHead(kMoveToRecycleBin, 42);
    for (const auto& r : records) text += JournalLine(r);
    for (const auto& r : records) {
        const std::string line = JournalLine(r);
        EXPECT_EQ(std::count(line.begin(), line.end(), ' '), 6) << line;
        EXPECT_EQ(line.find('\n'), line.size() - 1) << line;
    }
    const std::string damaged[] = {"1 2 3 4 /a /b\n", "1 2 3 4 a.tmp /b c\n", "1 2 3 4 /a /b ..\n",
                                   "x 2 3 4 /a /b c\n", "1 2 3 4 /a%00b /b c\n", "1 2 3 4 / /b c\n"};
    for (const auto& line : damaged) text += line;
    text += JournalLine(records[1]);
    text += "1 2 3 4 /cut/short";

    Journal journal = ParseJournal(text);
    EXPECT_EQ(journal.method, kMoveToRecycleBin);
    EXPECT_EQ(journal.started, 42);
    EXPECT_EQ(journal.damaged, int32_t(std::size(damaged)));
    ASSERT_EQ(journal.records.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        const JournalRecord& want = records[i < 3 ? i : 1];
        const JournalRecord& got = journal.records[i];
        EXPECT_EQ(got.from, want.from);
        EXPECT_EQ(got.folder, want.folder);
        EXPECT_EQ(got.name, want.name);
        EXPECT_EQ(got.id, want.id);
        EXPECT_EQ(got.birthNs, want.birthNs);
        EXPECT_EQ(got.size, want.size);
    }

    for (const char* head : {"", "tarnwell-journal 1 trash 42", "tarnwell-journal 2 trash 42\n",
                             "tarnwell-journal 1 shred 42\n", "tarnwell-journal 1 trash\n", "Tarnwell 1 trash 42\n"})
        EXPECT_EQ(ParseJournal(head).method, -1) << head;
    EXPECT_EQ(ParseJournal(JournalHead(kDeletePermanently, 7)).method, kDeletePermanently);
}

class JournalOfClean : public ::testing::Test {
protected:
    void SetUp() override { test::Shell("rm -rf '" + platform::StateHome() + "/Tarnwell'"); }
    CleanCounters Clean(int32_t method, const std::vector<std::string>& names, bool ticked = true) {
        FoundFiles rows;
        for (const auto& n : names) {
            test::WriteFile(dir_ / n, n);
            rows.push_back(test::RowFor(dir_ / n));
            rows.back().ticked = ticked;
        }
        Config config;
        config.method = method;
        return CleanFoundFiles(rows, config, {.trashMounts = &kNoMounts});
    }
    TempDir dir_;
};

// A clean that disposes of nothing leaves the last one's journal; a permanent
// delete replaces it with one that says its files cannot come back.
TEST_F(JournalOfClean, StartsWithTheFirstFileDisposedOf) {
    auto trashed = Clean(kMoveToRecycleBin, {"a.tmp", "b.tmp"});
    EXPECT_NE(trashed.journal.started, 0);
    EXPECT_EQ(trashed.journal.records, 2);
    Journal journal;
    ASSERT_TRUE(ReadJournal(journal));
    EXPECT_EQ(journal.method, kMoveToRecycleBin);
    EXPECT_EQ(journal.records.size(), 2u);
    EXPECT_EQ(NothingToUndoText(journal), "");

    auto idle = Clean(kDeletePermanently, {"c.tmp"}, false);
    EXPECT_EQ(idle.journal.started, 0);
    ASSERT_TRUE(ReadJournal(journal));
    EXPECT_EQ(journal.started, trashed.journal.started);

    auto deleted = Clean(kDeletePermanently, {"d.tmp"});
    EXPECT_NE(deleted.journal.started, 0);
    EXPECT_EQ(deleted.journal.records, 0);
    ASSERT_TRUE(ReadJournal(journal));
    EXPECT_EQ(journal.method, kDeletePermanently);
    EXPECT_TRUE(journal.records.empty());
    EXPECT_EQ(NothingToUndoText(journal), "The last clean deleted its files permanently: they cannot be undone");
    EXPECT_EQ(UndoAnswer(UndoLastClean()),
              std::vector<std::string>{"The last clean deleted its files permanently: they cannot be undone"});
    EXPECT_FALSE(test::Exists(dir_ / "a.tmp"));
}

// No journal to be had: the clean goes on and says so.
TEST_F(JournalOfClean, CleanGoesOnWithoutIt) {
    test::WriteFile(platform::StateHome() + "/Tarnwell", "a file where the folder belongs");
    auto counters = Clean(kMoveToRecycleBin, {"a.tmp"});
    EXPECT_EQ(counters.processedCount, 1);
    EXPECT_NE(counters.journal.err, 0);
    EXPECT_EQ(counters.journal.started, 0);
    test::Shell("rm -f '" + platform::StateHome() + "/Tarnwell'");
    Journal journal;
    ASSERT_TRUE(ReadJournal(journal));
    EXPECT_EQ(NothingToUndoText(journal), "Nothing to undo: no clean into the Trash or a junk folder is recorded");
}

}  // namespace
}  // namespace tarnwell
