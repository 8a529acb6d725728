#pragma once
// The names and the .trashinfo files of the Trash as freedesktop.org defines it
// (Trash 1.0). Text alone: nothing here touches a file.
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

namespace tarnwell {

// What an entry's name in files/ takes on for its file in info/.
inline const std::string kInfoSuffix = ".trashinfo";

// Percent-encodes the raw bytes of a path for a .trashinfo "Path=" line; '/' and
// the unreserved characters stay as they are.
std::string EncodeTrashPath(std::string_view path);
std::string DecodeTrashPath(std::string_view text);
// The whole .trashinfo text; `deleted` is written in local time.
std::string TrashInfoText(std::string_view encodedPath, std::time_t deleted);
// The name a file takes in a trash: `name` itself for n < 2, else "stem.n.ext";
// shortened so that it and its ".trashinfo" fit in a file name.
std::string TrashName(const std::string& name, uint64_t n);

}  // namespace tarnwell
