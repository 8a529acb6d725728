/*
 * Checks the mount-table helpers on a fixed table and on the live system: which autofs entries are
 * still waiting to be mounted, that the live table is never empty, how a path maps to its mount
 * point on Windows, and which file system types count as virtual elsewhere.
 */
#include "platform/mounts.h"

#include <gtest/gtest.h>

using namespace tarnwell;

TEST(Mounts, PendingAutomounts) {
#ifdef _WIN32
    GTEST_SKIP() << "automount points are Linux's";
#endif
    auto m = [](const char* target, const char* type) {
        platform::MountInfo i;
        i.root = "/"; i.target = target; i.fstype = type;
        return i;
    };
    // "/boot/efi" has an autofs entry and also a later vfat one, so it is already mounted and left
    // out; "/net/share" has only its autofs entry, so it alone is pending.
    std::vector<platform::MountInfo> table = {m("/", "ext4"), m("/boot/efi", "autofs"), m("/net/share", "autofs"),
                                              m("/boot/efi", "vfat"), m("/home", "ext4")};
    EXPECT_EQ(platform::PendingAutomounts(table), std::vector<std::string>{"/net/share"});
}

TEST(Mounts, TableAndMountPoint) {
    auto table = platform::ReadMountTable();
    ASSERT_FALSE(table.empty());
#ifdef _WIN32
    // One entry per drive letter; a path's mount point is its drive.
    for (const auto& m : table) EXPECT_TRUE(m.target.size() == 3 && m.target.substr(1) == ":/") << m.target;
    // On Windows a mount point is the drive root, or the "//server/share/" prefix of a network
    // path.
    EXPECT_EQ(platform::MountPointOf("C:/Temp/a.tmp", 0, table), "C:/");
    EXPECT_EQ(platform::MountPointOf("//server/share/x", 0, table), "//server/share/");
#else
    EXPECT_TRUE(platform::IsVirtualFileSystem("proc"));
    // A "fuse." subtype such as "fuse.portal" counts as virtual, while "fuseblk" does not.
    EXPECT_TRUE(platform::IsVirtualFileSystem("fuse.portal"));
    EXPECT_FALSE(platform::IsVirtualFileSystem("ext4"));
    EXPECT_FALSE(platform::IsVirtualFileSystem("fuseblk"));
#endif
}
