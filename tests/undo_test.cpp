// Undo of the last clean: what went into the Trash or a junk folder (on the same
// file system or another) comes back byte for byte with its mode and times; what
// happened to a file meanwhile is reported and nothing is guessed or replaced.
#include "clean/undo.h"

#ifndef _WIN32
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>

#include "clean/cleaner.h"
#include "clean/trash.h"
#include "clean/trash_send.h"
#include "platform/atomic_file.h"
#include "platform/paths.h"
#include "support/clean_fixture.h"
#include "support/fixture.h"

namespace tarnwell {
namespace {

using test::TempDir;

const std::vector<platform::MountInfo> kNoMounts;  // the home trash alone
std::string HomeTrash() { return JoinPath(platform::DataHome(), "Trash"); }

// Where the clean sends the files: the Trash, a junk folder beside them, or one on
// another file system (/dev/shm), which the move crosses by copying.
enum class Place { Trash, JunkFolder, JunkFolderElsewhere };

std::string PlaceName(const testing::TestParamInfo<Place>& info) {
    switch (info.param) {
        case Place::Trash: return "Trash";
        case Place::JunkFolder: return "JunkFolder";
        case Place::JunkFolderElsewhere: return "JunkFolderElsewhere";
    }
    return {};
}

// Everything of a file that undo must bring back.
struct Snapshot {
    std::string bytes;  // the contents, or a link's target
    bool link = false;
    uint32_t mode = 0;  // on Windows: whether it is read-only
    uint32_t owner = 0;
    int64_t atimeNs = 0, mtimeNs = 0;
    friend bool operator==(const Snapshot&, const Snapshot&) = default;
};

std::ostream& operator<<(std::ostream& os, const Snapshot& s) {
    return os << (s.link ? "link to " : "") << s.bytes.size() << " bytes, mode " << std::oct << s.mode << std::dec
              << ", owner " << s.owner << ", atime " << s.atimeNs << ", mtime " << s.mtimeNs;
}

#ifdef _WIN32
// Windows keeps no mode or owner that undo brings back: what it does keep.
Snapshot Take(const std::string& path) {
    platform::FileStatus st;
    Snapshot s;
    if (!platform::StatusOf(path, platform::Links::kNoFollow, st)) return s;
    s.mode = st.readOnly;
    s.mtimeNs = st.modifiedNs;
    s.bytes = test::ReadFile(path);
    return s;
}

void Make(const std::string& path, const std::string& bytes, uint32_t mode, int64_t mtime) {
    test::WriteFile(path, bytes);
    test::SetModifiedNs(path, mtime * 1000000000 + 123456789);
    if (!(mode & 0200))
        std::filesystem::permissions(test::FsPath(path), std::filesystem::perms::owner_write,
                                     std::filesystem::perm_options::remove);
}
#else
int64_t Ns(const timespec& t) { return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec; }

// The status is read before the contents, and the access time the reading moved is
// put back: the snapshot leaves the file as it was.
Snapshot Take(const std::string& path) {
    struct stat st{};
    Snapshot s;
    if (lstat(path.c_str(), &st) != 0) return s;
    s.link = S_ISLNK(st.st_mode);
    s.mode = st.st_mode;
    s.owner = st.st_uid;
    s.atimeNs = Ns(st.st_atim);
    s.mtimeNs = Ns(st.st_mtim);
    if (s.link) {
        char target[4096];
        ssize_t n = readlink(path.c_str(), target, sizeof target);
        s.bytes.assign(target, n > 0 ? size_t(n) : 0);
    } else {
        s.bytes = test::ReadFile(path);
    }
    const timespec times[2] = {st.st_atim, st.st_mtim};
    utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW);
    return s;
}

// A file with its own mode and times, set to the nanosecond.
void Make(const std::string& path, const std::string& bytes, mode_t mode, int64_t mtime) {
    test::WriteFile(path, bytes);
    chmod(path.c_str(), mode);
    const timespec times[2] = {{mtime + 86400 * 40, 987654321}, {mtime, 123456789}};
    utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW);
}
#endif

#ifdef _WIN32
// Whether adding a file to a folder changes the creation time the system reports
// for the folder.
bool FolderBirthMoves(const std::string& folder) {
    platform::FileStatus before, after;
    test::MakeDir(folder);
    platform::StatusOf(folder, platform::Links::kNoFollow, before);
    test::WriteFile(folder + "/a", "a");
    platform::StatusOf(folder, platform::Links::kNoFollow, after);
    test::RemoveAll(folder);
    return before.birthNs != after.birthNs;
}

