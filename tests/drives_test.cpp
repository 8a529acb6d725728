/*
 * Tests for the drive helpers: size text, choosing fixed drives from a mount table, the folders
 * left out of the tree, btrfs mounts on anonymous devices, and checks on the running machine. The
 * table tests build MountInfo records with small lambdas and pass predicates for "fixed device"
 * and "is a folder", so results depend only on the table. The btrfs and folder tests make real
 * nodes and files in a temporary directory and skip when the platform or privileges do not allow
 * it.
 */
#include "locations/drives.h"
#include "platform/mounts.h"
#include "support/fixture.h"

#include <gtest/gtest.h>

#include <algorithm>

#ifndef _WIN32
#include <sys/stat.h>
#include <sys/sysmacros.h>
#endif

using namespace tarnwell;

TEST(Drives, SizeText) {
    struct Case { int64_t bytes; const char* text; };
    // Both units round down: 1048575 bytes is still "0 Mb", and exactly 1024 MiB stays "1024 Mb",
    // while 1025 MiB (1074790400) becomes "1 Gb" and 2047 MiB is still "1 Gb".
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
    auto folder = [](const std::string&) { return true; };
    // Dropped: proc, tmpfs, squashfs and nfs4; vfat on major 8, which the fixed predicate rejects;
    // /mnt/again, which repeats device 254:1 already taken at "/"; and the /srv bind of 254:2,
    // whose disk already appears whole at /home. Table order is kept, a trailing slash is added,
    // and spaces in a path survive.
    EXPECT_EQ(FixedDrivesFrom(table, fixed, folder), (std::vector<std::string>{"/", "/home/", "/data two/"}));

    // In a container the disk is not mounted whole: single files (/etc/hosts) and
    // folders are bound from it. Only a folder can be a drive.
    std::vector<platform::MountInfo> container = {
        m(0, 50, "/", "/", "overlay"),
        m(254, 1, "/var/lib/docker/containers/c/hosts", "/etc/hosts", "ext4"),
        m(254, 1, "/srv/data", "/data", "ext4"),
    };
    // Rejecting /etc/hosts drops that single-file bind, while the /data folder bind is kept even
    // though its root is not "/".
    auto notHosts = [](const std::string& path) { return path != "/etc/hosts"; };
    // "/" is expected even though the overlay there is not on a fixed device.
    EXPECT_EQ(FixedDrivesFrom(container, fixed, notHosts), (std::vector<std::string>{"/", "/data/"}));
}

// The tree leaves out the run-time folders and whatever virtual file system is
// mounted, wherever; real file systems stay.
TEST(Drives, FoldersNotOfferedInTheTree) {
#ifdef _WIN32
    GTEST_SKIP() << "the run-time folders and virtual file systems are Linux's";
#endif
    auto m = [](const char* target, const char* type) {
        platform::MountInfo i;
        i.target = target;
        i.fstype = type;
        return i;
    };
    const std::vector<platform::MountInfo> table = {m("/", "ext4"),          m("/proc", "proc"),
                                                    m("/sys", "sysfs"),      m("/sys/kernel/debug", "debugfs"),
                                                    m("/run", "tmpfs"),      m("/tmp", "tmpfs"),
                                                    m("/home", "ext4"),      m("/home/u/.cache/doc", "fuse.portal")};
    // /proc, /sys, /dev and /run come first even though /dev is not in the table. Then come the
    // virtual mounts in table order. /tmp and /home stay offered.
    EXPECT_EQ(FoldersNotOfferedFrom(table), (std::vector<std::string>{"/proc", "/sys", "/dev", "/run",
                                                                       "/sys/kernel/debug", "/home/u/.cache/doc"}));
}

// btrfs reports an anonymous device; its source names the disk.
TEST(Drives, FileSystemsOnAnonymousDevicesUseTheirSource) {
#ifdef _WIN32
    GTEST_SKIP() << "block device nodes and btrfs: Linux only";
#else
    if (!test::IsRoot()) GTEST_SKIP() << "needs root to make block device nodes";
    test::TempDir dir;
    const std::string fixedNode = dir / "nvme0n1p4", usbNode = dir / "sdc1";
    // Major 259 matches the fixed predicate below and major 8 does not, so the two nodes separate
    // a fixed disk from a USB stick.
    if (mknod(fixedNode.c_str(), S_IFBLK | 0600, makedev(259, 4)) != 0 ||
        mknod(usbNode.c_str(), S_IFBLK | 0600, makedev(8, 33)) != 0)
        GTEST_SKIP() << "block device nodes cannot be made here";
    auto m = [](unsigned min, const char* root, const char* target, std::string source) {
        platform::MountInfo i;
        i.major = 0; i.minor = min; i.root = root; i.target = target; i.fstype = "btrfs"; i.source = source;
        return i;
    };
    // Sources must look like /dev/ paths to be trusted; point them at the nodes through /dev/../
    std::vector<platform::MountInfo> table = {
        m(40, "/@", "/", "/dev/../" + fixedNode),         m(40, "/@home", "/home", "/dev/../" + fixedNode),
        m(41, "/@data", "/data", "/dev/../" + fixedNode), m(41, "/@snaps", "/data/.snaps", "/dev/../" + fixedNode),
        m(42, "/", "/media/stick", "/dev/../" + usbNode), m(43, "/", "/lost", "/dev/no-such-disk"),
    };
    auto fixed = [](unsigned major, unsigned) { return major == 259; };
    auto folder = [](const std::string&) { return true; };
    // Only "/" and "/data/" remain. /home and /data/.snaps share anonymous minors 40 and 41 with
    // mounts already taken, the stick's node is not fixed, and a source naming no node is dropped.
    EXPECT_EQ(FixedDrivesFrom(table, fixed, folder), (std::vector<std::string>{"/", "/data/"}));
#endif
}

TEST(Drives, RealMachineHasRootFirstWithSpace) {
    auto drives = EnumerateFixedDrives();
    ASSERT_FALSE(drives.empty());
#ifdef _WIN32
    // Drive letters in order, each root as "C:/".
    for (const auto& root : drives) {
        // Each entry must be exactly three characters: an upper-case letter, then ":/".
        EXPECT_TRUE(root.size() == 3 && root[0] >= 'A' && root[0] <= 'Z' && root.substr(1) == ":/") << root;
    }
    EXPECT_TRUE(std::is_sorted(drives.begin(), drives.end()));
#else
    EXPECT_EQ(drives.front(), "/");
#endif
    // The first drive must report a nonzero total, and a path that does not exist must report
    // zero.
    EXPECT_GT(QueryDriveSpace(drives.front()).total, 0u);
    EXPECT_EQ(QueryDriveSpace(drives.front() + "no/such/folder").total, 0u);
}

TEST(Drives, FolderHasFiles) {
    TARNWELL_SKIP_WITHOUT_LINKS();
    test::TempDir dir;
    test::MakeDir(dir / "empty");
    test::MakeDir(dir / "subs/a");
    test::WriteFile(dir / "files/x.tmp");
    test::MakeLink("/nowhere", dir / "link/dangling");
    EXPECT_FALSE(FolderHasFiles(dir / "empty"));
    // A folder holding only a subfolder counts as having no files.
    EXPECT_FALSE(FolderHasFiles(dir / "subs"));
    EXPECT_TRUE(FolderHasFiles(dir / "files"));
    // A dangling link counts as a file, even though its target does not exist.
    EXPECT_TRUE(FolderHasFiles(dir / "link"));
    // A folder that does not exist reports false.
    EXPECT_FALSE(FolderHasFiles(dir / "missing"));
}
