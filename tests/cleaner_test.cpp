#include "clean/cleaner.h"

#ifndef _WIN32
#include <fcntl.h>
#endif
#include <cstdio>
#include <filesystem>

#include <gtest/gtest.h>
#ifndef _WIN32
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "clean/trash.h"
#include "clean/trash_send.h"
#include "platform/paths.h"
#include "scan/scanner.h"
#include "support/clean_fixture.h"
#include "support/fixture.h"

namespace tarnwell {
namespace {

using test::TempDir;

const std::vector<platform::MountInfo> kNoMounts;  // the home trash alone
#ifdef _WIN32
// Wine's Recycle Bin is the host's Trash, seen through drive Z:.
std::string HomeTrash() {
    const char* data = std::getenv("XDG_DATA_HOME");
    return data && data[0] == '/' ? "Z:" + std::string(data) + "/Trash" : std::string("Z:/nonexistent/Trash");
}
#else
std::string HomeTrash() { return JoinPath(platform::DataHome(), "Trash"); }
#endif
void ForgetHomeTrash() {
    test::RemoveAll(HomeTrash());
#ifdef _WIN32
    // Wine makes the Trash's folders once and never again.
    if (test::UnderWine()) {
        test::MakeDir(HomeTrash() + "/files");
        test::MakeDir(HomeTrash() + "/info");
    }
#endif
}

// A file of an earlier run, put into the Trash.
bool AlreadyTrashed(const std::string& path) {
    test::WriteFile(path, "old");
    Trash trash;
    FolderCache folders;
    return trash.SendToRecycleBin(folders, test::RowFor(path)).ok();
}

// One file of a scenario. `kind`: plain, readonly, system (owned by root),
// immutable, vanished (gone after the scan).
struct FileSpec {
    std::string name;
    uint64_t bytes;
    bool ticked;
    std::string kind = "plain";
};

struct Scenario {
    const char* name;
    std::vector<FileSpec> files;
    int32_t method;
    bool skip;
    std::vector<std::string> remaining;  // names, in order; failed rows marked "!name"
    int32_t count;
    uint64_t kb;
    int32_t notProcessed;
    int32_t lastPosition;
    bool needsRoot = false;
};

class CleanScenario : public ::testing::TestWithParam<Scenario> {};

TEST_P(CleanScenario, CountsRemovesAndKeepsRows) {
    const auto& s = GetParam();
    if (s.needsRoot && !test::IsRoot()) GTEST_SKIP() << "needs root for a file owned by root or an immutable file";
    TempDir dir;
    auto src = dir / "src";
    test::MakeDir(src);
    test::MakeDir(dir / "junk");
    FoundFiles rows;
    for (const auto& f : s.files) {
        auto path = src + "/" + f.name;
        test::WriteFile(path, std::string(f.bytes, 'x'));
        // As root every file belongs to the system: give the ordinary ones away.
#ifndef _WIN32
        if (test::IsRoot() && f.kind != "system") chown(path.c_str(), 65534, 65534);
#endif
        rows.push_back(test::RowFor(path));
        rows.back().ticked = f.ticked;
        if (f.kind == "readonly") chmod(path.c_str(), 0444);
        if (f.kind == "vanished") test::RemoveAll(path);
#ifndef _WIN32
        if (f.kind == "immutable") {
            int fd = open(path.c_str(), O_RDONLY);
            int flags = 0;
            bool set = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 && (flags |= FS_IMMUTABLE_FL, true) &&
                       ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
            close(fd);
            if (!set) GTEST_SKIP() << "this file system keeps no immutable flag";
        }
#endif
    }
    Config config;
    config.method = s.method;
    config.skip = s.skip;
    config.folder = s.method == kMoveToFolder && std::string(s.name).find("Missing") != std::string::npos
                        ? dir / "missing"
                        : dir / "junk";
    std::vector<std::pair<int32_t, int32_t>> steps;
    auto counters = CleanFoundFiles(
        rows, config,
        {.progress = [&](int32_t pos, int32_t max) { steps.emplace_back(pos, max); }, .trashMounts = &kNoMounts});

    EXPECT_FALSE(counters.refused);
    EXPECT_EQ(counters.processedCount, s.count);
    EXPECT_EQ(counters.processedKB, s.kb);
    EXPECT_EQ(counters.notProcessed, s.notProcessed);
    std::vector<std::string> left;
    for (const auto& r : rows) {
        left.push_back((r.failure != DisposalFailure::None ? "!" : "") + r.name);
        if (r.failure != DisposalFailure::None) {
            EXPECT_FALSE(r.ticked) << r.name;
        }
    }
    EXPECT_EQ(left, s.remaining);
    // Skipped rows stay ticked and say why; each is counted.
    int32_t skipped = 0;
    for (const auto& f : s.files) {
        SkipReason want = !s.skip                  ? SkipReason::None
                          : f.kind == "readonly"  ? SkipReason::ReadOnly
                          : f.kind == "system"    ? SkipReason::System
                          : f.kind == "immutable" ? SkipReason::Immutable
                                                  : SkipReason::None;
        skipped += want != SkipReason::None;
        for (const auto& r : rows)
            if (r.name == f.name) {
                EXPECT_EQ(r.skipped, want) << f.name;
                if (want != SkipReason::None) {
                    EXPECT_TRUE(r.ticked) << f.name;
                }
            }
    }
    EXPECT_EQ(counters.skipped, skipped);
    int32_t ticked = 0;
    for (const auto& f : s.files) ticked += f.ticked;
    ASSERT_FALSE(steps.empty());
    EXPECT_EQ(steps.front(), std::make_pair(0, ticked));
    EXPECT_EQ(steps.back().first, s.lastPosition);
    for (size_t i = 1; i < steps.size(); ++i) EXPECT_EQ(steps[i].first, steps[i - 1].first + 1);
    // What was counted is gone from its folder; what stayed is still there.
    for (const auto& f : s.files) {
        bool stayed = false;
        for (const auto& r : rows) stayed |= r.name == f.name;
        if (f.kind != "vanished") {
            EXPECT_EQ(test::Exists(src + "/" + f.name), stayed) << f.name;
        }
    }
}

std::vector<FileSpec> Ten() {
    std::vector<FileSpec> v;
    for (int i = 0; i < 10; ++i) v.push_back({"f" + std::to_string(i) + ".tmp", uint64_t(i) * 1024 + 100, true});
    return v;
}

INSTANTIATE_TEST_SUITE_P(
    Rows, CleanScenario,
    ::testing::Values(
        Scenario{.name = "TenTicked",
                 .files = Ten(),
                 .method = kDeletePermanently, .skip = false,
                 .remaining = {}, .count = 10, .kb = 45, .notProcessed = 0, .lastPosition = 10},
        Scenario{.name = "TenTickedToJunkFolder",
                 .files = Ten(),
                 .method = kMoveToFolder, .skip = false,
                 .remaining = {}, .count = 10, .kb = 45, .notProcessed = 0, .lastPosition = 10},
        Scenario{.name = "TenTickedToTrash",
                 .files = Ten(),
                 .method = kMoveToRecycleBin, .skip = false,
                 .remaining = {}, .count = 10, .kb = 45, .notProcessed = 0, .lastPosition = 10},
        Scenario{.name = "TickedUntickedTicked",
                 .files = {{"a", 10, true}, {"b", 10, false}, {"c", 10, true}},
                 .method = kDeletePermanently, .skip = false,
                 .remaining = {"b"}, .count = 2, .kb = 0, .notProcessed = 0, .lastPosition = 2},
        Scenario{.name = "UnderOneKilobyteCountsNoKilobytes",
                 .files = {{"small", 1023, true}},
                 .method = kDeletePermanently, .skip = false,
                 .remaining = {}, .count = 1, .kb = 0, .notProcessed = 0, .lastPosition = 1},
        Scenario{.name = "SmallFilesAddUpBeforeTheDivision",
                 .files = {{"a", 700, true}, {"b", 700, true}, {"c", 700, true}},
                 .method = kMoveToRecycleBin, .skip = false,
                 .remaining = {}, .count = 3, .kb = 2, .notProcessed = 0, .lastPosition = 3},
        Scenario{.name = "SkipReadOnlyNotHidden",
                 .files = {{"ro", 2048, true, "readonly"}, {".hidden", 1024, true}, {"plain", 10, true}},
                 .method = kDeletePermanently, .skip = true,
                 .remaining = {"ro"}, .count = 2, .kb = 1, .notProcessed = 0, .lastPosition = 2},
        Scenario{.name = "SkipSystem",
                 .files = {{"sys", 10, true, "system"}, {"mine", 10, true}},
                 .method = kDeletePermanently, .skip = true,
                 .remaining = {"sys"}, .count = 1, .kb = 0, .notProcessed = 0, .lastPosition = 1, .needsRoot = true},
        Scenario{.name = "SkipImmutable",
                 .files = {{"locked", 10, true, "immutable"}, {"mine", 10, true}},
                 .method = kDeletePermanently, .skip = true,
                 .remaining = {"locked"}, .count = 1, .kb = 0, .notProcessed = 0, .lastPosition = 1, .needsRoot = true},
        Scenario{.name = "ReadOnlyWithoutSkipIsDeleted",
                 .files = {{"ro", 10, true, "readonly"}},
                 .method = kDeletePermanently, .skip = false,
                 .remaining = {}, .count = 1, .kb = 0, .notProcessed = 0, .lastPosition = 1},
        Scenario{.name = "VanishedWithSkipFails",
                 .files = {{"gone", 5000, true, "vanished"}},
                 .method = kDeletePermanently, .skip = true,
                 .remaining = {"!gone"}, .count = 0, .kb = 0, .notProcessed = 1, .lastPosition = 1},
        Scenario{.name = "VanishedWithoutSkipFails",
                 .files = {{"gone", 5000, true, "vanished"}, {"here", 3000, true}},
                 .method = kDeletePermanently, .skip = false,
                 .remaining = {"!gone"}, .count = 1, .kb = 2, .notProcessed = 1, .lastPosition = 2},
        Scenario{.name = "JunkFolderMissing",
                 .files = {{"a", 4096, true}, {"b", 10, false}, {"c", 10, true}},
                 .method = kMoveToFolder, .skip = false,
                 .remaining = {"!a", "b", "!c"}, .count = 0, .kb = 0, .notProcessed = 2, .lastPosition = 2},
        Scenario{.name = "NothingTicked",
                 .files = {{"a", 10, false}},
                 .method = kDeletePermanently, .skip = false,
                 .remaining = {"a"}, .count = 0, .kb = 0, .notProcessed = 0, .lastPosition = 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Cleaner, SecondRunCountsOnlyItsOwnFiles) {
    TempDir dir;
    test::WriteFile(dir / "ro", std::string(3000, 'r'));
    test::WriteFile(dir / "rw", std::string(1024, 'w'));
    if (test::IsRoot()) test::Shell("chown 65534 '" + dir / "ro" + "' '" + dir / "rw" + "'");
    chmod((dir / "ro").c_str(), 0444);
    FoundFiles rows{test::RowFor(dir / "ro"), test::RowFor(dir / "rw")};
    Config config;
    config.skip = true;
    auto first = CleanFoundFiles(rows, config, {.trashMounts = &kNoMounts});
    EXPECT_EQ(first.processedCount, 1);
    ASSERT_EQ(rows.size(), 1u);
    config.skip = false;
    auto second = CleanFoundFiles(rows, config, {.trashMounts = &kNoMounts});
    EXPECT_EQ(second.processedCount, 1);
    EXPECT_EQ(second.processedKB, 2u);
    EXPECT_TRUE(rows.empty());
}

// A file a running program holds is left alone whatever the skip rule says: its
// row stays ticked, names the program and counts as skipped; told to include
// such files, the clean disposes of it.
TEST(Cleaner, FilesInUseAreLeftAloneUnlessIncluded) {
    TempDir dir;
    for (bool skip : {false, true}) {
        SCOPED_TRACE(skip ? "skipping read-only and system files" : "not skipping");
        test::WriteFile(dir / "held.tmp", std::string(2048, 'h'));
        test::WriteFile(dir / "free.tmp", "f");
        if (test::IsRoot()) test::Shell("chown 65534 '" + dir / "held.tmp" + "' '" + dir / "free.tmp" + "'");
        test::HeldFile holder(dir / "held.tmp", test::HeldFile::How::kWriting);
        ASSERT_GT(holder.pid(), 0);
        FoundFiles rows{test::RowFor(dir / "held.tmp"), test::RowFor(dir / "free.tmp")};
        Config config;
        config.method = kDeletePermanently;
        config.skip = skip;
        auto counters = CleanFoundFiles(rows, config, {.trashMounts = &kNoMounts});
        EXPECT_EQ(counters.processedCount, 1);
        EXPECT_EQ(counters.skipped, 1);
        EXPECT_EQ(counters.notProcessed, 0);
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].name, "held.tmp");
        EXPECT_TRUE(rows[0].ticked);
        EXPECT_EQ(rows[0].skipped, SkipReason::InUse);
        // Wine's Restart Manager names no holder.
        EXPECT_EQ(SkipReasonText(rows[0]), test::UnderWine() ? "in use by a running program"
                                                             : "In use by holder (pid " + std::to_string(holder.pid()) + ")");
        EXPECT_TRUE(test::Exists(dir / "held.tmp"));
        EXPECT_FALSE(test::Exists(dir / "free.tmp"));

        counters = CleanFoundFiles(rows, config, {.trashMounts = &kNoMounts, .includeInUse = true});
#ifdef _WIN32
        // Windows itself refuses a file another program holds open: it stays skipped.
        EXPECT_EQ(counters.processedCount, 0);
        EXPECT_EQ(counters.skipped, 1);
        EXPECT_EQ(rows.size(), 1u);
        EXPECT_TRUE(test::Exists(dir / "held.tmp"));
        continue;
#endif
        EXPECT_EQ(counters.processedCount, 1);
        EXPECT_EQ(counters.skipped, 0);
        EXPECT_TRUE(rows.empty());
        EXPECT_FALSE(test::Exists(dir / "held.tmp"));
    }
}

// Cleared from another thread (the window closing): the rows not reached stay ticked.
TEST(Cleaner, StopsBeforeTheNextRowWhenTold) {
    TempDir dir;
    FoundFiles rows;
    for (const char* name : {"a", "b", "c"}) {
        test::WriteFile(dir / name, "x");
        rows.push_back(test::RowFor(dir / name));
    }
    std::atomic<bool> running{true};
    Config config;
    auto counters = CleanFoundFiles(rows, config,
                                    {.progress = [&](int32_t pos, int32_t) { running = pos < 1; },
                                     .trashMounts = &kNoMounts,
                                     .running = &running});
    EXPECT_EQ(counters.processedCount, 1);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_TRUE(rows[0].ticked && rows[1].ticked);
    EXPECT_TRUE(test::Exists(dir / "b"));
    EXPECT_TRUE(test::Exists(dir / "c"));
}

// The Trash is emptied before this run's files go into it, also when none is ticked.
TEST(Cleaner, EmptiesTheTrashFirstThenTrashesThisRun) {
    TempDir dir;
    ASSERT_TRUE(AlreadyTrashed(dir / "old.tmp"));
    test::WriteFile(dir / "new.tmp", "new");
    FoundFiles rows{test::RowFor(dir / "new.tmp")};
    Config config;
    config.method = kMoveToRecycleBin;
    config.recycle = true;
    auto counters = CleanFoundFiles(rows, config, {.trashMounts = &kNoMounts});
    EXPECT_EQ(counters.processedCount, 1);
    EXPECT_FALSE(test::Exists(HomeTrash() + "/files/old.tmp"));
    EXPECT_EQ(test::ReadFile(HomeTrash() + "/files/new.tmp"), "new");

    rows.clear();
    counters = CleanFoundFiles(rows, config, {.trashMounts = &kNoMounts});
    EXPECT_TRUE(counters.trashEmptied);
    EXPECT_FALSE(test::Exists(HomeTrash() + "/files/new.tmp"));
}

// A folder that cannot be opened is a failure with skipping on as without it, never
// a silent skip.
TEST(Cleaner, UnreadableFolderIsAFailure) {
    if (!test::IsRoot()) GTEST_SKIP() << "drops privileges from root to test permissions";
    TempDir dir;
    test::WriteFile(dir / "closed/a.tmp", "x");
    chmod((dir / "closed").c_str(), 0700);
    test::LetOthersThrough(dir.path());
    auto row = test::RowFor(dir / "closed/a.tmp");
    int rc = test::RunAsNobody([&] {
        test::ChildChecks check;
        for (bool skip : {true, false}) {
            FoundFiles rows{row};
            Config config;
            config.skip = skip;
            auto counters = CleanFoundFiles(rows, config, {.trashMounts = &kNoMounts});
            const std::string mode = skip ? "skipping: " : "not skipping: ";
            check.Equal(counters.processedCount, 0, mode + "processed");
            check.Equal(counters.notProcessed, 1, mode + "not processed");
            check.Equal(counters.skipped, 0, mode + "skipped");
            check.Equal(rows[0].ticked, false, mode + "row still ticked");
            check.Equal(rows[0].failure, DisposalFailure::NoRights, mode + "failure");
        }
        return check.Status();
    });
    EXPECT_EQ(rc, 0);
    EXPECT_TRUE(test::Exists(dir / "closed/a.tmp"));
}

// A stored method that is none of the three touches nothing, not even the Trash,
// and is no finished clean.
TEST(Cleaner, UnknownMethodIsRefused) {
    TempDir dir;
    ASSERT_TRUE(AlreadyTrashed(dir / "old.tmp"));
    test::WriteFile(dir / "a.tmp", "a");
    FoundFiles rows{test::RowFor(dir / "a.tmp")};
    Config config;
    config.method = 7;
    config.recycle = true;
    bool progressed = false;
    auto counters = CleanFoundFiles(
        rows, config, {.progress = [&](int32_t, int32_t) { progressed = true; }, .trashMounts = &kNoMounts});
    EXPECT_TRUE(counters.refused);
    EXPECT_FALSE(progressed);
    EXPECT_FALSE(counters.trashEmptied);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_TRUE(rows[0].ticked);
    EXPECT_TRUE(test::Exists(dir / "a.tmp"));
    EXPECT_TRUE(test::Exists(HomeTrash() + "/files/old.tmp"));
    EXPECT_EQ(UnknownMethodText(7, "on the Clean page"), "Unknown cleaning method 7: choose one on the Clean page");
    ForgetHomeTrash();
}

// Entries that emptying could not remove are counted, not dropped.
TEST(Cleaner, TrashLeftBehindIsCounted) {
    if (!test::IsRoot()) GTEST_SKIP() << "drops privileges from root to test permissions";
    ForgetHomeTrash();
    test::WriteFile(HomeTrash() + "/files/stuck/inner", "x");
    test::WriteFile(HomeTrash() + "/files/loose", "y");
    test::MakeDir(HomeTrash() + "/info");
    // The user's Trash, but a folder in it that only root may empty.
    test::Shell("chown -R 65534:65534 '" + HomeTrash() + "' && chown 0:0 '" + HomeTrash() +
                "/files/stuck' && chmod 755 '" + HomeTrash() + "/files/stuck'");
    test::LetOthersThrough(HomeTrash());
    int rc = test::RunAsNobody([&] {
        FoundFiles rows;
        Config config;
        config.recycle = true;
        auto counters = CleanFoundFiles(rows, config, {.trashMounts = &kNoMounts});
        test::ChildChecks check;
        check.True(counters.trashEmptied, "trash emptied");
        check.Equal(counters.trashLeft, uint64_t(1), "items left in the Trash");
        return check.Status();
    });
    EXPECT_EQ(rc, 0);
    EXPECT_FALSE(test::Exists(HomeTrash() + "/files/loose"));
    ForgetHomeTrash();
}

// A file its owner may write but not read has attributes all the same: the skip
// rule lets it go.
TEST(Cleaner, WriteOnlyFileIsNotSkipped) {
    if (!test::IsRoot()) GTEST_SKIP() << "drops privileges from root to test permissions";
    TempDir dir;
    test::WriteFile(dir / "open/a.tmp", "x");
    test::Shell("chown -R 65534 '" + dir / "open" + "'");
    chmod((dir / "open/a.tmp").c_str(), 0200);
    test::LetOthersThrough(dir.path());
    auto row = test::RowFor(dir / "open/a.tmp");
    int rc = test::RunAsNobody([&] {
        FoundFiles rows{row};
        Config config;
        config.skip = true;
        auto counters = CleanFoundFiles(rows, config, {.trashMounts = &kNoMounts});
        test::ChildChecks check;
        check.Equal(counters.processedCount, 1, "processed");
        check.Equal(rows.size(), size_t(0), "rows left");
        return check.Status();
    });
    EXPECT_EQ(rc, 0);
    EXPECT_FALSE(test::Exists(dir / "open/a.tmp"));
}

// A row whose file went since the scan, its inode number now a file a program
// holds: not "in use" (that is another file), but changed, and left alone.
TEST(Cleaner, NumberReusedByAHeldFileIsNoHolder) {
    TempDir dir;
    test::WriteFile(dir / "a.tmp", "found");
    test::WriteFile(dir / "held.tmp", "held");
    // Owned by an ordinary account, so the skip rule lets it through even as root.
    test::Shell("chown 65534 '" + dir / "a.tmp" + "'");
    test::HeldFile holder(dir / "held.tmp", test::HeldFile::How::kReading);
    ASSERT_GT(holder.pid(), 0);
    const auto held = test::RowFor(dir / "held.tmp");
    for (bool skip : {false, true}) {
        auto row = test::RowFor(dir / "a.tmp");
        row.dev = held.dev;  // as if a.tmp's number had gone to held.tmp
        row.ino = held.ino;
        FoundFiles rows{row};
        Config config;
        config.skip = skip;
        auto counters = CleanFoundFiles(rows, config, {.trashMounts = &kNoMounts});
        EXPECT_EQ(counters.skipped, 0) << skip;
        EXPECT_EQ(counters.notProcessed, 1) << skip;
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].skipped, SkipReason::None) << skip;
        EXPECT_EQ(rows[0].failure, DisposalFailure::Changed) << skip;
    }
    EXPECT_EQ(test::ReadFile(dir / "a.tmp"), "found");
    EXPECT_EQ(test::ReadFile(dir / "held.tmp"), "held");
}

