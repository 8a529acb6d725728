/*
 * Volume queries through statvfs and sysfs. A device number is classed by the name and the
 * removable flag of its entry under /sys/dev/block.
 */
#include "platform/volume.h"

#include "platform/paths.h"

#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace tarnwell::platform {

namespace {
// True only when the file's first byte is '1'; a missing or empty file reads as false.
bool ReadFlag(const std::string& file) {
    int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char c = '0';
    bool one = ::read(fd, &c, 1) == 1 && c == '1';
    ::close(fd);
    return one;
}
}  // namespace

VolumeSpace QueryVolumeSpace(const std::string& path) {
    struct statvfs st{};
    if (::statvfs(path.c_str(), &st) != 0) return {};
    // Blocks times fragment size: 1000 blocks of 4096 bytes give 4,096,000. f_bfree also counts
    // the blocks reserved for root.
    return {static_cast<uint64_t>(st.f_blocks) * st.f_frsize, static_cast<uint64_t>(st.f_bfree) * st.f_frsize};
}

bool IsFixedDisk(unsigned major, unsigned minor) {
    if (major == 0) return false;  // anonymous devices: tmpfs, overlay, network and FUSE file systems
    std::string dev = "/sys/dev/block/" + std::to_string(major) + ":" + std::to_string(minor);
    char real[PATH_MAX];
    // The entry is a link into the device tree, such as ".../block/sda/sda1"; its last part names
    // the device.
    if (!::realpath(dev.c_str(), real)) return false;
    std::string path = real;
    std::string name(BaseName(path));
    if (name.rfind("loop", 0) == 0 || name.rfind("ram", 0) == 0 || name.rfind("zram", 0) == 0 ||
        name.rfind("sr", 0) == 0 || name.rfind("nbd", 0) == 0)
        return false;
    // A partition's removable flag lives on its whole disk, one folder up.
    std::string disk = path;
    // For sda1 the partition file exists, so the flag is read from ".../sda/removable". A missing
    // flag counts as fixed.
    if (::access((path + "/partition").c_str(), F_OK) == 0) disk = path.substr(0, path.rfind('/'));
    return !ReadFlag(disk + "/removable");
}

bool BlockDeviceNumber(const std::string& path, unsigned& major, unsigned& minor) {
    struct stat st{};
    if (::stat(path.c_str(), &st) != 0 || !S_ISBLK(st.st_mode)) return false;
    major = ::major(st.st_rdev);
    minor = ::minor(st.st_rdev);
    return true;
}

std::optional<std::vector<std::string>> FixedDriveRoots() { return std::nullopt; }

}  // namespace tarnwell::platform
