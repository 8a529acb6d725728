#include "platform/processes.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace tarnwell::platform {

namespace {

constexpr int kDirFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

// The file behind the link `name` of a process's fd folder, when it is a regular
// file. Cached attributes do: a program holding a file on a network share whose
// server is gone must not stall the clean.
bool RegularFileBehind(int dirFd, const char* name, FileId& out) {
    struct statx sx {};
    if (::statx(dirFd, name, AT_STATX_DONT_SYNC, STATX_TYPE | STATX_INO, &sx) != 0 || !S_ISREG(sx.stx_mode))
        return false;
    out = FileId{makedev(sx.stx_dev_major, sx.stx_dev_minor), sx.stx_ino};
    return true;
}

// One walk over the processes. Its buffers serve every process in turn.
class Collector {
public:
    std::vector<RunningProgram> programs;
    std::unordered_map<FileId, uint32_t, FileIdHash> holders;

    void Run() {
        int procFd = ::open("/proc", kDirFlags);
        if (procFd < 0) return;
        std::vector<std::string> pids;
        ForEachEntry(procFd, [&](int, const char* name) {
            if (name[0] >= '1' && name[0] <= '9') pids.emplace_back(name);
        });
        const std::string self = std::to_string(::getpid());
        for (const std::string& pid : pids)
            if (pid != self) Process(procFd, pid);
        ::close(procFd);
        LoopDevices();
    }

private:
    // Calls `each(dirFd, name)` for the entries of the open folder `dirFd` but "."
    // and "..".
    template <typename Each>
    void ForEachEntry(int dirFd, Each&& each) {
        for (long n; (n = ::syscall(SYS_getdents64, dirFd, listing_, sizeof listing_)) > 0;) {
            for (long at = 0; at < n;) {
                const auto* e = reinterpret_cast<const dirent64*>(listing_ + at);
                if (e->d_name[0] != '.') each(dirFd, e->d_name);
                at += e->d_reclen;
            }
        }
    }

    void Process(int procFd, const std::string& pid) {
        int pidFd = ::openat(procFd, pid.c_str(), kDirFlags);
        if (pidFd < 0) return;
        held_.clear();
        // Another user's process, when not root: its descriptors and its maps are closed to us.
        if (int fdFd = ::openat(pidFd, "fd", kDirFlags); fdFd >= 0) {
            ForEachEntry(fdFd, [&](int dir, const char* link) {
                FileId id;
                if (RegularFileBehind(dir, link, id)) held_.push_back(id);
            });
            ::close(fdFd);
            Mappings(pidFd);
        }
        // The name is read only for a program that is the first to hold something.
        bool first = false;
        for (const FileId& id : held_) first = first || !holders.contains(id);
        std::string name;
        if (first && ProgramName(pidFd, name)) {
            const auto index = static_cast<uint32_t>(programs.size());
            for (const FileId& id : held_) holders.emplace(id, index);
            programs.push_back(RunningProgram{static_cast<int32_t>(std::stol(pid)), std::move(name)});
        }
        ::close(pidFd);
    }

    // The files mapped, from /proc/<pid>/maps: one line per mapping, "start-end
    // perms offset major:minor inode path", the device numbers in hex; inode 0 for
    // memory that is no file. (map_files would give a status read's numbers, see
    // the header, but only to a process with CAP_CHECKPOINT_RESTORE, and at the
    // cost of a status read per mapping.)
    void Mappings(int pidFd) {
        int fd = ::openat(pidFd, "maps", O_RDONLY | O_CLOEXEC);
        if (fd < 0) return;
        maps_.clear();
        ReadAll(fd, maps_);
        for (size_t at = 0; at < maps_.size();) {
            size_t end = maps_.find('\n', at);
            if (end == std::string::npos) end = maps_.size();
            const char* p = maps_.c_str() + at;
            const char* stop = maps_.c_str() + end;
            for (int field = 0; field < 3 && p < stop; ++field) {  // to the device
                while (p < stop && *p != ' ') ++p;
                while (p < stop && *p == ' ') ++p;
            }
            char* next = nullptr;
            const unsigned long major = std::strtoul(p, &next, 16);
            if (next < stop && *next == ':') {
                const unsigned long minor = std::strtoul(next + 1, &next, 16);
                const unsigned long long ino = std::strtoull(next, &next, 10);
                if (next <= stop && ino != 0)
                    held_.push_back(FileId{makedev(static_cast<unsigned>(major), static_cast<unsigned>(minor)), ino});
            }
            at = end + 1;
        }
    }

    // Files that back a loop device: the kernel holds them open for as long as the
    // device is set up, whatever process set it up. Each device counts as a holder
    // of its own, without a pid.
    void LoopDevices() {
        int blockFd = ::open("/sys/block", kDirFlags);
        if (blockFd < 0) return;
        std::vector<std::string> loops;
        ForEachEntry(blockFd, [&](int, const char* name) {
            if (std::strncmp(name, "loop", 4) == 0) loops.emplace_back(name);
        });
        for (const std::string& loop : loops) {
            const std::string attribute = loop + "/loop/backing_file";
            int fd = ::openat(blockFd, attribute.c_str(), O_RDONLY | O_CLOEXEC);
            if (fd < 0) continue;  // a loop device not set up
            std::string path;
            ReadAll(fd, path);
            if (!path.empty() && path.back() == '\n') path.pop_back();
            struct statx sx {};
            if (path.empty() ||
                ::statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW | AT_STATX_DONT_SYNC, STATX_TYPE | STATX_INO, &sx) !=
                    0 ||
                !S_ISREG(sx.stx_mode))
                continue;
            const FileId id{makedev(sx.stx_dev_major, sx.stx_dev_minor), sx.stx_ino};
            if (holders.contains(id)) continue;
            holders.emplace(id, static_cast<uint32_t>(programs.size()));
            programs.push_back(RunningProgram{0, "/dev/" + loop});
        }
        ::close(blockFd);
    }

    // Appends what is left to read of `fd` to `out`, as far as it can be read, and
    // closes it.
    void ReadAll(int fd, std::string& out) {
        for (ssize_t n; (n = ::read(fd, listing_, sizeof listing_)) != 0;) {
            if (n < 0) {
                if (errno == EINTR) continue;
                break;
            }
            out.append(listing_, static_cast<size_t>(n));
        }
        ::close(fd);
    }

    // The program's short name; false when the process is gone.
    static bool ProgramName(int pidFd, std::string& out) {
        int fd = ::openat(pidFd, "comm", O_RDONLY | O_CLOEXEC);
        if (fd < 0) return false;
        char buf[64];
        ssize_t n = ::read(fd, buf, sizeof buf);
        ::close(fd);
        if (n <= 0) return false;
        out.assign(buf, static_cast<size_t>(n));
        if (out.back() == '\n') out.pop_back();
        return true;
    }

    alignas(dirent64) char listing_[32768];
    std::vector<FileId> held_;  // by the process in hand
    std::string maps_;
};

}  // namespace

FilesInUse CollectFilesInUse() {
    Collector collector;
    collector.Run();
    FilesInUse inUse;
    inUse.programs_ = std::move(collector.programs);
    inUse.holders_ = std::move(collector.holders);
    return inUse;
}

bool RefusedAsInUse(int) { return false; }

std::optional<RunningProgram> HolderOfFile(const std::string&) { return std::nullopt; }

}  // namespace tarnwell::platform