// With the skip rule on, one status read serves the rule and the identity check:
// a file swapped since the scan for one the rule lets through is still refused.
TEST(Cleaner, SkipRuleReadStillChecksIdentity) {
    TempDir dir;
    test::WriteFile(dir / "a.tmp", "found");
    test::WriteFile(dir / "b.tmp", "kept");
    auto row = test::RowFor(dir / "a.tmp");
    std::filesystem::rename(test::FsPath(dir / "b.tmp"), test::FsPath(dir / "a.tmp"));
#ifndef _WIN32
    // Owned by an ordinary account, so the rule does not skip it even as root.
    test::Shell("chown 65534 '" + dir / "a.tmp" + "'");
#endif
    for (int method : {kDeletePermanently, kMoveToRecycleBin}) {
        FoundFiles rows{row};
        Config config;
        config.skip = true;
        config.method = method;
        auto counters = CleanFoundFiles(rows, config, {.trashMounts = &kNoMounts});
        EXPECT_EQ(counters.processedCount, 0) << method;
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].failure, DisposalFailure::Changed) << method;
        EXPECT_EQ(test::ReadFile(dir / "a.tmp"), "kept") << method;
    }
}

// A file written to since the scan (grown, or the same size with a new time) is
// left alone as changed, by every method and by the dry run alike; the report
// counts only what went, at the size it had.
TEST(Cleaner, FileChangedSinceTheScanIsLeftAlone) {
    for (int method : {kDeletePermanently, kMoveToRecycleBin, kMoveToFolder}) {
        for (bool dryRun : {false, true}) {
            SCOPED_TRACE("method " + std::to_string(method) + (dryRun ? ", dry run" : ""));
            ForgetHomeTrash();
            TempDir dir;
            test::MakeDir(dir / "junk");
            test::WriteFile(dir / "grown.tmp", "6bytes");
            test::WriteFile(dir / "touched.tmp", "6bytes");
            test::WriteFile(dir / "same.tmp", "3 KB" + std::string(3068, 's'));
            FoundFiles rows{test::RowFor(dir / "grown.tmp"), test::RowFor(dir / "touched.tmp"),
                            test::RowFor(dir / "same.tmp")};
            const std::string grown = "6bytes" + std::string(size_t(5) << 20, 'g');
            test::WriteFile(dir / "grown.tmp", grown);
            test::SetModifiedNs(dir / "touched.tmp", test::NowNs() - test::kHourNs);
            Config config;
            config.method = method;
            config.folder = dir / "junk";
            auto counters = CleanFoundFiles(rows, config, {.trashMounts = &kNoMounts, .dryRun = dryRun});
            EXPECT_EQ(counters.processedCount, 1);
            EXPECT_EQ(counters.processedBytes, 3072u);
            ASSERT_EQ(rows.size(), dryRun ? 3u : 2u);
            // Wine takes a file's creation time from its last status change: a file
            // written to looks replaced there.
            const std::string why = test::UnderWine() ? "The file was replaced by something else since the scan"
                                                      : "The file changed since the scan (its size or modification time)";
            for (size_t i = 0; i < 2; ++i)
                EXPECT_EQ(DisposalFailureText(rows[i].failure, rows[i].failureErrno), why) << rows[i].name;
            EXPECT_EQ(test::ReadFile(dir / "grown.tmp"), grown);
            EXPECT_EQ(test::ReadFile(dir / "touched.tmp"), "6bytes");
            EXPECT_EQ(test::Exists(dir / "same.tmp"), dryRun);
        }
    }
}

