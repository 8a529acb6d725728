#include "platform/file_ops.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/error.h"
#include "platform/nt_files.h"

#include <winioctl.h>
#include <winternl.h>

namespace tarnwell::platform {

namespace {

HANDLE H(int fd) { return win32::ToHandle(fd); }

int Fd(HANDLE h) { return h == INVALID_HANDLE_VALUE ? -1 : win32::FromHandle(h); }

constexpr ACCESS_MASK kListAccess = FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES;

// Closes `h` keeping errno.
void CloseKeepingErrno(HANDLE h) {
    const int err = errno;
    CloseHandle(h);
    errno = err;
}

// The open entry `name` of `dir` with DELETE access, itself (a link as a link):
// INVALID_HANDLE_VALUE with errno set.
HANDLE OpenToDelete(HANDLE dir, const std::string& name, ULONG options) {
    return nt::OpenAt(dir, name, DELETE | FILE_READ_ATTRIBUTES, nt::kShareAll, FILE_OPEN, options);
}

// Whether the open entry is a folder (not a link to one).
bool IsFolder(HANDLE h, bool& folder) {
    DWORD attributes = 0, tag = 0;
    if (!nt::AttributesOf(h, attributes, tag)) return false;
    folder = (attributes & FILE_ATTRIBUTE_DIRECTORY) && !nt::IsLink(attributes, tag);
    return true;
}

}  // namespace

int Handle::Close() {
    if (fd_ < 0) return 0;
    return CloseHandle(win32::ToHandle(release())) ? 0 : win32::ErrnoOf(GetLastError());
}

Handle OpenFolder(const std::string& path) { return OpenFolderFor(path, Links::kFollow, Access::kList); }

Handle OpenFolderAt(int dirFd, const char* name) {
    HANDLE h = nt::OpenAt(H(dirFd), name, kListAccess, nt::kShareAll, FILE_OPEN, FILE_DIRECTORY_FILE);
    if (h == INVALID_HANDLE_VALUE) return Handle();
    DWORD attributes = 0, tag = 0;
    if (!nt::AttributesOf(h, attributes, tag) || nt::IsLink(attributes, tag)) {
        if (nt::IsLink(attributes, tag)) errno = ELOOP;
        CloseKeepingErrno(h);
        return Handle();
    }
    return Handle(Fd(h));
}

Handle OpenFileAt(int dirFd, const char* name) {
    HANDLE h = nt::OpenAt(H(dirFd), name, FILE_READ_DATA | FILE_READ_ATTRIBUTES, nt::kShareAll, FILE_OPEN, 0);
    if (h == INVALID_HANDLE_VALUE) return Handle();
    DWORD attributes = 0, tag = 0;
    if (!nt::AttributesOf(h, attributes, tag) || nt::IsLink(attributes, tag) || (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        if (nt::IsLink(attributes, tag)) errno = ELOOP;
        else if (attributes & FILE_ATTRIBUTE_DIRECTORY) errno = EISDIR;
        CloseKeepingErrno(h);
        return Handle();
    }
    return Handle(Fd(h));
}

int CreateFolderAt(int dirFd, const char* name) {
    HANDLE h = nt::OpenAt(H(dirFd), name, FILE_READ_ATTRIBUTES, nt::kShareAll, FILE_CREATE, FILE_DIRECTORY_FILE,
                          FILE_ATTRIBUTE_NORMAL);
    if (h == INVALID_HANDLE_VALUE) return errno;
    CloseHandle(h);
    return 0;
}

Handle CreateFileAt(int dirFd, const std::string& name) {
    return Handle(Fd(nt::OpenAt(H(dirFd), name, FILE_GENERIC_READ | FILE_GENERIC_WRITE, nt::kShareAll, FILE_CREATE,
                                FILE_NON_DIRECTORY_FILE, FILE_ATTRIBUTE_NORMAL)));
}

int RemoveEntry(int dirFd, const std::string& name) {
    HANDLE h = OpenToDelete(H(dirFd), name, 0);
    if (h == INVALID_HANDLE_VALUE) return errno;
    bool folder = false;
    int err = IsFolder(h, folder) ? (folder ? EISDIR : nt::DeleteByHandle(h)) : errno;
    CloseHandle(h);
    return err;
}

int RemoveFolderAt(int dirFd, const std::string& name) {
    HANDLE h = OpenToDelete(H(dirFd), name, 0);
    if (h == INVALID_HANDLE_VALUE) return errno;
    bool folder = false;
    int err = IsFolder(h, folder) ? (folder ? nt::DeleteByHandle(h) : ENOTDIR) : errno;
    CloseHandle(h);
    return err;
}

int SetPermissions(int fd, uint32_t permissions) {
    // The owner's write bit is the read-only attribute; nothing else has a place.
    FILE_BASIC_INFO basic{};
    if (!GetFileInformationByHandleEx(H(fd), FileBasicInfo, &basic, sizeof basic)) return win32::ErrnoOf(GetLastError());
    DWORD attributes = basic.FileAttributes & ~FILE_ATTRIBUTE_READONLY;
    if (!(permissions & 0200)) attributes |= FILE_ATTRIBUTE_READONLY;
    if (attributes == basic.FileAttributes) return 0;
    FILE_BASIC_INFO change{};
    change.FileAttributes = attributes ? attributes : FILE_ATTRIBUTE_NORMAL;
    if (SetFileInformationByHandle(H(fd), FileBasicInfo, &change, sizeof change)) return 0;
    // A handle opened only to look through: a second one may write attributes.
    HANDLE again = ReOpenFile(H(fd), FILE_WRITE_ATTRIBUTES, nt::kShareAll, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT);
    if (again == INVALID_HANDLE_VALUE) return win32::ErrnoOf(GetLastError());
    const int err = SetFileInformationByHandle(again, FileBasicInfo, &change, sizeof change) ? 0 : win32::ErrnoOf(GetLastError());
    CloseHandle(again);
    return err;
}

// Windows' owners are security identifiers, never user ids: no file's status
// names an owner, and this process is the same "nobody known".
uint32_t CurrentUser() { return FileStatus::kUnknownOwner; }

// The files asked about here lie in the user's profile, whose access list lets no
// other user in; what is checked here is the owner, against this process's user.
Ownership OwnershipOf(int fd, bool) {
    return win32::OwnedByCurrentUser(H(fd)) ? Ownership::kOwn : errno ? Ownership::kUnknown : Ownership::kOtherOwner;
}

bool ListNames(int dirFd, std::vector<std::string>& out) {
    // A handle of its own, listing from the start whatever the caller's has read
    // (Wine takes no restart of a listing).
    HANDLE h = ReOpenFile(H(dirFd), FILE_LIST_DIRECTORY | SYNCHRONIZE, nt::kShareAll, FILE_FLAG_BACKUP_SEMANTICS);
    if (h == INVALID_HANDLE_VALUE) {
        win32::SetErrnoFromLastError();
        return false;
    }
    std::vector<unsigned char> buffer(32 * 1024);
    for (;;) {
        if (!GetFileInformationByHandleEx(h, FileIdBothDirectoryInfo, buffer.data(), static_cast<DWORD>(buffer.size()))) {
            const DWORD err = GetLastError();
            CloseHandle(h);
            if (err == ERROR_NO_MORE_FILES) return true;
            errno = win32::ErrnoOf(err);
            return false;
        }
        for (size_t at = 0;;) {
            const auto* e = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(buffer.data() + at);
            const std::wstring_view name(e->FileName, e->FileNameLength / sizeof(wchar_t));
            if (name != L"." && name != L"..") out.push_back(nt::NameToUtf8(name));
            if (e->NextEntryOffset == 0) break;
            at += e->NextEntryOffset;
        }
    }
}

// NTFS writes what a folder holds through its own log; there is nothing a
// program can flush of a folder.
void SyncFolder(int) {}

int RenameNoReplace(int fromDir, const std::string& name, int toDir, const std::string& toName) {
    HANDLE h = OpenToDelete(H(fromDir), name, 0);
    if (h == INVALID_HANDLE_VALUE) return errno;
    const int err = nt::RenameByHandle(h, H(toDir), toName, false);
    CloseHandle(h);
    return err;
}

// Deleting by handle leaves no moment between the check and the delete: the
// entry is looked at and deleted through one handle, so no private folder is needed.
PrivateRemover::~PrivateRemover() {}

int PrivateRemover::Open() { return 0; }

int PrivateRemover::Remove(const std::string& name, const std::function<bool(const FileStatus&)>& wanted,
                           std::string& keptAs) {
    keptAs.clear();
    HANDLE h = OpenToDelete(H(dir_), name, 0);
    if (h == INVALID_HANDLE_VALUE) return errno;
    const auto st = nt::StatusOfHandle(h);
    int err = !st ? errno : !wanted(*st) ? ESTALE : nt::DeleteByHandle(h);
    CloseHandle(h);
    return err;
}

int LinkAgainAt(int dirFd, const std::string& name, const FileId& expected, const std::string& newName) {
    HANDLE h = nt::OpenAt(H(dirFd), name, FILE_READ_ATTRIBUTES, nt::kShareAll, FILE_OPEN, FILE_NON_DIRECTORY_FILE);
    if (h == INVALID_HANDLE_VALUE) return errno;
    const auto st = nt::StatusOfHandle(h);
    int err = !st ? errno : st->id != expected ? ESTALE : 0;
    if (err == 0) err = nt::SetNameInformation(h, FileLinkInformation, H(dirFd), newName, false);
    CloseHandle(h);
    return err;
}

bool WriteAll(int fd, std::string_view data) {
    while (!data.empty()) {
        const DWORD chunk = static_cast<DWORD>(std::min<size_t>(data.size(), 1u << 30));
        DWORD written = 0;
        if (!WriteFile(H(fd), data.data(), chunk, &written, nullptr)) {
            win32::SetErrnoFromLastError();
            return false;
        }
        data.remove_prefix(written);
    }
    return true;
}

namespace {

// A copy is built under a hidden name of its own, held open without delete
// sharing while it is built, so that a sweeper cannot take it; one that opens
// for deletion is what a mover killed mid-copy left.
constexpr std::string_view kPartialPrefix = ".tarnwell-partial-";

// Attributes a copy takes over from its source (the rest are the file system's
// to give: compressed, encrypted, sparse, reparse point).
constexpr DWORD kCopiedAttributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                    FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED |
                                    FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_OFFLINE;

void RemoveLeftoverPartials(HANDLE dir) {
    std::vector<std::string> names;
    ListNames(Fd(dir), names);
    for (const auto& name : names) {
        if (!name.starts_with(kPartialPrefix)) continue;
        HANDLE h = nt::OpenAt(dir, name, DELETE | FILE_READ_ATTRIBUTES, FILE_SHARE_READ, FILE_OPEN, FILE_NON_DIRECTORY_FILE);
        if (h == INVALID_HANDLE_VALUE) continue;  // held by its mover, or gone
        DWORD attributes = 0, tag = 0;
        if (nt::AttributesOf(h, attributes, tag) && !(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) nt::DeleteByHandle(h);
        CloseHandle(h);
    }
}

// This process's own partials never outlive their copy, so a folder is swept once.
bool FirstPartialIn(int dirFd) {
    const auto st = StatusOfOpen(dirFd);
    if (!st) return true;
    static std::mutex mutex;
    static std::set<std::pair<uint64_t, uint64_t>> swept;
    std::lock_guard lock(mutex);
    return swept.emplace(st->id.dev, st->id.ino).second;
}

HANDLE CreatePartial(HANDLE dir, std::string& name) {
    static std::atomic<unsigned> counter{0};
    for (int tries = 0; tries < 100; ++tries) {
        name = std::string(kPartialPrefix) + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(counter++);
        HANDLE h = nt::OpenAt(dir, name, FILE_GENERIC_READ | FILE_GENERIC_WRITE | DELETE, FILE_SHARE_READ, FILE_CREATE,
                              FILE_NON_DIRECTORY_FILE, FILE_ATTRIBUTE_HIDDEN);
        if (h != INVALID_HANDLE_VALUE || errno != EEXIST) return h;
    }
    errno = EEXIST;
    return INVALID_HANDLE_VALUE;
}

int CopyData(HANDLE from, HANDLE to) {
    LARGE_INTEGER start{};
    if (!SetFilePointerEx(from, start, nullptr, FILE_BEGIN)) return win32::ErrnoOf(GetLastError());
    std::unique_ptr<char[]> buf(new char[1 << 20]);
    for (;;) {
        DWORD n = 0;
        if (!ReadFile(from, buf.get(), 1 << 20, &n, nullptr)) return win32::ErrnoOf(GetLastError());
        if (n == 0) return 0;
        if (!WriteAll(Fd(to), std::string_view(buf.get(), n))) return errno;
    }
}

// The data and the times of `src` into `copy`; its attributes come at the link-in.
int CopyContent(HANDLE src, const FILE_BASIC_INFO& basic, HANDLE copy) {
    if (int err = CopyData(src, copy); err != 0) return err;
    FILE_BASIC_INFO times = basic;
    times.ChangeTime.QuadPart = 0;  // the system's own
    times.FileAttributes = 0;       // unchanged
    return SetFileInformationByHandle(copy, FileBasicInfo, &times, sizeof times) ? 0 : win32::ErrnoOf(GetLastError());
}

int SetAttributes(HANDLE h, DWORD attributes) {
    FILE_BASIC_INFO basic{};
    basic.FileAttributes = attributes ? attributes : FILE_ATTRIBUTE_NORMAL;
    return SetFileInformationByHandle(h, FileBasicInfo, &basic, sizeof basic) ? 0 : win32::ErrnoOf(GetLastError());
}

}  // namespace

CopyBatch::~CopyBatch() { Drop(); }

void CopyBatch::Drop() {
    for (Copy& c : copies_) {
        if (!c.partial.empty()) nt::DeleteByHandle(H(c.fd));
        CloseHandle(H(c.fd));
    }
    copies_.clear();
    bytes_ = 0;
}

int CopyBatch::Add(int src, const std::string& toName) {
    FILE_BASIC_INFO basic{};
    FILE_STANDARD_INFO standard{};
    if (!GetFileInformationByHandleEx(H(src), FileBasicInfo, &basic, sizeof basic) ||
        !GetFileInformationByHandleEx(H(src), FileStandardInfo, &standard, sizeof standard))
        return win32::ErrnoOf(GetLastError());
    if (FirstPartialIn(dir_)) RemoveLeftoverPartials(H(dir_));
    Copy copy{-1, {}, toName, 0};
    HANDLE h = CreatePartial(H(dir_), copy.partial);
    if (h == INVALID_HANDLE_VALUE) return errno;
    copy.fd = Fd(h);
    if (int err = CopyContent(H(src), basic, h); err != 0) {
        nt::DeleteByHandle(h);
        CloseHandle(h);
        return err;
    }
    copy.attributes = basic.FileAttributes & kCopiedAttributes;
    copies_.push_back(std::move(copy));
    bytes_ += static_cast<uint64_t>(standard.EndOfFile.QuadPart);
    return 0;
}

std::vector<int> CopyBatch::Commit() {
    int flushed = 0;
    for (const Copy& c : copies_)
        if (!FlushFileBuffers(H(c.fd))) {
            flushed = win32::ErrnoOf(GetLastError());
            break;
        }
    std::vector<int> linked(copies_.size(), flushed);
    for (size_t i = 0; i < copies_.size() && flushed == 0; ++i) {
        Copy& c = copies_[i];
        linked[i] = nt::RenameByHandle(H(c.fd), H(dir_), c.target, false);
        if (linked[i] != 0) continue;
        c.partial.clear();
        // Its own attributes, the hidden one of a partial gone: where that fails
        // the copy goes, so the source stays.
        if (int err = SetAttributes(H(c.fd), c.attributes); err != 0 || !FlushFileBuffers(H(c.fd))) {
            linked[i] = err != 0 ? err : win32::ErrnoOf(GetLastError());
            nt::DeleteByHandle(H(c.fd));
        }
    }
    Drop();
    return linked;
}

void CopyBatch::DropLast() {
    if (copies_.empty()) return;
    Copy& c = copies_.back();
    FILE_STANDARD_INFO standard{};
    if (GetFileInformationByHandleEx(H(c.fd), FileStandardInfo, &standard, sizeof standard))
        bytes_ -= std::min(bytes_, static_cast<uint64_t>(standard.EndOfFile.QuadPart));
    if (!c.partial.empty()) nt::DeleteByHandle(H(c.fd));
    CloseHandle(H(c.fd));
    copies_.pop_back();
}

long long ReadAt(int fd, char* buffer, size_t size, uint64_t offset) {
    OVERLAPPED where{};
    where.Offset = static_cast<DWORD>(offset);
    where.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD got = 0;
    const auto ask = static_cast<DWORD>(std::min<size_t>(size, 1u << 30));
    if (ReadFile(H(fd), buffer, ask, &got, &where)) return got;
    if (GetLastError() == ERROR_HANDLE_EOF) return 0;
    win32::SetErrnoFromLastError();
    return -1;
}

int CopyLinkInto(int dirFd, const std::string& name, int toDir) {
    // A link's target is kept as reparse data: read it, and set the same on a new
    // entry of the same kind (file or folder) in the other folder.
    HANDLE h = nt::OpenAt(H(dirFd), name, FILE_READ_ATTRIBUTES | FILE_READ_DATA, nt::kShareAll, FILE_OPEN, 0);
    if (h == INVALID_HANDLE_VALUE) return errno;
    std::vector<unsigned char> data(MAXIMUM_REPARSE_DATA_BUFFER_SIZE);
    DWORD got = 0, attributes = 0, tag = 0;
    int err = 0;
    if (!nt::AttributesOf(h, attributes, tag)) err = errno;
    else if (!nt::IsLink(attributes, tag)) err = ESTALE;
    else if (!DeviceIoControl(h, FSCTL_GET_REPARSE_POINT, nullptr, 0, data.data(), static_cast<DWORD>(data.size()), &got, nullptr))
        err = win32::ErrnoOf(GetLastError());
    FILE_BASIC_INFO basic{};
    if (err == 0 && !GetFileInformationByHandleEx(h, FileBasicInfo, &basic, sizeof basic)) err = win32::ErrnoOf(GetLastError());
    CloseHandle(h);
    if (err != 0) return err;
    const bool folder = attributes & FILE_ATTRIBUTE_DIRECTORY;
    HANDLE made = nt::OpenAt(H(toDir), name, FILE_GENERIC_READ | FILE_GENERIC_WRITE | DELETE, nt::kShareAll, FILE_CREATE,
                             folder ? FILE_DIRECTORY_FILE : FILE_NON_DIRECTORY_FILE, FILE_ATTRIBUTE_NORMAL);
    if (made == INVALID_HANDLE_VALUE) return errno;
    DWORD ignored = 0;
    if (!DeviceIoControl(made, FSCTL_SET_REPARSE_POINT, data.data(), got, nullptr, 0, &ignored, nullptr)) {
        err = win32::ErrnoOf(GetLastError());
        nt::DeleteByHandle(made);
    } else {
        basic.ChangeTime.QuadPart = 0;
        basic.FileAttributes = 0;
        SetFileInformationByHandle(made, FileBasicInfo, &basic, sizeof basic);
    }
    CloseHandle(made);
    return err;
}

}  // namespace tarnwell::platform
