#pragma once
// Sending found files to the Trash as freedesktop.org defines it (Trash 1.0): the
// home trash under $XDG_DATA_HOME/Trash and the top-directory trashes of other
// mounted file systems.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "clean/disposal.h"
#include "platform/mounts.h"

namespace tarnwell {

// Sends found files to the Trash. Keeps the trash folders it used open, so a run
// over many files checks and opens each of them once.
class Trash {
public:
    Trash();
    ~Trash();
    Trash(const Trash&) = delete;
    Trash& operator=(const Trash&) = delete;

    // Moves the file into the trash of its file system and records where it came
    // from. A file that cannot be trashed stays where it is. The result's `placed`
    // names the trash folder and the entry of files/ it took. `before` is told of
    // the file once its name in the Trash is claimed, before it moves (BeforeMove).
    DisposalResult SendToRecycleBin(FolderCache& folders, const FoundFileEntry& entry, const BeforeMove& before = {});

private:
    struct Dir;
    // The trash folders, opened once and kept: nullptr with errno set when one
    // cannot be had.
    Dir* HomeTrash();
    int OpenHomeTrash();
    Dir* TopTrash(const std::string& top);
    DisposalResult MoveInto(Dir& trash, int dirFd, const FoundFileEntry& entry, const std::string& infoPath,
                            Placement& placed, const BeforeMove& before);

    uint32_t uid_;  // the user whose trashes these are
    std::string dataHome_;
    std::unique_ptr<Dir> home_;
    bool homeTried_ = false;
    int homeErr_ = 0;
    std::map<std::string, std::unique_ptr<Dir>> tops_;
    std::vector<platform::MountInfo> mounts_;
    bool mountsRead_ = false;
};

}  // namespace tarnwell
