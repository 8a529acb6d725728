#include "locations/shell_attributes.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/paths.h"

namespace tarnwell {
namespace {

bool IsDots(const char* n) { return n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0)); }

// Whether an entry of the open folder `dfd` is a folder (a link to one sets `link`).
bool EntryIsFolder(int dfd, const dirent* e, bool* link) {
    *link = false;
    unsigned char type = e->d_type;
    if (type == DT_UNKNOWN) {
        struct stat st{};
        if (::fstatat(dfd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
        if (S_ISDIR(st.st_mode)) return true;
        type = S_ISLNK(st.st_mode) ? DT_LNK : DT_REG;
    }
    if (type == DT_DIR) return true;
    if (type != DT_LNK) return false;
    struct stat target{};
    if (::fstatat(dfd, e->d_name, &target, 0) != 0 || !S_ISDIR(target.st_mode)) return false;
    *link = true;
    return true;
}

bool HoldsSubFolder(int fd) {
    DIR* d = ::fdopendir(fd);
    if (!d) {
        ::close(fd);
        return false;
    }
    bool found = false;
    bool link = false;
    while (dirent* e = ::readdir(d)) {
        if (IsDots(e->d_name)) continue;
        if (EntryIsFolder(::dirfd(d), e, &link)) {
            found = true;
            break;
        }
    }
    ::closedir(d);
    return found;
}

}  // namespace

uint32_t GetShellAttributes(const std::string& path) {
    struct stat st{};
    if (path.empty() || ::lstat(path.c_str(), &st) != 0) return 0;
    uint32_t flags = kFileSystem;
    const std::string trimmed = RemoveSlash(path);
    const std::string_view name = BaseName(trimmed);
    if (!name.empty() && name[0] == '.') flags |= kHidden;
    if (S_ISLNK(st.st_mode)) {
        flags |= kLink;
        struct stat target{};
        if (::stat(path.c_str(), &target) == 0) {
            if (S_ISDIR(target.st_mode)) flags |= kFolder;
            if (!(target.st_mode & S_IWUSR)) flags |= kReadOnly;
        }
        return flags;
    }
    if (!(st.st_mode & S_IWUSR)) flags |= kReadOnly;
    if (!S_ISDIR(st.st_mode)) {
        // Regular files only: opening a device or FIFO could block or have effects.
        if (S_ISREG(st.st_mode)) {
            int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
            if (fd >= 0) {
                int attr = 0;
                if (::ioctl(fd, FS_IOC_GETFLAGS, &attr) == 0 && (attr & FS_COMPR_FL)) flags |= kCompressed;
                ::close(fd);
            }
        }
        return flags;
    }
    flags |= kFolder | kFileSysAncestor;
    int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return flags;
    int attr = 0;
    if (::ioctl(fd, FS_IOC_GETFLAGS, &attr) == 0 && (attr & FS_COMPR_FL)) flags |= kCompressed;
    if (HoldsSubFolder(fd)) flags |= kHasSubFolder;
    return flags;
}

std::vector<SubFolder> ListSubFolders(const std::string& folder, bool* readable) {
    std::vector<SubFolder> out;
    DIR* d = ::opendir(folder.c_str());
    if (readable) *readable = d != nullptr;
    if (!d) return out;
    bool link = false;
    while (dirent* e = ::readdir(d)) {
        if (IsDots(e->d_name)) continue;
        if (EntryIsFolder(::dirfd(d), e, &link)) out.push_back({e->d_name, link});
    }
    ::closedir(d);
    return out;
}

}  // namespace tarnwell
