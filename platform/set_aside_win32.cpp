/*
 * Moves a file aside under the first free ".bad" name, trying at most 1000 names. Any failure
 * other than a taken name ends the search with errno set.
 */
#include "platform/set_aside.h"

#include <cerrno>

#include "platform/win32.h"

namespace tarnwell::platform {

std::string SetAsideAsBad(const std::string& path) {
    const std::wstring from = win32::SystemPath(path);
    for (int n = 1; n <= 1000; ++n) {
        std::string target = path + ".bad";
        if (n != 1) target.append(".").append(std::to_string(n));
        // Without MOVEFILE_REPLACE_EXISTING an older one is never replaced.
        if (MoveFileExW(from.c_str(), win32::SystemPath(target).c_str(), 0)) return target;
        if (win32::SetErrnoFromLastError() != EEXIST) return {};
    }
    errno = EEXIST;
    return {};
}

}  // namespace tarnwell::platform
