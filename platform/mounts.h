#pragma once
// The mount table of this process (/proc/self/mountinfo).
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwell::platform {

struct MountInfo {
    unsigned major = 0, minor = 0;  // st_dev of files on this mount
    std::string root;               // the part of the file system mounted here ("/" unless a bind mount)
    std::string target;             // mount point, escapes decoded, no trailing '/' except "/"
    std::string fstype;
    std::string source;
};

std::vector<MountInfo> ReadMountTable();

// The device number (st_dev, FileId::dev) of files on a mount with these numbers.
uint64_t DeviceNumber(unsigned major, unsigned minor);

// proc, sysfs, devtmpfs, cgroup and the like: nothing on them is anybody's junk.
bool IsVirtualFileSystem(std::string_view fstype);
// The same test for a statfs f_type, for walks that only hold an fd.
bool IsVirtualFileSystemMagic(int64_t fsMagic);
// File systems whose folder listings give a sub-folder the very inode number its
// status gives (ext2/3/4, XFS, tmpfs). Elsewhere (overlayfs, btrfs subvolumes,
// network file systems) only the status of the open folder is its identity.
bool ListsExactInodes(int64_t fsMagic);
// File systems whose listings of hashed folders (ext4's, which are most of them)
// end at the position INT64_MAX, which no entry has there: a batch that ends at
// it is the last (Listing::EndMarked).
bool MarksListingEnd(int64_t fsMagic);

// Automount points with nothing mounted on them yet: merely opening one mounts it
// (a network share may stall, a boot partition gets mounted), so walks keep out.
std::vector<std::string> PendingAutomounts(const std::vector<MountInfo>& table);

// The mount point of the file system that holds `path` (the longest mount target
// that is a prefix of the path and has the path's device); "/" when none fits.
std::string MountPointOf(const std::string& path, uint64_t dev, const std::vector<MountInfo>& table);

}  // namespace tarnwell::platform
