// One entry per drive letter: Windows mounts volumes on drive letters (and
// folders, which are reparse points the walk does not enter). Nothing is a
// virtual file system and nothing waits to be mounted on access.
#include "platform/mounts.h"

#include "platform/paths.h"
#include "platform/win32.h"

namespace tarnwell::platform {

std::vector<MountInfo> ReadMountTable() {
    std::vector<MountInfo> table;
    for (const win32::DriveLetter& drive : win32::DriveLetters()) {
        const wchar_t root[] = {wchar_t(drive.letter), L':', L'\\', 0};
        MountInfo m;
        m.root = "/";
        m.target = drive.root();
        // No file system type: none is virtual here, and asking a drive without a
        // medium (a card reader) or Wine's Z: takes time and says so on stderr.
        wchar_t volume[MAX_PATH + 1] = {};
        if (GetVolumeNameForVolumeMountPointW(root, volume, MAX_PATH + 1)) m.source = win32::Utf8(volume);
        table.push_back(std::move(m));
    }
    return table;
}

uint64_t DeviceNumber(unsigned major, unsigned minor) { return (uint64_t(major) << 32) | minor; }
bool IsVirtualFileSystem(std::string_view) { return false; }
bool IsVirtualFileSystemMagic(int64_t) { return false; }
bool ListsExactInodes(int64_t) { return true; }
bool MarksListingEnd(int64_t) { return false; }
std::vector<std::string> PendingAutomounts(const std::vector<MountInfo>&) { return {}; }

std::string MountPointOf(const std::string& path, uint64_t, const std::vector<MountInfo>&) {
    const size_t root = RootLength(path);
    return root ? AddSlash(path.substr(0, root)) : std::string();
}

}  // namespace tarnwell::platform
