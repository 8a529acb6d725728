// The journal of the last clean: its lines keep any byte of a path, a line cut
// short or damaged is no record, and which clean it belongs to.
#include "clean/journal.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <unistd.h>
#endif

#include <algorithm>

#include "clean/cleaner.h"
#include "clean/undo.h"
#include "platform/error.h"
#include "platform/file_ops.h"
#include "platform/paths.h"
#include "support/clean_fixture.h"
#include "support/fixture.h"

namespace tarnwell {
namespace {

using test::TempDir;

const std::vector<platform::MountInfo> kNoMounts;

JournalRecord Record(std::string place, std::string from, std::string folder, std::string name) {
    JournalRecord r;
    r.place = std::move(place);
    r.from = std::move(from);
    r.folder = std::move(folder);
    r.name = std::move(name);
    r.file = {64769, 1234567};
    r.id = {64770, 7654321};
    r.birthNs = -5;
    r.fileBirthNs = 1700000000123456789;
    r.folderId = {1, 2};
    r.folderBirthNs = 3;
    r.placeId = {4, 5};
    r.size = ~0ull;
    r.modifiedNs = 42;
    return r;
}

// The start of a line that a kill cut short as it does: where a page of `text` ends.
std::string CutByAKill(const std::string& text, std::string line) {
    line.resize(4096 - text.size() % 4096, ' ');
    return line;
}

// A top-directory Trash is only trusted under the user's own id.
std::string OwnUid() {
#ifdef _WIN32
    return std::to_string(platform::CurrentUser());  // no user ids: the same "unknown" for all
#else
    return std::to_string(geteuid());
#endif
}

// An absolute path: on Windows on drive C:.
std::string A(const std::string& path) {
#ifdef _WIN32
    return "C:" + path;
#else
    return path;
#endif
}

bool AnyFolder(const Journal&, const std::string&) { return true; }

TEST(Journal, LinesKeepEveryByteAndLeaveOutWhatIsNoRecord) {
    std::string every;
    for (int c = 1; c < 256; ++c)
        if (c != '/') every += char(c);
    const std::string trash = A("/home/u/.local/share/Trash");
    JournalRecord same = Record(A("/"), A("/a.tmp"), trash, "a.tmp");
    same.placeId = same.folderId;
    const JournalRecord records[] = {
        Record(A("/home/u"), A("/home/u/") + every + "/x", trash, every),
        same,
        Record(A("/x/%41 %"), A("/x/%41 %/b/c"), trash, "%41 %"),
        Record(A("/srv"), A("/srv/sub/a.tmp"), A("/srv/.Trash-") + OwnUid(), "a.tmp"),
    };
    std::string text = JournalHead(kMoveToRecycleBin, 42, trash);
    for (const auto& r : records) {
        const std::string line = JournalLine(r);
        EXPECT_EQ(std::count(line.begin(), line.end(), ' '), 16) << line;
        EXPECT_EQ(line.find('\n'), line.size() - 1) << line;
        text += line;
    }
    text += "batch-done\n";
    // Each is a record that must not be trusted: never acted on, told by its line.
    const JournalRecord damaged[] = {
        Record(A("/home/u"), A("/home/u/a.tmp"), A("/elsewhere"), "a.tmp"),         // not the clean's Trash
        Record(A("/home/u"), A("/home/u/a.tmp"), A("/srv/.Trash-99999"), "a.tmp"),  // another user's trash
        Record(A("/home/u"), A("/home/u/../etc/a.tmp"), trash, "a.tmp"),
        Record(A("/home/u"), A("/home/u/./a.tmp"), trash, "a.tmp"),
        Record(A("/home/u"), A("/home/u//a.tmp"), trash, "a.tmp"),
        Record(A("/home/u"), A("/home/ux/a.tmp"), trash, "a.tmp"),  // not below its place
        Record(A("/home/u"), "home/u/a.tmp", trash, "a.tmp"),
        Record("home", A("/home/a.tmp"), trash, "a.tmp"),
        Record(A("/home/u"), A("/home/u/a.tmp"), trash, ".."),
        Record(A("/home/u"), A("/home/u/a%00b"), trash, "a"),
        Record(A("/home"), A("/home/a.tmp"), trash, "a.tmp"),  // the place is the folder, identities differ
        Record(A("/"), A("/"), trash, "a.tmp"),
    };
    for (const auto& r : damaged) text += JournalLine(r);
    const std::string broken[] = {"1 2 3 4 /a /b c\n", "x" + JournalLine(records[1]), "\n"};
    for (const auto& line : broken) text += line;
    text += JournalLine(records[1]);
    text += CutByAKill(text, "1 2 3 4 /cut/short");

    const std::string topTrash = A("/srv/.Trash-") + OwnUid();
    Journal journal = ParseJournal(text, [&](const Journal&, const std::string& folder) {
        return folder == trash || folder == topTrash;
    });
    EXPECT_EQ(journal.method, kMoveToRecycleBin);
    EXPECT_EQ(journal.started, 42);
    EXPECT_EQ(journal.into, trash);
    EXPECT_EQ(journal.unknown, "");
    // The last line for a name in a folder counts: it supersedes records[1].
    EXPECT_EQ(journal.settled, 3u);
    std::vector<size_t> lines;
    for (size_t i = 0; i < std::size(damaged) + std::size(broken); ++i) lines.push_back(7 + i);
    EXPECT_EQ(journal.damaged, lines);
    EXPECT_EQ(DamagedJournalText(journal),
              "Lines 7, 8, 9, 10, 11 and 10 more of the journal of the last clean are damaged: what they record "
              "was not acted on");
    ASSERT_EQ(journal.records.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        const JournalRecord& want = records[i == 0 ? 0 : i == 3 ? 1 : i + 1];
        const JournalRecord& got = journal.records[i];
        EXPECT_EQ(JournalLine(got), JournalLine(want));
        EXPECT_EQ(got.from, want.from);
        EXPECT_EQ(got.folder, want.folder);
        EXPECT_EQ(got.name, want.name);
        EXPECT_EQ(got.place, want.place);
    }

    // The first line decides: a journal of another version, or none at all, is not used.
    for (const char* head : {"tarnwell-journal 2 trash 42 /t", "tarnwell-journal 1 trash 42\n",
                             "tarnwell-journal 3 trash 42 /t\n", "tarnwell-journal 2 shred 42 /t\n",
                             "tarnwell-journal 2 trash /t\n", "Tarnwell 2 trash 42 /t\n"}) {
        Journal j = ParseJournal(head, AnyFolder);
        EXPECT_EQ(j.method, -1) << head;
        EXPECT_NE(j.unknown, "") << head;
    }
    EXPECT_EQ(ParseJournal("tarnwell-journal 1 trash 42\n" + std::string(1000, 'x'), AnyFolder).unknown,
              "it was written by another version of Tarnwell (tarnwell-journal 1 trash 42)");
    EXPECT_LT(ParseJournal(std::string(100000, 'x'), AnyFolder).unknown.size(), 200u);
    EXPECT_EQ(ParseJournal("", AnyFolder).unknown, "");
    EXPECT_EQ(ParseJournal(JournalHead(kDeletePermanently, 7, ""), AnyFolder).method, kDeletePermanently);
}

// Why a clean of `rows` into the Trash did not start; empty when it ran.
std::string WhyTrashingRefused(FoundFiles& rows) {
    Config config;
    config.method = kMoveToRecycleBin;
    try {
        CleanFoundFiles(rows, config, {.trashMounts = &kNoMounts});
    } catch (const Error& e) {
        return e.what();
    }
    return {};
}

class JournalOfClean : public ::testing::Test {
protected:
    void SetUp() override { test::RemoveAll(platform::StateHome() + "/Corvenhall/Tarnwell"); }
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
#ifdef _WIN32
    // The Recycle Bin gives files back itself.
    EXPECT_EQ(NothingToUndoText(journal), "The last clean sent its files to the Recycle Bin: restore them from there");
#else
    EXPECT_EQ(NothingToUndoText(journal), "");
#endif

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

// No journal to be had (no folder for it, a read-only one, a full one): the clean
// does not start, the last clean's journal stays, and a permanent delete goes ahead
// only once that journal is gone.
TEST_F(JournalOfClean, CleanDoesNotStartWithoutIt) {
    const std::string state = platform::StateHome() + "/Corvenhall/Tarnwell";
    test::WriteFile(state, "a file where the folder belongs");
    EXPECT_THROW(Clean(kMoveToRecycleBin, {"a.tmp"}), Error);
    EXPECT_TRUE(test::Exists(dir_ / "a.tmp"));
    auto deleted = Clean(kDeletePermanently, {"a.tmp"});  // nothing recorded: nothing to undo
    EXPECT_EQ(deleted.processedCount, 1);
    test::RemoveAll(state);
    Journal journal;
    ASSERT_TRUE(ReadJournal(journal));
    EXPECT_EQ(NothingToUndoText(journal), "Nothing to undo: no clean into the Trash or a junk folder is recorded");
}

// As an ordinary user with a state folder of mode 555: the clean into the Trash
// throws before it touches a file and the last clean's journal is the same file.
TEST_F(JournalOfClean, ReadOnlyStateFolderStopsTheClean) {
    if (!test::IsRoot()) GTEST_SKIP() << "needs root to drop to another user";
    const auto before = Clean(kMoveToRecycleBin, {"old.tmp"});
    ASSERT_EQ(before.journal.records, 1);
    const std::string state = platform::StateHome() + "/Corvenhall/Tarnwell";
    test::Shell("chown -R 65534:65534 '" + dir_.path() + "' '" + state + "' && chmod 555 '" + state + "'");
    test::LetOthersThrough(dir_.path());
    test::LetOthersThrough(state);
    test::WriteFile(dir_ / "a.tmp", "a");
    test::Shell("chown 65534:65534 '" + dir_ / "a.tmp" + "'");
    FoundFiles rows{test::RowFor(dir_ / "a.tmp")};
    const std::string stateHome = platform::StateHome();
    int rc = test::RunAsNobody([&] {
        test::ChildChecks check;
        test::SetEnv(test::kStateHomeVariable, stateHome.c_str());
        const std::string what = WhyTrashingRefused(rows);
        check.True(what.starts_with("The clean did not start: its journal for undo cannot be written to "), what);
        check.True(what.ends_with("(Permission denied)"), what);
        check.True(test::Exists(dir_ / "a.tmp"), "the file stays");
        check.Equal(rows.size(), size_t(1), "the row stays");
        return check.Status();
    });
    test::Shell("chmod 755 '" + state + "' && chown -R 0:0 '" + state + "'");  // the journal is root's again
    EXPECT_EQ(rc, 0);
    Journal journal;
    ASSERT_TRUE(ReadJournal(journal));
    EXPECT_EQ(journal.started, before.journal.started);
}

// A full file system under the state folder: the journal's first line cannot be
// written, so the clean does not start; a permanent delete, which frees space, goes
// ahead once the old journal is removed.
TEST_F(JournalOfClean, FullStateFolderStopsTheClean) {
#ifdef _WIN32
    GTEST_SKIP() << "a small file system to fill is a tmpfs in a private mount namespace: Linux only";
#else
    const std::string state = platform::StateHome() + "/Corvenhall/Tarnwell";
    test::MakeDir(state);
    test::WriteFile(dir_ / "a.tmp", "a");
    test::WriteFile(dir_ / "b.tmp", "b");
    FoundFiles rows{test::RowFor(dir_ / "a.tmp")};
    FoundFiles deletes{test::RowFor(dir_ / "b.tmp")};
    int rc = test::WithTmpfs(state, "64k", [&] {
        test::ChildChecks check;
        test::WriteFile(JournalPath(), "tarnwell-journal 2 trash 1 /t\n");
        test::Shell("dd if=/dev/zero of='" + state + "/fill' bs=4k count=100 2>/dev/null");
        const std::string what = WhyTrashingRefused(rows);
        check.True(what.ends_with("(No space left on device)"), what);
        check.True(test::Exists(dir_ / "a.tmp"), "the file stays");
        Config config;
        config.method = kDeletePermanently;
        check.Equal(CleanFoundFiles(deletes, config).processedCount, 1, "deleted");
        check.Equal(test::Exists(JournalPath()), false, "the old journal is gone");
        return check.Status();
    });
    if (rc == test::kCannotMount) GTEST_SKIP() << "needs root to mount a tmpfs in a private namespace";
    EXPECT_EQ(rc, 0);
#endif
}

}  // namespace
}  // namespace tarnwell

namespace tarnwell {
namespace {

// A last line cut short elsewhere than where a page or block ends was cut by hand.
TEST(Journal, LastLineCutByHandIsDamaged) {
    const Journal cut = ParseJournal(JournalHead(kMoveToFolder, 7, A("/j")) + "batch-done\n1 2 3", AnyFolder);
    EXPECT_EQ(cut.damaged, std::vector<size_t>{3});
    EXPECT_EQ(cut.damagedLines, std::vector<std::string>{"1 2 3"});
}

}  // namespace
}  // namespace tarnwell
