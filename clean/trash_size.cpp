/*
 * Turns what MeasureTrash finds into text: a size in KBytes or MBytes, a message naming a Trash
 * folder that could not be read, and the byte total of the Trash over the given mounts.
 */
#include "clean/trash.h"

#include <cstring>

namespace tarnwell {

std::string RecycleBinSizeText(uint64_t bytes) {
    // 64-bit throughout: a Trash of 2 TiB and more keeps counting in MBytes.
    uint64_t kb = bytes / 1024;
    // Division truncates: 1048576 bytes is 1024 KB and still "1024 KBytes"; 1049600 bytes is 1025
    // KB and becomes "1 MBytes".
    if (kb <= 1024) return std::to_string(kb) + " KBytes";
    return std::to_string(kb / 1024) + " MBytes";
}

std::string TrashMeasureProblem(const TrashContents& contents) {
    if (contents.unreadErr == 0) return {};
    const std::string what = contents.unreadFolder.empty() ? "the Recycle Bin" : "the Trash " + contents.unreadFolder;
    return "Cannot read " + what + ": " + std::strerror(contents.unreadErr);
}

uint64_t MeasureTrashBytes(const std::vector<platform::MountInfo>* mounts) { return MeasureTrash(mounts).bytes; }

std::string MeasureRecycleBin(const std::vector<platform::MountInfo>* mounts) {
    return RecycleBinSizeText(MeasureTrash(mounts).bytes);
}

}  // namespace tarnwell
