/*
 * Exercises the platform Folder wrapper against real temporary directories: batched listing with
 * each entry's type, end-of-listing marks, status and identity lookups, opening a child or parent
 * relative to an open folder, and whether symbolic links are followed. ListAll drains every batch
 * of an open folder into a name-to-type map and checks each entry on the way, so the tests compare
 * listings as whole maps. Each listing uses its own freshly opened Folder, and links are followed
 * only where a call passes kFollow.
 */
#include "platform/folder.h"
#include "support/fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <vector>
#ifndef _WIN32
#include <sys/stat.h>
#endif

using namespace tarnwell;
using platform::EntryType;
using platform::FileId;
using platform::FileStatus;
using platform::Folder;
using platform::Links;
using test::TempDir;

namespace {

// Every entry of the folder. With `trustEndMark` it stops, as the walk does, after
// a batch marked as the last where the file system marks them.
std::map<std::string, EntryType> ListAll(Folder& folder, bool trustEndMark = false) {
    // The end mark counts only when the caller asks for it and the file system says it sets one;
    // otherwise the loop runs until List returns false.
    const bool marks = trustEndMark && folder.FileSystem().marksListingEnd;
    std::map<std::string, EntryType> seen;
    platform::Listing listing;
    // more is set before the batch is read, so a batch marked as the last is still read in full
    // and no further List call follows it.
    for (bool more = true; more && folder.List(listing);) {
        more = !(marks && listing.EndMarked());
        for (platform::FolderEntry e : listing) {
            // Reading one past the end checks that each name view ends in a NUL, so it can be
            // handed on as a C string.
            EXPECT_EQ(e.name.data()[e.name.size()], '\0');
            EXPECT_TRUE(folder.Resolve(e));
            // emplace reports false when the name is already in the map, which means the same
            // entry came twice.
            EXPECT_TRUE(seen.emplace(e.name, e.type).second) << "listed twice: " << e.name;
        }
    }
    return seen;
}

// Enough long names that the listing takes several batches.
TEST(Folder, ListingGivesEveryEntryOnceWithItsType) {
    TARNWELL_SKIP_WITHOUT_LINKS();
    TempDir dir;
#ifdef _WIN32
    // Names are UTF-16 there: no name that is not UTF-8, and no FIFO.
    std::map<std::string, EntryType> want = {
        {"file", EntryType::File}, {"sub", EntryType::Folder}, {"link", EntryType::Link},
        {".hidden", EntryType::File}, {"\xc3\xa9t\xc3\xa9 \xe2\x82\xac", EntryType::File}};
#else
    std::map<std::string, EntryType> want = {
        {"file", EntryType::File}, {"sub", EntryType::Folder}, {"link", EntryType::Link},
        {"pipe", EntryType::Other}, {".hidden", EntryType::File}, {"\xff\xfe", EntryType::File}};
#endif
    // About three thousand names of over forty characters make the listing span several batches,
    // which the later ASSERT_GT relies on.
    for (int i = 0; i < 3000; ++i) want.emplace(std::string(40, 'a') + std::to_string(i), EntryType::File);
    for (const auto& [name, type] : want) {
        // Only plain files are written here; the folder, the link and the FIFO are made by their
        // own calls below.
        if (type == EntryType::File) test::WriteFile(dir / name);
    }
    test::MakeDir(dir / "sub");
    // Where no link can be made, dropping it from the expected map keeps the two comparisons fair.
    if (!test::MakeLinkIfPossible(dir / "sub", dir / "link")) want.erase("link");
#ifndef _WIN32
    ASSERT_EQ(mkfifo((dir / "pipe").c_str(), 0600), 0);
#endif

    Folder folder = Folder::Open(dir.path(), Links::kNoFollow);
    ASSERT_TRUE(folder);
    EXPECT_EQ(ListAll(folder), want);
    Folder again = Folder::Open(dir.path(), Links::kNoFollow);
    // Both listings must yield the same map: one that ignores end marks and one that stops at the
    // first marked batch.
    EXPECT_EQ(ListAll(again, true), want);

    // The end mark, where a file system sets it, is on the last batch and on no other.
    Folder marked = Folder::Open(dir.path(), Links::kNoFollow);
    platform::Listing listing;
    std::vector<bool> ends;
    while (marked.List(listing)) ends.push_back(listing.EndMarked());
    ASSERT_GT(ends.size(), 1u) << "several batches";
    // Counting marks over every batch but the last makes any early mark fail the test.
    EXPECT_EQ(std::count(ends.begin(), ends.end() - 1, true), 0);
    // A file system that sets no marks may leave the last batch unmarked, so the last batch is
    // checked only where marks are promised.
    if (marked.FileSystem().marksListingEnd) {
        EXPECT_TRUE(ends.back());
    }

    FileStatus file;
    ASSERT_TRUE(folder.Status("file", file));
    EXPECT_EQ(file.type, EntryType::File);
#ifndef _WIN32
    struct stat st{};
    ASSERT_EQ(stat((dir / "file").c_str(), &st), 0);
    // On POSIX the identity must equal the device and inode pair that stat reports for the same
    // file.
    EXPECT_EQ(file.id, (FileId{st.st_dev, st.st_ino}));
#endif
}

TEST(Folder, ChildAndParentAreReachedFromTheOpenFolder) {
    TempDir dir;
    test::MakeDir(dir / "real/inner");
    Folder real = Folder::Open(dir / "real", Links::kNoFollow);
    bool sameMount = false;
    Folder inner = real.OpenChild("inner", sameMount);
    ASSERT_TRUE(inner);
    EXPECT_TRUE(sameMount);
    FileId up, b;
    ASSERT_TRUE(real.Identity(b));
    ASSERT_TRUE(inner.OpenParent().Identity(up));
    EXPECT_EQ(up, b);
    // errno is cleared so that the ENOENT check sees only what the failed OpenChild set.
    errno = 0;
    EXPECT_FALSE(real.OpenChild("missing", sameMount));
    EXPECT_EQ(errno, ENOENT);
    EXPECT_FALSE(sameMount);
}

TEST(Folder, LinksAreFollowedOnlyWhenAsked) {
    TARNWELL_SKIP_WITHOUT_LINKS();
    TempDir dir;
    test::MakeDir(dir / "real/inner");
    if (!test::MakeLinkIfPossible(dir / "real", dir / "link")) GTEST_SKIP() << "no symbolic links here (Wine makes none)";

    // Refusing to open a link as a folder without following it may report either ENOTDIR or ELOOP,
    // so both are accepted.
    auto refused = [] { return errno == ENOTDIR || errno == ELOOP; };
    errno = 0;
    EXPECT_FALSE(Folder::Open(dir / "link", Links::kNoFollow));
    EXPECT_TRUE(refused()) << errno;
    Folder through = Folder::Open(dir / "link", Links::kFollow);
    Folder real = Folder::Open(dir / "real", Links::kNoFollow);
    FileId a, b;
    ASSERT_TRUE(through.Identity(a) && real.Identity(b));
    EXPECT_EQ(a, b);

    Folder parent = Folder::Open(dir.path(), Links::kNoFollow);
    // sameMount starts true so the check below shows that a refused OpenChild writes false into
    // it.
    bool sameMount = true;
    errno = 0;
    EXPECT_FALSE(parent.OpenChild("link", sameMount));
    EXPECT_TRUE(refused()) << errno;
    EXPECT_FALSE(sameMount);

    FileStatus st;
    ASSERT_TRUE(parent.Status("link", st));
    EXPECT_EQ(st.type, EntryType::Link);
    // Without a Links argument Status describes the link itself; with kFollow it gives the
    // target's type and the same identity as the real folder.
    ASSERT_TRUE(parent.Status("link", st, Links::kFollow));
    EXPECT_EQ(st.type, EntryType::Folder);
    EXPECT_EQ(st.id, b);
    ASSERT_TRUE(platform::StatusOf(dir / "link", Links::kNoFollow, st));
    EXPECT_EQ(st.type, EntryType::Link);
    errno = 0;
    EXPECT_FALSE(platform::StatusOf(dir / "missing", Links::kFollow, st));
    EXPECT_EQ(errno, ENOENT);
    // The link sits in the middle of the path, so resolving it must give the real folder's
    // resolved path with "/inner" added.
    EXPECT_EQ(platform::RealPath(dir / "link/inner"), platform::RealPath(dir / "real") + "/inner");
}

}  // namespace