// A file listed twice (two masks; a folder walked again under a ticked parent,
// which gives its rows a folder record of their own) goes with its first row; the
// second row is counted and removed, not kept as vanished or reported as failed.
// A hard link of the same name in another folder is a file of its own.
TEST(Cleaner, FileListedTwiceIsDisposedOfOnce) {
    for (int32_t method : {kDeletePermanently, kMoveToRecycleBin, kMoveToFolder}) {
        if (method == kMoveToFolder && test::UnderWine())
            GTEST_SKIP() << "Wine renames a name onto another name of the same file as if it moved it";
        for (bool skip : {false, true}) {
            SCOPED_TRACE(testing::Message() << "method " << method << (skip ? ", skipping" : ""));
            TempDir dir;
            test::MakeDir(dir / "junk");
            test::WriteFile(dir / "a/~old.tmp", std::string(2048, 'x'));
            test::MakeDir(dir / "b");
            test::MakeHardLink(dir / "a/~old.tmp", dir / "b/~old.tmp");
            if (test::IsRoot()) test::Shell("chown 65534 '" + dir / "a/~old.tmp" + "'");
            auto first = test::RowFor(dir / "a/~old.tmp");
            auto again = first;
            again.folder = PlaceFolder(dir / "a");
            FoundFiles rows{first, test::RowFor(dir / "b/~old.tmp"), again};
            Config config;
            config.method = method;
            config.skip = skip;
            config.recycle = false;
            config.folder = dir / "junk";
            std::vector<int32_t> positions;
            auto counters = CleanFoundFiles(
                rows, config,
                {.progress = [&](int32_t pos, int32_t) { positions.push_back(pos); }, .trashMounts = &kNoMounts});
            EXPECT_EQ(counters.notProcessed, 0);
            EXPECT_EQ(counters.processedCount, 3);
            EXPECT_EQ(counters.processedKB, 6u);
            EXPECT_EQ(positions.back(), 3);
            EXPECT_FALSE(test::Exists(dir / "a/~old.tmp"));
            // The junk folder already holds that name from a/: b's link takes the next free one.
            EXPECT_TRUE(rows.empty());
            EXPECT_FALSE(test::Exists(dir / "b/~old.tmp"));
            if (method == kMoveToFolder) {
                EXPECT_TRUE(test::Exists(dir / "junk/~old (2).tmp"));
            }
            ForgetHomeTrash();
        }
    }
}

