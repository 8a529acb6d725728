/*
 * Opens folders and their entries relative to an open folder handle through the native
 * NtCreateFile, and lists folders through GetFileInformationByHandleEx. It maps NT statuses and
 * Win32 errors onto errno and converts names between UTF-16 and UTF-8. Folder::List writes records
 * of inode, length, type and name into a Listing buffer, and also keeps each entry's attributes,
 * size, id and times in a thread-local batch. Folder::Status answers a no-follow query from that
 * batch when the same Folder and handle listed it last, and otherwise opens the entry and reads
 * its status. Folder::Close drops the batch, so a later Folder at the same address never reads it.
 */
#include "platform/folder.h"

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/error.h"
#include "platform/file_ops.h"
#include "platform/nt_files.h"

#include <winternl.h>

namespace tarnwell::platform {

namespace nt {

namespace {

// NTSTATUS values the walk and disposal tell apart (ntstatus.h's names).
constexpr LONG kObjectNameNotFound = static_cast<LONG>(0xC0000034);
constexpr LONG kObjectPathNotFound = static_cast<LONG>(0xC000003A);
constexpr LONG kObjectNameCollision = static_cast<LONG>(0xC0000035);
constexpr LONG kSharingViolation = static_cast<LONG>(0xC0000043);
constexpr LONG kDeletePending = static_cast<LONG>(0xC0000056);
constexpr LONG kFileIsADirectory = static_cast<LONG>(0xC00000BA);
constexpr LONG kNotADirectory = static_cast<LONG>(0xC0000103);
constexpr LONG kDirectoryNotEmpty = static_cast<LONG>(0xC0000101);
constexpr LONG kNotSameDevice = static_cast<LONG>(0xC00000D4);
constexpr LONG kCannotDelete = static_cast<LONG>(0xC0000121);
constexpr LONG kStoppedOnSymlink = static_cast<LONG>(0x8000002D);
constexpr LONG kReparsePointEncountered = static_cast<LONG>(0xC000050B);

// FILE_INFO_BY_HANDLE_CLASS's FileDispositionInfoEx and its flags (Windows 10
// 1607 and later; 1809 for the read-only one).
constexpr FILE_INFO_BY_HANDLE_CLASS kDispositionInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(21);
constexpr DWORD kDispositionDelete = 0x1, kDispositionPosix = 0x2, kDispositionIgnoreReadOnly = 0x10;
// Holds only the flags word; its size is what SetFileInformationByHandle is told to read for
// kDispositionInfoEx.
struct DispositionInfoEx {
    DWORD Flags;
};

}  // namespace

// Maps the statuses the callers test for onto fixed errno values; 0 gives 0, and every other
// status goes through its DOS error to win32::ErrnoOf.
int ErrnoOfStatus(LONG status) {
    switch (status) {
        case 0: return 0;
        case kObjectNameNotFound:
        case kObjectPathNotFound:
        case kDeletePending: return ENOENT;
        case kObjectNameCollision: return EEXIST;
        case kSharingViolation: return EBUSY;
        case kFileIsADirectory: return EISDIR;
        case kNotADirectory: return ENOTDIR;
        case kDirectoryNotEmpty: return ENOTEMPTY;
        case kNotSameDevice: return EXDEV;
        case kCannotDelete: return EACCES;
        case kStoppedOnSymlink:
        case kReparsePointEncountered: return ELOOP;
        // A status not named above still gets an errno, through the same table that Win32 errors
        // use.
        default: return win32::ErrnoOf(RtlNtStatusToDosError(status));
    }
}

// Encodes UTF-16 as UTF-8, one code point at a time. For example, 0xE9 takes the two-byte branch
// and gives 0xC3 0xA9.
std::string NameToUtf8(std::wstring_view wide) {
    std::string out;
    out.reserve(wide.size());
    for (size_t i = 0; i < wide.size(); ++i) {
        uint32_t c = wide[i];
        if (c < 0x80) {
            out += static_cast<char>(c);
            continue;
        }
        // Only a high surrogate followed by a low one is combined: 0xD83D 0xDE00 gives 0x10000 +
        // (0x3D << 10) + 0x200 = 0x1F600. A lone surrogate is encoded as a three-byte sequence of
        // its own value.
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < wide.size() && wide[i + 1] >= 0xDC00 && wide[i + 1] < 0xE000)
            c = 0x10000 + ((c - 0xD800) << 10) + (wide[++i] - 0xDC00);
        if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        }
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
    return out;
}

// Decodes UTF-8 into UTF-16; a pair of bytes 0xC3 0xA9 gives (0x03 << 6) | 0x29 = 0xE9.
std::wstring NameToWide(std::string_view utf8) {
    std::wstring out;
    out.reserve(utf8.size());
    for (size_t i = 0; i < utf8.size();) {
        const auto b = static_cast<unsigned char>(utf8[i]);
        // Counts the continuation bytes that the lead byte announces; -1 marks a byte that cannot
        // start a sequence (0x80 to 0xBF).
        const int more = b < 0x80 ? 0 : b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : -1;
        uint32_t c = more == 3 ? b & 0x07 : more == 2 ? b & 0x0F : more == 1 ? b & 0x1F : b;
        // A sequence must end inside the input; the extra 1 for an ASCII byte makes the bound hold
        // for every index in range.
        bool ok = more >= 0 && i + static_cast<size_t>(more) < utf8.size() + (more == 0 ? 1 : 0);
        for (int k = 1; ok && k <= more; ++k) {
            const auto t = static_cast<unsigned char>(utf8[i + static_cast<size_t>(k)]);
            ok = (t & 0xC0) == 0x80;
            c = (c << 6) | (t & 0x3F);
        }
        if (!ok) {
            // Bytes that are no UTF-8 cannot name anything the system listed.
            out += L'\xFFFD';
            ++i;
            continue;
        }
        i += static_cast<size_t>(more) + 1;
        // Code points above the BMP become a high/low surrogate pair, the reverse of NameToUtf8.
        if (c >= 0x10000) {
            c -= 0x10000;
            out += static_cast<wchar_t>(0xD800 + (c >> 10));
            out += static_cast<wchar_t>(0xDC00 + (c & 0x3FF));
        } else {
            out += static_cast<wchar_t>(c);
        }
    }
    return out;
}

// Opens one entry of the folder `dir` by name only, so no path is parsed. The name is matched
// without regard to case, and on failure errno is set and INVALID_HANDLE_VALUE is returned.
HANDLE OpenAt(HANDLE dir, std::string_view name, ACCESS_MASK access, ULONG share, ULONG disposition, ULONG options,
              ULONG attributes, bool follow) {
    // A ':' would name a stream of a file, not an entry of the folder.
    if (name.empty() || name.find_first_of("/\\:") != std::string_view::npos || name == "." || name == "..") {
        // An empty name is reported as missing; a separator, a stream colon, "." or ".." is
        // refused as invalid.
        errno = name.empty() ? ENOENT : EINVAL;
        return INVALID_HANDLE_VALUE;
    }
    std::wstring wide = NameToWide(name);
    UNICODE_STRING objectName;
    objectName.Buffer = wide.data();
    // UNICODE_STRING lengths count bytes, not characters, and need no terminator.
    objectName.Length = static_cast<USHORT>(wide.size() * sizeof(wchar_t));
    objectName.MaximumLength = objectName.Length;
    OBJECT_ATTRIBUTES oa;
    InitializeObjectAttributes(&oa, &objectName, OBJ_CASE_INSENSITIVE, dir, nullptr);
    IO_STATUS_BLOCK io{};
    HANDLE h = INVALID_HANDLE_VALUE;
    // Synchronous non-alert I/O pairs with the SYNCHRONIZE right added below; backup intent is
    // what lets a folder be opened; when links are not followed, a reparse point is opened itself
    // rather than its target.
    const ULONG how = options | FILE_SYNCHRONOUS_IO_NONALERT | FILE_OPEN_FOR_BACKUP_INTENT |
                      (follow ? 0 : FILE_OPEN_REPARSE_POINT);
    const NTSTATUS status =
        NtCreateFile(&h, access | SYNCHRONIZE, &oa, &io, nullptr, attributes, share, disposition, how, nullptr, 0);
    if (status < 0) {
        errno = ErrnoOfStatus(status);
        return INVALID_HANDLE_VALUE;
    }
    return h;
}

// Opens a full path with every share mode and OPEN_EXISTING. FILE_FLAG_BACKUP_SEMANTICS is
// required for CreateFileW to open a folder at all.
HANDLE OpenPath(const std::string& path, ACCESS_MASK access, bool follow) {
    const DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (follow ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
    HANDLE h = CreateFileW(win32::SystemPath(path).c_str(), access, kShareAll, nullptr, OPEN_EXISTING, flags, nullptr);
    if (h == INVALID_HANDLE_VALUE) win32::SetErrnoFromLastError();
    return h;
}

// Reads the attributes and reparse tag in a single query; false leaves both outputs untouched and
// sets errno.
bool AttributesOf(HANDLE h, DWORD& attributes, DWORD& reparseTag) {
    FILE_ATTRIBUTE_TAG_INFO tag{};
    if (!GetFileInformationByHandleEx(h, FileAttributeTagInfo, &tag, sizeof tag)) {
        win32::SetErrnoFromLastError();
        return false;
    }
    attributes = tag.FileAttributes;
    reparseTag = tag.ReparseTag;
    return true;
}

// Builds a FileStatus from raw attributes and times, shared by handle queries and by listed
// entries. A writable folder gets permissions 0700 and a read-only file gets 0400.
FileStatus StatusOfAttributes(DWORD attributes, DWORD reparseTag, uint64_t size, FileId id, int64_t creation,
                              int64_t lastWrite, int64_t change) {
    FileStatus st;
    const bool folder = attributes & FILE_ATTRIBUTE_DIRECTORY;
    st.type = IsLink(attributes, reparseTag) ? EntryType::Link : folder ? EntryType::Folder : EntryType::File;
    st.readOnly = attributes & FILE_ATTRIBUTE_READONLY;
    st.system = attributes & FILE_ATTRIBUTE_SYSTEM;
    // Only the owner's bits mean anything here: the read-only attribute.
    st.permissions = static_cast<uint16_t>((folder ? 0500 : 0400) | (st.readOnly ? 0 : 0200));
    // A folder's size is reported as 0, whatever the system records for it.
    st.size = folder ? 0 : size;
    st.id = id;
    st.birthNs = win32::NsSince1970(creation);
    st.modifiedNs = win32::NsSince1970(lastWrite);
    st.changedNs = win32::NsSince1970(change);
    // Windows keeps no immutable or append-only flag.
    st.lockKnown = true;
    return st;
}

// Combines the classic handle information (volume, file index, size, link count) with
// FILE_BASIC_INFO, which also carries the change time.
std::optional<FileStatus> StatusOfHandle(HANDLE h) {
    BY_HANDLE_FILE_INFORMATION info{};
    FILE_BASIC_INFO basic{};
    if (!GetFileInformationByHandle(h, &info) || !GetFileInformationByHandleEx(h, FileBasicInfo, &basic, sizeof basic)) {
        win32::SetErrnoFromLastError();
        return std::nullopt;
    }
    DWORD tag = 0;
    // The tag is only asked for when the attributes show a reparse point; if that query fails, the
    // tag stays 0.
    if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        DWORD ignored = 0;
        AttributesOf(h, ignored, tag);
    }
    FileStatus st = StatusOfAttributes(
        info.dwFileAttributes, tag, (static_cast<uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow,
        FileId{info.dwVolumeSerialNumber, (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow},
        basic.CreationTime.QuadPart, basic.LastWriteTime.QuadPart, basic.ChangeTime.QuadPart);
    // Only this path knows the link count; statuses built from a listing leave it unset.
    st.links = info.nNumberOfLinks;
    return st;
}

// Marks the open file for deletion and returns 0 or an errno. POSIX semantics are tried first, so
// the name goes at once, even if the file is read-only.
int DeleteByHandle(HANDLE h) {
    DispositionInfoEx ex{kDispositionDelete | kDispositionPosix | kDispositionIgnoreReadOnly};
    if (SetFileInformationByHandle(h, kDispositionInfoEx, &ex, sizeof ex)) return 0;
    DWORD err = GetLastError();
    // Only errors meaning the flag set is not understood fall through to the older disposition;
    // any other error is final.
    if (err != ERROR_INVALID_PARAMETER && err != ERROR_INVALID_FUNCTION && err != ERROR_NOT_SUPPORTED)
        return win32::ErrnoOf(err);
    // Before Windows 10, or a file system without the POSIX way: the name goes
    // when the last handle closes, and a read-only file must lose the attribute
    // first (given back when the delete is refused).
    FILE_DISPOSITION_INFO plain{TRUE};
    if (SetFileInformationByHandle(h, FileDispositionInfo, &plain, sizeof plain)) return 0;
    err = GetLastError();
    FILE_BASIC_INFO basic{};
    if (err != ERROR_ACCESS_DENIED || !GetFileInformationByHandleEx(h, FileBasicInfo, &basic, sizeof basic) ||
        !(basic.FileAttributes & FILE_ATTRIBUTE_READONLY))
        return win32::ErrnoOf(err);
    // The other fields are left zero, which tells the system to keep the times as they are.
    FILE_BASIC_INFO writable{};
    writable.FileAttributes = basic.FileAttributes & ~FILE_ATTRIBUTE_READONLY;
    // An attribute value of 0 would mean no change, so a file left with no attributes must say
    // FILE_ATTRIBUTE_NORMAL.
    if (writable.FileAttributes == 0) writable.FileAttributes = FILE_ATTRIBUTE_NORMAL;
    if (!SetFileInformationByHandle(h, FileBasicInfo, &writable, sizeof writable)) return win32::ErrnoOf(err);
    if (SetFileInformationByHandle(h, FileDispositionInfo, &plain, sizeof plain)) return 0;
    err = GetLastError();
    // The read-only attribute is put back, best effort; the error returned is the one from the
    // refused delete.
    FILE_BASIC_INFO back{};
    back.FileAttributes = basic.FileAttributes;
    SetFileInformationByHandle(h, FileBasicInfo, &back, sizeof back);
    return win32::ErrnoOf(err);
}

int RenameByHandle(HANDLE h, HANDLE dir, std::string_view name, bool replace) {
    return SetNameInformation(h, FileRenameInformation, dir, name, replace);
}

// Renames or links the open file to `name` under `dir`, through NtSetInformationFile, and returns
// an errno (0 on success).
int SetNameInformation(HANDLE h, FILE_INFORMATION_CLASS what, HANDLE dir, std::string_view name, bool replace) {
    // FILE_RENAME_INFORMATION and FILE_LINK_INFORMATION, as NtSetInformationFile
    // takes them: the name is relative to `dir` as it stands.
    struct NameInformation {
        BOOLEAN ReplaceIfExists;
        HANDLE RootDirectory;
        ULONG FileNameLength;
        WCHAR FileName[1];
    };
    const std::wstring wide = NameToWide(name);
    const size_t bytes = wide.size() * sizeof(wchar_t);
    // The struct's one-character array is replaced by the header offset plus the name bytes, plus
    // one zeroed wide character after the name; the buffer starts zeroed.
    std::vector<unsigned char> buffer(offsetof(NameInformation, FileName) + bytes + sizeof(wchar_t), 0);
    auto* info = reinterpret_cast<NameInformation*>(buffer.data());
    info->ReplaceIfExists = replace ? TRUE : FALSE;
    info->RootDirectory = dir;
    info->FileNameLength = static_cast<ULONG>(bytes);
    std::memcpy(info->FileName, wide.data(), bytes);
    IO_STATUS_BLOCK io{};
    return ErrnoOfStatus(NtSetInformationFile(h, &io, info, static_cast<ULONG>(buffer.size()), what));
}

}  // namespace nt

namespace {

// Size of the engine-side Listing buffer that Folder::List allocates on first use.
constexpr size_t kListBuffer = 64 * 1024;
// Records of the system's listing are larger than the engine's for every name:
// this much of them always fits into kListBuffer once converted.
constexpr size_t kSystemListBuffer = 32 * 1024;

// Enough to enumerate a folder, pass through it and read attributes; AccessFor gives kLookOnly
// callers the last two rights only.
constexpr ACCESS_MASK kListAccess = FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES;

HANDLE H(intptr_t handle) { return win32::ToHandle(handle); }

// The statuses of the last batch a thread listed. The walk asks the status of the
// entries it matched right after listing them; answering from the listing, as the
// system's own directory search does, spares each an open, two reads and a close
// (on Wine each of those is a round trip to its server). The listing carries no
// link count: those statuses say 0 (not told).
struct ListedBatch {
    // The Folder and handle that were listed last; both are compared, so a Folder that now holds
    // another handle never reads stale entries.
    const Folder* folder = nullptr;
    intptr_t handle = -1;
    uint64_t volume = 0;
    struct Entry {
        std::wstring name;
        DWORD attributes, reparseTag;
        uint64_t size, id;
        int64_t creation, lastWrite, change;
    };
    std::vector<Entry> entries;
    size_t next = 0;  // where the next look-up starts: the walk asks in listing order

    // Searches in a circle, starting after the previous hit. With entries a, b, c and next at 1,
    // "a" is checked after b and c. Names must match exactly; a miss sends the caller back to
    // opening the entry.
    const Entry* Find(std::string_view name) {
        const std::wstring wide = nt::NameToWide(name);
        for (size_t k = 0; k < entries.size(); ++k) {
            const size_t i = (next + k) % entries.size();
            if (entries[i].name == wide) {
                next = i + 1;
                return &entries[i];
            }
        }
        return nullptr;
    }
};
// One batch per thread, holding only the most recent listing that thread made.
thread_local ListedBatch listed;

// A folder by handle, refusing a link and anything that is no folder.
intptr_t CheckedFolder(HANDLE h) {
    // Takes ownership of `h`: any refused handle is closed here, and -1 is returned with errno
    // set.
    if (h == INVALID_HANDLE_VALUE) return -1;
    DWORD attributes = 0, tag = 0;
    if (!nt::AttributesOf(h, attributes, tag)) {
        // errno is saved around CloseHandle so that the caller sees why the attributes could not
        // be read.
        const int err = errno;
        CloseHandle(h);
        errno = err;
        return -1;
    }
    // A reparse point is refused even when it points to a folder, with ELOOP; a plain file gets
    // ENOTDIR.
    if (nt::IsLink(attributes, tag) || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        CloseHandle(h);
        errno = nt::IsLink(attributes, tag) ? ELOOP : ENOTDIR;
        return -1;
    }
    return reinterpret_cast<intptr_t>(h);
}

// kLookOnly drops FILE_LIST_DIRECTORY, so such a handle can resolve names but not list entries.
ACCESS_MASK AccessFor(Access access) {
    return access == Access::kLookOnly ? FILE_TRAVERSE | FILE_READ_ATTRIBUTES : kListAccess;
}

}  // namespace

// Opens the entry by name, reads its status and closes it, with errno kept across the close. links
// decides whether a reparse point is followed.
std::optional<FileStatus> StatusAt(int dirFd, const char* name, Links links) {
    HANDLE h = nt::OpenAt(win32::ToHandle(dirFd), name, FILE_READ_ATTRIBUTES, nt::kShareAll, FILE_OPEN, 0, 0,
                          links == Links::kFollow);
    if (h == INVALID_HANDLE_VALUE) return std::nullopt;
    auto st = nt::StatusOfHandle(h);
    const int err = errno;
    CloseHandle(h);
    errno = err;
    return st;
}

std::optional<FileStatus> StatusOfOpen(int fd) { return nt::StatusOfHandle(win32::ToHandle(fd)); }

// Opens a child folder and accepts it only if its FileId equals `expected`.
Handle OpenFolderOnMount(int dirFd, const char* name, const FileId& expected, Access access) {
    const intptr_t h = CheckedFolder(nt::OpenAt(win32::ToHandle(dirFd), name, AccessFor(access), nt::kShareAll,
                                                FILE_OPEN, FILE_DIRECTORY_FILE));
    if (h == -1) return Handle();
    Handle folder(static_cast<int>(h));
    // A volume mounted on a folder is a reparse point, refused above: the volume
    // can only differ when the folder was swapped for one from elsewhere.
    const auto st = StatusOfOpen(folder.get());
    if (!st || st->id != expected) {
        // A different volume serial gives EXDEV; a failed status read or a different file index
        // gives EAGAIN, which reads as the entry having changed.
        errno = st && st->id.dev != expected.dev ? EXDEV : EAGAIN;
        return Handle();
    }
    return folder;
}

// Like Folder::Open, but with the access that `access` selects, returned as a Handle.
Handle OpenFolderFor(const std::string& path, Links links, Access access) {
    return Handle(static_cast<int>(CheckedFolder(nt::OpenPath(path, AccessFor(access), links == Links::kFollow))));
}

Folder Folder::Open(const std::string& path, Links links) {
    return Folder(CheckedFolder(nt::OpenPath(path, kListAccess, links == Links::kFollow)));
}

Folder Folder::OpenChild(const char* name, bool& sameMount) const {
    // Nothing lies on another volume without a reparse point on the way, and
    // those are refused.
    Folder child(CheckedFolder(nt::OpenAt(H(handle_), name, kListAccess, nt::kShareAll, FILE_OPEN, FILE_DIRECTORY_FILE)));
    // Every folder opened by name sits on the parent's volume, so success alone decides sameMount.
    sameMount = child.IsOpen();
    return child;
}

// Reopens the folder above this one, by its final path. The first call asks for the needed size
// and the second fills the buffer.
Folder Folder::OpenParent() const {
    DWORD n = GetFinalPathNameByHandleW(H(handle_), nullptr, 0, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    std::wstring path(n, L'\0');
    if (n != 0) n = GetFinalPathNameByHandleW(H(handle_), path.data(), n, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (n == 0) {
        win32::SetErrnoFromLastError();
        return Folder();
    }
    path.resize(n);
    std::string engine = win32::EnginePath(path);
    while (!engine.empty() && engine.back() == '/') engine.pop_back();
    // The root ("C:/", "//server/share/") stands for its own parent.
    size_t rootLength = 3;
    // For "//server/share/dir", server is 8 and share is 14, so rootLength is 15. Without a share
    // part, the whole path is treated as the root.
    if (engine.starts_with("//")) {
        const size_t server = engine.find('/', 2);
        const size_t share = server == std::string::npos ? server : engine.find('/', server + 1);
        rootLength = share == std::string::npos ? engine.size() + 1 : share + 1;
    }
    const size_t slash = engine.rfind('/');
    // "C:/Users/a" gives "C:/Users"; "C:/Users" gives "C:", which the next line widens to "C:/";
    // "C:" gives "C:/" itself.
    std::string above = slash == std::string::npos || slash + 1 < rootLength ? engine + "/" : engine.substr(0, slash);
    if (above.size() < rootLength) above = engine.substr(0, rootLength - 1) + "/";
    return Folder(CheckedFolder(nt::OpenPath(above, kListAccess, true)));
}

// Releases the handle and clears the thread's cached listing if it belongs to this Folder.
void Folder::Close() {
    if (listed.folder == this) listed = ListedBatch();
    if (handle_ != -1) CloseHandle(H(handle_));
    handle_ = -1;
}

bool Folder::Identity(FileId& out) const {
    const auto st = nt::StatusOfHandle(H(handle_));
    if (!st) return false;
    out = st->id;
    return true;
}

// An empty result comes back when the volume cannot be queried. Otherwise the second value is true
// only for a file system named NTFS.
FileSystemFacts Folder::FileSystem() const {
    wchar_t name[MAX_PATH + 1] = {};
    if (!GetVolumeInformationByHandleW(H(handle_), nullptr, 0, nullptr, nullptr, nullptr, name, MAX_PATH + 1)) return {};
    // NTFS gives every file a stable 64-bit number, the one listings carry; FAT
    // numbers move with the entry.
    return {false, std::wstring_view(name) == L"NTFS"};
}

// Fills `out` with the next batch of entries and returns false at the end or on an error. Each
// call continues the handle's enumeration where the last one stopped.
bool Folder::List(Listing& out) {
    if (!out.bytes_) out.bytes_.reset(new char[kListBuffer]);
    out.used_ = 0;
    // A single aligned buffer per thread holds the system's raw records; only their converted form
    // leaves this call.
    alignas(8) static thread_local unsigned char system[kSystemListBuffer];
    if (!GetFileInformationByHandleEx(H(handle_), FileIdBothDirectoryInfo, system, sizeof system)) {
        const DWORD err = GetLastError();
        // At the end of a listing, false comes back with errno untouched, so callers can tell the
        // end from a failure.
        if (err != ERROR_NO_MORE_FILES) errno = win32::ErrnoOf(err);
        return false;
    }
    // The batch takes this folder only if its volume serial can be read, because FileId in the
    // statuses needs it; otherwise no entries are stored.
    if (listed.folder != this || listed.handle != handle_) {
        listed.folder = nullptr;
        BY_HANDLE_FILE_INFORMATION info{};
        if (GetFileInformationByHandle(H(handle_), &info)) {
            listed.folder = this;
            listed.handle = handle_;
            listed.volume = info.dwVolumeSerialNumber;
        }
    }
    listed.entries.clear();
    listed.next = 0;
    char* to = out.bytes_.get();
    // Each converted record holds the 64-bit file id as inode, a 16-bit record length, a type (10
    // for a link, 4 for a folder, 8 for anything else) and the NUL-terminated UTF-8 name.
    for (size_t at = 0;;) {
        const auto* e = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(system + at);
        const std::wstring_view wide(e->FileName, e->FileNameLength / sizeof(wchar_t));
        const std::string name = nt::NameToUtf8(wide);
        if (listed.folder)
            listed.entries.push_back({std::wstring(wide), e->FileAttributes, e->EaSize,
                                      static_cast<uint64_t>(e->EndOfFile.QuadPart), static_cast<uint64_t>(e->FileId.QuadPart),
                                      e->CreationTime.QuadPart, e->LastWriteTime.QuadPart, e->ChangeTime.QuadPart});
        const DWORD a = e->FileAttributes;
        // With the reparse-point attribute the EA size field holds the reparse tag.
        const uint8_t type = nt::IsLink(a, e->EaSize) ? 10 : (a & FILE_ATTRIBUTE_DIRECTORY) ? 4 : 8;
        // Rounds up to a multiple of 8, so the next record stays aligned: a sum of 21 gives 24.
        const size_t length = (Listing::kNameAt + name.size() + 1 + 7) & ~size_t{7};
        const auto ino = static_cast<uint64_t>(e->FileId.QuadPart);
        std::memcpy(to + Listing::kInoAt, &ino, sizeof ino);
        const auto length16 = static_cast<uint16_t>(length);
        std::memcpy(to + Listing::kLengthAt, &length16, sizeof length16);
        to[Listing::kTypeAt] = static_cast<char>(type);
        std::memcpy(to + Listing::kNameAt, name.c_str(), name.size() + 1);
        to += length;
        // A zero offset marks the system's last record in this batch.
        if (e->NextEntryOffset == 0) break;
        at += e->NextEntryOffset;
    }
    out.used_ = static_cast<size_t>(to - out.bytes_.get());
    return true;
}

// Fills the type and inode of one entry by opening it without following links, for listings whose
// type needs checking.
bool Folder::ResolveType(FolderEntry& entry) const {
    const auto st = StatusAt(static_cast<int>(handle_), entry.name.data(), Links::kNoFollow);
    if (!st) return false;
    entry.type = st->type;
    entry.ino = st->id.ino;
    return true;
}

// Fills `out` and returns false with errno set on failure.
bool Folder::Status(const char* name, FileStatus& out, Links links) const {
    // Only no-follow queries can use the listing, which describes the entry itself rather than a
    // link's target.
    if (links == Links::kNoFollow && listed.folder == this && listed.handle == handle_) {
        if (const ListedBatch::Entry* e = listed.Find(name)) {
            // With the reparse-point attribute the EA size field holds the reparse tag.
            out = nt::StatusOfAttributes(e->attributes, e->reparseTag, e->size, FileId{listed.volume, e->id},
                                         e->creation, e->lastWrite, e->change);
            return true;
        }
    }
    // Entries missing from the batch, and followed links, are opened and read directly.
    auto st = StatusAt(static_cast<int>(handle_), name, links);
    if (!st) return false;
    out = *st;
    return true;
}

// Path-based status query that opens with only FILE_READ_ATTRIBUTES and keeps errno across the
// close.
bool StatusOf(const std::string& path, Links links, FileStatus& out) {
    HANDLE h = nt::OpenPath(path, FILE_READ_ATTRIBUTES, links == Links::kFollow);
    if (h == INVALID_HANDLE_VALUE) return false;
    auto st = nt::StatusOfHandle(h);
    const int err = errno;
    CloseHandle(h);
    errno = err;
    if (!st) return false;
    out = *st;
    return true;
}

// Resolves links and returns the final normalised path in the engine's form. On failure it returns
// an empty string with errno set.
std::string RealPath(const std::string& path) {
    HANDLE h = nt::OpenPath(path, FILE_READ_ATTRIBUTES, true);
    if (h == INVALID_HANDLE_VALUE) return {};
    DWORD n = GetFinalPathNameByHandleW(h, nullptr, 0, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    std::wstring real(n, L'\0');
    if (n != 0) n = GetFinalPathNameByHandleW(h, real.data(), n, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (n == 0) win32::SetErrnoFromLastError();
    CloseHandle(h);
    real.resize(n);
    return n == 0 ? std::string() : win32::EnginePath(real);
}

}  // namespace tarnwell::platform
