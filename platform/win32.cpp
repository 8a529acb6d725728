#include "platform/win32.h"

#include <aclapi.h>

#include <cerrno>
#include <vector>

#include "platform/error.h"

namespace tarnwell::platform::win32 {

std::wstring Wide(std::string_view utf8) {
    // Returns early because the conversion call treats a zero length as an error.
    if (utf8.empty()) return {};
    // The first call, with no buffer, only measures; the second fills a string of that size.
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring out(n, L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
    return out;
}

std::string Utf8(std::wstring_view wide) {
    if (wide.empty()) return {};
    const int n =
        WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
    std::string out(n, '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), out.data(), n, nullptr, nullptr);
    return out;
}

std::wstring SystemPath(const std::string& path) {
    std::wstring wide = Wide(path);
    for (wchar_t& c : wide)
        if (c == L'/') c = L'\\';
    // A path that already has the prefix is taken as it stands.
    if (wide.starts_with(L"\\\\?\\")) return wide;
    // GetFullPathNameW resolves a relative path and "." or ".." steps, as the
    // system would without the prefix; with the prefix it would not.
    DWORD n = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    // When the full path cannot be had, the path goes on without the prefix.
    if (n == 0) return wide;
    std::wstring full(n, L'\0');
    n = GetFullPathNameW(wide.c_str(), n, full.data(), nullptr);
    // The second call returns the length without the terminating NUL, so the resize drops it.
    full.resize(n);
    if (full.starts_with(L"\\\\.\\")) return full;  // a device
    // For example, "//srv/share/a" becomes \\srv\share\a and then \\?\UNC\srv\share\a, while
    // "C:/x/../y" becomes \\?\C:\y.
    if (full.starts_with(L"\\\\")) return L"\\\\?\\UNC\\" + full.substr(2);
    return L"\\\\?\\" + full;
}

std::string EnginePath(std::wstring_view systemPath) {
    std::wstring_view p = systemPath;
    std::wstring prefix;
    // The reverse of SystemPath: \\?\UNC\srv\share gives "//srv/share", and \\?\C:\y gives "C:/y".
    if (p.starts_with(L"\\\\?\\UNC\\")) {
        p.remove_prefix(8);
        prefix = L"\\\\";
    } else if (p.starts_with(L"\\\\?\\")) {
        p.remove_prefix(4);
    }
    std::string out = Utf8(prefix + std::wstring(p));
    for (char& c : out)
        if (c == '\\') c = '/';
    return out;
}

int ErrnoOf(DWORD error) {
    switch (error) {
    case ERROR_SUCCESS: return 0;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_DELETE_PENDING: return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_PRIVILEGE_NOT_HELD:
    case ERROR_CANNOT_MAKE: return EACCES;
    case ERROR_WRITE_PROTECT: return EROFS;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_USER_MAPPED_FILE: return EBUSY;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS: return EEXIST;
    case ERROR_NOT_SAME_DEVICE: return EXDEV;
    case ERROR_DIRECTORY:  // the name is no folder
        return ENOTDIR;
    case ERROR_DIR_NOT_EMPTY: return ENOTEMPTY;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return ENOSPC;
    case 1295:  // ERROR_DISK_QUOTA_EXCEEDED
        return EDQUOT;
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_BUFFER_OVERFLOW: return ENAMETOOLONG;
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_INVALID_PARAMETER: return EINVAL;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY: return ENOMEM;
    case ERROR_TOO_MANY_OPEN_FILES: return EMFILE;
    case ERROR_NOT_SUPPORTED:
    case ERROR_INVALID_FUNCTION: return ENOTSUP;
    case ERROR_CANT_RESOLVE_FILENAME:
    case 681:  // ERROR_STOPPED_ON_SYMLINK
        return ELOOP;
    // The end of a listing is not an error.
    case ERROR_NO_MORE_FILES: return 0;
    // Any code not named here reads as EIO.
    default: return EIO;
    }
}

int SetErrnoFromLastError() {
    // Returning the value lets a caller test it in place, as SetAsideAsBad does for EEXIST.
    errno = ErrnoOf(GetLastError());
    return errno;
}

int64_t NsSince1970(int64_t ticksSince1601) {
    constexpr int64_t kTicksTo1970 = 116444736000000000LL;
    // Ticks are 100 ns each: a value of exactly kTicksTo1970 gives 0, and one tick more gives 100.
    return (ticksSince1601 - kTicksTo1970) * 100;
}

std::vector<DriveLetter> DriveLetters() {
    // Each letter is asked: Wine's GetLogicalDrives answers nothing until its
    // mount manager has published the letters, while GetDriveType knows them.
    std::vector<DriveLetter> out;
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
        const wchar_t root[] = {wchar_t(letter), L':', L'\\', 0};
        const UINT type = GetDriveTypeW(root);
        // Roots run from "A:\" to "Z:\"; only letters with a root folder and a known type are
        // kept.
        if (type != DRIVE_NO_ROOT_DIR && type != DRIVE_UNKNOWN) out.push_back({letter, type});
    }
    return out;
}

namespace {

// A token's information of class `kind` (TokenUser, TokenOwner); empty when it cannot be read.
std::vector<char> TokenInformation(TOKEN_INFORMATION_CLASS kind) {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return {};
    DWORD size = 0;
    GetTokenInformation(token, kind, nullptr, 0, &size);
    std::vector<char> info(size);
    // A size of 0 from the sizing call means the token could not be read, so the result is empty.
    if (size == 0 || !GetTokenInformation(token, kind, info.data(), size, &size)) info.clear();
    CloseHandle(token);
    return info;
}

}  // namespace

bool OwnedByCurrentUser(HANDLE h) {
    // The handles of the engine carry no right to read the owner: one of its own.
    HANDLE look = ReOpenFile(h, READ_CONTROL, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                             FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT);
    if (look == INVALID_HANDLE_VALUE) {
        SetErrnoFromLastError();
        return false;
    }
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    // GetSecurityInfo returns its error instead of setting the last error, hence ErrnoOf(got)
    // below. The owner points into the descriptor, so it is compared before the LocalFree.
    const DWORD got = GetSecurityInfo(look, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr,
                                      nullptr, &descriptor);
    CloseHandle(look);
    if (got != ERROR_SUCCESS) {
        errno = ErrnoOf(got);
        return false;
    }
    const std::vector<char> user = TokenInformation(TokenUser), maker = TokenInformation(TokenOwner);
    // The file counts as this user's when its owner is the token's user or the owner the token
    // gives to objects it creates.
    const bool own = owner && ((!user.empty() && EqualSid(owner, reinterpret_cast<const TOKEN_USER*>(user.data())->User.Sid)) ||
                               (!maker.empty() && EqualSid(owner, reinterpret_cast<const TOKEN_OWNER*>(maker.data())->Owner)));
    LocalFree(descriptor);
    // Cleared on success, so a caller can tell false for another owner (errno 0) from a failed
    // query.
    errno = 0;
    return own;
}

}  // namespace tarnwell::platform::win32
