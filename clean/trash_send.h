#pragma once
// Sending found files to the Trash: on Linux the Trash as freedesktop.org defines
// it (Trash 1.0), the home trash under $XDG_DATA_HOME/Trash and the top-directory
// trashes of other mounted file systems (trash_send.cpp); on Windows the Recycle
// Bin through the shell (recycle_bin.cpp).
#include <memory>
#include <string>

#include "clean/disposal.h"

namespace tarnwell {

// Sends found files to the Trash. Keeps the trash folders it used open, so a run
// over many files checks and opens each of them once.
//
// The Recycle Bin takes a file by name: the file's name is checked to hold the
// file found right before the shell takes it, the bin's placement is its own (the
// result's `placed` names the bin and the file's name), and a file the bin would
// not take stays where it is (TrashRefused), never deleted for good.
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
    // This system's own: the freedesktop.org trash folders it opened (Linux), or
    // the shell's Recycle Bin (Windows). CMake builds one of them.
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Why undo cannot put back what this system's Trash took, the answer of an undo
// of such a clean; empty where undo puts files back itself (the freedesktop Trash).
std::string TrashUndoRefusal();

}  // namespace tarnwell
