#pragma once
// Open folders, their listings and the status of what they hold: how the walk and
// the location tree reach the file system.
//
// A folder is entered by its bare name relative to the open folder above it, so
// there is no process-wide current directory and no limit on the depth of a path.
// Nothing here follows a symbolic link unless told to (Links::kFollow).
//
// Failures: a call that fails returns a closed Folder or false and leaves the
// reason in errno (ENOENT, EACCES, ENOTDIR, ELOOP, ...); other platforms map their
// errors onto the same values.
//
// The POSIX implementation is folder_posix.cpp. A Win32 one (folder_win32.cpp)
// keeps the same contracts with: a directory HANDLE opened for listing (with
// FILE_FLAG_OPEN_REPARSE_POINT where links are not followed, refusing a reparse
// point); children opened relative to it (NtCreateFile with RootDirectory), the
// parent through the handle's final path; identity as volume serial number and
// file ID; listings converted into Listing's records (names in UTF-8, reparse
// points as links); birth time from CreationTime; no file system virtual, and
// exact inode numbers where listings carry file IDs (NTFS).
#include <cstdint>
#include <cstring>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>

namespace tarnwell::platform {

struct FileFlagsRead;  // file_flags.h

// Who a file or folder is: equal while both exist means the same object.
struct FileId {
    uint64_t dev = 0;  // the file system's device number
    uint64_t ino = 0;  // the object's number on it
    friend bool operator==(const FileId&, const FileId&) = default;
};

struct FileIdHash {
    size_t operator()(const FileId& id) const { return std::hash<uint64_t>{}(id.dev * 0x9E3779B97F4A7C15ull ^ id.ino); }
};

// Unknown only in listings of file systems that do not give types; Folder::Resolve
// then reads it. Other: sockets, pipes, devices.
enum class EntryType : uint8_t { Unknown, Folder, File, Link, Other };

enum class Links : uint8_t {
    kNoFollow,  // a symbolic link is taken as itself (status), or refused (open: ENOTDIR, ELOOP)
    kFollow,    // a symbolic link is taken for what it points at
};

// One entry of a listing; never "." or "..".
struct FolderEntry {
    std::string_view name;  // the original bytes, followed by '\0' in the listing's buffer
    EntryType type;
    uint64_t ino;  // as listed: on some file systems not the entry's identity (FileSystemFacts)
};

// A batch of entries read by Folder::List, to be walked with a range for.
// Reused from folder to folder, so a walk allocates nothing per folder; an entry's
// name stays valid until the next List into it.
//
// The batch is kept in the records Linux's getdents64 writes, so there the kernel
// fills it directly and stepping from entry to entry, which the walk does for
// every entry it sees, is a few loads. Other systems write the same records.
class Listing {
    // A record: the inode number (8 bytes) at kInoAt, its length with padding (2
    // bytes) at kLengthAt, a DT_* type code at kTypeAt, the name from kNameAt on,
    // ended by '\0'.
    static constexpr size_t kInoAt = 0, kLengthAt = 16, kTypeAt = 18, kNameAt = 19;
    static constexpr EntryType kTypes[] = {
        EntryType::Unknown, EntryType::Other, EntryType::Other, EntryType::Other, EntryType::Folder,
        EntryType::Other,   EntryType::Other, EntryType::Other, EntryType::File,  EntryType::Other,
        EntryType::Link,  // DT_UNKNOWN 0, DT_DIR 4, DT_REG 8, DT_LNK 10
    };

public:
    class Iterator {
    public:
        FolderEntry operator*() const {
            const char* name = at_ + kNameAt;
            const auto type = static_cast<uint8_t>(at_[kTypeAt]);
            uint64_t ino;
            std::memcpy(&ino, at_ + kInoAt, sizeof ino);
            const EntryType kind = type < std::size(kTypes) ? kTypes[type] : EntryType::Other;
            return {std::string_view(name, std::strlen(name)), kind, ino};
        }
        Iterator& operator++() {
            Step();
            SkipDots();
            return *this;
        }
        bool operator!=(const Iterator& other) const { return at_ != other.at_; }

    private:
        friend class Listing;
        Iterator(const char* at, const char* end) : at_(at), end_(end) { SkipDots(); }
        void Step() {
            uint16_t length;
            std::memcpy(&length, at_ + kLengthAt, sizeof length);
            at_ += length;
        }
        void SkipDots() {
            for (const char* n; at_ != end_ && (n = at_ + kNameAt)[0] == '.' && (!n[1] || (n[1] == '.' && !n[2]));)
                Step();
        }
        const char* at_;
        const char* end_;
    };
    Iterator begin() const { return Iterator(bytes_.get(), bytes_.get() + used_); }
    Iterator end() const { return Iterator(bytes_.get() + used_, bytes_.get() + used_); }