// Where it moves (Wine 8 takes it from the last change), every folder a clean
// emptied would look made anew: the journal is made to say what a file system
// without creation times gives, and the folders are told by their numbers alone.
void ForgetFolderBirths() {
    Journal journal;
    ASSERT_TRUE(ReadJournal(journal));
    std::string text = JournalHead(journal.method, journal.started, journal.into);
    for (JournalRecord r : journal.records) {
        r.folderBirthNs = 0;
        text += JournalLine(r);
    }
    ASSERT_TRUE(platform::WriteFileAtomically(JournalPath(), text));
}
#endif

std::map<std::string, std::string> Reasons(const UndoOutcome& outcome) {
    std::map<std::string, std::string> reasons;
    for (const auto& n : outcome.notRestored) reasons[n.path] = n.reason;
    return reasons;
}

class Undo : public ::testing::TestWithParam<Place> {
protected:
    void SetUp() override {
#ifdef _WIN32
        if (GetParam() == Place::Trash) GTEST_SKIP() << "on Windows the Recycle Bin gives its files back itself";
        if (GetParam() == Place::JunkFolderElsewhere) GTEST_SKIP() << "no second file system under Wine";
        birthMoves_ = FolderBirthMoves(src_ / "probe");
#else
        test::RemoveAll(HomeTrash());
        if (GetParam() == Place::JunkFolderElsewhere) {
            elsewhere_ = std::make_unique<TempDir>("/dev/shm");
            struct stat a{}, b{};
            stat(src_.path().c_str(), &a);
            stat(elsewhere_->path().c_str(), &b);
            if (a.st_dev == b.st_dev) GTEST_SKIP() << "/dev/shm is on the file system of the test folder";
        }
#endif
        junk_ = GetParam() == Place::JunkFolderElsewhere ? *elsewhere_ / "junk" : src_ / "junk";
        test::MakeDir(junk_);
    }

    // Cleans the files at `paths` (relative to the source folder, which is the
    // place cleaned, as a scan of it finds them) by the method of the test's place.
    CleanCounters Clean(const std::vector<std::string>& paths) {
        FoundFiles rows;
        auto place = PlaceFolder(src_.path());
        for (const auto& p : paths) {
            std::shared_ptr<const FoundFolder> folder = place;
            for (size_t at = 0, slash; (slash = p.find('/', at)) != std::string::npos; at = slash + 1) {
                auto below = std::make_shared<FoundFolder>();
                below->path = folder->path + "/" + p.substr(at, slash - at);
                platform::FileStatus st;
                platform::StatusOf(below->path, platform::Links::kFollow, st);
                below->dev = st.id.dev;
                below->ino = st.id.ino;
                below->parent = folder;
                folder = below;
            }
            rows.push_back(test::RowFor(src_ / p));
            rows.back().folder = folder;
        }
        Config config;
        config.method = GetParam() == Place::Trash ? kMoveToRecycleBin : kMoveToFolder;
        config.folder = junk_;
        CleanCounters counters = CleanFoundFiles(rows, config, {.trashMounts = &kNoMounts});
#ifdef _WIN32
        if (birthMoves_) ForgetFolderBirths();
#endif
        return counters;
    }

    // Where the clean put the file of that name.
    std::string Where(const std::string& name) const {
        return GetParam() == Place::Trash ? HomeTrash() + "/files/" + name : junk_ + "/" + name;
    }
    // The same as the reasons name it, as users write paths.
    std::string ShownWhere(const std::string& name) const { return NativePath(Where(name)); }
    std::string Info(const std::string& name) const { return HomeTrash() + "/info/" + name + ".trashinfo"; }
    bool InTrash() const { return GetParam() == Place::Trash; }

    TempDir src_;
    std::unique_ptr<TempDir> elsewhere_;
    std::string junk_;
    bool birthMoves_ = false;
};

