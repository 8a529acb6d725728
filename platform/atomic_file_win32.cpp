/*
 * These are the Windows forms of the atomic-file writers and of ReadRegularFile. WriteInPlace does
 * the work of both writers. It opens the target's folder and creates a uniquely named temporary
 * file through that folder handle. It then writes and flushes the file, copies chosen attributes
 * of the old file, and renames the temporary file by its handle over the target name.
 * WriteFileAtomically closes the handle it gets back, and ReplaceFileKeepOpen wraps it in a
 * Handle. System error codes come back as errno values.
 */
#include "platform/atomic_file.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>

#include "platform/file_ops.h"
#include "platform/nt_files.h"
#include "platform/read_regular_file.h"

namespace tarnwell::platform {

namespace {

// Attributes the new file takes over from the one it replaces.
constexpr DWORD kKeptAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                                  FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

// Lets a cleanup close run after a failure without overwriting the errno the caller reads.
void CloseKeepingErrno(HANDLE h) {
    const int err = errno;
    CloseHandle(h);
    errno = err;
}

// The temporary file beside `path`, holding `data` and flushed, already put in
// the place of `path` (renamed by its handle, so the handle follows it): the open
// handle, or INVALID_HANDLE_VALUE with errno set and nothing left behind.
HANDLE WriteInPlace(const std::string& path, std::string_view data) {
    const size_t slash = path.rfind('/');
    std::string folder = slash == std::string::npos ? "." : path.substr(0, slash);
    // An empty or drive-only folder gets a slash so it names a root: "/x" gives "" and then "/",
    // and "C:/x" gives "C:" and then "C:/".
    if (folder.empty() || folder.back() == ':') folder += '/';
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    HANDLE dir = nt::OpenPath(folder, FILE_TRAVERSE | FILE_ADD_FILE | FILE_READ_ATTRIBUTES, true);
    if (dir == INVALID_HANDLE_VALUE) return dir;
    // The process id plus a process-wide atomic counter keeps two threads or processes from
    // picking the same name.
    static std::atomic<unsigned> counter{0};
    HANDLE h = INVALID_HANDLE_VALUE;
    // Only a name clash (EEXIST) tries the next name, at most 100 times; any other failure stops
    // at once.
    for (int tries = 0; tries < 100 && h == INVALID_HANDLE_VALUE; ++tries) {
        const std::string tmp = name + ".tmp." + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(counter++);
        // FILE_CREATE fails on an existing name instead of opening it. DELETE access is what the
        // rename and the delete by handle below need.
        h = nt::OpenAt(dir, tmp, FILE_GENERIC_WRITE | FILE_READ_ATTRIBUTES | DELETE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                       FILE_CREATE, FILE_NON_DIRECTORY_FILE, FILE_ATTRIBUTE_NORMAL);
        if (h == INVALID_HANDLE_VALUE && errno != EEXIST) break;
    }
    if (h == INVALID_HANDLE_VALUE) {
        CloseKeepingErrno(dir);
        return h;
    }
    int err = WriteAll(win32::FromHandle(h), data) ? 0 : errno;
    if (err == 0 && !FlushFileBuffers(h)) err = win32::ErrnoOf(GetLastError());
    if (err == 0) {
        // The old file is read by path; when it does not exist, nothing is copied and the new file
        // keeps FILE_ATTRIBUTE_NORMAL.
        const DWORD old = GetFileAttributesW(win32::SystemPath(path).c_str());
        if (old != INVALID_FILE_ATTRIBUTES && (old & kKeptAttributes)) {
            FILE_BASIC_INFO basic{};
            basic.FileAttributes = old & kKeptAttributes;
            SetFileInformationByHandle(h, FileBasicInfo, &basic, sizeof basic);
        }
        // The rename goes by handle, so the handle returned below stays on the file under its new
        // name.
        err = nt::RenameByHandle(h, dir, name, true);
    }
    CloseHandle(dir);
    if (err != 0) {
        // The temporary file is removed through its handle, so nothing is left behind whichever
        // step failed.
        nt::DeleteByHandle(h);
        CloseHandle(h);
        errno = err;
        return INVALID_HANDLE_VALUE;
    }
    return h;
}

}  // namespace

bool ReadRegularFile(const std::string& path, std::string& out, size_t limit, bool cut) {
    out.clear();
    // FILE_FLAG_BACKUP_SEMANTICS lets a folder open, so it is reported as EISDIR below.
    HANDLE h = CreateFileW(win32::SystemPath(path).c_str(), GENERIC_READ, nt::kShareAll, nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        win32::SetErrnoFromLastError();
        return false;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    // Pipes, consoles and character devices are not FILE_TYPE_DISK and give EINVAL, as does a
    // failed information query, which leaves the attributes zero.
    if (GetFileType(h) != FILE_TYPE_DISK || !GetFileInformationByHandle(h, &info) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        errno = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? EISDIR : EINVAL;
        CloseHandle(h);
        return false;
    }
    char buf[65536];
    for (;;) {
        DWORD n = 0;
        if (!ReadFile(h, buf, sizeof buf, &n, nullptr)) {
            win32::SetErrnoFromLastError();
            CloseKeepingErrno(h);
            out.clear();
            return false;
        }
        if (n == 0) break;
        // With `cut`, only what fits is kept: for a count of 70000, the second 65536-byte read
        // appends just 4464 bytes.
        if (out.size() + n > limit) {
            if (cut) {
                out.append(buf, limit - out.size());
                break;
            }
            CloseHandle(h);
            out.clear();
            errno = EFBIG;
            return false;
        }
        out.append(buf, n);
    }
    CloseHandle(h);
    return true;
}

bool WriteFileAtomically(const std::string& path, std::string_view data) {
    HANDLE h = WriteInPlace(path, data);
    if (h == INVALID_HANDLE_VALUE) return false;
    CloseHandle(h);
    return true;
}

Handle ReplaceFileKeepOpen(const std::string& path, std::string_view data) {
    HANDLE h = WriteInPlace(path, data);
    // A failed WriteInPlace has already set errno; -1 gives a closed Handle.
    return Handle(h == INVALID_HANDLE_VALUE ? -1 : win32::FromHandle(h));
}

int MoveFileNoReplace(const std::string& from, const std::string& to) {
    // Without MOVEFILE_REPLACE_EXISTING an existing `to` makes the move fail, and
    // MOVEFILE_WRITE_THROUGH returns only once the move is on disk.
    if (MoveFileExW(win32::SystemPath(from).c_str(), win32::SystemPath(to).c_str(), MOVEFILE_WRITE_THROUGH)) return 0;
    return win32::ErrnoOf(GetLastError());
}

bool PathExists(const std::string& path) {
    return GetFileAttributesW(win32::SystemPath(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

}  // namespace tarnwell::platform