// Several names of one file (hard links), each found by two masks: every name
// goes once, its second row counted with it, none reported as no longer there.
// Moved into a junk folder, on this file system or another, the names arrive as
// names of one file, not as copies.
enum class Destination { Delete, Trash, JunkHere, JunkElsewhere };

class HardLinks : public ::testing::TestWithParam<Destination> {};

TEST_P(HardLinks, EveryNameGoesOnceAsOneFile) {
    const Destination to = GetParam();
#ifdef _WIN32
    if (to == Destination::JunkElsewhere) GTEST_SKIP() << "no second file system under Wine (/dev/shm is Linux's)";
    TempDir dir, elsewhere;
#else
    TempDir dir;
    TempDir elsewhere{"/dev/shm"};
    struct stat probe{}, other{};
    stat(dir.path().c_str(), &probe);
    stat(elsewhere.path().c_str(), &other);
    if (to == Destination::JunkElsewhere && probe.st_dev == other.st_dev)
        GTEST_SKIP() << "$TMPDIR is on /dev/shm: no second file system";
#endif
    const std::string junk = to == Destination::JunkElsewhere ? elsewhere / "junk" : dir / "junk";
    test::MakeDir(junk);
    test::WriteFile(dir / "src/x.tmp", std::string(3000, 'x'));
    test::MakeHardLink(dir / "src/x.tmp", dir / "src/x.bak");
    test::MakeDir(dir / "src/sub");
    test::MakeHardLink(dir / "src/x.tmp", dir / "src/sub/y.tmp");
    if (test::IsRoot()) test::Shell("chown 65534 '" + dir / "src/x.tmp" + "'");
    FoundFiles rows;
    ScanAll({dir / "src"}, MaskSet({"*.tmp", "*.bak", "?.*"}), rows);
    ASSERT_EQ(rows.size(), 6u);  // each name by two masks
    Config config;
    config.method = to == Destination::Delete ? kDeletePermanently
                    : to == Destination::Trash ? kMoveToRecycleBin
                                               : kMoveToFolder;
    config.skip = true;
    config.recycle = false;
    config.folder = junk;
    auto counters = CleanFoundFiles(rows, config, {.trashMounts = &kNoMounts});
    EXPECT_EQ(counters.processedCount, 6);
    EXPECT_EQ(counters.notProcessed, 0);
    EXPECT_TRUE(rows.empty());
    for (const char* name : {"x.tmp", "x.bak", "sub/y.tmp"}) EXPECT_FALSE(test::Exists(dir / "src/" + name)) << name;
    if (to == Destination::JunkHere || to == Destination::JunkElsewhere) {
        platform::FileStatus a, b, c;
        ASSERT_TRUE(platform::StatusOf(junk + "/x.tmp", platform::Links::kNoFollow, a));
        ASSERT_TRUE(platform::StatusOf(junk + "/x.bak", platform::Links::kNoFollow, b));
        ASSERT_TRUE(platform::StatusOf(junk + "/y.tmp", platform::Links::kNoFollow, c));
        EXPECT_EQ(a.id, b.id);
        EXPECT_EQ(a.id, c.id);
        EXPECT_EQ(a.links, 3u);
        EXPECT_EQ(test::ReadFile(junk + "/y.tmp"), std::string(3000, 'x'));
    }
    ForgetHomeTrash();
}

