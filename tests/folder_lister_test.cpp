#include "scan/folder_lister.h"
#include "scan/scanner.h"
#include "support/fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace tarnwell;

namespace {

// What the walk does with a name of a listing, by the rules alone.
struct NameCase {
    const char* name;
    bool dotMasks;          // some mask begins with "."
    bool matchedByDotMask;  // for a file: such a mask matched it
    bool looked, entered, listed;
};

class NameRules : public ::testing::TestWithParam<NameCase> {};

TEST_P(NameRules, DecideWhatIsLookedAtEnteredAndListed) {
    const NameCase& c = GetParam();
    const bool looked = walk_rules::LooksAt(c.name, c.dotMasks);
    EXPECT_EQ(looked, c.looked) << c.name;
    EXPECT_EQ(looked && walk_rules::Enters(c.name), c.entered) << c.name;
    EXPECT_EQ(looked && walk_rules::Lists(c.name, c.matchedByDotMask), c.listed) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Table, NameRules,
    ::testing::Values(
        NameCase{"src", false, false, true, true, true},
        // hidden names: looked at only for masks that begin with ".", never entered
        NameCase{".git", false, false, false, false, false},
        NameCase{".git", true, false, true, false, false},
        NameCase{".x.tmp", true, true, true, false, true},
        // recycle folders, ASCII letters without case, anywhere in the name
        NameCase{"RECYCLER", false, false, true, false, true},
        NameCase{"my.recycler.old", false, false, true, false, true},
        NameCase{"Recycled", false, false, true, true, true},
        // Windows' own folders pass the name rules: the walk keeps out of the
        // user's Recycle Bin by its place (UserTrashFolders), and System Volume
        // Information refuses to be opened
        NameCase{"$Recycle.Bin", false, false, true, true, true},
        NameCase{"System Volume Information", false, false, true, true, true},
        // DATA.BAK anywhere in a file's name keeps it out of the list
        NameCase{"DATA.BAK", false, false, true, true, false},
        NameCase{"old-data.bak.tmp", false, false, true, true, false},
        NameCase{"data_bak.tmp", false, false, true, true, true}));

TEST(WalkRules, AutomountPointsAreNotEnteredAndAreLookedForBelow) {
    const std::vector<std::string> automounts = {"/mnt/auto", "/net/host/share"};
    struct Case {
        const char* path;
        bool point, below;
    } cases[] = {
        {"/mnt/auto", true, false}, {"/mnt", false, true},     {"/mn", false, false},
        {"/", false, true},         {"/net/host", false, true}, {"/mnt/automatic", false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(walk_rules::IsAutomountPoint(c.path, automounts), c.point) << c.path;
        EXPECT_EQ(walk_rules::AutomountBelow(c.path, automounts), c.below) << c.path;
    }
}

TEST(WalkRules, TheMountTableNamesVirtualFileSystems) {
    std::vector<platform::MountInfo> mounts(3);
    mounts[0].major = 0, mounts[0].minor = 5, mounts[0].fstype = "devtmpfs";
    mounts[1].major = 8, mounts[1].minor = 1, mounts[1].fstype = "ext4";
    mounts[2].major = 0, mounts[2].minor = 22, mounts[2].fstype = "tmpfs";
#ifdef _WIN32
    // Volumes on drive letters: no file system type here is a virtual one.
    EXPECT_FALSE(walk_rules::VirtualByMountTable(platform::DeviceNumber(0, 5), mounts));
#else
    EXPECT_TRUE(walk_rules::VirtualByMountTable(platform::DeviceNumber(0, 5), mounts));
#endif
    EXPECT_FALSE(walk_rules::VirtualByMountTable(platform::DeviceNumber(8, 1), mounts));
    EXPECT_FALSE(walk_rules::VirtualByMountTable(platform::DeviceNumber(0, 22), mounts)) << "tmpfs holds real files";
    EXPECT_FALSE(walk_rules::VirtualByMountTable(platform::DeviceNumber(9, 9), mounts)) << "not in the table";
}

// A folder that takes several batches to list: every file matched, every
// sub-folder kept, whether or not the listing stops at the end mark.
TEST(FolderLister, ListsAFolderOfSeveralBatchesInFull) {
    test::TempDir dir;
    for (int i = 0; i < 2000; ++i) test::WriteFile(dir / (std::string(60, 'j') + std::to_string(i) + ".tmp"));
    for (int i = 0; i < 500; ++i) test::MakeDir(dir / (std::string(60, 's') + std::to_string(i)));
    const MaskSet masks({"*.tmp"});
    for (bool endMarked : {false, true}) {
        platform::Folder folder = platform::Folder::Open(dir.path(), platform::Links::kNoFollow);
        ASSERT_TRUE(folder);
        FolderLister lister(masks, kAnyAge);
        ListedFolder listed;
        EXPECT_EQ(lister.List(folder, listed, endMarked && folder.FileSystem().marksListingEnd), 0);
        EXPECT_EQ(listed.hits.size(), 2000u) << endMarked;
        EXPECT_EQ(listed.subfolders, 500u) << endMarked;
    }
}

}  // namespace
