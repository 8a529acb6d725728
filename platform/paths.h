#pragma once
// Paths are byte strings. A drive root keeps its trailing '/' ("/", "/home/");
// a folder path has none ("/var/tmp").
#include <string>
#include <string_view>

namespace tarnwell {

// The path itself when it ends in '/', else the path followed by '/' ("" gives "/").
std::string AddSlash(std::string_view path);
// The path without its last character when that is '/', else unchanged.
std::string RemoveSlash(std::string_view path);
// folder + '/' + name with exactly one '/' between them, also when folder is a root.
std::string JoinPath(std::string_view folder, std::string_view name);
// The part after the last '/' ("/var/tmp" gives "tmp", "/" gives "").
std::string_view BaseName(std::string_view path);

namespace platform {

// $HOME, else the password database's home folder; empty when neither is known.
std::string HomeFolder();
// $XDG_CONFIG_HOME when absolute, else HOME/.config; empty when HOME is unknown.
std::string ConfigHome();
// $XDG_DATA_HOME when absolute, else HOME/.local/share; empty when HOME is unknown.
std::string DataHome();
// $XDG_STATE_HOME when absolute, else HOME/.local/state; empty when HOME is unknown.
std::string StateHome();
// The process's working folder; empty when it cannot be told (removed meanwhile).
std::string WorkingFolder();
// The running executable's folder, with its trailing '/'.
std::string ExecutableFolder();
// Creates the folder and its missing parents (mode 0700 for new ones). False on
// failure, with errno set (ENOTDIR where something else holds a name on the way).
bool MakeFolders(const std::string& path);
// 0 when `path` is a folder this process may create entries in; else the errno
// that says why not (ENOENT, ENOTDIR, EACCES, EROFS, ...).
int FolderWritableError(const std::string& path);
// The path by which the kernel knows an open folder now (links resolved); empty
// when it cannot tell (no /proc, a folder removed meanwhile).
std::string PathOfOpenFolder(int fd);

}  // namespace platform
}  // namespace tarnwell
