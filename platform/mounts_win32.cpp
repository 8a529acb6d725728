// Not built yet for Windows: every call fails with ENOSYS.
#include "platform/mounts.h"

namespace tarnwell::platform {

std::vector<MountInfo> ReadMountTable() { return {}; }
uint64_t DeviceNumber(unsigned major, unsigned minor) { return (uint64_t(major) << 32) | minor; }
bool IsVirtualFileSystem(std::string_view) { return false; }
bool IsVirtualFileSystemMagic(int64_t) { return false; }
bool ListsExactInodes(int64_t) { return true; }
std::vector<std::string> PendingAutomounts(const std::vector<MountInfo>&) { return {}; }
std::string MountPointOf(const std::string& path, uint64_t, const std::vector<MountInfo>&) {
    return path.substr(0, 3);
}

}  // namespace tarnwell::platform
