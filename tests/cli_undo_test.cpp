// tarnwell-cli undo, run as a user would after tarnwell-cli clean.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <functional>

#include "clean/journal.h"
#include "platform/atomic_file.h"
#include "platform/folder.h"
#include "platform/paths.h"
#include "support/fixture.h"

namespace tarnwell {
namespace {

using test::CliPath;
using test::TempDir;

std::string HomeTrash() { return JoinPath(platform::DataHome(), "Trash"); }

class CliUndo : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(test::Exists(CliPath())) << "tarnwell-cli is not built: " << CliPath();
        test::RemoveAll(HomeTrash());
        test::RemoveAll(platform::StateHome() + "/Corvenhall/Tarnwell");
        test::WriteFile(dir_ / "w/a.tmp", std::string(2048, 'a'));
        test::WriteFile(dir_ / "w/sub/b.tmp", std::string(1024, 'b'));
    }
    // stdout alone, and stdout with stderr after it.
    test::CliOutcome Out(const std::vector<std::string>& args) { return test::RunCli(args); }
    test::CliOutcome All(const std::vector<std::string>& args) { return test::RunCli(args, test::Errors::kMerged); }
    void Clean(std::vector<std::string> method) {
        std::vector<std::string> args{"clean", "--mask", "*.tmp", "--no-skip", "--method"};
        args.insert(args.end(), method.begin(), method.end());
        args.insert(args.end(), {"--yes", dir_ / "w"});
        ASSERT_EQ(Out(args).status, 0);
        ASSERT_FALSE(test::Exists(dir_ / "w/a.tmp"));
    }
    TempDir dir_;
};

// Files sent to the Windows Recycle Bin are put back from there, not by undo.
constexpr char kRecycleBinUndoSkip[] = "the Recycle Bin, not undo, puts back what a clean sent there";

