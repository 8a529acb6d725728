// Not built yet for Windows: every call fails with ENOSYS.
#include "platform/processes.h"

namespace tarnwell::platform {

FilesInUse CollectFilesInUse() { return {}; }

}  // namespace tarnwell::platform
