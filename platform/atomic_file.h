#pragma once
#include <string>
#include <string_view>

#include "platform/handle.h"

namespace tarnwell::platform {

// Replaces the file at `path` with `data`: a temporary file in the same folder is
// written, fsynced and renamed over the target, then the folder is fsynced. On any
// failure the old file is untouched, no temporary file is left, and false is
// returned with errno set. A new file gets mode 0600; an existing one keeps its mode.
bool WriteFileAtomically(const std::string& path, std::string_view data);
// The same, and the new file stays open for writing after `data`: its handle, or
// a closed one with errno set and the old file untouched. What is written later
// is not synced.
Handle ReplaceFileKeepOpen(const std::string& path, std::string_view data);

// Reads a whole regular file. False (errno set) when it cannot be opened or read,
// or when it is larger than `limit` bytes (errno EFBIG).
bool ReadWholeFile(const std::string& path, std::string& out, size_t limit = 64u << 20);
// The first `count` bytes of a regular file (all of a shorter one).
bool ReadFileStart(const std::string& path, std::string& out, size_t count);
// Why ReadWholeFile failed with `err`, for a message: the system's text, or
// "not a regular file" for a FIFO, device or socket.
std::string ReadFailureText(int err);

// Moves the file at `from` to `to` without ever replacing what is at `to`, and
// makes the move durable: 0, EEXIST when `to` is taken, EXDEV across mounts, or
// another errno with the file left at `from`.
int MoveFileNoReplace(const std::string& from, const std::string& to);

// True when something exists at the path (a dangling link counts).
bool PathExists(const std::string& path);

}  // namespace tarnwell::platform
