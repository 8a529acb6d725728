/*
 * Only the first "%s" is replaced by `arg`; without one, the pattern comes back as it is.
 */
#include "platform/error.h"

namespace tarnwell {

std::string Format(const std::string& pattern, const std::string& arg) {
    std::string out = pattern;
    if (auto at = out.find("%s"); at != std::string::npos) out.replace(at, 2, arg);
    return out;
}

}  // namespace tarnwell
