// Not built yet for Windows: every call fails with ENOSYS.
#include "platform/case_fold.h"

namespace tarnwell::platform {

uint32_t UpperCase(uint32_t cp) { return cp >= 'a' && cp <= 'z' ? cp - 32 : cp; }

}  // namespace tarnwell::platform
