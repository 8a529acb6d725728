#include "locations/drives.h"

#include "platform/paths.h"

#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <set>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <utility>

namespace tarnwell {

namespace {
bool ReadFlag(const std::string& file) {
    int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char c = '0';
    bool one = ::read(fd, &c, 1) == 1 && c == '1';
    ::close(fd);
    return one;
}
}  // namespace

bool IsFixedDisk(unsigned major, unsigned minor) {
    if (major == 0) return false;  // anonymous devices: tmpfs, overlay, network and FUSE file systems
    std::string dev = "/sys/dev/block/" + std::to_string(major) + ":" + std::to_string(minor);
    char real[PATH_MAX];
    if (!::realpath(dev.c_str(), real)) return false;
    std::string path = real;
    std::string name(BaseName(path));
    if (name.rfind("loop", 0) == 0 || name.rfind("ram", 0) == 0 || name.rfind("zram", 0) == 0 ||
        name.rfind("sr", 0) == 0 || name.rfind("nbd", 0) == 0)
        return false;
    // A partition's removable flag lives on its whole disk, one folder up.
    std::string disk = path;
    if (::access((path + "/partition").c_str(), F_OK) == 0) disk = path.substr(0, path.rfind('/'));
    return !ReadFlag(disk + "/removable");
}

namespace {
// The block device behind a mount. Some file systems (btrfs) report an anonymous
// device number; their source names the device node instead.
std::pair<unsigned, unsigned> BlockDeviceOf(const platform::MountInfo& m) {
    if (m.major != 0) return {m.major, m.minor};
    struct stat st{};
    if (m.source.rfind("/dev/", 0) != 0 || ::stat(m.source.c_str(), &st) != 0 || !S_ISBLK(st.st_mode)) return {0, 0};
    return {major(st.st_rdev), minor(st.st_rdev)};
}

bool IsFolder(const std::string& path) {
    struct stat st{};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}
}  // namespace

std::vector<std::string> FixedDrivesFrom(const std::vector<platform::MountInfo>& table,
                                         bool (*isFixedDisk)(unsigned, unsigned),
                                         bool (*isFolder)(const std::string&)) {
    if (!isFixedDisk) isFixedDisk = IsFixedDisk;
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

std::vector<std::string> EnumerateFixedDrives() { return FixedDrivesFrom(platform::ReadMountTable()); }

DriveSpace QueryDriveSpace(const std::string& root) {
    struct statvfs st{};
    if (::statvfs(root.c_str(), &st) != 0) return {};
    return {static_cast<uint64_t>(st.f_blocks) * st.f_frsize, static_cast<uint64_t>(st.f_bfree) * st.f_frsize};
}

std::string DriveSizeText(int64_t bytes) {
    int64_t mb = bytes / 1048576;
    if (mb <= 1024) return std::to_string(mb) + " Mb";
    return std::to_string(mb / 1024) + " Gb";
}

bool FolderHasFiles(const std::string& folder) {
    DIR* d = ::opendir(folder.c_str());
    if (!d) return false;
    int dfd = ::dirfd(d);
    bool found = false;
    while (dirent* e = ::readdir(d)) {
        if (e->d_name[0] == '.' && (e->d_name[1] == 0 || (e->d_name[1] == '.' && e->d_name[2] == 0))) continue;
        unsigned char type = e->d_type;
        if (type == DT_UNKNOWN) {
            struct stat st{};
            if (::fstatat(dfd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
            type = S_ISDIR(st.st_mode) ? DT_DIR : DT_REG;
        }
        if (type != DT_DIR) {
            found = true;
            break;
        }
    }
    ::closedir(d);
    return found;
}

}  // namespace tarnwell
