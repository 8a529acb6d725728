/*
 * Moves a file aside under the first free ".bad" name, trying at most 1000 names: an atomic rename
 * that refuses to replace, or, when that rename reports EINVAL or ENOSYS, a link followed by an
 * unlink.
 */
#include "platform/set_aside.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace tarnwell::platform {

std::string SetAsideAsBad(const std::string& path) {
    for (int n = 1; n <= 1000; ++n) {
        std::string target = path + ".bad";
        if (n != 1) target.append(".").append(std::to_string(n));
        if (::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) return target;
        // EEXIST means the name is taken, so the next number is tried.
        if (errno == EEXIST) continue;
        if (errno != EINVAL && errno != ENOSYS) return {};
        // a file system without RENAME_NOREPLACE: link, then drop the old name
        if (::link(path.c_str(), target.c_str()) == 0) {
            ::unlink(path.c_str());
            return target;
        }
        if (errno != EEXIST) return {};
    }
    errno = EEXIST;
    return {};
}

}  // namespace tarnwell::platform
