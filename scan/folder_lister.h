#pragma once
// What the walk does in one folder: list it, keep the names it walks (the files
// whose names matched, the sub-folders to enter), read the status of the files.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/folder.h"
#include "platform/mounts.h"
#include "scan/mask_set.h"

namespace tarnwell {

// ASCII letters compared without case; other bytes as they are.
bool ContainsUpperAscii(std::string_view name, std::string_view upperNeedle);

// The walk's rules, decided from names, paths and the mount table alone.
namespace walk_rules {

// A name of a listing is looked at: one beginning with "." only when a mask that
// itself begins with "." is there to match it.
bool LooksAt(std::string_view name, bool dotMasks);
// A sub-folder is entered: never a hidden one, nor a recycle folder ("RECYCLER"
// in its name, ASCII letters compared without case).
bool Enters(std::string_view folderName);
// A file whose name a mask matched is listed: never one holding "DATA.BAK"; a
// hidden one only when a mask that begins with "." is among those that matched.
bool Lists(std::string_view fileName, bool matchedByDotMask);
// A pending automount point: entering it would mount it, so the walk does not.
bool IsAutomountPoint(std::string_view path, const std::vector<std::string>& automounts);
// A pending automount point lies below `path`: its sub-folders are looked at by path.
bool AutomountBelow(std::string_view path, const std::vector<std::string>& automounts);
// The mount table calls the file system of device `dev` virtual (devtmpfs and ramfs
// look like tmpfs to the folder itself).
bool VirtualByMountTable(uint64_t dev, const std::vector<platform::MountInfo>& mounts);

}  // namespace walk_rules

// What listing one folder gives: the files whose names matched, with their
// status, and the sub-folders to walk, both in listing order.
struct ListedFolder {
    struct File {
        uint32_t nameOffset;
        uint32_t nameLen;
        uint64_t size;
        uint64_t dev;
        uint64_t ino;
        int64_t birthNs;
        int64_t modifiedNs;
        uint32_t owner;
        bool link;
        bool readOnly;
        bool system;
        bool locked;  // immutable or append-only, where the status tells
    };
    struct Hit {
        uint32_t mask;
        uint32_t file;
    };
    std::string names;        // of the files, one after another
    std::vector<File> files;  // in listing order
    std::vector<Hit> hits;    // mask order first, listing order within a mask
    // Per sub-folder: its inode number as listed (8 bytes), then its name ended by '\0'.
    std::string children;
    uint32_t subfolders = 0;

    // The files, once they became rows.
    void ClearFiles() {
        names.clear();
        files.clear();
        hits.clear();
    }
    // Ready for another folder; what a very large one took is given back.
    void Clear() {
        ClearFiles();
        children.clear();
        subfolders = 0;
        constexpr size_t kKeep = 64 * 1024;
        if (names.capacity() > kKeep) std::string().swap(names);
        if (files.capacity() * sizeof(File) > kKeep) std::vector<File>().swap(files);
        if (hits.capacity() * sizeof(Hit) > kKeep) std::vector<Hit>().swap(hits);
        if (children.capacity() > kKeep) std::string().swap(children);
    }
};

// The work the walk does in each folder: list it, match the file names, read the
// status of the names that matched. One per thread, its buffers kept from folder
// to folder.
class FolderLister {
public:
    FolderLister(const MaskSet& masks, int64_t modifiedBefore)
        : masks_(masks), dotMasks_(masks.HasDotMasks()), modifiedBefore_(modifiedBefore) {}

    // Lists `folder` into `out`; the errno of a read that failed part way (what was
    // read before stays), else 0. `endMarked`: the folder's file system marks a
    // listing's last batch (FileSystemFacts::marksListingEnd).
    int List(platform::Folder& folder, ListedFolder& out, bool endMarked);

private:
    bool AnyDotMask() const {
        bool any = false;
        match_.ForEach([&](size_t m) { any = any || masks_.IsDotMask(m); });
        return any;
    }

    const MaskSet& masks_;
    const bool dotMasks_;  // hidden files are tried only then, and only on these masks
    const int64_t modifiedBefore_;
    platform::Listing listing_;
    MaskMatch match_;
};

}  // namespace tarnwell
