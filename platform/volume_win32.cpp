// Not built yet for Windows: every call fails with ENOSYS.
#include "platform/volume.h"

namespace tarnwell::platform {

VolumeSpace QueryVolumeSpace(const std::string&) { return {}; }
bool IsFixedDisk(unsigned, unsigned) { return false; }
bool BlockDeviceNumber(const std::string&, unsigned&, unsigned&) { return false; }

}  // namespace tarnwell::platform
