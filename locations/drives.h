#pragma once
// The fixed drives: the file system mounted at "/", then every other mounted
// file system on a local, non-removable block device, in mount-table order.
// No pseudo, network, loop or removable mounts, and no bind-mount duplicates.
// On Windows the fixed drive letters ("C:/").
#include <cstdint>
#include <string>
#include <vector>

#include "platform/mounts.h"
#include "platform/volume.h"

namespace tarnwell {

// Drive roots with their trailing '/' ("/", "/home/", "C:/").
std::vector<std::string> EnumerateFixedDrives();
// The same rule over a given table; `isFixedDisk` says whether a major:minor is a
// local non-removable block device (the default is platform::IsFixedDisk),
// `isFolder` whether a mount point is a folder (containers mount single files from
// the disk).
std::vector<std::string> FixedDrivesFrom(const std::vector<platform::MountInfo>& table,
                                         bool (*isFixedDisk)(unsigned major, unsigned minor) = nullptr,
                                         bool (*isFolder)(const std::string& path) = nullptr);

// Folders the location tree does not offer: the mount points of virtual file
// systems in `table` (nothing on them is anybody's junk) and the system's run-time
// folders /proc, /sys, /dev and /run, whatever is mounted there.
std::vector<std::string> FoldersNotOfferedFrom(const std::vector<platform::MountInfo>& table);
std::vector<std::string> FoldersNotOffered();

// Total and free bytes of the file system at `root`. Both 0 when the query fails.
using DriveSpace = platform::VolumeSpace;
DriveSpace QueryDriveSpace(const std::string& root);

// "1024 Mb" up to 1024 whole MiB, else whole GiB: "1 Gb". Truncating divisions.
std::string DriveSizeText(int64_t bytes);

// True when the folder holds at least one entry that is not a folder.
bool FolderHasFiles(const std::string& folder);

}  // namespace tarnwell
