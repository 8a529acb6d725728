/*
 * Tests of the trash engine: the size text, the .trashinfo encoding and name numbering, then
 * sending to, measuring and emptying the home trash and top-directory trashes on Linux, and on
 * Windows only sending to the Recycle Bin under Wine. Tests of one binary share the home trash, so
 * those that count its contents call ForgetHomeTrash first. Checks that need root, a private tmpfs
 * or the nobody user run inside a callback given to RunAsNobody or WithTmpfs. Such a callback
 * reports through its return value, usually a ChildChecks status, and kCannotMount turns the test
 * into a skip. Each Trash and FolderCache lives in an inner block or the callback, so it is gone
 * before the files are checked.
 */
#include "clean/trash.h"
#include "clean/trash_info.h"
#include "clean/trash_send.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <iomanip>
#include <regex>
#include <sstream>

#include "platform/paths.h"
#include "platform/trash_folders.h"
#include "support/clean_fixture.h"
#include "support/fixture.h"

namespace tarnwell {
namespace {

using test::RowFor;
using test::TempDir;
using namespace std::string_literals;

// Sizes truncate rather than round, and MBytes begin only above 1024 KiB. 1048576 bytes is exactly
// 1024 KiB and stays "1024 KBytes". 1049600 is 1025 KiB and shows "1 MBytes". 3145727, one byte
// short of 3 MiB, shows 2. UINT64_MAX / 2^20 gives 2^44 - 1 = 17592186044415.
TEST(RecycleBinSizeText, WholeUnitsWithTheSwitchAbove1024KBytes) {
    const struct {
        uint64_t bytes;
        const char* text;
    } cases[] = {
        {0, "0 KBytes"},
        {1023, "0 KBytes"},
        {12 * 1024, "12 KBytes"},
        {1048576, "1024 KBytes"},
        {1049600, "1 MBytes"},
        {3145727, "2 MBytes"},
        {(2ull << 40) - 1, "2097151 MBytes"},
        {2ull << 40, "2097152 MBytes"},  // 2 TiB: no wrap into negative kilobytes
        {UINT64_MAX, "17592186044415 MBytes"},
    };
    // Streaming the byte count names the failing case in the message.
    for (const auto& c : cases) EXPECT_EQ(RecycleBinSizeText(c.bytes), c.text) << c.bytes;
}

#ifndef _WIN32
// The freedesktop.org Trash: the engine keeps it itself on Linux. Windows has the
// shell's Recycle Bin instead (the end of this file, and recycle_bin_test).
std::string HomeTrash() { return JoinPath(platform::DataHome(), "Trash"); }
// Passed by address to the measure and empty calls; TopDirectoryTrash builds its own list when a
// mounted file system's trash must be included.
const std::vector<platform::MountInfo> kNoMounts;  // the home trash alone

// Tests of one binary share the home trash: start from none.
void ForgetHomeTrash() { test::Shell("rm -rf " + HomeTrash()); }

// Wraps s in single quotes for the shell, each quote inside becoming '\'' (close, escaped quote,
// reopen), so it's becomes 'it'\''s'.
std::string Quote(const std::string& s) {
    std::string out = "'";
    for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// The .trashinfo of an entry trashed from `path`.
std::string InfoText(const std::string& path) {
    // The date is fixed, since the tests that use this text only rely on the Path line.
    return "[Trash Info]\nPath=" + EncodeTrashPath(path) + "\nDeletionDate=2020-01-01T00:00:00\n";
}

// Unreserved bytes pass unchanged. Space and % are encoded, and any other byte, valid UTF-8 or
// not, becomes %XX in upper-case hex. Newline, =, [, ] and # are encoded too, so the value cannot
// break the key=value line. Every case must also decode back to the raw bytes.
TEST(TrashInfo, PathIsPercentEncodedFromTheRawBytes) {
    const struct {
        std::string raw, encoded;
    } cases[] = {
        {"/tmp/plain-name_1.~tmp", "/tmp/plain-name_1.~tmp"},
        {"/tmp/a b%c", "/tmp/a%20b%25c"},
        {"/tmp/\xc3\xa9t\xc3\xa9", "/tmp/%C3%A9t%C3%A9"},
        {"/tmp/bad\xff\x01name", "/tmp/bad%FF%01name"},
        {"/tmp/line\nbreak=[x]#", "/tmp/line%0Abreak%3D%5Bx%5D%23"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(EncodeTrashPath(c.raw), c.encoded);
        EXPECT_EQ(DecodeTrashPath(c.encoded), c.raw);
    }
    // The expected DeletionDate is formatted from local time, the form TrashInfoText writes, so
    // the check holds in any time zone.
    std::time_t when = 1700000000;
    struct tm local{};
#ifdef _WIN32
    localtime_s(&local, &when);
#else
    localtime_r(&when, &local);
#endif
    char date[32];
    strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &local);
    EXPECT_EQ(TrashInfoText("/a%20b", when), std::string("[Trash Info]\nPath=/a%20b\nDeletionDate=") + date + "\n");
}

// Number 1 keeps the name, and a higher number goes before the last extension only. A leading dot
// is not an extension, so .bashrc gets the number at the end.
TEST(TrashName, NumbersBeforeTheExtensionAndFitsNameMax) {
    EXPECT_EQ(TrashName("a.tmp", 1), "a.tmp");
    EXPECT_EQ(TrashName("a.tmp", 2), "a.2.tmp");
    EXPECT_EQ(TrashName("a.tar.gz", 17), "a.tar.17.gz");
    EXPECT_EQ(TrashName(".bashrc", 3), ".bashrc.3");
    EXPECT_EQ(TrashName("noext", 2), "noext.2");
    std::string longName = std::string(240, 'x') + ".log";
    auto named = TrashName(longName, 12345);
    // Ten bytes is the length of ".trashinfo", so the info file's name must fit in 255 bytes too.
    // The long name is cut before the number and extension, which stay whole.
    EXPECT_LE(named.size() + 10, 255u);
    EXPECT_EQ(named.substr(named.size() - 10), ".12345.log");
    std::string utf8;
    for (int i = 0; i < 130; ++i) utf8 += "\xc3\xa9";  // 260 bytes of two-byte characters
    auto cut = TrashName(utf8, 1);
    EXPECT_LE(cut.size() + 10, 255u);
    // 130 two-byte characters are 260 bytes; an odd length would mean the cut fell inside a
    // character.
    EXPECT_EQ(cut.size() % 2, 0u) << "a character was split";
}

// What we trash, trash-cli lists with its original path and restores byte for byte.
TEST(Trash, HomeTrashAgreesWithTrashCli) {
    TempDir dir;
    std::string name = "a b%\xc3\xa9.tmp";
    // The s suffix keeps the embedded NUL, so data holds all 16 bytes and not just "content".
    std::string data = "content\0with nul"s;
    test::WriteFile(dir / name, data);
    auto row = RowFor(dir / name);
    // before and after bracket the trashing; the parsed stamp must fall between them.
    std::time_t before = std::time(nullptr);
    {
        Trash trash;
        FolderCache folders;
        ASSERT_TRUE(trash.SendToRecycleBin(folders, row).ok());
    }
    std::time_t after = std::time(nullptr);
    EXPECT_FALSE(test::Exists(dir / name));
    EXPECT_EQ(test::ReadFile(HomeTrash() + "/files/" + name), data);
    auto info = test::ReadFile(HomeTrash() + "/info/" + name + ".trashinfo");
    std::smatch m;
    ASSERT_TRUE(std::regex_match(info, m, std::regex("\\[Trash Info\\]\nPath=(.*)\nDeletionDate=(.*)\n")));
    EXPECT_EQ(DecodeTrashPath(m[1].str()), dir / name);
    struct tm local{};
    std::istringstream stamp(m[2].str());
    stamp >> std::get_time(&local, "%Y-%m-%dT%H:%M:%S");
    ASSERT_FALSE(stamp.fail()) << m[2].str();
    // The stamp carries no zone or DST flag, so -1 lets mktime decide whether DST applied.
    local.tm_isdst = -1;
    std::time_t stamped = mktime(&local);
    EXPECT_GE(stamped, before);
    EXPECT_LE(stamped, after);

    if (test::Shell("command -v trash-list >/dev/null") != 0) GTEST_SKIP() << "trash-cli is not installed";
    std::string listed;
    ASSERT_EQ(test::Shell("trash-list", &listed), 0);
    // trash-list prints each entry with its original path after a space and ends the line there.
    EXPECT_NE(listed.find(" " + dir / name + "\n"), std::string::npos) << listed;
    // trash-restore offers what was trashed from the current folder; echo 0 picks the first entry
    // from its prompt.
    ASSERT_EQ(test::Shell("cd " + Quote(dir.path()) + " && echo 0 | trash-restore >/dev/null"), 0);
    EXPECT_EQ(test::ReadFile(dir / name), data);
    EXPECT_FALSE(test::Exists(HomeTrash() + "/info/" + name + ".trashinfo"));
}

// Files of one name get names of their own; nothing already in the trash is replaced.
TEST(Trash, NameClashesGetNewNamesAndReplaceNothing) {
    // The stray file takes number 1 and the claimed info takes number 2, so the five copies must
    // take numbers 3 to 7.
    ForgetHomeTrash();
    TempDir dir;
    test::WriteFile(HomeTrash() + "/files/a.tmp", "stray without info");
    test::WriteFile(HomeTrash() + "/info/a.2.tmp.trashinfo", "claimed by someone else");
    const int kCount = 5;
    {
        Trash trash;
        FolderCache folders;
        for (int i = 0; i < kCount; ++i) {
            auto folder = dir / std::to_string(i);
            test::WriteFile(folder + "/a.tmp", "file " + std::to_string(i));
            ASSERT_TRUE(trash.SendToRecycleBin(folders, RowFor(folder + "/a.tmp")).ok()) << i;
        }
    }
    EXPECT_EQ(test::ReadFile(HomeTrash() + "/files/a.tmp"), "stray without info");
    EXPECT_EQ(test::ReadFile(HomeTrash() + "/info/a.2.tmp.trashinfo"), "claimed by someone else");
    // Each trashed copy's info points back at the folder its content came from.
    int found = 0;
    // Numbers 3 to 7 are the five names left free by the stray file and the claimed info.
    for (int n = 3; n < 3 + kCount; ++n) {
        auto trashed = "a." + std::to_string(n) + ".tmp";
        auto info = test::ReadFile(HomeTrash() + "/info/" + trashed + ".trashinfo");
        std::smatch m;
        ASSERT_TRUE(std::regex_search(info, m, std::regex("Path=(.*)\n"))) << trashed;
        auto from = DecodeTrashPath(m[1].str());
        // The character after the temp folder and its slash is the folder's number i, a single
        // digit since kCount is 5.
        auto i = from.substr(dir.path().size() + 1, 1);
        EXPECT_EQ(test::ReadFile(HomeTrash() + "/files/" + trashed), "file " + i);
        ++found;
    }
    EXPECT_EQ(found, kCount);
}

// What trash-put trashed, we measure and empty; links inside are not followed.
TEST(Trash, MeasuresAndEmptiesWhatTrashCliTrashed) {
    TARNWELL_SKIP_WITHOUT_LINKS();
    if (test::Shell("command -v trash-put >/dev/null") != 0) GTEST_SKIP() << "trash-cli is not installed";
    ForgetHomeTrash();
    TempDir dir;
    test::WriteFile(dir / "outside/big", std::string(5000, 'b'));
    test::WriteFile(dir / "f.log", std::string(3000, 'f'));
    test::WriteFile(dir / "folder/inner1", std::string(100, 'i'));
    test::WriteFile(dir / "folder/deeper/inner2", std::string(20, 'j'));
    test::MakeLink(dir / "outside", dir / "folder/link-to-outside");
    test::MakeLink(dir / "outside/big", dir / "link");
    // Trashes a plain file, a folder holding a link to a folder, and a link to a file.
    ASSERT_EQ(test::Shell("trash-put " + Quote(dir / "f.log") + " " + Quote(dir / "folder") + " " +
                          Quote(dir / "link")),
              0);
    // A symbolic link's own size is the length of the path it holds. The path string's length
    // stands for each link, and the 5000 bytes behind them must not be counted.
    uint64_t linkSize = (dir / "outside/big").size();
    uint64_t folderLink = (dir / "outside").size();
    EXPECT_EQ(MeasureTrashBytes(&kNoMounts), 3000 + 100 + 20 + folderLink + linkSize);
    // One item for each entry trash-cli lists, whatever the entry holds.
    std::string listed;
    ASSERT_EQ(test::Shell("trash-list", &listed), 0);
    auto measured = MeasureTrash(&kNoMounts);
    EXPECT_EQ(measured.items, 3u);
    EXPECT_EQ(measured.unreadErr, 0);
    // trash-list prints one line for each entry, so its newlines count the items.
    EXPECT_EQ(measured.items, static_cast<uint64_t>(std::count(listed.begin(), listed.end(), '\n'))) << listed;
    EXPECT_EQ(measured.bytes, MeasureTrashBytes(&kNoMounts));
    EXPECT_EQ(MeasureRecycleBin(&kNoMounts), "3 KBytes");

    // A directorysizes line for a folder that goes must go with it.
    test::WriteFile(HomeTrash() + "/directorysizes", "120 1700000000 folder\n999 1700000000 never%20there\n");
    // The expected file afterwards is empty, so the never%20there line, which names no entry, must
    // not survive either.
    auto outcome = EmptyRecycleBin(&kNoMounts);
    EXPECT_EQ(outcome.failed, 0u);
    // The target behind both links is intact, so emptying removed the links themselves and did not
    // follow them.
    EXPECT_EQ(test::ReadFile(dir / "outside/big"), std::string(5000, 'b'));
    test::Shell("ls -A " + Quote(HomeTrash() + "/files") + " " + Quote(HomeTrash() + "/info"), &listed);
    EXPECT_EQ(listed.find("log"), std::string::npos) << listed;
    EXPECT_EQ(listed.find("folder"), std::string::npos) << listed;
    EXPECT_EQ(test::ReadFile(HomeTrash() + "/directorysizes"), "");
    test::Shell("trash-list", &listed);
    EXPECT_EQ(listed.find(dir.path()), std::string::npos) << listed;
    EXPECT_EQ(MeasureRecycleBin(&kNoMounts), "0 KBytes");
}

// A home Trash the user moved elsewhere through a link is still theirs.
TEST(Trash, HomeTrashThroughALinkIsUsed) {
    TARNWELL_SKIP_WITHOUT_LINKS();
    ForgetHomeTrash();
    TempDir dir;
    test::MakeDir(dir / "elsewhere");
    // The home Trash path itself becomes a link to a real folder elsewhere.
    test::MakeLink(dir / "elsewhere", HomeTrash());
    test::WriteFile(dir / "a.tmp", std::string(2048, 'a'));
    {
        Trash trash;
        FolderCache folders;
        ASSERT_TRUE(trash.SendToRecycleBin(folders, RowFor(dir / "a.tmp")).ok());
    }
    EXPECT_TRUE(test::Exists(dir / "elsewhere/files/a.tmp"));
    // 2048 bytes shows as "2 KBytes", so the measure went through the link.
    EXPECT_EQ(MeasureRecycleBin(&kNoMounts), "2 KBytes");
    EmptyRecycleBin(&kNoMounts);
    EXPECT_FALSE(test::Exists(dir / "elsewhere/files/a.tmp"));
    ForgetHomeTrash();
}

// A trashed folder made read-only inside is still emptied.
TEST(Trash, EmptiesReadOnlyFoldersAndOrphans) {
    ForgetHomeTrash();
    test::WriteFile(HomeTrash() + "/files/ro/inner", "x");
    test::WriteFile(HomeTrash() + "/info/ro.trashinfo", "[Trash Info]\nPath=/ro\nDeletionDate=2020-01-01T00:00:00\n");
    test::WriteFile(HomeTrash() + "/files/orphan", "no info");
    // 0500 takes away write on ro, so inner cannot be unlinked until write is given back.
    chmod((HomeTrash() + "/files/ro").c_str(), 0500);
    auto outcome = EmptyRecycleBin(&kNoMounts);
    // Two items: ro with its info, and the orphan that has no .trashinfo at all.
    EXPECT_EQ(outcome.removed, 2u);
    EXPECT_FALSE(test::Exists(HomeTrash() + "/files/ro"));
    EXPECT_FALSE(test::Exists(HomeTrash() + "/files/orphan"));
    EXPECT_FALSE(test::Exists(HomeTrash() + "/info/ro.trashinfo"));
}

// files/ swapped for a link: nothing behind it is touched, the measure says it
// could not read it, and the .trashinfo files stay with the entries they describe.
TEST(Trash, FilesFolderThatIsALinkIsNotFollowed) {
    TARNWELL_SKIP_WITHOUT_LINKS();
    ForgetHomeTrash();
    TempDir dir;
    test::WriteFile(dir / "elsewhere/a", "precious");
    test::WriteFile(HomeTrash() + "/info/a.trashinfo", "[Trash Info]\nPath=/a\nDeletionDate=2020-01-01T00:00:00\n");
    // A missing files/ reads as an empty trash, with no problem to report.
    EXPECT_EQ(TrashMeasureProblem(MeasureTrash(&kNoMounts)), "");  // no files/ yet: an empty trash
    test::MakeLink(dir / "elsewhere", HomeTrash() + "/files");
    // Not read, and said so: a measure of 0 would pass for an empty trash.
    const TrashContents measured = MeasureTrash(&kNoMounts);
    EXPECT_EQ(measured.bytes, 0u);
    // The link is refused as not a directory, and the error is kept so the 0 bytes are not taken
    // as an empty trash.
    EXPECT_EQ(measured.unreadErr, ENOTDIR);
    EXPECT_EQ(TrashMeasureProblem(measured), "Cannot read the Trash " + HomeTrash() + ": Not a directory");
    auto outcome = EmptyRecycleBin(&kNoMounts);
    // The one entry named in info/ is counted as failed, and its .trashinfo stays.
    EXPECT_EQ(outcome.failed, 1u);
    EXPECT_EQ(test::ReadFile(dir / "elsewhere/a"), "precious");
    EXPECT_TRUE(test::Exists(HomeTrash() + "/info/a.trashinfo"));
    // Without a .trashinfo to count, what files/ holds is still not known to be gone.
    test::Shell("rm " + Quote(HomeTrash() + "/info/a.trashinfo"));
    outcome = EmptyRecycleBin(&kNoMounts);
    // With info/ empty, the unread files/ still counts as one failure, so the emptying is not
    // reported as done.
    EXPECT_EQ(outcome.failed, 1u);
    EXPECT_EQ(test::ReadFile(dir / "elsewhere/a"), "precious");
    ForgetHomeTrash();
}

// An entry the user may not remove stays with its .trashinfo, and counts once.
TEST(Trash, EntryThatCannotBeRemovedStaysWithItsInfo) {
    if (!test::IsRoot()) GTEST_SKIP() << "drops privileges from root to test permissions";
    TempDir dir;
    auto trash = dir / "nobody-data/Trash";
    // rootdir and inner are left out of the chown below, so they stay root's and nobody cannot
    // remove inner from rootdir.
    test::WriteFile(trash + "/files/rootdir/inner", "root's");  // owned by root, inside nobody's trash
    test::WriteFile(trash + "/info/rootdir.trashinfo", "[Trash Info]\nPath=/rootdir\nDeletionDate=2020-01-01T00:00:00\n");
    test::WriteFile(trash + "/files/plain", "x");
    test::WriteFile(trash + "/info/plain.trashinfo", "[Trash Info]\nPath=/plain\nDeletionDate=2020-01-01T00:00:00\n");
    test::Shell("chown 65534 " + Quote(dir / "nobody-data") + " " + Quote(trash) + " " + Quote(trash + "/files") +
                " " + Quote(trash + "/info") + " " + Quote(trash + "/files/plain") + " " +
                Quote(trash + "/info/plain.trashinfo") + " " + Quote(trash + "/info/rootdir.trashinfo"));
    test::LetOthersThrough(dir.path());
    int rc = test::RunAsNobody([&] {
        auto outcome = EmptyTrashFolder(trash);
        // The expectations cannot reach the parent, so the outcome is folded into a 0 or 1 that
        // becomes rc. The single failure must be EACCES.
        return outcome.removed == 1 && outcome.failed == 1 && outcome.firstErr == EACCES ? 0 : 1;
    });
    EXPECT_EQ(rc, 0);
    EXPECT_TRUE(test::Exists(trash + "/files/rootdir/inner"));
    EXPECT_TRUE(test::Exists(trash + "/info/rootdir.trashinfo"));
    EXPECT_FALSE(test::Exists(trash + "/files/plain"));
}

// An info/ that cannot be read: its .trashinfo files could not go with their
// entries, so nothing goes and the Trash counts as not emptied.
TEST(Trash, UnreadableInfoFolderLeavesAllAndIsNotEmptied) {
    if (!test::IsRoot()) GTEST_SKIP() << "drops privileges from root to test permissions";
    TempDir dir;
    auto trash = dir / "nobody-data/Trash";
    test::WriteFile(trash + "/files/a", "x");
    test::WriteFile(trash + "/files/b", "y");
    test::WriteFile(trash + "/info/a.trashinfo", InfoText("/a"));
    test::WriteFile(trash + "/info/b.trashinfo", InfoText("/b"));
    // chmod 0 shuts nobody out of info/ even as its owner, while files/ stays readable.
    test::Shell("chown -R 65534 " + Quote(dir / "nobody-data") + " && chmod 0 " + Quote(trash + "/info"));
    test::LetOthersThrough(dir.path());
    int rc = test::RunAsNobody([&] {
        test::ChildChecks check;
        auto outcome = EmptyTrashFolder(trash);
        // Neither entry goes, because its .trashinfo could not be removed with it, and both count
        // as left.
        check.Equal(outcome.removed, uint64_t{0}, "removed");
        check.Equal(outcome.failed, uint64_t{2}, "left");
        check.Equal(outcome.firstErr, EACCES, "reason");
        return check.Status();
    });
    EXPECT_EQ(rc, 0);
    EXPECT_TRUE(test::Exists(trash + "/files/a"));
    EXPECT_TRUE(test::Exists(trash + "/files/b"));
    EXPECT_TRUE(test::Exists(trash + "/info/a.trashinfo"));
}

// Folders the owner made read-only or unreadable before trashing them are emptied
// all the same, at any depth.
TEST(Trash, EmptiesFoldersTheOwnerLocked) {
    if (!test::IsRoot()) GTEST_SKIP() << "drops privileges from root to test permissions";
    TempDir dir;
    auto trash = dir / "nobody-data/Trash";
    test::WriteFile(trash + "/files/ro/inner", "x");
    test::WriteFile(trash + "/files/locked/ro/inner", "y");
    test::WriteFile(trash + "/info/ro.trashinfo", InfoText("/ro"));
    test::WriteFile(trash + "/info/locked.trashinfo", InfoText("/locked"));
    // locked is closed entirely, and ro inside it is read-only, so the emptying must give the
    // owner's rights back at each level before going in.
    test::Shell("chown -R 65534 " + Quote(dir / "nobody-data") + " && chmod 0500 " + Quote(trash + "/files/ro") + " " +
                Quote(trash + "/files/locked/ro") + " && chmod 0 " + Quote(trash + "/files/locked"));
    test::LetOthersThrough(dir.path());
    int rc = test::RunAsNobody([&] {
        auto outcome = EmptyTrashFolder(trash);
        return outcome.removed == 2 && outcome.failed == 0 ? 0 : 1;
    });
    EXPECT_EQ(rc, 0);
    std::string left;
    test::Shell("ls -A " + Quote(trash + "/files") + " " + Quote(trash + "/info"), &left);
    // ls -A prints a header for each folder and nothing under it, so this is the output with both
    // folders empty.
    EXPECT_EQ(left, trash + "/files:\n\n" + trash + "/info:\n");
}

// Top-directory trashes, in a tmpfs of our own: which folder is used, and the Path
// relative to the top directory.
struct TopCase {
    // Used as the test's name suffix.
    const char* name;
    const char* prepare;  // shell run in the top directory first
    // Run as root, whose uid 0 names .Trash-0 and .Trash/0.
    const char* trashFolder;  // where the file must land, relative to the top ("" = refused)
};

// Parameterised by TopCase; each run mounts a fresh tmpfs at the top directory.
class TopDirectoryTrash : public ::testing::TestWithParam<TopCase> {};

TEST_P(TopDirectoryTrash, PicksTheTrashTheRulesAllow) {
    const auto& c = GetParam();
    TempDir dir;
    auto top = dir / "top";
    test::MakeDir(top);
    // The callback runs with a 1 MiB tmpfs mounted at top, so top is a mount point with its own
    // top-directory trash.
    int rc = test::WithTmpfs(top, "1m", [&] {
        test::ChildChecks check;
        check.Equal(test::Shell("cd " + Quote(top) + " && " + c.prepare), 0, "prepare: " + std::string(c.prepare));
        // Stops before trashing when the setup command failed.
        if (check.Status()) return check.Status();
        auto file = top + "/sub/\xc3\xa9 x.tmp";
        test::WriteFile(file, "data");
        Trash trash;
        FolderCache folders;
        auto result = trash.SendToRecycleBin(folders, RowFor(file));
        std::string expected = c.trashFolder;
        if (expected.empty()) {
            check.Equal(result.ok(), false, "trashed without a usable trash");
            check.True(test::Exists(file), "the file stays where it was");
            // A refused case must not fall back to copying into the home trash.
            check.Equal(test::Exists(HomeTrash() + "/files/\xc3\xa9 x.tmp"), false, "copied into the home trash");
            return check.Status();
        }
        check.True(result.ok(), "trashed");
        auto where = top + "/" + expected;
        check.Equal(test::ReadFile(where + "/files/\xc3\xa9 x.tmp"), std::string("data"), "the trashed file");
        auto info = test::ReadFile(where + "/info/\xc3\xa9 x.tmp.trashinfo");
        // In a top-directory trash, Path is relative to the top, with no leading slash, and still
        // percent-encoded.
        check.True(info.find("\nPath=sub/%C3%A9%20x.tmp\n") != std::string::npos, "relative Path= in: " + info);
        // Measured and emptied as a trash of a mounted file system.
        std::vector<platform::MountInfo> mine;
        // Only the mount at top is passed, so measuring and emptying reach this tmpfs's trash.
        for (auto& m : platform::ReadMountTable())
            if (m.target == top) mine.push_back(m);
        check.Equal(mine.size(), size_t(1), "mounts at the top");
        if (check.Status()) return check.Status();
        // The four bytes of "data".
        check.Equal(MeasureTrashBytes(&mine), uint64_t(4), "bytes measured");
        if (test::Shell("command -v trash-list >/dev/null") == 0) {
            std::string listed;
            test::Shell("trash-list", &listed);
            check.True(listed.find(" " + file + "\n") != std::string::npos, "trash-list lists it: " + listed);
        }
        EmptyRecycleBin(&mine);
        check.Equal(test::Exists(where + "/files/\xc3\xa9 x.tmp"), false, "file left after emptying");
        check.Equal(test::Exists(where + "/info/\xc3\xa9 x.tmp.trashinfo"), false, ".trashinfo left after emptying");
        return check.Status();
    });
    if (rc == test::kCannotMount) GTEST_SKIP() << "needs root to mount a tmpfs in a private namespace";
    EXPECT_EQ(rc, 0);
}

// A shared .Trash is used only when it is a real folder with the sticky bit, and then through the
// uid's subfolder. Otherwise .Trash-0 is used. A .Trash-0 that is a link or belongs to another uid
// is refused outright.
INSTANTIATE_TEST_SUITE_P(
    Rules, TopDirectoryTrash,
    ::testing::Values(TopCase{"NoSharedTrash", "true", ".Trash-0"},
                      TopCase{"StickySharedTrash", "mkdir .Trash && chmod 1777 .Trash", ".Trash/0"},
                      TopCase{"SharedTrashWithoutStickyBit", "mkdir .Trash && chmod 0777 .Trash", ".Trash-0"},
                      TopCase{"SharedTrashIsALink", "mkdir real && chmod 1777 real && ln -s real .Trash", ".Trash-0"},
                      TopCase{"OwnTrashIsALink", "mkdir elsewhere && ln -s elsewhere .Trash-0", ""},
                      TopCase{"OwnTrashBelongsToAnother", "mkdir .Trash-0 && chown 65534 .Trash-0", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// A full file system: the .trashinfo cannot be written, so the file stays where it
// is and the claimed name is given back.
TEST(Trash, FullFileSystemKeepsTheFile) {
    TempDir dir;
    auto top = dir / "top";
    test::MakeDir(top);
    // 64 KiB is small enough for the filler below to use up all the space.
    int rc = test::WithTmpfs(top, "64k", [&] {
        test::WriteFile(top + "/a.tmp", "junk");
        auto row = RowFor(top + "/a.tmp");
        test::MakeDir(top + "/.Trash-0/files");
        test::MakeDir(top + "/.Trash-0/info");
        // 0700 gives .Trash-0 the owner-only mode the engine accepts for it.
        chmod((top + "/.Trash-0").c_str(), 0700);
        // dd asks for 400 KiB and stops when the file system is full; its error is thrown away.
        test::Shell("dd if=/dev/zero of='" + top + "/filler' bs=4k count=100 2>/dev/null");
        Trash trash;
        FolderCache folders;
        auto result = trash.SendToRecycleBin(folders, row);
        test::ChildChecks check;
        // Writing the .trashinfo fails for lack of space. The file stays, and neither the info nor
        // the file is left in the trash.
        check.Equal(result.failure, DisposalFailure::NoSpace, "failure");
        check.Equal(test::ReadFile(top + "/a.tmp"), std::string("junk"), "the file in place");
        std::string left;
        test::Shell("ls -A '" + top + "/.Trash-0/info' '" + top + "/.Trash-0/files'", &left);
        check.True(left.find("a.tmp") == std::string::npos, "nothing of it left in the trash: " + left);
        return check.Status();
    });
    if (rc == test::kCannotMount) GTEST_SKIP() << "needs root to mount a tmpfs in a private namespace";
    EXPECT_EQ(rc, 0);
}

// A file that cannot be trashed stays, and leaves no claimed .trashinfo behind.
TEST(Trash, RefusedFileStaysAndLeavesNoInfo) {
    if (!test::IsRoot()) GTEST_SKIP() << "drops privileges from root to test permissions";
    TempDir dir;
    test::WriteFile(dir / "ro/a.tmp", "keep");
    test::MakeDir(dir / "nobody-data");
    // 0777 lets nobody create its Trash here.
    chmod((dir / "nobody-data").c_str(), 0777);
    test::LetOthersThrough(dir.path());
    auto row = RowFor(dir / "ro/a.tmp");
    int rc = test::RunAsNobody([&] {
        // Points the data home at nobody-data, so the trash nobody would use is nobody-data/Trash.
        test::SetEnv(test::kDataHomeVariable, (dir / "nobody-data").c_str());
        Trash trash;
        FolderCache folders;
        auto result = trash.SendToRecycleBin(folders, row);
        // a.tmp sits in a folder made as root, so nobody may not remove it.
        return result.failure == DisposalFailure::NoRights ? 0 : 1;
    });
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(test::ReadFile(dir / "ro/a.tmp"), "keep");
    std::string left;
    test::Shell("ls -A " + Quote(dir / "nobody-data/Trash/info"), &left);
    // No .trashinfo may be left behind for the refused file.
    EXPECT_EQ(left, "");
}

// Mounts inside files/ are never entered: on a trashed folder, below one, on a trashed
// file. What is mounted is neither counted nor touched, and its entry stays.
TEST(Trash, MountsInsideTheTrashAreNotEntered) {
#ifdef _WIN32
    GTEST_SKIP() << "bind mounts and a tmpfs in a private mount namespace: Linux only";
#else
    ForgetHomeTrash();
    TempDir dir;
    auto files = HomeTrash() + "/files", info = HomeTrash() + "/info";
    test::WriteFile(dir / "outside/data", std::string(5000, 'o'));
    test::WriteFile(dir / "outside-file", std::string(3000, 'f'));
    test::WriteFile(files + "/folder/own", std::string(10, 'w'));
    test::MakeDir(files + "/folder/deeper/bound");
    test::WriteFile(files + "/bound-file", "");
    test::MakeDir(files + "/tmpfs");
    test::WriteFile(files + "/plain", std::string(100, 'p'));
    // Four entries, each with a .trashinfo naming a path in the temp folder.
    for (const char* n : {"folder", "bound-file", "tmpfs", "plain"})
        test::WriteFile(info + "/" + n + ".trashinfo", InfoText(dir / n));
    int rc = test::WithTmpfs(files + "/tmpfs", "1m", [&] {
        // Written after the tmpfs is mounted, so inside lives on the tmpfs and not in the trash's
        // file system.
        test::WriteFile(files + "/tmpfs/inside", std::string(7000, 't'));
        // Bind mounts of the same file system: st_dev alone cannot tell them.
        if (mount((dir / "outside").c_str(), (files + "/folder/deeper/bound").c_str(), nullptr, MS_BIND, nullptr) != 0 ||
            mount((dir / "outside-file").c_str(), (files + "/bound-file").c_str(), nullptr, MS_BIND, nullptr) != 0)
            return test::kCannotMount;
        test::ChildChecks check;
        auto before = MeasureTrash(&kNoMounts);
        check.Equal(before.items, uint64_t(4), "items before");
        // Only folder/own (10 bytes) and plain (100 bytes) count; what the bound folder, bound
        // file and tmpfs hold is left out.
        check.Equal(before.bytes, uint64_t(10 + 100), "bytes before");
        auto outcome = EmptyRecycleBin(&kNoMounts);
        // Only plain goes. folder, bound-file and tmpfs each hold or are a mount, so they are left
        // with their .trashinfo.
        check.Equal(outcome.removed, uint64_t(1), "removed");
        check.Equal(outcome.failed, uint64_t(3), "left");
        check.True(outcome.firstErr != 0, "a reason for what was left");
        check.Equal(test::ReadFile(dir / "outside/data"), std::string(5000, 'o'), "the bound folder's data");
        check.Equal(test::ReadFile(files + "/folder/deeper/bound/data"), std::string(5000, 'o'),
                    "the bound folder seen through the mount");
        check.Equal(test::ReadFile(dir / "outside-file"), std::string(3000, 'f'), "the bound file");
        check.Equal(test::ReadFile(files + "/tmpfs/inside"), std::string(7000, 't'), "the tmpfs's file");
        // What the trashed folder held of its own is gone; the folder stays for its mount.
        check.Equal(test::Exists(files + "/folder/own"), false, "the folder's own file");
        check.Equal(test::Exists(files + "/plain"), false, "the plain entry");
        check.Equal(test::Exists(info + "/plain.trashinfo"), false, "the plain entry's .trashinfo");
        for (const char* n : {"folder", "bound-file", "tmpfs"})
            check.True(test::Exists(info + "/" + n + ".trashinfo"), std::string(n) + ".trashinfo kept");
        auto after = MeasureTrash(&kNoMounts);
        // What is left is exactly what the emptying failed on, with nothing of it counted in
        // bytes.
        check.Equal(after.items, outcome.failed, "items after");
        check.Equal(after.bytes, uint64_t(0), "bytes after");
        return check.Status();
    });
    ForgetHomeTrash();
    if (rc == test::kCannotMount) GTEST_SKIP() << "needs root to mount in a private namespace";
    EXPECT_EQ(rc, 0);
#endif
}

// files/ itself a mount: the trash holds no file system of its own there, so nothing
// is counted or removed, and every .trashinfo stays with its entry.
TEST(Trash, FilesFolderThatIsAMountIsNotEntered) {
    ForgetHomeTrash();
    auto files = HomeTrash() + "/files", info = HomeTrash() + "/info";
    test::MakeDir(files);
    test::WriteFile(info + "/a.trashinfo", InfoText("/a"));
    test::WriteFile(info + "/b.trashinfo", InfoText("/b"));
    // The tmpfs covers files/ itself, so a and b are written on the mount while the .trashinfo
    // files are on the home file system.
    int rc = test::WithTmpfs(files, "1m", [&] {
        test::WriteFile(files + "/a", "mounted a");
        test::WriteFile(files + "/b", "mounted b");
        test::ChildChecks check;
        auto measured = MeasureTrash(&kNoMounts);
        check.Equal(measured.items, uint64_t(0), "items measured");
        check.Equal(measured.bytes, uint64_t(0), "bytes measured");
        auto outcome = EmptyRecycleBin(&kNoMounts);
        check.Equal(outcome.removed, uint64_t(0), "removed");
        check.Equal(outcome.failed, uint64_t(2), "left");
        // EXDEV marks files/ as another file system. Each of the two .trashinfo entries counts as
        // left.
        check.Equal(outcome.firstErr, EXDEV, "reason");
        check.Equal(test::ReadFile(files + "/a"), std::string("mounted a"), "a on the mount");
        check.Equal(test::ReadFile(files + "/b"), std::string("mounted b"), "b on the mount");
        check.True(test::Exists(info + "/a.trashinfo") && test::Exists(info + "/b.trashinfo"), ".trashinfo files kept");
        return check.Status();
    });
    ForgetHomeTrash();
    if (rc == test::kCannotMount) GTEST_SKIP() << "needs root to mount a tmpfs in a private namespace";
    EXPECT_EQ(rc, 0);
}

// A .trashinfo whose name gives no entry of files/ ("...trashinfo" names "..", the
// trash folder) is removed alone: nothing outside files/ is touched, nothing counted.
class HostileInfoName : public ::testing::TestWithParam<const char*> {};

TEST_P(HostileInfoName, RemovesThatInfoAndNothingElse) {
    ForgetHomeTrash();
    auto trash = HomeTrash();
    std::string hostile = trash + "/info/" + GetParam();
    test::WriteFile(trash + "/files/a", "a");
    test::WriteFile(trash + "/info/a.trashinfo", InfoText("/a"));
    test::WriteFile(hostile, InfoText("/x"));
    test::WriteFile(trash + "/notes", "beside files/ and info/, not trash");
    // Only files/a counts; the .trashinfo whose name gives no entry is not an item.
    EXPECT_EQ(MeasureTrash(&kNoMounts).items, 1u);
    auto outcome = EmptyRecycleBin(&kNoMounts);
    EXPECT_EQ(outcome.removed, 1u);
    EXPECT_EQ(outcome.failed, 0u);
    EXPECT_FALSE(test::Exists(hostile));
    EXPECT_FALSE(test::Exists(trash + "/files/a"));
    EXPECT_EQ(test::ReadFile(trash + "/notes"), "beside files/ and info/, not trash");
    std::string left;
    test::Shell("ls -A " + Quote(trash) + " " + Quote(trash + "/files") + " " + Quote(trash + "/info"), &left);
    // notes stays beside the emptied files/ and info/, so nothing outside them was removed.
    EXPECT_EQ(left, trash + ":\nfiles\ninfo\nnotes\n\n" + trash + "/files:\n\n" + trash + "/info:\n");
}

// All three names give "..", "." or "" once the .trashinfo suffix is taken off.
INSTANTIATE_TEST_SUITE_P(Names, HostileInfoName, ::testing::Values("...trashinfo", "..trashinfo", ".trashinfo"),
                         [](const auto& info) {
                             std::string n = info.param;
                             // Maps each file name to a readable name, since gtest takes only
                             // letters, digits and underscores in test names.
                             return n == "...trashinfo" ? "DotDot" : n == "..trashinfo" ? "Dot" : "Empty";
                         });

// A .trashinfo left without its file (a trashing cut short after claiming the name)
// is no item: measuring ignores it, a new trashing of that name takes the next one
// and leaves it be, and the next emptying removes it.
TEST(Trash, InfoWithoutItsFileIsIgnoredUntilEmptied) {
    ForgetHomeTrash();
    TempDir dir;
    auto files = HomeTrash() + "/files", info = HomeTrash() + "/info";
    std::string claimed = InfoText(dir / "earlier/a.tmp");
    // Written into info/ with no matching file in files/.
    test::WriteFile(info + "/a.tmp.trashinfo", claimed);
    test::MakeDir(files);
    auto measured = MeasureTrash(&kNoMounts);
    EXPECT_EQ(measured.items, 0u);
    EXPECT_EQ(measured.bytes, 0u);

    test::WriteFile(dir / "a.tmp", "12345");
    {
        Trash trash;
        FolderCache folders;
        ASSERT_TRUE(trash.SendToRecycleBin(folders, RowFor(dir / "a.tmp")).ok());
    }
    // The claimed name's info is left as it was, and the new trashing takes number 2.
    EXPECT_EQ(test::ReadFile(info + "/a.tmp.trashinfo"), claimed);
    EXPECT_FALSE(test::Exists(files + "/a.tmp"));
    EXPECT_EQ(test::ReadFile(files + "/a.2.tmp"), "12345");
    EXPECT_NE(test::ReadFile(info + "/a.2.tmp.trashinfo").find("\nPath=" + EncodeTrashPath(dir / "a.tmp") + "\n"),
              std::string::npos);
    measured = MeasureTrash(&kNoMounts);
    EXPECT_EQ(measured.items, 1u);
    EXPECT_EQ(measured.bytes, 5u);
    bool cli = test::Shell("command -v trash-list >/dev/null") == 0;
    std::string listed;
    if (cli) {
        test::Shell("trash-list", &listed);
        EXPECT_NE(listed.find(" " + dir / "a.tmp" + "\n"), std::string::npos) << listed;
    }

    auto outcome = EmptyRecycleBin(&kNoMounts);
    // Only one item is counted, yet the listing below shows the leftover .trashinfo gone too, so
    // it is removed without being counted.
    EXPECT_EQ(outcome.removed, 1u);
    EXPECT_EQ(outcome.failed, 0u);
    std::string left;
    test::Shell("ls -A " + Quote(files) + " " + Quote(info), &left);
    EXPECT_EQ(left, files + ":\n\n" + info + ":\n");
    if (!cli) GTEST_SKIP() << "trash-cli is not installed";
    test::Shell("trash-list", &listed);
    EXPECT_EQ(listed, "");
}

#else
// The Recycle Bin as the clean reaches it. Under Wine alone: there the bin is the
// Unix side's $XDG_DATA_HOME/Trash, which shows what arrived; on Windows itself it
// would fill the user's own bin.
std::string WineHostTrash() {
    // Empty unless under Wine with an absolute XDG_DATA_HOME, so the test skips rather than touch
    // a real bin.
    const char* data = std::getenv("XDG_DATA_HOME");
    if (!test::UnderWine() || !data || data[0] != '/') return {};
    // Z: is the drive Wine maps to the Unix root by default, so the host trash is reached through
    // it.
    return "Z:" + std::string(data) + "/Trash";
}

TEST(Trash, SendsTheFileFoundAndTellsTheJournalFirst) {
    const std::string bin = WineHostTrash();
    if (bin.empty()) GTEST_SKIP() << "only under Wine with XDG_DATA_HOME in the test's folder";
    TempDir dir;
    test::WriteFile(dir / "a.tmp", "found");
    test::WriteFile(dir / "b.tmp", "found");
    test::WriteFile(dir / "c.tmp", "found");
    // The rows are taken while all three files hold "found", so b.tmp's row no longer matches once
    // it is replaced.
    const FoundFileEntry a = RowFor(dir / "a.tmp"), b = RowFor(dir / "b.tmp"), c = RowFor(dir / "c.tmp");
    // b.tmp swapped for another file since the scan.
    test::RemoveAll(dir / "b.tmp");
    test::WriteFile(dir / "b.tmp", "other");

    Trash trash;
    FolderCache folders;
    std::vector<Placement> told;
    // Records each Placement it is given and returns 0 to accept it.
    auto journal = [&](const Placement& placed) {
        told.push_back(placed);
        return 0;
    };
    const DisposalResult sent = trash.SendToRecycleBin(folders, a, journal);
    EXPECT_TRUE(sent.ok()) << static_cast<int>(sent.failure) << " " << sent.err;
    EXPECT_FALSE(test::Exists(dir / "a.tmp"));
    EXPECT_EQ(test::ReadFile(bin + "/files/a.tmp"), "found");
    ASSERT_EQ(told.size(), 1u);
    // The journal is given the home trash folder, the name in it and the path the file came from.
    EXPECT_EQ(told[0].folder, platform::HomeTrashPath());
    EXPECT_EQ(told[0].name, "a.tmp");
    EXPECT_EQ(told[0].from, dir / "a.tmp");

    // The replaced b.tmp is refused as changed, before the journal is told anything.
    EXPECT_EQ(trash.SendToRecycleBin(folders, b, journal).failure, DisposalFailure::Changed);
    EXPECT_EQ(test::ReadFile(dir / "b.tmp"), "other") << "the other file stays";
    EXPECT_EQ(told.size(), 1u) << "nothing told of a file that does not go";

    // A journal that cannot take the line keeps the file where it is.
    const DisposalResult refused = trash.SendToRecycleBin(folders, c, [](const Placement&) { return ENOSPC; });
    EXPECT_EQ(refused.failure, DisposalFailure::NoSpace);
    EXPECT_EQ(test::ReadFile(dir / "c.tmp"), "found");
    // Empties the bin so a.tmp does not stay in the host trash.
    EmptyRecycleBin();
}
#endif

}  // namespace
}  // namespace tarnwell