TEST_P(Undo, PutsEveryFileBackAsItWas) {
#ifdef _WIN32
    // Names Windows allows, and a read-only file in place of the link: Wine makes none.
    const std::string odd = "sub/b c.tmp", bad = "\xc3\xa9t\xc3\xa9.tmp", last = "ro.tmp";
#else
    const std::string odd = "sub/b c\n.tmp", bad = "bad\xff.tmp", last = "link.tmp";
#endif
    const std::vector<std::string> files = {"a.tmp", odd, bad, last, "big.tmp"};
    Make(src_ / "a.tmp", "alpha", 0640, 1577934245);
    Make(src_ / odd, "", 0600, 1262304000);
    Make(src_ / bad, "x", 0755, 1700000000);
    std::string big(1 << 20, '\0');
    for (size_t i = 0; i < big.size(); ++i) big[i] = char(i * 7 + i / 4096);
    Make(src_ / "big.tmp", big, 0444, 1600000000);
#ifdef _WIN32
    Make(src_ / last, "r", 0444, 1500000000);
#else
    test::MakeLink("a.tmp", src_ / "link.tmp");
    const timespec linkTimes[2] = {{1500000000, 1}, {1400000000, 2}};
    utimensat(AT_FDCWD, (src_ / "link.tmp").c_str(), linkTimes, AT_SYMLINK_NOFOLLOW);
#endif
    std::map<std::string, Snapshot> before;
    for (const auto& f : files) before[f] = Take(src_ / f);

    CleanCounters counters = Clean(files);
    ASSERT_EQ(counters.processedCount, int32_t(files.size()));
    EXPECT_EQ(counters.journal.records, int32_t(files.size()));
    EXPECT_EQ(counters.journal.err, 0);
    for (const auto& f : files) ASSERT_FALSE(test::Exists(src_ / f)) << f;

    Journal journal;
    ASSERT_TRUE(ReadJournal(journal));
    EXPECT_EQ(journal.started, counters.journal.started);
    EXPECT_EQ(UndoSummary(journal), "Put back 5 files, 1024 KB, from " + (InTrash() ? "the Trash" : NativePath(junk_)));

    UndoOutcome outcome = UndoLastClean({.clean = counters.journal.started});
    EXPECT_EQ(outcome.restored, int32_t(files.size()));
    EXPECT_TRUE(outcome.notRestored.empty()) << outcome.notRestored[0].path << ": " << outcome.notRestored[0].reason;
    EXPECT_EQ(outcome.problem, "");
    EXPECT_EQ(UndoAnswer(outcome), std::vector<std::string>{"Restored: 5"});
    EXPECT_EQ(UndoOutcomeText(outcome), "Restored 5 files");
    for (const auto& f : files) EXPECT_EQ(Take(src_ / f), before[f]) << f;
    std::string left;
#ifdef _WIN32
    left = test::ListNames(junk_);
#else
    test::Shell("ls -A '" + junk_ + "' '" + HomeTrash() + "/files' '" + HomeTrash() + "/info' 2>/dev/null", &left);
#endif
    EXPECT_EQ(left.find(".tmp"), std::string::npos) << left;

    // Nothing is left to undo, and a second undo says so without touching anything.
    ASSERT_TRUE(ReadJournal(journal));
    EXPECT_EQ(NothingToUndoText(journal), "Nothing left to undo of the last clean");
    const UndoOutcome again = UndoLastClean();
    EXPECT_EQ(UndoAnswer(again), std::vector<std::string>{"Nothing left to undo of the last clean"});
    EXPECT_EQ(UndoOutcomeText(again), "Nothing left to undo of the last clean");
}

