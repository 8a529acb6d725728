// Not built yet for Windows: every call fails with ENOSYS.
#include "platform/trash_folders.h"

namespace tarnwell::platform {

std::string HomeTrashPath() { return {}; }
bool SharedTrashUsable(int) { return false; }
std::vector<std::string> UserTrashFolders(const std::vector<MountInfo>&) { return {}; }

}  // namespace tarnwell::platform
