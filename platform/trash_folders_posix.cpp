/*
 * Finds this user's trash folders on POSIX: the home trash under the data folder, then for each
 * mount the shared ".Trash/<uid>" (when its parent passes the sticky check) and ".Trash-<uid>".
 * Every candidate goes through one filter that keeps only existing folders owned by the effective
 * user and drops any folder already reached by device and inode.
 */
#include "platform/trash_folders.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>
#include <utility>

#include "platform/paths.h"

namespace tarnwell::platform {

std::string HomeTrashPath() {
    std::string data = DataHome();
    return data.empty() ? std::string() : JoinPath(data, "Trash");
}

bool SharedTrashUsable(int topFd) {
    struct stat st{};
    return fstatat(topFd, ".Trash", &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode) &&
           (st.st_mode & S_ISVTX);
}

std::vector<std::string> UserTrashFolders(const std::vector<MountInfo>& mounts) {
    std::vector<std::string> out;
    std::set<std::pair<dev_t, ino_t>> seen;
    uid_t uid = geteuid();
    auto add = [&](const std::string& path, bool follow) {
        struct stat st{};
        // Only the home trash follows links; lstat refuses a link at a mount's trash path.
        if ((follow ? stat(path.c_str(), &st) : lstat(path.c_str(), &st)) != 0 || !S_ISDIR(st.st_mode) ||
            st.st_uid != uid)
            return;
        // Two mount entries for the same file system reach the same folder, and it is listed once.
        if (seen.insert({st.st_dev, st.st_ino}).second) out.push_back(path);
    };
    // The user may keep the home trash elsewhere through a link of their own.
    std::string home = HomeTrashPath();
    if (!home.empty()) add(home, true);
    std::string id = std::to_string(uid);
    for (const auto& m : mounts) {
        if (IsVirtualFileSystem(m.fstype)) continue;
        int topFd = open(m.target.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (topFd < 0) continue;
        if (SharedTrashUsable(topFd)) add(JoinPath(m.target, ".Trash/" + id), false);
        close(topFd);
        add(JoinPath(m.target, ".Trash-" + id), false);
    }
    return out;
}

}  // namespace tarnwell::platform
