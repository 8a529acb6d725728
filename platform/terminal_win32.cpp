// Not built yet for Windows: every call fails with ENOSYS.
#include "platform/terminal.h"

namespace tarnwell::platform {

struct InterruptCatcher::Saved {};
bool IsTerminal(Stream) { return false; }
size_t TerminalWidth(Stream) { return 0; }
InterruptCatcher::InterruptCatcher(void (*)()) {}
InterruptCatcher::~InterruptCatcher() = default;

}  // namespace tarnwell::platform
