// Not built yet for Windows: every call fails with ENOSYS.
#include "platform/users.h"

namespace tarnwell::platform {

std::string UserName(uint32_t) { return {}; }

}  // namespace tarnwell::platform
