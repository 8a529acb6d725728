/*
 * Windows tells which program holds a file only after a disposal is refused: nothing is collected
 * beforehand, EBUSY marks the refusal, and HolderOfFile asks a Restart Manager session for the
 * holders of the one path.
 */
#include "platform/processes.h"

#include <cerrno>
#include <vector>

#include "platform/win32.h"

#include <restartmanager.h>

namespace tarnwell::platform {

// Windows refuses a disposal of a file in use by itself, so nothing is read
// beforehand.
FilesInUse CollectFilesInUse() { return {}; }

bool RefusedAsInUse(int err) { return err == EBUSY; }

std::optional<RunningProgram> HolderOfFile(const std::string& path) {
    DWORD session = 0;
    WCHAR key[CCH_RM_SESSION_KEY + 1] = {};
    if (RmStartSession(&session, 0, key) != ERROR_SUCCESS) return std::nullopt;
    // The Restart Manager takes the path as users write it.
    std::wstring wide = win32::SystemPath(path);
    if (wide.starts_with(L"\\\\?\\UNC\\")) wide = L"\\\\" + wide.substr(8);
    else if (wide.starts_with(L"\\\\?\\")) wide = wide.substr(4);
    LPCWSTR files[] = {wide.c_str()};
    std::optional<RunningProgram> holder;
    if (RmRegisterResources(session, 1, files, 0, nullptr, 0, nullptr) == ERROR_SUCCESS) {
        std::vector<RM_PROCESS_INFO> found;
        UINT needed = 0, count = 0;
        DWORD reasons = 0;
        // Asked first without a buffer: ERROR_MORE_DATA and `needed` tell how many hold the file;
        // any other answer leaves `found` empty and the result null.
        DWORD r = RmGetList(session, &needed, &count, nullptr, &reasons);
        if (r == ERROR_MORE_DATA && needed > 0) {
            found.resize(needed);
            count = needed;
            r = RmGetList(session, &needed, &count, found.data(), &reasons);
            found.resize(r == ERROR_SUCCESS ? count : 0);
        }
        for (const RM_PROCESS_INFO& p : found) {
            // This process's own handle is passed over, so the first other holder is named.
            if (p.Process.dwProcessId == GetCurrentProcessId()) continue;
            holder = RunningProgram{static_cast<int32_t>(p.Process.dwProcessId), win32::Utf8(p.strAppName)};
            break;
        }
    }
    RmEndSession(session);
    return holder;
}

}  // namespace tarnwell::platform
