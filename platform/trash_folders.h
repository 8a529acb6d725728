#pragma once
// Where this user's Trash folders are (freedesktop.org Trash 1.0): the home trash
// under $XDG_DATA_HOME/Trash and one per mounted file system at its top
// ($topdir/.Trash/$uid when .Trash is a sticky folder and no link, else
// $topdir/.Trash-$uid). The walk keeps out of them; the Trash code fills them.
// On Windows they are the Recycle Bin's folders ("$Recycle.Bin" at each drive's
// root), which only the shell fills.
#include <string>
#include <vector>

#include "platform/mounts.h"

namespace tarnwell::platform {

// $XDG_DATA_HOME/Trash; empty when there is no data folder. On Windows the bin
// of the system drive ("C:/$Recycle.Bin").
std::string HomeTrashPath();

// `$topdir/.Trash` in the open folder `topFd` may hold per-user trashes: a real
// folder (not a link) with the sticky bit.
bool SharedTrashUsable(int topFd);

// Every trash folder of this user that exists: the home trash, then the
// top-directory trashes of the file systems in `mounts` (virtual ones left out).
// Each listed once, owned by this user.
std::vector<std::string> UserTrashFolders(const std::vector<MountInfo>& mounts);

}  // namespace tarnwell::platform
