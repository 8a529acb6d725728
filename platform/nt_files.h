#pragma once
// What folder_win32.cpp, file_ops_win32.cpp, file_flags_win32.cpp and
// atomic_file_win32.cpp share: files opened relative to an open folder by their
// bare name (NtCreateFile with a root directory), a status read from an open
// handle, and names between the engine's bytes and the system's UTF-16.
//
// Win32 only; included by platform/ alone.
#include "platform/win32.h"

#include <winternl.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/folder.h"

namespace tarnwell::platform::nt {

// Sharing that never stands in another program's way, nor in ours.
constexpr ULONG kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Opens `name` (a bare name, UTF-8 as listed) relative to the folder `dir`. Never
// follows a reparse point at the last step unless `follow`. `disposition` and
// `options` are NtCreateFile's (FILE_OPEN, FILE_CREATE; FILE_DIRECTORY_FILE...);
// the handle is synchronous. INVALID_HANDLE_VALUE with errno set.
HANDLE OpenAt(HANDLE dir, std::string_view name, ACCESS_MASK access, ULONG share, ULONG disposition, ULONG options,
              ULONG attributes = 0, bool follow = false);
// A path as the user gave it, reparse points on the way followed; the last step
// only when `follow`. INVALID_HANDLE_VALUE with errno set.
HANDLE OpenPath(const std::string& path, ACCESS_MASK access, bool follow);

// An NTSTATUS as an errno value.
int ErrnoOfStatus(LONG status);

// The status of an open handle.
std::optional<FileStatus> StatusOfHandle(HANDLE h);
// A status from what the system tells of an entry (times in 100-ns ticks since
// 1601); the link count is left unknown (0).
FileStatus StatusOfAttributes(DWORD attributes, DWORD reparseTag, uint64_t size, FileId id, int64_t creation,
                              int64_t lastWrite, int64_t change);
// Whether the attributes and reparse tag name a link (a symbolic link, a
// junction, a mount point): such an entry is never entered nor followed.
inline bool IsLink(DWORD attributes, DWORD reparseTag) {
    return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) && IsReparseTagNameSurrogate(reparseTag);
}
// The attributes and the reparse tag of an open handle; false with errno set.
bool AttributesOf(HANDLE h, DWORD& attributes, DWORD& reparseTag);

// Names: the system's UTF-16 as the engine's bytes and back. A name holding a
// lone surrogate (which NTFS allows) is carried in the same three-byte form as a
// paired one would be, so that it still reaches the very entry listed.
std::string NameToUtf8(std::wstring_view wide);
std::wstring NameToWide(std::string_view utf8);

// Marks the open file for deletion, as itself: gone from its folder at once where
// the system deletes the POSIX way, else when the last handle to it closes. A
// read-only file goes too. 0 or an errno.
int DeleteByHandle(HANDLE h);
// Gives the open file the name `name` in the folder `dir`, replacing what is
// there only when `replace`. 0, EEXIST, EXDEV or another errno.
int RenameByHandle(HANDLE h, HANDLE dir, std::string_view name, bool replace);
// NtSetInformationFile with a name relative to `dir`: FileRenameInformation,
// FileLinkInformation. 0 or an errno.
int SetNameInformation(HANDLE h, FILE_INFORMATION_CLASS what, HANDLE dir, std::string_view name, bool replace);

}  // namespace tarnwell::platform::nt