// Each file of one clean meets something else before the undo. The files that may
// still go back stay recorded and go back on the next undo once the way is clear.
TEST_P(Undo, ReportsWhatHappenedMeanwhile) {
    const std::vector<std::string> files = {"taken.tmp", "gone/x.tmp", "removed.tmp",
                                            "swapped.tmp", "byhand.tmp", "plain.tmp"};
    for (const auto& f : files) test::WriteFile(src_ / f, "was " + f);
    ASSERT_EQ(Clean(files).processedCount, 6);

    test::WriteFile(src_ / "taken.tmp", "a new file");
    test::RemoveAll(src_ / "gone");
    test::RemoveAll(Where("removed.tmp"));
    test::RemoveAll(Info("removed.tmp"));
    test::RemoveAll(Where("swapped.tmp"));
    test::WriteFile(Where("swapped.tmp"), "another file");
    // Moved back by hand: across file systems that makes a copy, with the file's
    // size and time, as an undo's own copy has.
#ifdef _WIN32
    std::filesystem::rename(test::FsPath(Where("byhand.tmp")), test::FsPath(src_ / "byhand.tmp"));
#else
    ASSERT_EQ(test::Shell("mv '" + Where("byhand.tmp") + "' '" + src_ / "byhand.tmp" + "'"), 0);
#endif

    UndoOutcome outcome = UndoLastClean();
    EXPECT_EQ(outcome.restored, 1);
    EXPECT_EQ(outcome.alreadyBack, 1);
    auto stays = [&](const char* name) {
        return InTrash() ? std::string("it stays in the Trash") : "it stays in " + ShownWhere(name);
    };
    const std::string holder = InTrash() ? "the Trash" : ShownWhere("swapped.tmp");
    auto reasons = Reasons(outcome);
    EXPECT_EQ(reasons.size(), 4u);
    EXPECT_EQ(reasons[src_ / "taken.tmp"],
              "a file of that name is there now; " + stays("taken.tmp"));
    EXPECT_EQ(reasons[src_ / "gone/x.tmp"], "its folder is gone; " + stays("x.tmp"));
    EXPECT_EQ(reasons[src_ / "removed.tmp"], InTrash() ? "no longer in the Trash (emptied, or taken out another way)"
                                                       : "no longer in the junk folder as " + ShownWhere("removed.tmp"));
    EXPECT_EQ(reasons[src_ / "swapped.tmp"], holder + " holds another file under its name now; it is left alone");
    EXPECT_EQ(outcome.left, 2);
    EXPECT_EQ(UndoAnswer(outcome), (std::vector<std::string>{"Restored: 1", "Already back: 1", "Not restored: 4"}));
    EXPECT_EQ(UndoOutcomeText(outcome), "Restored 1 file; 1 already back; 4 not restored");
    EXPECT_EQ(test::ReadFile(src_ / "byhand.tmp"), "was byhand.tmp");

    EXPECT_EQ(test::ReadFile(src_ / "plain.tmp"), "was plain.tmp");
    EXPECT_EQ(test::ReadFile(src_ / "taken.tmp"), "a new file");
    EXPECT_EQ(test::ReadFile(Where("taken.tmp")), "was taken.tmp");
    EXPECT_EQ(test::ReadFile(Where("swapped.tmp")), "another file");
    EXPECT_FALSE(test::Exists(src_ / "gone"));
    EXPECT_FALSE(test::Exists(src_ / "swapped.tmp"));
    if (InTrash()) {
        EXPECT_TRUE(test::Exists(Info("taken.tmp")));
        EXPECT_TRUE(test::Exists(Info("x.tmp")));
        EXPECT_FALSE(test::Exists(Info("plain.tmp")));
        EXPECT_FALSE(test::Exists(Info("byhand.tmp")));
    }

    // A folder made anew where the old one was is not the folder the file came
    // from: the file stays where it is, still recorded.
    test::RemoveAll(src_ / "taken.tmp");
    test::MakeDir(src_ / "gone");
    outcome = UndoLastClean();
    EXPECT_EQ(outcome.restored, 1);
    EXPECT_EQ(Reasons(outcome)[src_ / "gone/x.tmp"], "its folder was replaced; " + stays("x.tmp"));
    EXPECT_EQ(outcome.left, 1);
    EXPECT_EQ(test::ReadFile(src_ / "taken.tmp"), "was taken.tmp");
    EXPECT_FALSE(test::Exists(src_ / "gone/x.tmp"));
    EXPECT_EQ(test::ReadFile(Where("x.tmp")), "was gone/x.tmp");
}

// An undo killed between linking in its copy of a file (across file systems, a
// new inode) and removing the one in the junk folder leaves the file twice. The
// next undo knows the copy as the file brought back: the size and time the journal
// records and the same bytes. What is left in the junk folder goes; a file with
// other bytes under that name is still not taken for it. A kill after the removal,
// before the journal was written back, leaves the copy alone: back already too.
TEST_P(Undo, FinishesAFileAKilledUndoBroughtBackAsACopy) {
    if (GetParam() != Place::JunkFolderElsewhere) GTEST_SKIP() << "only a junk folder on another file system is copied back";
    Make(src_ / "a.tmp", "alpha", 0640, 1577934245);
    Make(src_ / "b.tmp", "bravo", 0640, 1577934245);
    Make(src_ / "c.tmp", "charlie", 0640, 1577934245);
    const Snapshot before = Take(src_ / "a.tmp");
    ASSERT_EQ(Clean({"a.tmp", "b.tmp", "c.tmp"}).processedCount, 3);
    // The state the kill leaves, made directly: a copy with the file's times.
    ASSERT_EQ(test::Shell("cp -p '" + Where("a.tmp") + "' '" + src_ / "a.tmp" + "'"), 0);
    test::WriteFile(src_ / "b.tmp", "BRAVO");
    ASSERT_EQ(test::Shell("touch -r '" + Where("b.tmp") + "' '" + src_ / "b.tmp" + "'"), 0);
    ASSERT_EQ(test::Shell("mv '" + Where("c.tmp") + "' '" + src_ / "c.tmp" + "'"), 0);

    UndoOutcome outcome = UndoLastClean();
    EXPECT_EQ(outcome.restored, 0);
    EXPECT_EQ(outcome.alreadyBack, 2);
    EXPECT_EQ(Reasons(outcome), (std::map<std::string, std::string>{
                                    {src_ / "b.tmp", "a file of that name is there now; it stays in " +
                                                         ShownWhere("b.tmp")}}));
    // As the copy was (comparing its bytes may have read it: the access time aside).
    Snapshot after = Take(src_ / "a.tmp");
    after.atimeNs = before.atimeNs;
    EXPECT_EQ(after, before);
    EXPECT_FALSE(test::Exists(Where("a.tmp")));
    EXPECT_EQ(test::ReadFile(Where("b.tmp")), "bravo");
    EXPECT_EQ(test::ReadFile(src_ / "b.tmp"), "BRAVO");
    EXPECT_EQ(test::ReadFile(src_ / "c.tmp"), "charlie");
    EXPECT_EQ(outcome.left, 1);
}

