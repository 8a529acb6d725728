// Not built yet for Windows: every call fails with ENOSYS.
#include "platform/folder.h"

#include <cerrno>

#include "platform/file_ops.h"

namespace tarnwell::platform {

std::optional<FileStatus> StatusAt(int, const char*, Links) { errno = ENOSYS; return std::nullopt; }
std::optional<FileStatus> StatusOfOpen(int) { errno = ENOSYS; return std::nullopt; }
Handle OpenFolderOnMount(int, const char*, const FileId&, Access) { errno = ENOSYS; return Handle(); }
Handle OpenFolderFor(const std::string&, Links, Access) { errno = ENOSYS; return Handle(); }
Folder Folder::Open(const std::string&, Links) { errno = ENOSYS; return Folder(); }
Folder Folder::OpenChild(const char*, bool& sameMount) const { sameMount = false; errno = ENOSYS; return Folder(); }
Folder Folder::OpenParent() const { errno = ENOSYS; return Folder(); }
void Folder::Close() { handle_ = -1; }
bool Folder::Identity(FileId&) const { errno = ENOSYS; return false; }
FileSystemFacts Folder::FileSystem() const { return {}; }
bool Folder::List(Listing&) { errno = ENOSYS; return false; }
bool Folder::ResolveType(FolderEntry&) const { errno = ENOSYS; return false; }
bool Folder::Status(const char*, FileStatus&, Links) const { errno = ENOSYS; return false; }
bool StatusOf(const std::string&, Links, FileStatus&) { errno = ENOSYS; return false; }
std::string RealPath(const std::string&) { errno = ENOSYS; return {}; }

}  // namespace tarnwell::platform
