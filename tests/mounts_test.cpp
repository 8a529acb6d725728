#include "platform/mounts.h"

#include <gtest/gtest.h>

using namespace tarnwell;

TEST(Mounts, PendingAutomounts) {
    auto m = [](const char* target, const char* type) {
        platform::MountInfo i;
        i.root = "/"; i.target = target; i.fstype = type;
        return i;
    };
    std::vector<platform::MountInfo> table = {m("/", "ext4"), m("/boot/efi", "autofs"), m("/net/share", "autofs"),
                                              m("/boot/efi", "vfat"), m("/home", "ext4")};
    EXPECT_EQ(platform::PendingAutomounts(table), std::vector<std::string>{"/net/share"});
}

TEST(Mounts, TableAndMountPoint) {
    auto table = platform::ReadMountTable();
    ASSERT_FALSE(table.empty());
    EXPECT_TRUE(platform::IsVirtualFileSystem("proc"));
    EXPECT_TRUE(platform::IsVirtualFileSystem("fuse.portal"));
    EXPECT_FALSE(platform::IsVirtualFileSystem("ext4"));
    EXPECT_FALSE(platform::IsVirtualFileSystem("fuseblk"));
}
