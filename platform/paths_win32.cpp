// The user's folders from the environment first (tests point them away), else
// from the shell's known folders; the rest through the file system's handles.
#include "platform/paths.h"

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "platform/win32.h"

#include <shlobj.h>

namespace tarnwell::platform {

using win32::EnginePath;
using win32::SystemPath;
using win32::Utf8;

namespace {

// %name% when it holds an absolute path, in the engine's form; else the known folder.
std::string UserFolder(const wchar_t* name, const KNOWNFOLDERID& known) {
    if (const wchar_t* value = _wgetenv(name); value && *value) {
        std::string path = RemoveSlash(PathFromUser(Utf8(value)));
        if (IsAbsolutePath(path)) return IsRootPath(path + "/") ? path + "/" : path;
    }
    PWSTR found = nullptr;
    std::string path;
    if (SUCCEEDED(SHGetKnownFolderPath(known, KF_FLAG_DEFAULT, nullptr, &found)) && found)
        path = RemoveSlash(PathFromUser(Utf8(found)));
    CoTaskMemFree(found);
    return path;
}

// The system's path for a handle's file, in the engine's form; empty on failure.
std::string FinalPath(HANDLE h) {
    std::wstring buf(MAX_PATH, L'\0');
    for (;;) {
        DWORD n = GetFinalPathNameByHandleW(h, buf.data(), static_cast<DWORD>(buf.size()), FILE_NAME_NORMALIZED);
        if (n == 0) return {};
        if (n < buf.size()) {
            buf.resize(n);
            return EnginePath(buf);
        }
        buf.resize(n + 1);
    }
}

DWORD AttributesOf(const std::string& path) { return GetFileAttributesW(SystemPath(path).c_str()); }

}  // namespace

std::string HomeFolder() { return UserFolder(L"USERPROFILE", FOLDERID_Profile); }
// Settings and filters.dat roam with the user; the journal stays on this machine.
std::string ConfigHome() { return UserFolder(L"APPDATA", FOLDERID_RoamingAppData); }
std::string DataHome() { return UserFolder(L"APPDATA", FOLDERID_RoamingAppData); }
std::string MissingConfigHomeReason() { return "APPDATA is not set"; }
std::string MissingDataHomeReason() { return "APPDATA is not set"; }
std::string StateHome() { return UserFolder(L"LOCALAPPDATA", FOLDERID_LocalAppData); }

std::string WorkingFolder() {
    DWORD n = GetCurrentDirectoryW(0, nullptr);
    if (n == 0) return {};
    std::wstring buf(n, L'\0');
    n = GetCurrentDirectoryW(n, buf.data());
    buf.resize(n);
    std::string path = PathFromUser(Utf8(buf));
    return IsRootPath(path) ? path : RemoveSlash(path);
}

std::string ExecutableFolder() {
    std::wstring buf(MAX_PATH, L'\0');
    for (;;) {
        DWORD n = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
        if (n == 0) return {};
        if (n < buf.size()) {
            buf.resize(n);
            break;
        }
        buf.resize(buf.size() * 2);
    }
    std::string exe = PathFromUser(Utf8(buf));
    return AddSlash(ParentPath(exe));
}

bool MakeFolders(const std::string& path) {
    if (path.empty()) return false;
    const DWORD attributes = AttributesOf(path);
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        if (attributes & FILE_ATTRIBUTE_DIRECTORY) return true;
        errno = ENOTDIR;
        return false;
    }
    if (IsRootPath(AddSlash(path))) {  // a drive or share that is not there
        errno = ENOENT;
        return false;
    }
    const std::string parent = ParentPath(RemoveSlash(path));
    if (!parent.empty() && parent != RemoveSlash(path) && !MakeFolders(parent)) return false;
    if (CreateDirectoryW(SystemPath(path).c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS) return true;
    win32::SetErrnoFromLastError();
    return false;
}

int FolderWritableError(const std::string& path) {
    const DWORD attributes = AttributesOf(path);
    if (attributes == INVALID_FILE_ATTRIBUTES) return win32::ErrnoOf(GetLastError());
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) return ENOTDIR;
    // The rights decide only when something is made: open the folder asking for them.
    HANDLE h = CreateFileW(SystemPath(path).c_str(), FILE_ADD_FILE | FILE_ADD_SUBDIRECTORY,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return win32::ErrnoOf(GetLastError());
    CloseHandle(h);
    return 0;
}

std::string PathOfOpenFolder(int fd) { return FinalPath(win32::ToHandle(fd)); }

}  // namespace tarnwell::platform