    // The system placed the end marker after this batch: on a file system whose
    // listings use it (FileSystemFacts::marksListingEnd) nothing follows, and the
    // call that would only say so can be spared.
    bool EndMarked() const { return endMarked_; }

private:
    friend class Folder;
    std::unique_ptr<char[]> bytes_;
    size_t used_ = 0;  // bytes of records in the batch
    bool endMarked_ = false;
};

// What a status read tells about a file, folder or link.
struct FileStatus {
    EntryType type = EntryType::Other;
    bool readOnly = false;  // the owner's write bit is clear
    // Marked as the system's own: Windows' SYSTEM attribute. POSIX systems keep no
    // such mark; there the owner's user id tells (the skip rule).
    bool system = false;
    uint16_t permissions = 0;  // the rights bits (07777) where the system has them
    uint64_t size = 0;      // bytes
    uint32_t links = 0;     // names the file has (hard links); 0 when the system did not say
    FileId id;
    int64_t birthNs = 0;  // creation time in ns since 1970; 0 when the file system keeps none
    int64_t modifiedNs = 0;  // last change of the content, in ns since 1970
    // Last change of the content or the status (owner, mode, names), in ns since
    // 1970; set by the system alone, so no one can set it back.
    int64_t changedNs = 0;
    uint32_t owner = kUnknownOwner;  // the owner's user id
    // Immutable or append-only (file_flags.h), when the status read itself tells
    // (lockKnown); elsewhere only ReadFileFlags does.
    bool lockKnown = false;
    bool locked = false;
    bool mountRoot = false;  // something is mounted on it (where the system tells)

    static constexpr uint32_t kUnknownOwner = 0xFFFFFFFF;  // the system did not say
};

struct FileSystemFacts {
    // proc, sysfs, cgroup and the like, told by the kind of file system. ramfs and
    // devtmpfs look like tmpfs here: only the mount table tells them apart.
    bool isVirtual = false;
    // A listing's inode numbers are the entries' identities (ext4, XFS, tmpfs);
    // elsewhere (overlayfs, btrfs subvolumes, network file systems) only
    // Folder::Identity of the open folder is.
    bool listsExactInodes = false;
    // A listing's last batch ends at the end marker (Listing::EndMarked).
    bool marksListingEnd = false;
};

// An open folder. Move-only; closes when it goes.
class Folder {
public:
    Folder() = default;
    ~Folder() { Close(); }
    Folder(Folder&& other) noexcept : handle_(other.handle_) { other.handle_ = -1; }
    Folder& operator=(Folder&& other) noexcept {
        if (this != &other) {
            Close();
            handle_ = other.handle_;
            other.handle_ = -1;
        }
        return *this;
    }
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;

    // A folder by path. The steps before the last are resolved as the system does;
    // `links` says whether the last one may be a link to a folder.
    static Folder Open(const std::string& path, Links links);
    // A sub-folder by its bare name; a link is refused as with Links::kNoFollow.
    // `sameMount` is set when the system vouched that the sub-folder lies on this
    // folder's mount; clear, it may still do so.
    Folder OpenChild(const char* name, bool& sameMount) const;
    // The folder above ("..", so the file system's own parent, not the parent of a
    // path that came through a link); at the root the root itself.
    Folder OpenParent() const;

    bool IsOpen() const { return handle_ != -1; }
    explicit operator bool() const { return IsOpen(); }
    void Close();

    // The folder's own identity, read now.
    bool Identity(FileId& out) const;
    // What the walk needs to know of the file system the folder lies on; both false
    // when it cannot be asked.
    FileSystemFacts FileSystem() const;

    // Reads the next batch of entries into `out` (replacing the last one), in the
    // order the system lists them. False when the listing is over or the folder
    // cannot be read further (errno is left alone at the end, so a caller that must
    // tell the two apart clears it first). A folder is listed once: not rewound.
    bool List(Listing& out);
    // Gives an entry of type Unknown its type and inode number from a status read
    // (links not followed); false when the entry is gone. Cheap for the rest.
    bool Resolve(FolderEntry& entry) const {
        if (entry.type != EntryType::Unknown) return true;
        FolderEntry read = entry;  // `entry` itself is never handed out of line, so it can stay in registers
        if (!ResolveType(read)) return false;
        entry = read;
        return true;
    }
    // The status of an entry named `name` (its bare name, '\0'-ended). Never mounts
    // an automount point.
    bool Status(const char* name, FileStatus& out, Links links = Links::kNoFollow) const;

private:
    explicit Folder(intptr_t handle) : handle_(handle) {}
    bool ResolveType(FolderEntry& entry) const;
    friend FileFlagsRead ReadFileFlags(const Folder& folder);
    friend FileFlagsRead ReadFileFlags(const Folder& folder, const char* name);

    // A file descriptor here, a HANDLE on Win32 (INVALID_HANDLE_VALUE is -1 too).
    intptr_t handle_ = -1;
};

// The status of whatever is at `path`; the last step followed or not as `links`
// says. Never mounts an automount point at the last step.
bool StatusOf(const std::string& path, Links links, FileStatus& out);

// The path with every link and "." or ".." resolved; empty (errno set) when a step
// of it does not exist.
std::string RealPath(const std::string& path);

}  // namespace tarnwell::platform
