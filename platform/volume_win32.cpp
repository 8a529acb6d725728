// Drives by letter: GetDriveType says which are fixed, GetDiskFreeSpaceEx their
// size. Volumes have no block device numbers here.
#include "platform/volume.h"

#include "platform/paths.h"
#include "platform/win32.h"

namespace tarnwell::platform {

VolumeSpace QueryVolumeSpace(const std::string& path) {
    // The long-path form names a folder; a drive root wants its trailing '\'.
    std::wstring folder = win32::SystemPath(AddSlash(path));
    ULARGE_INTEGER total{}, free{};
    if (!GetDiskFreeSpaceExW(folder.c_str(), nullptr, &total, &free)) return {};
    return {total.QuadPart, free.QuadPart};
}

bool IsFixedDisk(unsigned, unsigned) { return false; }
bool BlockDeviceNumber(const std::string&, unsigned&, unsigned&) { return false; }

std::optional<std::vector<std::string>> FixedDriveRoots() {
    std::vector<std::string> roots;
    for (const win32::DriveLetter& drive : win32::DriveLetters())
        if (drive.type == DRIVE_FIXED) roots.push_back(drive.root());
    return roots;
}

}  // namespace tarnwell::platform
