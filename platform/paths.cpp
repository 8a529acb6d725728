#include "platform/paths.h"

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
    std::string out = AddSlash(folder);
    out.append(name);
    return out;
}

std::string_view BaseName(std::string_view path) {
    auto at = path.rfind('/');
    return at == std::string_view::npos ? path : path.substr(at + 1);
}

}  // namespace tarnwell
