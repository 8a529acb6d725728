// Not built yet for Windows: every call fails with ENOSYS.
#include "platform/set_aside.h"

#include <cerrno>

namespace tarnwell::platform {

std::string SetAsideAsBad(const std::string&) { errno = ENOSYS; return {}; }

}  // namespace tarnwell::platform
