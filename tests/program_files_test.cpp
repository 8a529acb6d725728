// Files an older version kept outside Corvenhall/Tarnwell: moved in once, never
// overwritten, never lost.
#include "clean/journal.h"
#include "settings/filter_catalogue.h"
#include "settings/program_files.h"

#include "support/clean_fixture.h"
#include "support/fixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#ifndef _WIN32
#include <sys/mount.h>
#endif

using namespace tarnwell;

namespace {

// Catalogue text for the old place, with CR LF line ends; its single mask "*.old" is how the tests
// tell that this file, and not some other, was the one loaded.
constexpr std::string_view kOldCatalogue = "[filters]\r\n*.old=Kept from before\r\n";
// Journal text for the old place; ReadJournal has to accept it, since
// AMovedJournalIsReadAtItsNewPlace asserts the read succeeds and reports started as 1.
constexpr std::string_view kJournal = "tarnwell-journal 2 trash 1 -\n";

// Points the data and state home variables into the temporary folder, so every path that
// LoadFilterCatalogue, JournalPath and ReadJournal work out lies under dir and can be built by the
// four helpers below.
class ProgramFiles : public ::testing::Test {
protected:
    void SetUp() override {
        test::SetEnv(test::kDataHomeVariable, (dir / "data").c_str());
        test::SetEnv(test::kStateHomeVariable, (dir / "state").c_str());
    }
    // The old catalogue sits straight in the data home, the new one two folders down; the journal
    // moves from state/Tarnwell to state/Corvenhall/Tarnwell.
    std::string oldCatalogue() const { return dir / "data/filters.dat"; }
    std::string newCatalogue() const { return dir / "data/Corvenhall/Tarnwell/filters.dat"; }
    std::string oldJournal() const { return dir / "state/Tarnwell/last-clean.journal"; }
    std::string newJournal() const { return dir / "state/Corvenhall/Tarnwell/last-clean.journal"; }
    // The masks the catalogue gives now, with the load's notice.
    std::pair<std::vector<std::string>, std::string> Masks() const {
        // Each call loads afresh, so each call is also a chance for the catalogue to be moved in;
        // masks come back in the order the load gives them.
        auto loaded = LoadFilterCatalogue();
        std::vector<std::string> masks;
        for (const auto& f : loaded.filters) masks.push_back(f.mask);
        return {masks, loaded.file.notice};
    }
    test::TempDir dir;
};

// Runs the same four cases for both kinds of file, starting each from empty data and state homes.
TEST_F(ProgramFiles, OldFilesMoveInOnlyWhenTheyAreOursAndNothingIsThere) {
    struct Case {
        const char* what;
        std::string oldBytes;     // at the old place; "" for nothing
        std::string newBytes;     // already at the new place; "" for nothing
        bool moved;
    };
    const std::string journal(kJournal);
    const std::string catalogue(kOldCatalogue);
    for (bool isJournal : {false, true}) {
#ifdef _WIN32
        // No older version kept filters.dat on Windows: there is nothing to move in.
        if (!isJournal) continue;
#endif
        const std::string ours = isJournal ? journal : catalogue;
        // Valid content of the same kind but different bytes, so the checks can tell whether the
        // file already at the new place was overwritten.
        const std::string newer = isJournal ? "tarnwell-journal 2 folder 2 /j\n" : "[filters]\r\n*.new=Newer\r\n";
        for (const auto& c : {
                 // Only the first case moves; a file already at the new place, content of another
                 // kind, or bytes with a NUL after a valid header all stay put; the binary
                 // string's length of 12 keeps its NUL byte.
                 Case{"ours, nothing new", ours, "", true},
                 Case{"ours, a new one there", ours, newer, false},
                 Case{"not ours", isJournal ? "some notes\n" : "[other]\r\na=b\r\n", "", false},
                 Case{"binary", std::string("[filters]\r\n\0", 12), "", false},
             }) {
            SCOPED_TRACE(std::string(isJournal ? "journal: " : "catalogue: ") + c.what);
            // Wiped per case so that a file moved or left by an earlier case cannot change this
            // one's outcome.
            test::RemoveAll(dir / "data");
            test::RemoveAll(dir / "state");
            const std::string oldPath = isJournal ? oldJournal() : oldCatalogue();
            const std::string newPath = isJournal ? newJournal() : newCatalogue();
            test::WriteFile(oldPath, c.oldBytes);
            if (!c.newBytes.empty()) test::WriteFile(newPath, c.newBytes);

            if (isJournal) {
                // JournalPath names the new place whether or not the file moved; it is the only
                // call made before the checks, so any move happens within it.
                EXPECT_EQ(JournalPath(), newPath);
            } else {
                auto [masks, notice] = Masks();
                // Refusing a move is silent in all four cases; masks are checked only after a
                // move, because otherwise the newer or foreign content is what loads.
                EXPECT_EQ(notice, "");
                if (c.moved) {
                    EXPECT_EQ(masks, std::vector<std::string>{"*.old"});
                }
            }
            // The old place is empty exactly when a move took place.
            EXPECT_EQ(test::Exists(oldPath), !c.moved) << "only a file moved leaves the old place";
            // A moved file arrives byte for byte; a file that stayed is untouched.
            EXPECT_EQ(test::ReadFile(c.moved ? newPath : oldPath), c.oldBytes);
            if (!c.newBytes.empty()) {
                EXPECT_EQ(test::ReadFile(newPath), c.newBytes) << "never overwritten";
            }
        }
    }
}

// A journal moved in still undoes its clean: Read finds it at the new place.
TEST_F(ProgramFiles, AMovedJournalIsReadAtItsNewPlace) {
    test::WriteFile(oldJournal(), std::string(kJournal));
    Journal journal;
    ASSERT_TRUE(ReadJournal(journal));
    EXPECT_EQ(journal.started, 1);
    EXPECT_EQ(test::ReadFile(newJournal()), kJournal);
}

// Where the move cannot be made, the old file stays and is used where it is:
// a read-only data folder (as an ordinary user), a file system without a free
// inode for the new folders (root, private mount namespace).
TEST_F(ProgramFiles, AFileThatCannotMoveIsUsedWhereItIs) {
#ifdef _WIN32
    GTEST_SKIP() << "another user and a tmpfs in a private mount namespace: Linux only";
#else
    if (!test::IsRoot()) GTEST_SKIP() << "needs root to drop to another user and to mount a tmpfs";
    test::WriteFile(oldCatalogue(), std::string(kOldCatalogue));
    // Owned by nobody but mode 555, so even its owner cannot create the new folders inside it and
    // the move fails with EACCES.
    test::Shell("chown -R 65534:65534 '" + dir / "data" + "' && chmod 555 '" + dir / "data" + "'");
    test::LetOthersThrough(dir / "data");
    int rc = test::RunAsNobody([&] {
        test::ChildChecks check;
        auto [masks, notice] = Masks();
        check.True(masks == std::vector<std::string>{"*.old"}, "the old catalogue serves");
        // Only the start is fixed: the old path, the new path and the error text; whatever follows
        // may vary.
        check.True(notice.starts_with(oldCatalogue() + " could not be moved to " + newCatalogue() +
                                      " (Permission denied); it is used where it is"),
                   notice);
        check.Equal(test::ReadFile(oldCatalogue()), std::string(kOldCatalogue), "its bytes unchanged");
        return check.Status();
    });
    // Gives write permission back before the folder is removed and made again for the second half.
    test::Shell("chmod 755 '" + dir / "data" + "'");
    EXPECT_EQ(rc, 0);

    test::RemoveAll(dir / "data");
    test::MakeDir(dir / "data");
    // A tmpfs with three inodes: its root, the catalogue and the fill file use them all, and dd
    // also fills the 64k limit (its error is discarded), so the new folders cannot be created.
    rc = test::InPrivateMounts(
        [&] { return mount("tw", (dir / "data").c_str(), "tmpfs", 0, "size=64k,nr_inodes=3") == 0; },
        [&] {
            test::ChildChecks check;
            test::WriteFile(oldCatalogue(), std::string(kOldCatalogue));
            test::Shell("dd if=/dev/zero of='" + dir / "data/fill" + "' bs=4k count=100 2>/dev/null");
            auto [masks, notice] = Masks();
            check.True(masks == std::vector<std::string>{"*.old"}, "the old catalogue serves");
            // Only the closing words are checked, since the error named here differs from the
            // permission case.
            check.True(notice.find("it is used where it is") != std::string::npos, notice);
            check.Equal(test::ReadFile(oldCatalogue()), std::string(kOldCatalogue), "its bytes unchanged");
            return check.Status();
        });
    // Checked after the run because kCannotMount is returned when the mount callback fails.
    if (rc == test::kCannotMount) GTEST_SKIP() << "cannot mount a tmpfs in a private namespace";
    EXPECT_EQ(rc, 0);
#endif
}

}  // namespace
