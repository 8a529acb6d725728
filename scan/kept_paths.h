#pragma once
// The paths of the keep list, as the walk and the disposal ask about them.
//
// Paths are compared as the walk spells them: no link is followed, and letter
// case counts where the system's names are told apart by it (byte for byte on
// POSIX; on Windows without regard to case, as NTFS compares names). Each kept path is absolute; "." and ".."
// steps, doubled '/' and a trailing '/' are taken out when the set is made.
// The set is a tree of names: the walk goes down it beside its own folders, so
// that only a folder that holds a kept entry looks up its entries' names, and
// no path is built nor any call made to the system for it.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "scan/found_file.h"

namespace tarnwell {

// `path` with "." and ".." steps, doubled '/' and a trailing '/' taken out
// ("/" stays "/"); empty when `path` is not absolute. Lexical: links are not
// looked at, so "/a/link/.." gives "/a".
std::string NormalAbsolutePath(std::string_view path);

// `path` as the system tells paths apart: upper-cased where letter case is ignored
// (Windows), else as it is. Two spellings are one kept path when their keys are equal.
std::string PathKey(std::string_view path);

class KeptPaths {
public:
    // A kept path, or a folder above one.
    class Step {
    public:
        // This path itself is kept.
        bool kept() const { return kept_; }
        // Kept paths lie below it: its entries must be looked at.
        bool holdsKept() const { return !children_.empty(); }
        // The entry `name` below this folder; null when no kept path is it or lies below it.
        const Step* Child(std::string_view name) const;

    private:
        friend class KeptPaths;
        bool kept_ = false;
        // By name, upper-cased where case is ignored.
        std::map<std::string, std::unique_ptr<Step>, std::less<>> children_;
    };

    KeptPaths();
    // Paths that are not absolute are left out.
    explicit KeptPaths(const std::vector<std::string>& paths);

    bool empty() const { return kept_.empty(); }
    size_t size() const { return kept_.size(); }
    // Sorted, each once, in the normal form above.
    const std::vector<std::string>& paths() const { return kept_; }

    // The step of `path` (a drive root may keep its '/'); null when no kept path is
    // it or lies below it. `covered` tells whether it or a folder above it is kept.
    const Step* Find(std::string_view path, bool& covered) const;

    // Exactly this path is kept.
    bool IsKept(std::string_view path) const;
    // A kept path lies below this folder.
    bool HoldsKept(std::string_view folder) const;
    // The path is kept, or lies inside a kept folder.
    bool Covers(std::string_view path) const;
    // The same for `name` in `folder`, without joining them.
    bool Covers(std::string_view folder, std::string_view name) const;

private:
    std::vector<std::string> kept_;  // sorted
    std::unique_ptr<Step> root_;     // "/"
};

// Asks the keep list about rows of the found-files list. Rows of one folder come
// together: each folder is looked up once for all of them.
class KeptRowCheck {
public:
    explicit KeptRowCheck(const KeptPaths& keep) : keep_(keep) {}
    // The row's file is kept or lies inside a kept folder.
    bool Covers(const FoundFileEntry& row);

private:
    const KeptPaths& keep_;
    const FoundFolder* folder_ = nullptr;
    const KeptPaths::Step* step_ = nullptr;  // the folder's
    bool covered_ = false;
};

}  // namespace tarnwell
