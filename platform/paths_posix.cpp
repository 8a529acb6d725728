/*
 * Finds the user's and the process's folders on POSIX, preferring environment variables that hold
 * absolute paths and falling back to the password database or /proc, and creates or checks
 * folders. XdgFolder builds the config, data and state folders on HomeFolder, so with HOME unknown
 * and no XDG variable set all three come back empty.
 */
#include "platform/paths.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace tarnwell {

namespace platform {

namespace {
std::string EnvAbsolute(const char* name) {
    const char* v = std::getenv(name);
    // Unset, empty and relative values all count as absent.
    return (v && v[0] == '/') ? std::string(v) : std::string();
}
}  // namespace

std::string HomeFolder() {
    if (auto home = EnvAbsolute("HOME"); !home.empty()) return home;
    // A fixed buffer for the record's strings; any failed lookup leaves the home unknown.
    std::vector<char> buf(16384);
    passwd pw{};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &found) == 0 && found && found->pw_dir &&
        found->pw_dir[0] == '/')
        return found->pw_dir;
    return {};
}

namespace {
// $`variable` when absolute, else HOME/`underHome`; empty when HOME is unknown.
std::string XdgFolder(const char* variable, const char* underHome) {
    // One trailing '/' is trimmed, matching the form JoinPath gives the fallback.
    if (auto v = EnvAbsolute(variable); !v.empty()) return RemoveSlash(v);
    auto home = HomeFolder();
    return home.empty() ? std::string() : JoinPath(home, underHome);
}
}  // namespace

std::string ConfigHome() { return XdgFolder("XDG_CONFIG_HOME", ".config"); }
std::string DataHome() { return XdgFolder("XDG_DATA_HOME", ".local/share"); }
std::string MissingConfigHomeReason() { return "neither HOME nor XDG_CONFIG_HOME is set"; }
std::string MissingDataHomeReason() { return "neither HOME nor XDG_DATA_HOME is set"; }
std::string StateHome() { return XdgFolder("XDG_STATE_HOME", ".local/state"); }

std::string WorkingFolder() {
    char* cwd = ::getcwd(nullptr, 0);
    if (!cwd) return {};
    std::string out(cwd);
    std::free(cwd);
    return out;
}

std::string ExecutableFolder() {
    std::vector<char> buf(4096);
    for (;;) {
        // readlink neither ends the text with a NUL nor reports truncation, so a result that fills
        // the whole buffer is retried with twice the room.
        ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size());
        // When the link cannot be read, the root is answered.
        if (n < 0) return "/";
        if (static_cast<size_t>(n) < buf.size()) {
            std::string exe(buf.data(), static_cast<size_t>(n));
            auto at = exe.rfind('/');
            return at == std::string::npos ? std::string("/") : exe.substr(0, at + 1);
        }
        buf.resize(buf.size() * 2);
    }
}

bool MakeFolders(const std::string& path) {
    if (path.empty()) return false;
    struct stat st{};
    if (stat(path.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return true;
        errno = ENOTDIR;
        return false;
    }
    auto parent = std::string(RemoveSlash(path));
    auto at = parent.rfind('/');
    // Parents are made first, stopping before the root (at > 0): "/a/b/" recurses on "/a", and a
    // relative "a/b" on "a".
    if (at != std::string::npos && at > 0 && !MakeFolders(parent.substr(0, at))) return false;
    // EEXIST counts as success for a folder that appeared between the stat and the mkdir.
    return mkdir(path.c_str(), 0700) == 0 || errno == EEXIST;
}

int FolderWritableError(const std::string& path) {
    struct stat st{};
    if (::stat(path.c_str(), &st) != 0) return errno;
    // A non-folder gives ENOTDIR before any access is asked; then both write and search rights are
    // needed to create entries.
    if (!S_ISDIR(st.st_mode)) return ENOTDIR;
    // The effective ids decide, as they do for the moves themselves.
    return ::faccessat(AT_FDCWD, path.c_str(), W_OK | X_OK, AT_EACCESS) == 0 ? 0 : errno;
}

std::string PathOfOpenFolder(int fd) {
    std::string link = "/proc/self/fd/" + std::to_string(fd);
    std::string out(4096, '\0');
    ssize_t n = ::readlink(link.c_str(), out.data(), out.size());
    // A target too long for the buffer, empty, or not starting with '/' is treated as unknown.
    if (n <= 0 || static_cast<size_t>(n) >= out.size() || out[0] != '/') return {};
    out.resize(static_cast<size_t>(n));
    struct stat byPath {}, byFd {};
    // " (deleted)" and the like: the name no longer leads to the folder.
    if (::stat(out.c_str(), &byPath) != 0 || ::fstat(fd, &byFd) != 0 || byPath.st_dev != byFd.st_dev ||
        byPath.st_ino != byFd.st_ino)
        return {};
    return out;
}

}  // namespace platform
}  // namespace tarnwell
