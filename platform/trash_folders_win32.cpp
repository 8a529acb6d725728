// The Recycle Bin's folders: "$Recycle.Bin" at the root of each drive (and
// "RECYCLER" of older systems). The shell fills and empties them; the engine only
// names them, so that the walk keeps out and the journal can say where files went.
#include "platform/trash_folders.h"

#include "platform/paths.h"
#include "platform/win32.h"

namespace tarnwell::platform {

namespace {

bool IsFolder(const std::string& path) {
    const DWORD attributes = GetFileAttributesW(win32::SystemPath(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) &&
           !(attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

}  // namespace

// The bin of the system drive: where the journal says a clean's files went.
std::string HomeTrashPath() {
    wchar_t drive[MAX_PATH];
    const DWORD n = GetEnvironmentVariableW(L"SystemDrive", drive, MAX_PATH);
    std::string root = n == 2 && drive[1] == L':' ? win32::Utf8(std::wstring_view(drive, 2)) : std::string("C:");
    return root + "/$Recycle.Bin";
}

bool SharedTrashUsable(int) { return false; }

std::vector<std::string> UserTrashFolders(const std::vector<MountInfo>& mounts) {
    std::vector<std::string> out;
    for (const auto& m : mounts)
        for (const char* name : {"$Recycle.Bin", "RECYCLER"})
            if (std::string bin = JoinPath(m.target, name); IsFolder(bin)) out.push_back(bin);
    return out;
}

}  // namespace tarnwell::platform
