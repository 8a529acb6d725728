#pragma once
// What every *_win32.cpp needs: text between the engine's UTF-8 and the system's
// UTF-16, paths between the engine's form and the system's, and the system's
// error codes as the errno values the engine's contracts speak.
//
// The engine's paths on Windows are UTF-8 with '/' between names, as Qt keeps
// them: "C:/Temp/a.tmp", drive roots "C:/", network shares "//server/share/".
// The system gets them as "\\?\C:\Temp\a.tmp" (or "\\?\UNC\server\share\..."),
// so no length limit applies and no name is reinterpreted.
//
// Win32 only; included by platform/ alone.
#include <windows.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwell::platform::win32 {

std::wstring Wide(std::string_view utf8);
std::string Utf8(std::wstring_view wide);

// The engine's path as the system takes it: long-path prefixed, '\' between names.
// A relative path is made absolute against the working folder first.
std::wstring SystemPath(const std::string& path);
// The system's path as the engine keeps it: prefix dropped, '/' between names.
std::string EnginePath(std::wstring_view systemPath);

// A Win32 error code (GetLastError) as an errno value.
int ErrnoOf(DWORD error);
// Sets errno from GetLastError() and returns it.
int SetErrnoFromLastError();

// The descriptors in the engine's contracts are ints; a HANDLE's value fits one
// (the system keeps handle values within 32 bits so that 32-bit processes can
// share them), and INVALID_HANDLE_VALUE is -1 either way.
inline HANDLE ToHandle(intptr_t fd) { return reinterpret_cast<HANDLE>(fd); }
inline int FromHandle(HANDLE h) { return static_cast<int>(reinterpret_cast<intptr_t>(h)); }

// The drive letters in use, in order, each with its GetDriveType answer
// (DRIVE_FIXED, DRIVE_REMOVABLE...) and its root in the engine's form ("C:/").
struct DriveLetter {
    char letter;
    UINT type;
    std::string root() const { return {letter, ':', '/'}; }
};
std::vector<DriveLetter> DriveLetters();

// Whether the file or folder open as `h` is owned by the user this process runs
// as (or by the owner its token gives what it makes, Administrators when
// elevated). False with errno 0 when another owns it, or with errno set when
// the owner cannot be read.
bool OwnedByCurrentUser(HANDLE h);

// 100-ns ticks since 1601 (FILETIME, LARGE_INTEGER times) as ns since 1970.
int64_t NsSince1970(int64_t ticksSince1601);

}  // namespace tarnwell::platform::win32