TEST_F(CliUndo, PutsBackTheLastCleanOnce) {
    Clean({"recycle"});
#ifdef _WIN32
    auto told = Out({"undo", "--yes"});
    EXPECT_EQ(told.status, 0);
    EXPECT_EQ(told.out, "The last clean sent its files to the Recycle Bin: restore them from there.\n");
    GTEST_SKIP() << kRecycleBinUndoSkip;
#endif
    auto refused = All({"undo"});  // no terminal, no --yes
    EXPECT_EQ(refused.status, 2) << refused.out;
    EXPECT_FALSE(test::Exists(dir_ / "w/a.tmp"));

    auto r = Out({"undo", "--yes"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "Restored: 2\n");
    EXPECT_EQ(test::ReadFile(dir_ / "w/a.tmp"), std::string(2048, 'a'));
    EXPECT_EQ(test::ReadFile(dir_ / "w/sub/b.tmp"), std::string(1024, 'b'));
    EXPECT_FALSE(test::Exists(HomeTrash() + "/info/a.tmp.trashinfo"));

    r = Out({"undo", "-y"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "Nothing left to undo of the last clean.\n");
}

// A name taken meanwhile: that file stays in the Trash, the reason goes to stderr,
// the exit status is 1; once the name is free a second undo puts it back.
TEST_F(CliUndo, NameTakenIsReportedAndLeftForLater) {
#ifdef _WIN32
    GTEST_SKIP() << kRecycleBinUndoSkip;
#endif
    Clean({"recycle"});
    test::WriteFile(dir_ / "w/sub/b.tmp", "new");
    auto r = Out({"undo", "--yes"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "Restored: 1\nNot restored: 1\n");
    auto all = All({"undo", "--yes"});
    EXPECT_EQ(all.status, 1);
    EXPECT_NE(all.out.find("tarnwell-cli: not restored: " + NativePath(dir_ / "w/sub/b.tmp") +
                           ": a file of that name is there now; it stays in the Trash\n"),
              std::string::npos)
        << all.out;
    EXPECT_EQ(test::ReadFile(dir_ / "w/sub/b.tmp"), "new");
    EXPECT_TRUE(test::Exists(HomeTrash() + "/files/b.tmp"));

    test::RemoveAll(dir_ / "w/sub/b.tmp");
    r = Out({"undo", "--yes"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "Restored: 1\n");
    EXPECT_EQ(test::ReadFile(dir_ / "w/sub/b.tmp"), std::string(1024, 'b'));
}

// What stays in the junk folder is named as users write paths (C:\...\junk\b.tmp
// on Windows). Wine sees every folder a clean emptied as made anew: there both
// files stay, their folders "replaced".
TEST_F(CliUndo, WhatStaysInTheJunkFolderIsNamedAsUsersWritePaths) {
    test::MakeDir(dir_ / "junk");
    Clean({"folder", "--folder", dir_ / "junk"});
    test::WriteFile(dir_ / "w/sub/b.tmp", "new");
    const std::string why = test::UnderWine() ? "its folder was replaced" : "a file of that name is there now";
    auto r = All({"undo", "--yes"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("tarnwell-cli: not restored: " + NativePath(dir_ / "w/sub/b.tmp") + ": " + why +
                         "; it stays in " + NativePath(dir_ / "junk/b.tmp") + "\n"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(test::ReadFile(dir_ / "w/sub/b.tmp"), "new");
    EXPECT_EQ(test::ReadFile(dir_ / "junk/b.tmp"), std::string(1024, 'b'));
}

TEST_F(CliUndo, SaysWhenThereIsNothingToPutBack) {
    auto none = Out({"undo", "--yes"});
    EXPECT_EQ(none.status, 0);
    EXPECT_EQ(none.out, "Nothing to undo: no clean into the Trash or a junk folder is recorded.\n");

    Clean({"delete"});
    auto deleted = Out({"undo", "--yes"});
    EXPECT_EQ(deleted.status, 1);
    EXPECT_EQ(deleted.out, "The last clean deleted its files permanently: they cannot be undone.\n");

    EXPECT_EQ(All({"undo", "--yes", "extra"}).status, 2);
    auto help = Out({"undo", "--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("tarnwell-cli undo [--yes]"), std::string::npos);
    EXPECT_NE(Out({"--help"}).out.find("tarnwell-cli undo [--yes]"), std::string::npos);
}

// A journal is checked before it is trusted: a record that would take a file out of
// anything but the clean's own Trash is damaged, named by its line and never acted
// on; a journal of another version is not used at all. Both exit 1.
TEST_F(CliUndo, DamagedOrForeignJournalIsNeverActedOn) {
#ifdef _WIN32
    GTEST_SKIP() << kRecycleBinUndoSkip;
#endif
    Clean({"recycle"});
    test::WriteFile(dir_ / "other/secret", "not the Trash's");
    platform::FileStatus st;
    ASSERT_TRUE(platform::StatusOf(dir_ / "other/secret", platform::Links::kNoFollow, st));
    Journal journal;
    ASSERT_TRUE(ReadJournal(journal));
    ASSERT_EQ(journal.records.size(), 2u);
    JournalRecord forged = journal.records[1];
    forged.folder = dir_ / "other";
    forged.name = "secret";
    forged.id = forged.file = st.id;
    forged.birthNs = forged.fileBirthNs = 0;
    forged.size = st.size;
    forged.from = JoinPath(forged.place, "secret");
    const std::string head = JournalHead(journal.method, journal.started, journal.into);
    ASSERT_TRUE(platform::WriteFileAtomically(
        JournalPath(), head + JournalLine(journal.records[0]) + JournalLine(forged) + JournalLine(journal.records[1])));

    auto r = Out({"undo", "--yes"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out,
              "Restored: 2\nLine 3 of the journal of the last clean is damaged: what it records was not acted on\n");
    EXPECT_EQ(test::ReadFile(dir_ / "other/secret"), "not the Trash's");
    EXPECT_TRUE(test::Exists(dir_ / "w/a.tmp"));
    EXPECT_TRUE(test::Exists(dir_ / "w/sub/b.tmp"));
    EXPECT_EQ(Out({"undo", "--yes"}).status, 1);  // the damaged line stays, for a look by hand

    const std::string older = "tarnwell-journal 1 trash 42\n3 65024 1 0 " + dir_ / "w/a.tmp" + " " + HomeTrash() + " a.tmp\n";
    ASSERT_TRUE(platform::WriteFileAtomically(JournalPath(), older));
    auto foreign = All({"undo", "--yes"});
    EXPECT_EQ(foreign.status, 1);
    EXPECT_EQ(foreign.out,
              "tarnwell-cli: the journal of the last clean is not used: it was written by another version of "
              "Tarnwell (tarnwell-journal 1 trash 42)\n");
    ASSERT_TRUE(platform::WriteFileAtomically(JournalPath(), std::string(100000, 'x') + "\n"));
    foreign = All({"undo", "--yes"});
    EXPECT_EQ(foreign.status, 1);
    EXPECT_LT(foreign.out.size(), 300u) << foreign.out;
}

// Hostile journals: one that is not this user's alone, reached through a link, or
// whose records take a file out of anything but this user's real Trash or the
// clean's junk folder. Nothing is moved out of the folder the journal names, the
// exit status is 1, and nothing of the file it points at is quoted.
struct HostileJournal {
    const char* name;
    bool needsRoot;  // makes files of another user
    bool junk;       // a clean into the junk folder, else into the Trash
    // Whether the clean's own files stay where the clean put them (nothing read).
    bool nothingRead;
    // Makes the journal hostile, given the fixture and the record that would steal.
    std::function<void(const std::string& dir, const Journal& journal, JournalRecord& forged)> make;
};

void WriteJournal(const Journal& j, const std::string& into, const std::vector<JournalRecord>& records) {
    std::string text = JournalHead(j.method, j.started, into);
    for (const auto& r : records) text += JournalLine(r);
    ASSERT_TRUE(platform::WriteFileAtomically(JournalPath(), text));
}

// The journal that the clean wrote, with the record that would steal added.
void AddForged(const Journal& j, const JournalRecord& forged) {
    std::vector<JournalRecord> records = j.records;
    records.push_back(forged);
    WriteJournal(j, j.into, records);
}

std::string JournalFolder() { return ParentPath(JournalPath()); }

const HostileJournal kHostileJournals[] = {
    {"owned by another user", true, false, true,
     [](const std::string&, const Journal& j, JournalRecord& f) {
         AddForged(j, f);
         test::Shell("chown 65534:65534 '" + JournalPath() + "'");
     }},
    {"writable by its group", false, false, true,
     [](const std::string&, const Journal& j, JournalRecord& f) {
         AddForged(j, f);
         test::Shell("chmod 0620 '" + JournalPath() + "'");
     }},
    {"in a folder others may write", false, false, true,
     [](const std::string&, const Journal& j, JournalRecord& f) {
         AddForged(j, f);
         test::Shell("chmod 0703 '" + JournalFolder() + "'");
     }},
    {"in a folder of another user", true, false, true,
     [](const std::string&, const Journal& j, JournalRecord& f) {
         AddForged(j, f);
         test::Shell("chown 65534:65534 '" + JournalFolder() + "'");
     }},
    {"a link to another file", false, false, true,
     [](const std::string& dir, const Journal&, JournalRecord&) {
         test::WriteFile(dir + "/shadow", "root:SECRET-HASH:19000:0:99999:7:::\n");
         test::RemoveAll(JournalPath());
         test::MakeLink(dir + "/shadow", JournalPath());
     }},
    {"reached through a linked folder", false, false, true,
     [](const std::string& dir, const Journal& j, JournalRecord& f) {
         AddForged(j, f);
         test::Shell("mv '" + JournalFolder() + "' '" + dir + "/elsewhere'");
         test::MakeLink(dir + "/elsewhere", JournalFolder());
     }},
    {"a header naming another folder", false, false, false,
     [](const std::string& dir, const Journal& j, JournalRecord& f) {
         f.folder = dir + "/other";
         WriteJournal(j, f.folder, {f});
     }},
    {"a record under a folder named like a Trash", false, false, false,
     [](const std::string& dir, const Journal& j, JournalRecord& f) {
         f.folder = dir + "/mount/.Trash-" + std::to_string(platform::CurrentUser());
         AddForged(j, f);
     }},
    {"a record outside the junk folder", false, true, false,
     [](const std::string& dir, const Journal& j, JournalRecord& f) {
         f.folder = dir + "/other";
         AddForged(j, f);
     }},
};

class CliUndoHostile : public CliUndo, public ::testing::WithParamInterface<HostileJournal> {};

TEST_P(CliUndoHostile, MovesNothingAndQuotesNothing) {
    const HostileJournal& c = GetParam();
    if (test::kWindows) GTEST_SKIP() << "needs POSIX owners, modes and links";
    if (c.needsRoot && !test::IsRoot()) GTEST_SKIP() << "makes files of another user, which needs root";
    test::MakeDir(dir_ / "junk");
    if (c.junk) Clean({"folder", "--folder", dir_ / "junk"});
    else Clean({"recycle"});
    Journal journal;
    ASSERT_TRUE(ReadJournal(journal));
    ASSERT_EQ(journal.records.size(), 2u);
    // The file the forged record would take, where each case puts it.
    JournalRecord forged = journal.records[0];
    forged.from = dir_ / "w/stolen";
    forged.name = "secret";
    c.make(dir_.path(), journal, forged);
    const std::string secret =
        forged.folder == journal.records[0].folder ? std::string() : c.junk ? JoinPath(forged.folder, "secret")
                                                                            : forged.folder + "/files/secret";
    if (!secret.empty()) {
        test::WriteFile(secret, "SECRET-CONTENT\n");
        test::MakeDir(ParentPath(ParentPath(secret)) + "/info");
        platform::FileStatus st;
        ASSERT_TRUE(platform::StatusOf(secret, platform::Links::kNoFollow, st));
        forged.id = forged.file = st.id;
        forged.birthNs = forged.fileBirthNs = st.birthNs;
        forged.size = st.size;
        forged.modifiedNs = st.modifiedNs;
        c.make(dir_.path(), journal, forged);  // again, with the target's identity
    }

    auto r = All({"undo", "--yes"});
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_EQ(r.out.find("SECRET"), std::string::npos) << r.out;
    EXPECT_FALSE(test::Exists(dir_ / "w/stolen"));
    if (!secret.empty()) {
        EXPECT_EQ(test::ReadFile(secret), "SECRET-CONTENT\n");
    }
    if (c.nothingRead) {
        EXPECT_FALSE(test::Exists(dir_ / "w/a.tmp")) << r.out;
    }
}

INSTANTIATE_TEST_SUITE_P(Table, CliUndoHostile, ::testing::ValuesIn(kHostileJournals),
                         [](const ::testing::TestParamInfo<HostileJournal>& info) {
                             std::string name;
                             for (const char* c = info.param.name; *c; ++c)
                                 if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
                             return name;
                         });

// Without a journal the clean does not start: nothing moves, the reason is told,
// the exit status is 1.
TEST_F(CliUndo, CleanWithoutAJournalDoesNotStart) {
    test::WriteFile(platform::StateHome() + "/Corvenhall/Tarnwell", "a file where the folder belongs");
    auto r = All({"clean", "--mask", "*.tmp", "--no-skip", "--method", "recycle", "--yes", dir_ / "w"});
    test::RemoveAll(platform::StateHome() + "/Corvenhall/Tarnwell");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("tarnwell-cli: The clean did not start: its journal for undo cannot be written to " +
                         NativePath(JournalPath()) + " (Not a directory)\n"),
              std::string::npos)
        << r.out;
    EXPECT_TRUE(test::Exists(dir_ / "w/a.tmp"));
    EXPECT_TRUE(test::Exists(dir_ / "w/sub/b.tmp"));
}

// On a terminal it shows what it will put back and from where, and asks once.
TEST_F(CliUndo, AsksOnATerminal) {
#ifdef _WIN32
    GTEST_SKIP() << "needs script(1) for a terminal, which Windows lacks";
#endif
    if (test::Shell("command -v script >/dev/null") != 0) GTEST_SKIP() << "needs script(1) for a terminal";
    test::MakeDir(dir_ / "junk");
    Clean({"folder", "--folder", dir_ / "junk"});
    auto ask = [&](const char* answer) {
        test::CliOutcome r;
        r.status = test::Shell("printf '" + std::string(answer) + "\\n' | script -qec \"LC_ALL=C '" + CliPath() +
                                   "' undo\" /dev/null",
                               &r.out);
        return r;
    };
    auto no = ask("n");
    EXPECT_EQ(no.status, 1) << no.out;
    EXPECT_NE(no.out.find("Put back 2 files, 3 KB, from " + dir_ / "junk" + ". Go ahead? [y/N]"), std::string::npos)
        << no.out;
    EXPECT_FALSE(test::Exists(dir_ / "w/a.tmp"));
    auto yes = ask("y");
    EXPECT_EQ(yes.status, 0) << yes.out;
    EXPECT_TRUE(test::Exists(dir_ / "w/a.tmp"));
    EXPECT_FALSE(test::Exists(dir_ / "junk/a.tmp"));
}

// The journal's writer gives each line to the system in one write, which a kill
// cuts only between pages and a full disk or a crash only between blocks: a last
// line it left cut short ends the file at a multiple of 512 bytes, and is quietly
// no record. A line cut anywhere else was cut by hand: named, and the exit status is 1.
TEST_F(CliUndo, LastLineCutByHandIsNamed) {
    if (test::UnderWine()) GTEST_SKIP() << "Wine sees every folder a clean emptied as made anew: nothing goes back";
    test::MakeDir(dir_ / "junk");
    for (const bool byHand : {true, false}) {
        SCOPED_TRACE(byHand ? "by hand" : "at a block's end");
        test::WriteFile(dir_ / "w/a.tmp", std::string(2048, 'a'));
        test::WriteFile(dir_ / "w/sub/b.tmp", std::string(1024, 'b'));
        Clean({"folder", "--folder", dir_ / "junk"});
        std::string text = test::ReadFile(JournalPath());
        const size_t lastLine = text.rfind('\n', text.size() - 2) + 1;
        const size_t lines = static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
        // What is cut is a whole record, so the first file alone is put back.
        text.pop_back();
        if (byHand) {
            if (text.size() % 512 == 0) text.pop_back();
        } else {
            text.resize(lastLine);
            text += std::string(511 - (text.size() + 511) % 512, 'x');
        }
        ASSERT_TRUE(platform::WriteFileAtomically(JournalPath(), text));
        auto r = Out({"undo", "--yes"});
        EXPECT_EQ(r.status, byHand ? 1 : 0) << r.out;
        EXPECT_EQ(r.out, "Restored: 1\n" + (byHand ? "Line " + std::to_string(lines) +
                                                           " of the journal of the last clean is damaged: what it "
                                                           "records was not acted on\n"
                                                     : std::string()));
        test::RemoveAll(dir_ / "junk");
        test::MakeDir(dir_ / "junk");
    }
}

// Into the junk folder, a file whose name is taken there takes the next free name,
// as file managers do ("x (2).tmp"), never over another; undo puts each back
// under its own name. On this file system and on another, where the copies of one
// batch must not take the same free name.
TEST_F(CliUndo, TakenNamesInTheJunkFolderGetTheNextFree) {
    if (test::UnderWine()) GTEST_SKIP() << "Wine sees every folder a clean emptied as made anew: nothing goes back";
    for (const std::string& base : {std::string(), std::string("/dev/shm")}) {
        SCOPED_TRACE(base.empty() ? "same file system" : "another file system");
        if (!base.empty() && (test::kWindows || !test::Exists(base))) continue;
        const TempDir junk = base.empty() ? TempDir() : TempDir(base);
        test::WriteFile(junk / "x.tmp", "was there");
        test::WriteFile(junk / "x (3).tmp", "was there too");
        for (const char* folder : {"one", "two", "three"}) test::WriteFile(dir_ / ("w/" + std::string(folder) + "/x.tmp"), folder);
        test::WriteFile(dir_ / "w/v1.2.tmp", "v1.2");
        test::WriteFile(junk / "v1.2.tmp", "v1.2 was there");
        auto r = All({"clean", "--mask", "*.tmp", "--no-skip", "--method", "folder", "--folder", junk.path(), "--yes",
                      "-v", dir_ / "w"});
        EXPECT_EQ(r.status, 0) << r.out;
        EXPECT_NE(r.out.find(" -> " + NativePath(junk / "v1.2 (2).tmp") + "\n"), std::string::npos) << r.out;
        EXPECT_EQ(test::ReadFile(junk / "x.tmp"), "was there");
        EXPECT_EQ(test::ReadFile(junk / "x (3).tmp"), "was there too");
        std::vector<std::string> moved;
        for (const char* name : {"x (2).tmp", "x (4).tmp", "x (5).tmp"}) moved.push_back(test::ReadFile(junk / name));
        std::sort(moved.begin(), moved.end());
        EXPECT_EQ(moved, (std::vector<std::string>{"one", "three", "two"}));

        r = All({"undo", "--yes"});
        EXPECT_EQ(r.status, 0) << r.out;
        for (const char* folder : {"one", "two", "three"}) EXPECT_EQ(test::ReadFile(dir_ / ("w/" + std::string(folder) + "/x.tmp")), folder);
        EXPECT_EQ(test::ReadFile(dir_ / "w/v1.2.tmp"), "v1.2");
        EXPECT_EQ(test::ListNames(junk.path()), "v1.2.tmp\nx (3).tmp\nx.tmp\n");
    }
}

}  // namespace
}  // namespace tarnwell
