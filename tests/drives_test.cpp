#include "locations/drives.h"
#include "platform/mounts.h"
#include "support/fixture.h"

#include <gtest/gtest.h>

using namespace tarnwell;

TEST(Drives, SizeText) {
    struct Case { int64_t bytes; const char* text; };
    for (auto c : {Case{0, "0 Mb"}, Case{1048575, "0 Mb"}, Case{1073741824, "1024 Mb"},
                   Case{1074790400, "1 Gb"}, Case{2147483647, "1 Gb"}, Case{2047LL << 20, "1 Gb"},
                   Case{2048LL << 20, "2 Gb"}, Case{931LL << 30, "931 Gb"}})
        EXPECT_EQ(DriveSizeText(c.bytes), c.text) << c.bytes;
}

TEST(Drives, FixedDrivesFromMountTable) {
    auto m = [](unsigned maj, unsigned min, const char* root, const char* target, const char* type) {
        platform::MountInfo i;
        i.major = maj; i.minor = min; i.root = root; i.target = target; i.fstype = type;
        return i;
    };
    std::vector<platform::MountInfo> table = {
        m(0, 22, "/", "/proc", "proc"),      m(254, 1, "/", "/", "ext4"),
        m(254, 2, "/", "/home", "ext4"),     m(254, 2, "/srv", "/mnt/srvbind", "ext4"),
        m(254, 1, "/", "/mnt/again", "ext4"), m(0, 40, "/", "/tmp", "tmpfs"),
        m(7, 0, "/", "/snap/x", "squashfs"), m(8, 16, "/", "/media/usb", "vfat"),
        m(0, 50, "/", "/net/share", "nfs4"),  m(259, 3, "/", "/data two", "xfs"),
    };
    auto fixed = [](unsigned major, unsigned) { return major == 254 || major == 259; };
    EXPECT_EQ(FixedDrivesFrom(table, fixed), (std::vector<std::string>{"/", "/home/", "/data two/"}));
}

TEST(Drives, RealMachineHasRootFirstWithSpace) {
    auto drives = EnumerateFixedDrives();
    ASSERT_FALSE(drives.empty());
    EXPECT_EQ(drives.front(), "/");
    EXPECT_GT(QueryDriveSpace("/").total, 0u);
    EXPECT_EQ(QueryDriveSpace("/no/such/folder").total, 0u);
}

TEST(Drives, FolderHasFiles) {
    test::TempDir dir;
    test::MakeDir(dir / "empty");
    test::MakeDir(dir / "subs/a");
    test::WriteFile(dir / "files/x.tmp");
    test::MakeLink("/nowhere", dir / "link/dangling");
    EXPECT_FALSE(FolderHasFiles(dir / "empty"));
    EXPECT_FALSE(FolderHasFiles(dir / "subs"));
    EXPECT_TRUE(FolderHasFiles(dir / "files"));
    EXPECT_TRUE(FolderHasFiles(dir / "link"));
    EXPECT_FALSE(FolderHasFiles(dir / "missing"));
}

TEST(Mounts, TableAndMountPoint) {
    auto table = platform::ReadMountTable();
    ASSERT_FALSE(table.empty());
    EXPECT_TRUE(platform::IsVirtualFileSystem("proc"));
    EXPECT_FALSE(platform::IsVirtualFileSystem("ext4"));
}
