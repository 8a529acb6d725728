#pragma once
// Paths are byte strings with '/' between names. A drive root keeps its trailing
// '/' ("/", "/home/"; on Windows "C:/" and shares "//server/share/"); a folder path
// has none ("/var/tmp", "C:/Temp").
#include <cstddef>
#include <string>
#include <string_view>

namespace tarnwell {

// How the system spells the root of an absolute path: POSIX's "/", or Windows'
// drive letters ("C:/") and network shares ("//server/share/"). The functions
// below follow the running system's unless told otherwise.
enum class PathStyle { kPosix, kWindows };
#ifdef _WIN32
inline constexpr PathStyle kSystemPathStyle = PathStyle::kWindows;
#else
inline constexpr PathStyle kSystemPathStyle = PathStyle::kPosix;
#endif

// The length of the root an absolute path starts with, its '/' included: "/x" gives
// 1; on Windows "C:/x" gives 3 and "//server/share/x" 15 ("//server/share" alone
// gives its whole length). 0 for a relative path ("x", and on Windows "/x", "C:x").
size_t RootLength(std::string_view path, PathStyle style = kSystemPathStyle);
bool IsAbsolutePath(std::string_view path, PathStyle style = kSystemPathStyle);
// The path is a root and nothing more ("/", "C:/", "//server/share/").
bool IsRootPath(std::string_view path, PathStyle style = kSystemPathStyle);
// The folder holding `path`: "/var" for "/var/tmp", "/" for "/var", "C:/" for
// "C:/Temp"; the root itself for a root; "" for a name with no folder.
std::string ParentPath(std::string_view path, PathStyle style = kSystemPathStyle);

// What a user typed as a path, in the engine's form. On Windows '\' becomes '/',
// the long-path prefixes go ("\\?\C:\x" gives "C:/x", "\\?\UNC\s\sh" gives
// "//s/sh") and a drive letter is upper case ("c:/temp" gives "C:/temp");
// unchanged on POSIX. A relative path stays relative.
std::string PathFromUser(std::string_view typed, PathStyle style = kSystemPathStyle);
// The engine's path as users read and type it: '\' between names on Windows
// ("C:\Temp\a.tmp", "\\server\share\x"); unchanged on POSIX.
std::string NativePath(std::string_view path, PathStyle style = kSystemPathStyle);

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
// Why ConfigHome() / DataHome() came back empty, naming the variables users set
// ("neither HOME nor XDG_DATA_HOME is set"; on Windows "APPDATA is not set").
std::string MissingConfigHomeReason();
std::string MissingDataHomeReason();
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
