#include "scan/found_file.h"

#include "platform/paths.h"

namespace tarnwell {

const std::string& FoundFileEntry::folderPath() const {
    static const std::string none;
    return folder ? folder->path : none;
}

std::string FoundFileEntry::fullPath() const { return JoinPath(folderPath(), name); }

}  // namespace tarnwell
