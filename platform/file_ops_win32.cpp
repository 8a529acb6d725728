// Not built yet for Windows: every call fails with ENOSYS.
#include "platform/file_ops.h"

#include <cerrno>

#include "platform/win32.h"

namespace tarnwell::platform {

int Handle::Close() {
    if (fd_ < 0) return 0;
    return CloseHandle(win32::ToHandle(release())) ? 0 : win32::ErrnoOf(GetLastError());
}

Handle OpenFolder(const std::string&) { errno = ENOSYS; return Handle(); }
Handle OpenFolderAt(int, const char*) { errno = ENOSYS; return Handle(); }
Handle OpenFileAt(int, const char*) { errno = ENOSYS; return Handle(); }
int CreateFolderAt(int, const char*) { return ENOSYS; }
Handle CreateFileAt(int, const std::string&) { errno = ENOSYS; return Handle(); }
int RemoveEntry(int, const std::string&) { return ENOSYS; }
int RemoveFolderAt(int, const std::string&) { return ENOSYS; }
int SetPermissions(int, uint32_t) { return ENOSYS; }
uint32_t CurrentUser() { return 0; }
bool ListNames(int, std::vector<std::string>&) { errno = ENOSYS; return false; }
void SyncFolder(int) {}
int RenameNoReplace(int, const std::string&, int, const std::string&) { return ENOSYS; }
PrivateRemover::~PrivateRemover() {}
int PrivateRemover::Open() { return ENOSYS; }
int PrivateRemover::Remove(const std::string&, const std::function<bool(const FileStatus&)>&, std::string&) {
    return ENOSYS;
}
int LinkAgainAt(int, const std::string&, const FileId&, const std::string&) { return ENOSYS; }
bool WriteAll(int, std::string_view) { errno = ENOSYS; return false; }
CopyBatch::~CopyBatch() { Drop(); }
void CopyBatch::Drop() { copies_.clear(); }
int CopyBatch::Add(int, const std::string&) { return ENOSYS; }
std::vector<int> CopyBatch::Commit() { return {}; }
std::optional<FileStatus> CopyBatch::StatusOfLast() const { errno = ENOSYS; return std::nullopt; }
void CopyBatch::DropLast() {}
bool SameContents(int, int) { errno = ENOSYS; return false; }
int CopyFileInto(int, int, const std::string&) { return ENOSYS; }
int CopyLinkInto(int, const std::string&, int) { return ENOSYS; }

}  // namespace tarnwell::platform
