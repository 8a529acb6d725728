/*
 * Holds the keep list as a tree of name steps and answers whether a path is kept, holds kept paths
 * below it, or lies inside a kept folder. Paths are first brought to a lexical normal form by
 * NormalAbsolutePath, split into names by ForEachName, and keyed by NameKey, which folds case only
 * where the platform ignores it. Find walks the tree name by name, noting in `covered` whether any
 * step it passed was kept, and every public question goes through it. KeptRowCheck remembers
 * Find's answer for the last folder it saw.
 */
#include "scan/kept_paths.h"

#include "platform/case_fold.h"
#include "platform/paths.h"
#include "scan/mask_set.h"

#include <algorithm>

namespace tarnwell {

namespace {

// Calls `f` with each name of a path, in order ("/a//b/" gives "a", "b").
template <typename F>
void ForEachName(std::string_view path, F&& f) {
    size_t at = 0;
    while (at < path.size()) {
        size_t end = path.find('/', at);
        if (end == std::string_view::npos) end = path.size();
        if (end > at) f(path.substr(at, end - at));
        at = end + 1;
    }
}

// The name as the system tells names apart: upper-cased (in `folded`) where
// letter case is ignored, else the name itself.
std::string_view NameKey(std::string_view name, std::string& folded) {
    // The returned view may point into `folded`, so the caller keeps that string alive as long as
    // the view.
    if constexpr (!platform::kNamesIgnoreCase) return name;
    folded = FoldCase(name);
    return folded;
}

}  // namespace

std::string PathKey(std::string_view path) {
    std::string folded;
    return std::string(NameKey(path, folded));
}

std::string NormalAbsolutePath(std::string_view path) {
    const size_t root = RootLength(path);
    // Not absolute: the empty result makes the constructor drop the path.
    if (root == 0) return {};
    // The root without its '/' ("" for "/", "C:" for "C:/"); names follow it.
    const std::string head = RemoveSlash(path.substr(0, root));
    std::string out;
    ForEachName(path.substr(root), [&](std::string_view step) {
        if (step == ".") return;
        if (step == "..") {
            // Drops the last name, and at the root stays at the root: "/a/./b/../c" gives "/a/c",
            // and "/.." gives "/".
            out.resize(out.empty() ? 0 : out.rfind('/'));
            return;
        }
        out += '/';
        out += step;
    });
    return out.empty() ? AddSlash(head) : head + out;
}

const KeptPaths::Step* KeptPaths::Step::Child(std::string_view name) const {
    // A leaf has no children, so the name is not folded at all.
    if (children_.empty()) return nullptr;
    std::string folded;
    auto it = children_.find(NameKey(name, folded));
    return it == children_.end() ? nullptr : it->second.get();
}

KeptPaths::KeptPaths() : root_(std::make_unique<Step>()) {}

KeptPaths::KeptPaths(const std::vector<std::string>& paths) : KeptPaths() {
    for (const std::string& p : paths) {
        std::string normal = NormalAbsolutePath(p);
        if (normal.empty()) continue;
        Step* step = root_.get();
        ForEachName(normal, [&](std::string_view name) {
            std::string folded;
            const std::string_view key = NameKey(name, folded);
            auto it = step->children_.find(key);
            if (it == step->children_.end())
                it = step->children_.emplace(std::string(key), std::make_unique<Step>()).first;
            step = it->second.get();
        });
        step->kept_ = true;
        kept_.push_back(std::move(normal));
    }
    std::sort(kept_.begin(), kept_.end());
    // std::unique removes only spellings that are byte-equal after normalising.
    kept_.erase(std::unique(kept_.begin(), kept_.end()), kept_.end());
}

const KeptPaths::Step* KeptPaths::Find(std::string_view path, bool& covered) const {
    covered = false;
    // An empty list or a relative path gives null and not covered.
    if (kept_.empty() || !IsAbsolutePath(path)) return nullptr;
    const std::string normal = NormalAbsolutePath(path);
    const Step* step = root_.get();
    // A kept root covers every path.
    covered = step->kept();
    ForEachName(normal, [&](std::string_view name) {
        // Once a name misses, step stays null but covered keeps what was found above: with "/a"
        // kept, Find("/a/b/c") gives null and covered true.
        if (!step) return;
        step = step->Child(name);
        covered = covered || (step && step->kept());
    });
    return step;
}

bool KeptPaths::IsKept(std::string_view path) const {
    bool covered;
    const Step* step = Find(path, covered);
    return step && step->kept();
}

bool KeptPaths::HoldsKept(std::string_view folder) const {
    bool covered;
    const Step* step = Find(folder, covered);
    return step && step->holdsKept();
}

bool KeptPaths::Covers(std::string_view path) const {
    bool covered;
    Find(path, covered);
    return covered;
}

bool KeptPaths::Covers(std::string_view folder, std::string_view name) const {
    bool covered;
    const Step* step = Find(folder, covered);
    // Covered already answers true, and a null step means nothing below is kept; otherwise only
    // the entry's own step is looked up, without joining paths.
    if (covered || !step) return covered;
    step = step->Child(name);
    return step && step->kept();
}

bool KeptRowCheck::Covers(const FoundFileEntry& row) {
    const FoundFolder* folder = row.folder.get();
    if (keep_.empty() || !folder) return false;
    // The cache is keyed by the FoundFolder's address, so rows of one folder share one Find only
    // when they share that object.
    if (folder != folder_) {
        folder_ = folder;
        step_ = keep_.Find(folder->path, covered_);
    }
    if (covered_) return true;
    const KeptPaths::Step* file = step_ ? step_->Child(row.name) : nullptr;
    return file && file->kept();
}

}  // namespace tarnwell
