/*
 * Derives path texts from a row's shared folder chain.
 */
#include "scan/found_file.h"

#include "platform/paths.h"

namespace tarnwell {

std::string_view FoundFolder::name() const {
    std::string_view whole(path);
    if (!parent) return whole;
    size_t from = parent->path.size();
    // Skips the separator unless the parent is a root that kept its '/': "C:/" under "C:/Temp"
    // gives "Temp", "/a" under "/a/b" gives "b".
    if (from < whole.size() && whole[from] == '/') ++from;
    return whole.substr(from);
}

const std::string& FoundFileEntry::folderPath() const {
    static const std::string none;
    return folder ? folder->path : none;
}

std::string FoundFileEntry::fullPath() const { return JoinPath(folderPath(), name); }

}  // namespace tarnwell
