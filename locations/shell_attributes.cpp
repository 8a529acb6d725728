/*
 * Computes the shell flag word for one path and lists a folder's sub-folders, both through
 * platform::Folder. GetShellAttributes stats the path without following links. A link is only
 * statted through to learn whether its target is a folder and read-only. A real folder is opened,
 * and its listing is read batch by batch until the first sub-folder turns up. EntryIsFolder serves
 * both that scan and ListSubFolders, so both count a link to a folder as a folder.
 */
#include "locations/shell_attributes.h"

#include "platform/file_flags.h"
#include "platform/folder.h"
#include "platform/paths.h"

namespace tarnwell {
namespace {

using platform::EntryType;
using platform::Folder;
using platform::Links;

// Whether an entry of `folder` is a folder (a link to one sets `link`).
bool EntryIsFolder(const Folder& folder, platform::FolderEntry& e, bool* link) {
    *link = false;
    // An entry that Resolve cannot settle counts as not a folder.
    if (!folder.Resolve(e)) return false;
    if (e.type == EntryType::Folder) return true;
    if (e.type != EntryType::Link) return false;
    platform::FileStatus target;
    // A dangling link, or one to a file, fails here and is not a folder.
    if (!folder.Status(e.name.data(), target, Links::kFollow) || target.type != EntryType::Folder) return false;
    *link = true;
    return true;
}

bool HoldsSubFolder(Folder& folder) {
    platform::Listing listing;
    bool link = false;
    // Stops at the first sub-folder found; whether it was a link does not matter here.
    while (folder.List(listing))
        for (platform::FolderEntry e : listing)
            if (EntryIsFolder(folder, e, &link)) return true;
    return false;
}

}  // namespace

uint32_t GetShellAttributes(const std::string& path) {
    platform::FileStatus st;
    if (path.empty() || !platform::StatusOf(path, Links::kNoFollow, st)) return 0;
    uint32_t flags = kFileSystem;
    const std::string trimmed = RemoveSlash(path);
    const std::string_view name = BaseName(trimmed);
    // The trailing slash is removed first, so "dir/.cache/" still gives the name ".cache" and is
    // hidden.
    if (!name.empty() && name[0] == '.') flags |= kHidden;
    if (st.type == EntryType::Link) {
        flags |= kLink;
        platform::FileStatus target;
        // A dangling link keeps only kFileSystem, kLink and perhaps kHidden.
        if (platform::StatusOf(path, Links::kFollow, target)) {
            if (target.type == EntryType::Folder) flags |= kFolder;
            if (target.readOnly) flags |= kReadOnly;
        }
        return flags;
    }
    if (st.readOnly) flags |= kReadOnly;
    if (st.type != EntryType::Folder) {
        // Regular files only: opening a device or FIFO could block or have effects.
        if (st.type == EntryType::File) {
            if (const auto read = platform::ReadFileFlags(path); read.err == 0 && read.flags.compressed)
                flags |= kCompressed;
        }
        return flags;
    }
    // Every real folder gets kFileSysAncestor.
    flags |= kFolder | kFileSysAncestor;
    Folder folder = Folder::Open(path, Links::kNoFollow);
    // A folder that cannot be opened still reports kFolder, but never kCompressed or
    // kHasSubFolder.
    if (!folder) return flags;
    if (const auto read = platform::ReadFileFlags(folder); read.err == 0 && read.flags.compressed)
        flags |= kCompressed;
    if (HoldsSubFolder(folder)) flags |= kHasSubFolder;
    return flags;
}

std::vector<SubFolder> ListSubFolders(const std::string& folder, bool* readable) {
    std::vector<SubFolder> out;
    Folder open = Folder::Open(folder, Links::kFollow);
    // `readable` is set before the early return, so the caller learns of the failure too.
    if (readable) *readable = open.IsOpen();
    if (!open) return out;
    platform::Listing listing;
    bool link = false;
    while (open.List(listing))
        for (platform::FolderEntry e : listing)
            if (EntryIsFolder(open, e, &link)) out.push_back({std::string(e.name), link});
    return out;
}

}  // namespace tarnwell
