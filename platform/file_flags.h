#pragma once
// The flags a file system keeps beside the permission bits: compressed (the
// location tree's blue text), immutable and append-only (the skip rule leaves such
// files alone, and the kernel refuses to remove or move them).
//
// Every form answers the flags with 0 or an errno value beside them: ENOTSUP when the file system keeps no
// such flags (the kernel says ENOTTY, EOPNOTSUPP or EINVAL), so a caller can tell
// "not kept here" from a failure. The entry form opens the way the skip rule needs
// (never through a link, never blocking on a FIFO or device, never taking a
// terminal), so clean/ can ask it for an entry of the folder it disposes from.
//
// POSIX implementation: file_flags_posix.cpp (FS_IOC_GETFLAGS). A Win32 one takes
// compressed from FILE_ATTRIBUTE_COMPRESSED and never sets the other two.
#include <string>

#include "platform/folder.h"

namespace tarnwell::platform {

struct FileFlags {
    bool compressed = false;
    bool immutable = false;
    bool appendOnly = false;
};

struct FileFlagsRead {
    FileFlags flags;  // all clear unless `err` is 0
    int err = 0;
};

// The flags of an open folder.
FileFlagsRead ReadFileFlags(const Folder& folder);
// The flags of the entry `name` of `folder` (a bare, '\0'-ended name).
FileFlagsRead ReadFileFlags(const Folder& folder, const char* name);
// The flags of the file at `path`, opened as the entry form opens it.
FileFlagsRead ReadFileFlags(const std::string& path);

}  // namespace tarnwell::platform