// Whoever can replace a folder on the way chooses nothing: a file goes back only
// into the very folder it came from, reached from the cleaned place without links.
// Anything else leaves it where the clean put it, reported and still recorded.
TEST_P(Undo, NeverIntoAFolderPutInPlaceOfItsOwn) {
#ifdef _WIN32
    GTEST_SKIP() << "the folders are changed by POSIX shell commands, links among them";
#else
    struct Case {
        const char* what;
        const char* change;  // run in the source folder after the clean
    };
    const Case cases[] = {
        {"a link to another folder", "rmdir sub/deep && ln -s ../elsewhere sub/deep"},
        {"a folder made anew", "rmdir sub/deep && mkdir sub/deep"},
        {"a link on the way", "mv sub sub.old && ln -s sub.old sub"},
        {"a folder on the way made anew, the old one inside", "mv sub sub.old && mkdir sub && mv sub.old/deep sub/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const char* name : {"sub", "sub.old", "elsewhere"}) test::RemoveAll(src_ / name);
        test::MakeDir(src_ / "elsewhere");
        test::WriteFile(src_ / "sub/deep/a.tmp", "precious");
        CleanCounters counters = Clean({"sub/deep/a.tmp"});
        ASSERT_EQ(counters.processedCount, 1);
        ASSERT_EQ(test::Shell("cd '" + src_.path() + "' && " + c.change), 0);

        UndoOutcome outcome = UndoLastClean();
        const bool sameFolder = std::string(c.what).find("the old one inside") != std::string::npos;
        if (sameFolder) {
            // The very folder, moved under a new one: it is still where the file came from.
            EXPECT_EQ(outcome.restored, 1);
            EXPECT_EQ(test::ReadFile(src_ / "sub/deep/a.tmp"), "precious");
            continue;
        }
        EXPECT_EQ(outcome.restored, 0);
        EXPECT_EQ(Reasons(outcome)[src_ / "sub/deep/a.tmp"],
                  "its folder was replaced; " + (InTrash() ? std::string("it stays in the Trash") : "it stays in " + ShownWhere("a.tmp")));
        EXPECT_EQ(outcome.left, 1);
        EXPECT_FALSE(test::Exists(src_ / "elsewhere/a.tmp"));
        EXPECT_FALSE(test::Exists(src_ / "sub/deep/a.tmp"));
        EXPECT_FALSE(test::Exists(src_ / "sub.old/deep/a.tmp"));
        EXPECT_EQ(test::ReadFile(Where("a.tmp")), "precious");
        unlink(Where("a.tmp").c_str());
        unlink(Info("a.tmp").c_str());
    }
#endif
}

// Where the file system keeps no birth time, a file under the recorded number is
// checked by what is kept: another size or modification time is another file.
TEST_P(Undo, NoBirthTimeStillTellsAnotherFile) {
    test::WriteFile(src_ / "a.tmp", "was a");
    test::WriteFile(src_ / "b.tmp", "was b");
    ASSERT_EQ(Clean({"a.tmp", "b.tmp"}).processedCount, 2);
    Journal journal;
    ASSERT_TRUE(ReadJournal(journal));
    std::string text = JournalHead(journal.method, journal.started, journal.into);
    for (JournalRecord r : journal.records) {
        r.birthNs = r.fileBirthNs = 0;
        text += JournalLine(r);
    }
    ASSERT_TRUE(platform::WriteFileAtomically(JournalPath(), text));
    test::WriteFile(Where("b.tmp"), "written over, same inode");  // as a reused number would look

    UndoOutcome outcome = UndoLastClean();
    EXPECT_EQ(outcome.restored, 1);
    EXPECT_EQ(test::ReadFile(src_ / "a.tmp"), "was a");
    EXPECT_EQ(Reasons(outcome)[src_ / "b.tmp"],
              (InTrash() ? std::string("the Trash") : ShownWhere("b.tmp")) +
                  " holds another file under its name now; it is left alone");
    EXPECT_FALSE(test::Exists(src_ / "b.tmp"));
}

// Killed by its journal's write at a known line (the journal crosses a file size
// limit there): every file that left its place has its line, so undo brings each
// one back, and none is in two places.
TEST_P(Undo, KilledWhileWritingALineLeavesNoFileUnrecorded) {
#ifdef _WIN32
    GTEST_SKIP() << "kills a child made by fork";
#else
    std::vector<std::string> files;
    // Some 300 lines fit: on another file system that is past the first batch of copies.
    for (int i = 0; i < 1000; ++i) {
        files.push_back("f" + std::to_string(i) + ".tmp");
        test::WriteFile(src_ / files.back(), "file " + std::to_string(i));
    }
    int status = test::KilledInChild([&] { Clean(files); }, 80 << 10);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    size_t moved = 0;
    for (const auto& f : files) {
        const bool there = test::Exists(Where(f)), home = test::Exists(src_ / f);
        EXPECT_NE(there, home) << f << " is in exactly one place";
        moved += there;
    }
    EXPECT_GT(moved, 0u);
    EXPECT_LT(moved, files.size());

    UndoOutcome outcome = UndoLastClean();
    EXPECT_TRUE(outcome.notRestored.empty()) << outcome.notRestored[0].path << ": " << outcome.notRestored[0].reason;
    EXPECT_EQ(outcome.restored, int32_t(moved));
    for (size_t i = 0; i < files.size(); ++i) {
        EXPECT_EQ(test::ReadFile(src_ / files[i]), "file " + std::to_string(i));
        EXPECT_FALSE(test::Exists(Where(files[i]))) << files[i];
    }
#endif
}

INSTANTIATE_TEST_SUITE_P(Places, Undo,
                         ::testing::Values(Place::Trash, Place::JunkFolder, Place::JunkFolderElsewhere), PlaceName);

// Emptying the Trash after the clean: each file is reported gone, nothing appears
// at its path, and the journal has nothing left to undo.
TEST(UndoAfterEmptying, SaysWhichFilesAreGone) {
#ifdef _WIN32
    GTEST_SKIP() << "on Windows the Recycle Bin gives its files back itself";
#else
    test::RemoveAll(HomeTrash());
    TempDir dir;
    test::WriteFile(dir / "a.tmp", "a");
    test::WriteFile(dir / "b.tmp", "b");
    FoundFiles rows{test::RowFor(dir / "a.tmp"), test::RowFor(dir / "b.tmp")};
    Config config;
    config.method = kMoveToRecycleBin;
    ASSERT_EQ(CleanFoundFiles(rows, config, {.trashMounts = &kNoMounts}).processedCount, 2);
    EXPECT_EQ(EmptyRecycleBin(&kNoMounts).removed, 2u);

    UndoOutcome outcome = UndoLastClean();
    EXPECT_EQ(outcome.restored, 0);
    auto reasons = Reasons(outcome);
    for (const char* name : {"a.tmp", "b.tmp"}) {
        EXPECT_EQ(reasons[dir / name], "no longer in the Trash (emptied, or taken out another way)") << name;
        EXPECT_FALSE(test::Exists(dir / name)) << name;
    }
    EXPECT_EQ(outcome.left, 0);
    Journal journal;
    ASSERT_TRUE(ReadJournal(journal));
    EXPECT_EQ(NothingToUndoText(journal), "Nothing left to undo of the last clean");
#endif
}

// A clean killed after three of six files, one more record cut short by the kill:
// the undo puts back the three, and the rest never moved.
TEST(UndoAfterKill, PutsBackWhatTheCleanDid) {
#ifdef _WIN32
    GTEST_SKIP() << "kills a child made by fork";
#else
    test::RemoveAll(HomeTrash());
    TempDir dir;
    FoundFiles rows;
    for (int i = 0; i < 6; ++i) {
        test::WriteFile(dir / ("f" + std::to_string(i) + ".tmp"), std::to_string(i));
        rows.push_back(test::RowFor(dir / ("f" + std::to_string(i) + ".tmp")));
    }
    std::fflush(nullptr);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        Config config;
        config.method = kMoveToRecycleBin;
        CleanFoundFiles(rows, config, {.progress = [](int32_t done, int32_t) {
                                           if (done == 3) kill(getpid(), SIGKILL);
                                       },
                                       .trashMounts = &kNoMounts});
        _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    // The next record as the kill cut it: between two pages.
    FILE* journal = std::fopen(JournalPath().c_str(), "a");
    ASSERT_NE(journal, nullptr);
    std::string cut = "1 2 3 4 " + dir / "f3.tmp";
    std::fseek(journal, 0, SEEK_END);
    const long size = std::ftell(journal);
    cut.resize(static_cast<size_t>(4096 - size % 4096), ' ');
    std::fputs(cut.c_str(), journal);
    std::fclose(journal);

    UndoOutcome outcome = UndoLastClean();
    EXPECT_EQ(outcome.restored, 3);
    EXPECT_TRUE(outcome.notRestored.empty());
    EXPECT_EQ(outcome.problem, "");
    for (int i = 0; i < 6; ++i) EXPECT_EQ(test::ReadFile(dir / ("f" + std::to_string(i) + ".tmp")), std::to_string(i));
    std::string left;
    test::Shell("ls -A '" + HomeTrash() + "/files' '" + HomeTrash() + "/info'", &left);
    EXPECT_EQ(left.find(".tmp"), std::string::npos) << left;
#endif
}

// A batch of moves to another file system killed at each of its stages: while
// copying, once the copies are linked in (one source gone), halfway through the
// sources, and with every source gone. Then either undo or the next clean into
// the folder: every file ends in exactly one place, whole.
struct KillStage {
    const char* name;
    int32_t atProgress;  // killed when this many files are done; 0: while copying
    bool undo;           // then undo; else the next clean moves the rest
};

class UndoAfterBatchKill : public ::testing::TestWithParam<KillStage> {};

TEST_P(UndoAfterBatchKill, LeavesEveryFileInOnePlace) {
#ifdef _WIN32
    GTEST_SKIP() << "kills a child made by fork, across file systems";
#else
    const KillStage stage = GetParam();
    test::Shell("rm -rf '" + platform::StateHome() + "/Corvenhall/Tarnwell'");
    TempDir src;
    TempDir elsewhere("/dev/shm");
    struct stat a{}, b{};
    stat(src.path().c_str(), &a);
    stat(elsewhere.path().c_str(), &b);
    if (a.st_dev == b.st_dev) GTEST_SKIP() << "/dev/shm is on the file system of the test folder";
    const std::string junk = elsewhere / "junk";
    test::MakeDir(junk);
    std::vector<std::string> names, contents;
    FoundFiles rows;
    for (int i = 0; i < 300; ++i) {
        names.push_back("s" + std::to_string(i % 7) + "/f" + std::to_string(i) + ".tmp");
        contents.push_back(i == 100 ? std::string(4 << 20, 'L') : "file " + std::to_string(i));
        test::WriteFile(src / names.back(), contents.back());
        rows.push_back(test::RowFor(src / names.back()));
    }
    Config config;
    config.method = kMoveToFolder;
    config.folder = junk;
    const int32_t at = stage.atProgress;
    int status = test::KilledInChild(
        [&] {
            CleanFoundFiles(rows, config, {.progress = [at](int32_t done, int32_t) {
                                               if (at > 0 && done == at) kill(getpid(), SIGKILL);
                                           }});
        },
        at == 0 ? size_t(2) << 20 : 0);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    auto base = [](const std::string& n) { return n.substr(n.rfind('/') + 1); };
    size_t twice = 0;
    for (const auto& n : names) twice += test::Exists(src / n) && test::Exists(junk + "/" + base(n));
    if (at == 1) {
        EXPECT_EQ(twice, 255u);  // what the kill leaves: copies in, their sources still there
    }

    if (stage.undo) {
        UndoOutcome outcome = UndoLastClean();
        EXPECT_TRUE(outcome.notRestored.empty()) << outcome.notRestored[0].path << ": " << outcome.notRestored[0].reason;
    } else {
        FoundFiles rest;
        for (const auto& n : names)
            if (test::Exists(src / n)) rest.push_back(test::RowFor(src / n));
        CleanCounters counters = CleanFoundFiles(rest, config);
        EXPECT_EQ(counters.notProcessed, 0);
    }
    for (size_t i = 0; i < names.size(); ++i) {
        const std::string home = src / names[i], there = junk + "/" + base(names[i]);
        const bool atHome = test::Exists(home), inJunk = test::Exists(there);
        ASSERT_NE(atHome, inJunk) << names[i] << " is in exactly one place";
        EXPECT_EQ(atHome, stage.undo) << names[i];
        EXPECT_EQ(test::ReadFile(atHome ? home : there), contents[i]) << names[i];
    }
#endif
}

INSTANTIATE_TEST_SUITE_P(
    Stages, UndoAfterBatchKill,
    ::testing::Values(KillStage{"WhileCopyingThenUndo", 0, true}, KillStage{"WhileCopyingThenClean", 0, false},
                      KillStage{"CopiesLinkedInThenUndo", 1, true}, KillStage{"CopiesLinkedInThenClean", 1, false},
                      KillStage{"HalfTheSourcesThenUndo", 128, true},
                      KillStage{"HalfTheSourcesThenClean", 128, false},
                      KillStage{"AllSourcesGoneThenUndo", 256, true},
                      KillStage{"AllSourcesGoneThenClean", 256, false}),
    [](const testing::TestParamInfo<KillStage>& info) { return std::string(info.param.name); });

// A file trashed on another file system went into that file system's own trash
// (shared .Trash/UID or .Trash-UID): it comes back from there.
TEST(UndoFromTopTrash, PutsBackFromTheTrashOfItsFileSystem) {
#ifdef _WIN32
    GTEST_SKIP() << "a trash per file system is the freedesktop Trash's";
#else
    const std::string uid = std::to_string(geteuid());
    for (const char* shared : {"mkdir .Trash && chmod 1777 .Trash", "true"}) {
        SCOPED_TRACE(shared);
        TempDir dir;
        const std::string top = dir / "top";
        test::MakeDir(top);
        int rc = test::WithTmpfs(top, "1m", [&] {
            test::ChildChecks check;
            test::Shell("cd '" + top + "' && " + shared);
            const std::string trash = top + (std::string(shared) == "true" ? "/.Trash-" : "/.Trash/") + uid;
            test::WriteFile(top + "/sub/a.tmp", "on the tmpfs");
            FoundFiles rows{test::RowFor(top + "/sub/a.tmp")};
            Config config;
            config.method = kMoveToRecycleBin;
            check.Equal(CleanFoundFiles(rows, config, {.trashMounts = &kNoMounts}).processedCount, 1, "trashed");
            check.True(test::Exists(trash + "/files/a.tmp"), "in " + trash);
            UndoOutcome outcome = UndoLastClean();
            check.Equal(outcome.restored, 1, "restored");
            check.Equal(test::ReadFile(top + "/sub/a.tmp"), std::string("on the tmpfs"), "back in place");
            check.Equal(test::Exists(trash + "/info/a.tmp.trashinfo"), false, ".trashinfo left");
            return check.Status();
        });
        if (rc == test::kCannotMount) GTEST_SKIP() << "needs root to mount a tmpfs in a private namespace";
        EXPECT_EQ(rc, 0);
    }
#endif
}

// The window undoes the clean it ran: once another clean is recorded, nothing moves.
TEST(UndoOfOneClean, RefusedOnceAnotherIsRecorded) {
    TempDir dir;
    test::WriteFile(dir / "a.tmp", "a");
#ifdef _WIN32
    // The Recycle Bin gives its files back itself: a junk folder's clean here.
    const bool birthMoves = FolderBirthMoves(dir / "probe");
    test::MakeDir(dir / "junk");
#else
    test::RemoveAll(HomeTrash());
#endif
    FoundFiles rows{test::RowFor(dir / "a.tmp")};
    Config config;
#ifdef _WIN32
    config.method = kMoveToFolder;
    config.folder = dir / "junk";
#else
    config.method = kMoveToRecycleBin;
#endif
    auto counters = CleanFoundFiles(rows, config, {.trashMounts = &kNoMounts});
    ASSERT_NE(counters.journal.started, 0);
#ifdef _WIN32
    if (birthMoves) ForgetFolderBirths();
#endif
    UndoOutcome outcome = UndoLastClean({.clean = counters.journal.started + 1});
    EXPECT_TRUE(outcome.otherClean);
    EXPECT_EQ(UndoAnswer(outcome),
              std::vector<std::string>{"Not undone: another clean has been recorded since this one"});
    EXPECT_EQ(UndoOutcomeText(outcome), "Not undone: another clean has been recorded since this one");
    EXPECT_FALSE(test::Exists(dir / "a.tmp"));
    const UndoOutcome one = UndoLastClean({.clean = counters.journal.started});
    EXPECT_EQ(one.restored, 1);
    EXPECT_EQ(UndoOutcomeText(one), "Restored 1 file");
    EXPECT_TRUE(test::Exists(dir / "a.tmp"));
}

// A journal that could not be read tried nothing: its problem is the answer. One
// read, with files restored, leaves the problem to the report's lines.
TEST(UndoOutcomeText, ProblemStandsAloneOnlyWhenNothingWasTried) {
    UndoOutcome unread;
    unread.problem = "The journal of the last clean cannot be read: Permission denied";
    EXPECT_EQ(UndoOutcomeText(unread), unread.problem);
    UndoOutcome some = unread;
    some.restored = 2;
    EXPECT_EQ(UndoOutcomeText(some), "Restored 2 files");
    UndoOutcome back;
    back.alreadyBack = 2;
    EXPECT_EQ(UndoOutcomeText(back), "Restored 0 files; 2 already back");
}

}  // namespace
}  // namespace tarnwell
