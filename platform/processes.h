#pragma once
// Which files running programs hold: their open descriptors and their mappings,
// so that a clean leaves alone a file a program is still writing or reading.
//
// A process this one may not inspect (another user's, when not root) is passed
// over without a word, as is this process itself: what the cleaner holds is its
// own business, never a found file. Descriptors of pipes, sockets and devices
// are left out.
//
// Descriptors are matched exactly. A file that is only mapped (its descriptor
// closed) is told by the numbers the system lists for the mapping, which on a few
// file systems (btrfs subvolumes, overlayfs) are not those a status read gives:
// there such a file is not recognised.
//
// POSIX implementation: processes_posix.cpp (/proc/<pid>/fd and /proc/<pid>/maps).
// Windows answers none beforehand (CollectFilesInUse is empty there): it refuses
// a disposal of a file in use itself, and RefusedAsInUse and HolderOfFile tell
// that refusal and who holds the file.
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/folder.h"

namespace tarnwell::platform {

struct RunningProgram {
    int32_t pid = 0;   // 0: not a process but a device of the kernel's (a loop device's backing file)
    std::string name;  // its short name as the system keeps it (at most 15 bytes on Linux); the device's path
};

// The files held by running programs at one moment.
class FilesInUse {
public:
    // A program holding `id` (the first one met); null when none does.
    const RunningProgram* HolderOf(const FileId& id) const {
        auto it = holders_.find(id);
        return it == holders_.end() ? nullptr : &programs_[it->second];
    }
    size_t Files() const { return holders_.size(); }
    size_t Programs() const { return programs_.size(); }

private:
    friend FilesInUse CollectFilesInUse();
    std::vector<RunningProgram> programs_;                     // those holding at least one file
    std::unordered_map<FileId, uint32_t, FileIdHash> holders_;  // file -> index into programs_
};

// Reads every process it may: each one's open descriptors and its mappings; and
// the files that back loop devices.
FilesInUse CollectFilesInUse();

// Whether a disposal that failed with `err` was refused because a running program
// holds the file: Windows refuses to delete or move a file opened without delete
// sharing (EBUSY). Never on POSIX, where nothing refuses that and such files are
// found beforehand by CollectFilesInUse (there EBUSY means a mount point).
bool RefusedAsInUse(int err);
// The program holding the file at `path`, where the system can name one (Windows:
// the Restart Manager); none on POSIX, where CollectFilesInUse tells.
std::optional<RunningProgram> HolderOfFile(const std::string& path);

}  // namespace tarnwell::platform
