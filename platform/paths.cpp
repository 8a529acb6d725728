/*
 * Pure string work on the engine's '/'-separated paths: joining and trimming names, and finding
 * the root of an absolute path in POSIX or Windows spelling. RootLength underlies IsAbsolutePath,
 * IsRootPath and ParentPath, and PathFromUser turns typed Windows paths into the form RootLength
 * expects; nothing here touches the file system.
 */
#include "platform/paths.h"

#include <algorithm>

namespace tarnwell {

std::string AddSlash(std::string_view path) {
    std::string out(path);
    if (out.empty() || out.back() != '/') out.push_back('/');
    return out;
}

std::string RemoveSlash(std::string_view path) {
    if (!path.empty() && path.back() == '/') path.remove_suffix(1);
    return std::string(path);
}

std::string JoinPath(std::string_view folder, std::string_view name) {
    while (!name.empty() && name.front() == '/') name.remove_prefix(1);
    std::string out;
    out.reserve(folder.size() + 1 + name.size());
    out.append(folder);
    if (out.empty() || out.back() != '/') out.push_back('/');
    out.append(name);
    return out;
}

std::string_view BaseName(std::string_view path) {
    auto at = path.rfind('/');
    return at == std::string_view::npos ? path : path.substr(at + 1);
}

namespace {
bool IsDriveLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
}  // namespace

size_t RootLength(std::string_view path, PathStyle style) {
    if (style == PathStyle::kPosix) return path.starts_with('/') ? 1 : 0;
    if (path.size() >= 3 && IsDriveLetter(path[0]) && path[1] == ':' && path[2] == '/') return 3;
    // A share: "//server/share", then its '/' when a name follows.
    if (path.size() < 2 || path[0] != '/' || path[1] != '/') return 0;
    // For "//server/share/x" the server's '/' is at 8 and the share's at 14, giving 15; an empty
    // server ("///x") or share ("//server//x"), or nothing after the server's '/', gives 0.
    const size_t server = path.find('/', 2);
    if (server == std::string_view::npos || server == 2 || server + 1 >= path.size()) return 0;
    const size_t share = path.find('/', server + 1);
    if (share == server + 1) return 0;
    return share == std::string_view::npos ? path.size() : share + 1;
}

bool IsAbsolutePath(std::string_view path, PathStyle style) { return RootLength(path, style) > 0; }

bool IsRootPath(std::string_view path, PathStyle style) {
    const size_t root = RootLength(path, style);
    return root > 0 && root == path.size();
}

std::string ParentPath(std::string_view path, PathStyle style) {
    const size_t root = RootLength(path, style);
    // A root is its own parent, and so is the empty path.
    if (root == path.size()) return std::string(path);
    // One trailing '/' is dropped first, so "/var/tmp/" gives "/var" just as "/var/tmp" does.
    path = path.substr(0, path.rfind('/') == path.size() - 1 ? path.size() - 1 : path.size());
    const size_t at = path.rfind('/');
    if (at == std::string_view::npos) return {};
    // The cut never goes inside the root: for "/var" the last '/' is at 0 but the root is 1 long,
    // giving "/"; for a relative "a/b" the root is 0 and the cut falls at the '/', giving "a".
    return std::string(path.substr(0, std::max(at, root > 0 ? root : at)));
}

std::string PathFromUser(std::string_view typed, PathStyle style) {
    if (style == PathStyle::kPosix) return std::string(typed);
    std::string out(typed);
    for (char& c : out)
        if (c == '\\') c = '/';
    // The long-path prefixes, "//?/" and "//./" as the system takes them.
    if (out.starts_with("//?/UNC/") || out.starts_with("//./UNC/")) out.erase(2, 6);
    else if (out.starts_with("//?/") || out.starts_with("//./")) out.erase(0, 4);
    // Only a lower-case letter is shifted; IsDriveLetter has already ruled out anything else.
    if (out.size() >= 2 && IsDriveLetter(out[0]) && out[1] == ':' && out[0] >= 'a') out[0] = char(out[0] - 'a' + 'A');
    // "C:" alone names the drive.
    if (out.size() == 2 && out[1] == ':' && IsDriveLetter(out[0])) out += '/';
    return out;
}

std::string NativePath(std::string_view path, PathStyle style) {
    std::string out(path);
    if (style == PathStyle::kWindows)
        for (char& c : out)
            if (c == '/') c = '\\';
    return out;
}

}  // namespace tarnwell
