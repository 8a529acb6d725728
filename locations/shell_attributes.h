#pragma once
// The shell attribute flags of a path, as the location tree uses them, and the
// listing of a folder's sub-folders for the tree. Paths are byte strings.
#include <cstdint>
#include <string>
#include <vector>

namespace tarnwell {

enum ShellFlag : uint32_t {
    kHasSubFolder = 0x80000000u,   // a folder holding at least one sub-folder (or link to one)
    kFileSystem = 0x40000000u,     // the path exists
    kFolder = 0x20000000u,         // a folder, or a link to one
    kFileSysAncestor = 0x10000000u,
    kCompressed = 0x04000000u,     // FS_COMPR_FL
    kHidden = 0x00080000u,         // name starts with '.'
    kReadOnly = 0x00040000u,       // owner write bit clear
    kShare = 0x00020000u,          // never set here
    kLink = 0x00010000u,           // a symbolic link
};

// 0 when the path does not exist. Links are not followed except to tell whether
// they point at a folder; a link never has kHasSubFolder, because it is never opened.
uint32_t GetShellAttributes(const std::string& path);

struct SubFolder {
    std::string name;  // original bytes
    bool link = false;  // a symbolic link to a folder
};

// The sub-folders of `folder` (folders and links to folders, never "." or ".."), in
// the order the directory listing gives them. `readable` is false when the folder
// could not be opened.
std::vector<SubFolder> ListSubFolders(const std::string& folder, bool* readable = nullptr);

}  // namespace tarnwell
