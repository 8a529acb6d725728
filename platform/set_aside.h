#pragma once
#include <string>

namespace tarnwell::platform {

// Renames a file that could not be parsed to "<path>.bad" (then ".bad.2", ".bad.3",
// ... so an older one is never replaced) before anything new is written in its place.
// Returns the new path, or "" (errno set) when it could not be moved.
std::string SetAsideAsBad(const std::string& path);

}  // namespace tarnwell::platform
