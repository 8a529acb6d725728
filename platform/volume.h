#pragma once
// Mounted volumes as the location tree shows them: their size, and whether the
// disk behind one is a fixed one.
//
// POSIX implementation: volume_posix.cpp (statvfs, the block devices of
// /sys/dev/block). Win32: volume_win32.cpp (GetDiskFreeSpaceEx, GetDriveType);
// its volumes have no block device numbers.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tarnwell::platform {

// Total and free bytes of the file system holding `path` (statvfs f_blocks and
// f_bfree times f_frsize); both 0 when the query fails.
struct VolumeSpace {
    uint64_t total = 0;
    uint64_t free = 0;
};
VolumeSpace QueryVolumeSpace(const std::string& path);

// Whether major:minor is a local block device on a disk that cannot be removed: no
// loop, RAM, optical or network block device, no anonymous device (tmpfs,
// overlay, network and FUSE file systems).
bool IsFixedDisk(unsigned major, unsigned minor);

// The device number of the block device node at `path`; false when it is none.
bool BlockDeviceNumber(const std::string& path, unsigned& major, unsigned& minor);

// The roots of the fixed drives where the system names its drives itself: on
// Windows every DRIVE_FIXED drive letter in order ("C:/", "D:/"). None on POSIX,
// where the mount table tells the fixed drives (locations/drives.h).
std::optional<std::vector<std::string>> FixedDriveRoots();

}  // namespace tarnwell::platform
