#include "locations/drives.h"

#include "platform/folder.h"
#include "platform/paths.h"
#include "platform/volume.h"

#include <algorithm>
#include <set>
#include <utility>

namespace tarnwell {

namespace {
// The block device behind a mount. Some file systems (btrfs) report an anonymous
// device number; their source names the device node instead.
std::pair<unsigned, unsigned> BlockDeviceOf(const platform::MountInfo& m) {
    if (m.major != 0) return {m.major, m.minor};
    unsigned major = 0, minor = 0;
    if (m.source.rfind("/dev/", 0) != 0 || !platform::BlockDeviceNumber(m.source, major, minor)) return {0, 0};
    return {major, minor};
}

bool IsFolder(const std::string& path) {
    platform::FileStatus st;
    return platform::StatusOf(path, platform::Links::kFollow, st) && st.type == platform::EntryType::Folder;
}
}  // namespace

std::vector<std::string> FixedDrivesFrom(const std::vector<platform::MountInfo>& table,
                                         bool (*isFixedDisk)(unsigned, unsigned),
                                         bool (*isFolder)(const std::string&)) {
    if (!isFixedDisk) isFixedDisk = platform::IsFixedDisk;
    if (!isFolder) isFolder = IsFolder;
    std::vector<std::string> roots;
    std::set<std::pair<unsigned, unsigned>> seen;
    // "/" always comes first, whatever backs it (a container's overlay included).
    for (auto it = table.rbegin(); it != table.rend(); ++it) {
        if (it->target == "/") {
            roots.push_back("/");
            seen.insert({it->major, it->minor});
            break;
        }
    }
    if (roots.empty()) roots.push_back("/");
    // A file system mounted whole somewhere is listed there only; one mounted only in
    // part (a btrfs subvolume) is listed at its first mount.
    std::set<std::pair<unsigned, unsigned>> mountedWhole;
    for (const auto& m : table)
        if (m.root == "/") mountedWhole.insert({m.major, m.minor});
    std::set<std::string> targets{"/"};
    for (const auto& m : table) {
        if (m.target == "/" || platform::IsVirtualFileSystem(m.fstype) || m.fstype == "squashfs") continue;
        if (m.root != "/" && mountedWhole.count({m.major, m.minor})) continue;  // a bind mount of part of it
        // Only local disks are looked at on disk, so no network share is waited for.
        auto [major, minor] = BlockDeviceOf(m);
        if (!isFixedDisk(major, minor) || !isFolder(m.target)) continue;
        if (!seen.insert({m.major, m.minor}).second) continue;
        if (!targets.insert(m.target).second) continue;
        roots.push_back(AddSlash(m.target));
    }
    return roots;
}

std::vector<std::string> FoldersNotOfferedFrom(const std::vector<platform::MountInfo>& table) {
    std::vector<std::string> out = {"/proc", "/sys", "/dev", "/run"};
    for (const platform::MountInfo& m : table)
        if (platform::IsVirtualFileSystem(m.fstype) && m.target != "/" &&
            std::find(out.begin(), out.end(), m.target) == out.end())
            out.push_back(m.target);
    return out;
}

std::vector<std::string> FoldersNotOffered() { return FoldersNotOfferedFrom(platform::ReadMountTable()); }

std::vector<std::string> EnumerateFixedDrives() {
    if (auto roots = platform::FixedDriveRoots()) return *roots;
    return FixedDrivesFrom(platform::ReadMountTable());
}

DriveSpace QueryDriveSpace(const std::string& root) { return platform::QueryVolumeSpace(root); }

std::string DriveSizeText(int64_t bytes) {
    int64_t mb = bytes / 1048576;
    if (mb <= 1024) return std::to_string(mb) + " Mb";
    return std::to_string(mb / 1024) + " Gb";
}

bool FolderHasFiles(const std::string& folder) {
    platform::Folder open = platform::Folder::Open(folder, platform::Links::kFollow);
    platform::Listing listing;
    while (open && open.List(listing))
        for (platform::FolderEntry e : listing)
            if (open.Resolve(e) && e.type != platform::EntryType::Folder) return true;
    return false;
}

}  // namespace tarnwell
