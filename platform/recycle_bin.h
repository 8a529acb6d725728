#pragma once
// The Windows Recycle Bin, through the shell: what it holds, emptying it, and
// sending one file to it. Only Windows has one; on Linux the engine keeps the
// freedesktop.org Trash itself (clean/trash.cpp, clean/trash_send.cpp).
#include <cstdint>
#include <optional>
#include <string>

#include "platform/folder.h"

namespace tarnwell::platform {

struct RecycleBinContents {
    uint64_t items = 0;
    uint64_t bytes = 0;
};
// What the bins of all drives hold; empty with errno set when the shell cannot tell.
std::optional<RecycleBinContents> QueryRecycleBin();

// Empties the bins of all drives without a question, a progress window or a
// sound: 0, or the errno of the shell's failure (an empty bin is no failure).
int EmptyRecycleBin();

// Sends the file at `path` (the engine's form) to the Recycle Bin when it is still
// the file `expected`; never deletes it for good. 0 when it went; else it stays:
// ENOTSUP the bin would not take it (a drive without a bin, a file too large for
// it, the bin switched off, a path too long for the shell), ESTALE the name holds
// another file now, ENOENT nothing is there, EBUSY in use, or another errno.
// kAnotherFileSent: the name held another file when the shell took it (slipped in
// after the check); that one is in the bin now, the file found is not.
inline constexpr int kAnotherFileSent = -1;
int SendToRecycleBin(const std::string& path, const FileId& expected);

}  // namespace tarnwell::platform
