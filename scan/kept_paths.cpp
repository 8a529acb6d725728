#include "scan/kept_paths.h"

#include <algorithm>

namespace tarnwell {

namespace {

bool Contains(const std::vector<std::string>& sorted, std::string_view path) {
    auto at = std::lower_bound(sorted.begin(), sorted.end(), path,
                               [](const std::string& a, std::string_view b) { return std::string_view(a) < b; });
    return at != sorted.end() && std::string_view(*at) == path;
}

void SortUnique(std::vector<std::string>& v) {
    std::sort(v.begin(), v.end());
    v.erase(std::unique(v.begin(), v.end()), v.end());
}

// The folders above a normal absolute path, "/" included ("/a/b" gives "/", "/a").
template <typename F>
void ForEachFolderAbove(std::string_view path, F&& f) {
    if (path.size() <= 1) return;
    f(std::string_view("/"));
    for (size_t at = path.find('/', 1); at != std::string_view::npos; at = path.find('/', at + 1))
        f(path.substr(0, at));
}

}  // namespace

std::string NormalAbsolutePath(std::string_view path) {
    if (path.empty() || path[0] != '/') return {};
    std::string out;
    size_t at = 0;
    while (at < path.size()) {
        size_t end = path.find('/', at);
        if (end == std::string_view::npos) end = path.size();
        const std::string_view step = path.substr(at, end - at);
        at = end + 1;
        if (step.empty() || step == ".") continue;
        if (step == "..") {
            out.resize(out.empty() ? 0 : out.rfind('/'));
            continue;
        }
        out += '/';
        out += step;
    }
    return out.empty() ? std::string("/") : out;
}

KeptPaths::KeptPaths(const std::vector<std::string>& paths) {
    for (const std::string& p : paths) {
        std::string normal = NormalAbsolutePath(p);
        if (normal.empty()) continue;
        ForEachFolderAbove(normal, [&](std::string_view folder) { ancestors_.emplace_back(folder); });
        kept_.push_back(std::move(normal));
    }
    SortUnique(kept_);
    SortUnique(ancestors_);
}

bool KeptPaths::IsKept(std::string_view path) const {
    if (kept_.empty()) return false;
    if (path.size() > 1 && path.back() == '/') path.remove_suffix(1);  // a drive root as places spell it
    return Contains(kept_, path);
}

bool KeptPaths::HoldsKept(std::string_view folder) const {
    if (ancestors_.empty()) return false;
    if (folder.size() > 1 && folder.back() == '/') folder.remove_suffix(1);
    return Contains(ancestors_, folder);
}

bool KeptPaths::Covers(std::string_view path) const {
    if (kept_.empty()) return false;
    if (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    if (IsKept(path)) return true;
    bool inside = false;
    ForEachFolderAbove(path, [&](std::string_view folder) { inside = inside || Contains(kept_, folder); });
    return inside;
}

bool KeptPaths::Covers(std::string_view folder, std::string_view name) const {
    if (kept_.empty()) return false;
    if (Covers(folder)) return true;
    if (!HoldsKept(folder)) return false;
    std::string path(folder);
    if (path.back() != '/') path += '/';
    path += name;
    return Contains(kept_, path);
}

bool KeptRowCheck::Covers(const FoundFileEntry& row) {
    const FoundFolder* folder = row.folder.get();
    if (keep_.empty() || !folder) return false;
    if (folder != folder_) {
        folder_ = folder;
        path_ = NormalAbsolutePath(folder->path);
        covered_ = keep_.Covers(path_);
        holds_ = keep_.HoldsKept(path_);
    }
    return covered_ || (holds_ && keep_.Covers(path_, row.name));
}

}  // namespace tarnwell
