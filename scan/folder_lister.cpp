/*
 * Lists one folder for the walk: FolderLister::List reads it batch by batch into its member
 * listing, puts the sub-folders that walk_rules allow into the children buffer, and puts the files
 * whose names a mask matches, after a status read, into the files, names and hits of the
 * ListedFolder. The walk_rules functions decide from names, paths and the mount table alone, with
 * ContainsUpperAscii for their case-blind name tests. listing_ and match_ are members reused from
 * call to call, so calls on one lister must not overlap.
 */
#include "scan/folder_lister.h"

#include <algorithm>
#include <cerrno>

namespace tarnwell {

using platform::EntryType;
using platform::Folder;

// Tries every start position and raises only the name's a-z bytes by 32, so the needle must
// already be upper-case: "$recycle.bin" against "RECYCLER" is false, since "RECYCLE." differs at
// its last byte.
bool ContainsUpperAscii(std::string_view name, std::string_view upperNeedle) {
    if (name.size() < upperNeedle.size()) return false;
    for (size_t i = 0; i + upperNeedle.size() <= name.size(); ++i) {
        size_t k = 0;
        for (; k < upperNeedle.size(); ++k) {
            char c = name[i + k];
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
            if (c != upperNeedle[k]) break;
        }
        if (k == upperNeedle.size()) return true;
    }
    return false;
}

namespace walk_rules {

// Reads name[0] unchecked, so the name must not be empty.
bool LooksAt(std::string_view name, bool dotMasks) { return name[0] != '.' || dotMasks; }

bool Enters(std::string_view folderName) {
    return folderName[0] != '.' && !ContainsUpperAscii(folderName, "RECYCLER");
}

bool Lists(std::string_view fileName, bool matchedByDotMask) {
    return !ContainsUpperAscii(fileName, "DATA.BAK") && (fileName[0] != '.' || matchedByDotMask);
}

// Byte-exact comparison: "/mnt/x" and "/mnt/x/" are different paths here.
bool IsAutomountPoint(std::string_view path, const std::vector<std::string>& automounts) {
    for (const auto& target : automounts)
        if (target == path) return true;
    return false;
}

// A target counts when it is longer than path, begins with it, and the match ends on a name
// boundary: for "/mnt", "/mnt/usb" counts and "/mntx" does not; for "/", the path's own '/' is the
// boundary. path must not be empty, since back() is read.
bool AutomountBelow(std::string_view path, const std::vector<std::string>& automounts) {
    for (const auto& target : automounts)
        if (target.size() > path.size() && target.compare(0, path.size(), path) == 0 &&
            (path.back() == '/' || target[path.size()] == '/'))
            return true;
    return false;
}

bool VirtualByMountTable(uint64_t dev, const std::vector<platform::MountInfo>& mounts) {
    for (const auto& m : mounts)
        if (platform::DeviceNumber(m.major, m.minor) == dev && platform::IsVirtualFileSystem(m.fstype)) return true;
    return false;
}

}  // namespace walk_rules

int FolderLister::List(Folder& folder, ListedFolder& out, bool endMarked) {
    int err = 0;
    for (bool more = true; more;) {
        // Cleared before each read, so a false return that sets no errno yields 0.
        errno = 0;
        if (!folder.List(listing_)) {
            err = errno;
            break;
        }
        // Without endMarked, more stays true and only a false return from folder.List ends the
        // loop.
        more = !(endMarked && listing_.EndMarked());
        for (platform::FolderEntry e : listing_) {
            const std::string_view name = e.name;
            const bool hidden = name[0] == '.';
            // An entry whose Resolve fails is skipped, as is every dot name when no mask begins
            // with '.'.
            if (!walk_rules::LooksAt(name, dotMasks_) || !folder.Resolve(e)) continue;
            if (e.type == EntryType::Folder) {
                if (walk_rules::Enters(name)) {
                    // Appends the raw bytes of e.ino, then the name; name.size() + 1 also copies
                    // the byte after the view, so e.name must be followed by a '\0'.
                    out.children.append(reinterpret_cast<const char*>(&e.ino), sizeof e.ino);
                    out.children.append(name.data(), name.size() + 1);
                    ++out.subfolders;
                }
                // A refused sub-folder is not listed as a file either.
                continue;
            }
            if (e.type != EntryType::File && e.type != EntryType::Link) continue;
            // Match fills match_ before AnyDotMask reads it; the || evaluation order guarantees
            // that.
            if (!masks_.Match(name, match_) || !walk_rules::Lists(name, hidden && AnyDotMask())) continue;
            platform::FileStatus st;
            if (!folder.Status(name.data(), st)) continue;  // gone since it was listed
            // The type is checked again from the status: the entry may have been replaced since it
            // was listed.
            if (st.type != EntryType::File && st.type != EntryType::Link) continue;
            // Only strictly younger files are dropped; one modified exactly at modifiedBefore_ is
            // kept.
            if (st.modifiedNs > modifiedBefore_) continue;  // younger than the age limit
            auto index = static_cast<uint32_t>(out.files.size());
            out.files.push_back({static_cast<uint32_t>(out.names.size()), static_cast<uint32_t>(name.size()),
                                 st.size, st.id.dev, st.id.ino, st.birthNs, st.modifiedNs, st.owner,
                                 st.type == EntryType::Link, st.readOnly, st.system, st.lockKnown && st.locked});
            out.names.append(name);
            // A hidden file gets hits only from dot masks: ".bashrc" matched by "*rc" and ".*"
            // gets one hit, under ".*".
            match_.ForEach([&](size_t m) {
                if (!hidden || masks_.IsDotMask(m)) out.hits.push_back({static_cast<uint32_t>(m), index});
            });
        }
    }
    // Hits were pushed in listing order, so the stable sort keeps that order within each mask; it
    // runs even after a failed read.
    std::stable_sort(out.hits.begin(), out.hits.end(),
                     [](const ListedFolder::Hit& a, const ListedFolder::Hit& b) { return a.mask < b.mask; });
    return err;
}

}  // namespace tarnwell
