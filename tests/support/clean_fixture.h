#pragma once
// Rows and mounts for the disposal, Trash and cleaner tests.
#ifndef _WIN32
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>

#include "platform/folder.h"
#include "scan/found_file.h"
#include "scan/scanner.h"

namespace tarnwell::test {

// A row for the file at folder/name as a scan of `folder` would have made it.
// Rows of one folder share one FoundFolder, as the scanner's do.
inline FoundFileEntry RowFor(const std::string& folder, const std::string& name) {
    static std::map<std::string, std::shared_ptr<const FoundFolder>> folders;
    auto& shared = folders[folder];
    platform::FileStatus now;
    if (!shared || !platform::StatusOf(folder, platform::Links::kFollow, now) || now.id.dev != shared->dev ||
        now.id.ino != shared->ino)
        shared = PlaceFolder(folder);
    if (!shared) throw std::runtime_error("no folder " + folder);
    FoundFileEntry row;
    row.name = name;
    row.folder = shared;
    std::string path = folder == "/" ? "/" + name : folder + "/" + name;
    platform::FileStatus st;
    if (!platform::StatusOf(path, platform::Links::kNoFollow, st)) throw std::runtime_error("no file " + path);
    row.size = st.size;
    row.dev = st.id.dev;
    row.ino = st.id.ino;
    row.link = st.type == platform::EntryType::Link;
    row.birthNs = st.birthNs;
    row.modifiedNs = st.modifiedNs;
    return row;
}

inline FoundFileEntry RowFor(const std::string& path) {
    auto slash = path.rfind('/');
    return RowFor(slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1));
}

constexpr int kCannotMount = 77;

#ifdef _WIN32
// Only the tests run as root call these; there is no root on Windows, and no
// mount namespace: the bodies never run.
inline void LetOthersThrough(const std::string&) {}
inline int InPrivateMounts(const std::function<bool()>&, const std::function<int()>&) { return kCannotMount; }
inline int WithTmpfs(const std::string&, const std::string&, const std::function<int()>&) { return kCannotMount; }
inline int WithBindMount(const std::string&, const std::string&, const std::function<int()>&) {
    return kCannotMount;
}
#else
// Lets other users pass through the folders from the test runner's root down to
// `path`, so a test that drops privileges can reach its fixture.
inline void LetOthersThrough(const std::string& path) {
    const char* root = std::getenv("TARNWELL_TEST_ROOT");
    std::string base = root && *root ? root : "";
    for (size_t at = base.empty() ? 1 : base.size(); at != std::string::npos; at = path.find('/', at + 1)) {
        std::string part = path.substr(0, at);
        struct stat st{};
        if (!part.empty() && stat(part.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
            chmod(part.c_str(), (st.st_mode & 07777) | 0011);
    }
    struct stat st{};
    if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) chmod(path.c_str(), (st.st_mode & 07777) | 0011);
}

// Runs `body` in a child that is killed (SIGKILL) by its first write past
// `writeLimit` bytes into a file (SIGXFSZ, turned into SIGKILL right there; 0: no
// limit), or by `body` itself: a kill at a known point. The child's wait status.
inline int KilledInChild(const std::function<void()>& body, size_t writeLimit = 0) {
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        struct sigaction kill9{};
        kill9.sa_handler = [](int) { kill(getpid(), SIGKILL); };
        sigaction(SIGXFSZ, &kill9, nullptr);
        if (writeLimit > 0) {
            struct rlimit limit{writeLimit, writeLimit};
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        body();
        _exit(0);
    }
    int status = 0;
    if (pid > 0) waitpid(pid, &status, 0);
    return status;
}

// Runs `body` in a child with a private mount namespace, after `mounts` has made
// its mounts there. Returns the child's exit status; kCannotMount when the
// namespace or a mount is not possible (not root, no privileges).
inline int InPrivateMounts(const std::function<bool()>& mounts, const std::function<int()>& body) {
    if (geteuid() != 0) return kCannotMount;
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid < 0) return kCannotMount;
    if (pid == 0) {
        if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            !mounts())
            _exit(kCannotMount);
        int rc = body();
        std::fflush(nullptr);
        _exit(rc);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// The same with a tmpfs of `size` mounted on `where`.
inline int WithTmpfs(const std::string& where, const std::string& size, const std::function<int()>& body) {
    return InPrivateMounts(
        [&] { return mount("tw", where.c_str(), "tmpfs", 0, ("size=" + size).c_str()) == 0; }, body);
}

// The same with `from` bind-mounted on `to`.
inline int WithBindMount(const std::string& from, const std::string& to, const std::function<int()>& body) {
    return InPrivateMounts([&] { return mount(from.c_str(), to.c_str(), nullptr, MS_BIND, nullptr) == 0; }, body);
}

#endif

}  // namespace tarnwell::test
