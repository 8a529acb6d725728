#include "platform/processes.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace tarnwell::platform {

namespace {

constexpr int kDirFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

// Calls `each(dirFd, name)` for the entries of the folder `dirFd` other than "."
// and ".."; takes the descriptor over.
template <typename Each>
void ForEachEntry(int dirFd, Each&& each) {
    DIR* dir = ::fdopendir(dirFd);
    if (!dir) {
        ::close(dirFd);
        return;
    }
    const int fd = ::dirfd(dir);
    while (const dirent* e = ::readdir(dir))
        if (e->d_name[0] != '.') each(fd, e->d_name);
    ::closedir(dir);
}

// The file behind the link `name` of a process's fd or map_files folder, when it
// is a regular file. Cached attributes do: a program holding a file on a network
// share whose server is gone must not stall the clean. False with errno set.
bool RegularFileBehind(int dirFd, const char* name, FileId& out) {
    struct statx sx {};
    if (::statx(dirFd, name, AT_STATX_DONT_SYNC, STATX_TYPE | STATX_INO, &sx) != 0) return false;
    if (!S_ISREG(sx.stx_mode)) {
        errno = 0;
        return false;
    }
    out = FileId{makedev(sx.stx_dev_major, sx.stx_dev_minor), sx.stx_ino};
    return true;
}

// The identities of /proc/<pid>/maps: one line per mapping, "start-end perms
// offset major:minor inode path", both device numbers in hex; inode 0 for memory
// that is no file.
void IdentitiesOfMaps(int pidFd, std::vector<FileId>& out) {
    int fd = ::openat(pidFd, "maps", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    std::string text;
    char buf[16384];
    for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) != 0;) {
        if (n < 0) {
            if (errno == EINTR) continue;
            break;
        }
        text.append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        // Fields 4 and 5; the path after them may hold blanks, and is not read.
        const char* p = text.c_str() + at;
        const char* stop = text.c_str() + end;
        for (int field = 0; field < 3 && p < stop; ++field) {
            while (p < stop && *p != ' ') ++p;
            while (p < stop && *p == ' ') ++p;
        }
        char* next = nullptr;
        const unsigned long major = std::strtoul(p, &next, 16);
        if (next < stop && *next == ':') {
            const unsigned long minor = std::strtoul(next + 1, &next, 16);
            const unsigned long long ino = std::strtoull(next, &next, 10);
            if (next <= stop && ino != 0)
                out.push_back(FileId{makedev(static_cast<unsigned>(major), static_cast<unsigned>(minor)), ino});
        }
        at = end + 1;
    }
}

// The program's short name; false when the process is gone.
bool ProgramName(int pidFd, std::string& out) {
    int fd = ::openat(pidFd, "comm", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char buf[64];
    ssize_t n = ::read(fd, buf, sizeof buf);
    ::close(fd);
    if (n <= 0) return false;
    out.assign(buf, static_cast<size_t>(n));
    if (!out.empty() && out.back() == '\n') out.pop_back();
    return true;
}

class Collector {
public:
    std::vector<RunningProgram> programs;
    std::unordered_map<FileId, uint32_t, FileIdHash> holders;
    const pid_t self = ::getpid();
    // Following map_files' links needs CAP_CHECKPOINT_RESTORE or CAP_SYS_ADMIN; maps
    // serves the rest, with the device numbers of the file systems' own (which
    // btrfs subvolumes and overlayfs give otherwise than a status read).
    bool mapFilesFollowed = true;
    std::vector<FileId> held;

    void Process(int procFd, const char* name) {
        char* end = nullptr;
        const long pid = std::strtol(name, &end, 10);
        if (*end != 0 || pid <= 0 || pid == self) return;
        int pidFd = ::openat(procFd, name, kDirFlags);
        if (pidFd < 0) return;
        held.clear();
        if (int fdFd = ::openat(pidFd, "fd", kDirFlags); fdFd >= 0) {
            ForEachEntry(fdFd, [&](int dir, const char* link) {
                FileId id;
                if (RegularFileBehind(dir, link, id)) held.push_back(id);
            });
            Mappings(pidFd);
        }
        std::string program;
        if (!held.empty() && ProgramName(pidFd, program)) {
            const auto index = static_cast<uint32_t>(programs.size());
            bool any = false;
            for (const FileId& id : held) any |= holders.emplace(id, index).second;
            if (any) programs.push_back(RunningProgram{static_cast<int32_t>(pid), std::move(program)});
        }
        ::close(pidFd);
    }

private:
    void Mappings(int pidFd) {
        if (mapFilesFollowed) {
            int mapFd = ::openat(pidFd, "map_files", kDirFlags);
            if (mapFd >= 0) {
                ForEachEntry(mapFd, [&](int dir, const char* range) {
                    if (!mapFilesFollowed) return;
                    FileId id;
                    if (RegularFileBehind(dir, range, id)) held.push_back(id);
                    else if (errno == EPERM) mapFilesFollowed = false;
                });
                if (mapFilesFollowed) return;
            }
        }
        IdentitiesOfMaps(pidFd, held);
    }
};

}  // namespace

FilesInUse CollectFilesInUse() {
    FilesInUse inUse;
    int procFd = ::open("/proc", kDirFlags);
    if (procFd < 0) return inUse;
    Collector collector;
    ForEachEntry(procFd, [&](int dir, const char* name) { collector.Process(dir, name); });
    inUse.programs_ = std::move(collector.programs);
    inUse.holders_ = std::move(collector.holders);
    return inUse;
}

}  // namespace tarnwell::platform
