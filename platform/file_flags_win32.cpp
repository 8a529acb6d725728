/*
 * These are the Windows forms of the flag readers. Each one reads FILE_BASIC_INFO and takes only
 * compressed from its attributes. The folder form asks the Folder's own handle and leaves it open.
 * The entry and path forms open a handle with read-attributes access only and close it afterwards.
 */
#include "platform/file_flags.h"

#include <cerrno>

#include "platform/file_ops.h"
#include "platform/nt_files.h"

namespace tarnwell::platform {

namespace {

// Windows keeps compression as an attribute; it has no immutable or append-only
// file, so those two are never set.
FileFlagsRead FlagsOf(HANDLE h) {
    FILE_BASIC_INFO basic{};
    // On failure the flags stay clear and `err` holds the mapped errno.
    if (!GetFileInformationByHandleEx(h, FileBasicInfo, &basic, sizeof basic)) return {{}, win32::SetErrnoFromLastError()};
    FileFlagsRead out;
    out.flags.compressed = basic.FileAttributes & FILE_ATTRIBUTE_COMPRESSED;
    return out;
}

FileFlagsRead FlagsOfOpened(HANDLE h) {
    // The errno left by the failed open becomes `err`.
    if (h == INVALID_HANDLE_VALUE) return {{}, errno};
    FileFlagsRead out = FlagsOf(h);
    CloseHandle(h);
    return out;
}

}  // namespace

FileFlagsRead ReadFileFlagsAt(int dirFd, const char* name) {
    // The descriptor is turned back into the folder's handle, and the entry is opened relative to
    // it, sharing everything so other open handles do not block it.
    return FlagsOfOpened(nt::OpenAt(win32::ToHandle(dirFd), name, FILE_READ_ATTRIBUTES, nt::kShareAll, FILE_OPEN, 0));
}

FileFlagsRead ReadFileFlags(const Folder& folder) { return FlagsOf(win32::ToHandle(folder.handle_)); }

FileFlagsRead ReadFileFlags(const Folder& folder, const char* name) {
    return ReadFileFlagsAt(static_cast<int>(folder.handle_), name);
}

FileFlagsRead ReadFileFlags(const std::string& path) {
    return FlagsOfOpened(nt::OpenPath(path, FILE_READ_ATTRIBUTES, false));
}

}  // namespace tarnwell::platform
