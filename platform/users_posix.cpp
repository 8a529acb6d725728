#include "platform/users.h"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace tarnwell::platform {

std::string UserName(uint32_t uid) {
    const long hint = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buf(hint > 0 ? static_cast<size_t>(hint) : 4096);
    passwd pw{};
    passwd* found = nullptr;
    int err;
    // Large entries (a long list of fields from a directory service) need a bigger buffer.
    while ((err = getpwuid_r(static_cast<uid_t>(uid), &pw, buf.data(), buf.size(), &found)) == ERANGE &&
           buf.size() < (1u << 20))
        buf.resize(buf.size() * 2);
    if (err != 0 || !found || !found->pw_name) return {};
    return found->pw_name;
}

}  // namespace tarnwell::platform