INSTANTIATE_TEST_SUITE_P(All, HardLinks,
                         ::testing::Values(Destination::Delete, Destination::Trash, Destination::JunkHere,
                                           Destination::JunkElsewhere));

// A folder reached twice through a bind mount: the second row of a file already
// disposed of is counted with it, never reported as no longer there.
TEST(Cleaner, FolderReachedTwiceThroughABindMount) {
    TempDir dir;
    test::WriteFile(dir / "a/x.tmp", std::string(1024, 'x'));
    test::MakeDir(dir / "b");
    test::MakeDir(dir / "junk");
    if (test::IsRoot()) test::Shell("chown 65534 '" + dir / "a/x.tmp" + "'");
    for (int32_t method : {kDeletePermanently, kMoveToRecycleBin, kMoveToFolder}) {
        test::WriteFile(dir / "a/x.tmp", std::string(1024, 'x'));
        if (test::IsRoot()) test::Shell("chown 65534 '" + dir / "a/x.tmp" + "'");
        int rc = test::WithBindMount(dir / "a", dir / "b", [&] {
            FoundFiles rows;
            ScanAll({dir.path()}, MaskSet({"*.tmp"}), rows);
            test::ChildChecks check;
            check.Equal(rows.size(), size_t(2), "rows found through the two mounts");
            if (check.Status()) return check.Status();
            Config config;
            config.method = method;
            config.skip = true;
            config.folder = dir / "junk";
            auto counters = CleanFoundFiles(rows, config, {.trashMounts = &kNoMounts});
            check.Equal(counters.processedCount, 2, "processed");
            check.Equal(counters.notProcessed, 0, "not processed");
            check.Equal(rows.size(), size_t(0), "rows left");
            check.Equal(test::Exists(dir / "a/x.tmp"), false, "file still there");
            return check.Status();
        });
        if (rc == test::kCannotMount) GTEST_SKIP() << "needs root for a bind mount in a private mount namespace";
        EXPECT_EQ(rc, 0) << "method " << method;
        test::RemoveAll(dir / "junk/x.tmp");
        ForgetHomeTrash();
    }
}

TEST(Cleaner, UidMinFromLoginDefs) {
    const struct {
        const char* text;
        uint32_t uidMin;
    } cases[] = {
        {"", 1000},
        {"UID_MIN 500\n", 500},
        {"# UID_MIN 10\nUID_MAX 60000\n", 1000},
        {"UID_MIN\t\t\t 2000\nSYS_UID_MIN 100\n", 2000},
        {"UID_MIN lots\n", 1000},
        {"UID_MIN -5\n", 1000},
    };
    for (const auto& c : cases) EXPECT_EQ(UidMinFromLoginDefs(c.text), c.uidMin) << c.text;
}

}  // namespace
}  // namespace tarnwell
