#pragma once
// The paths of the keep list, as the walk and the disposal ask about them.
//
// Paths are compared as the walk spells them, byte for byte: no link is
// followed, no letter case folded. Each kept path is absolute; "." and ".."
// steps, doubled '/' and a trailing '/' are taken out when the set is made.
// The set knows every folder above a kept path, so that the walk asks about
// the names of a folder only when that folder holds a kept entry: elsewhere it
// builds no path and makes no call to the system.
#include <string>
#include <string_view>
#include <vector>

#include "scan/found_file.h"

namespace tarnwell {

// `path` with "." and ".." steps, doubled '/' and a trailing '/' taken out
// ("/" stays "/"); empty when `path` is not absolute. Lexical: links are not
// looked at, so "/a/link/.." gives "/a".
std::string NormalAbsolutePath(std::string_view path);

class KeptPaths {
public:
    KeptPaths() = default;
    // Paths that are not absolute are left out.
    explicit KeptPaths(const std::vector<std::string>& paths);

    bool empty() const { return kept_.empty(); }
    size_t size() const { return kept_.size(); }
    // Sorted, each once, in the normal form above.
    const std::vector<std::string>& paths() const { return kept_; }

    // Exactly this path is kept.
    bool IsKept(std::string_view path) const;
    // A kept path lies below this folder: its entries must be looked at.
    bool HoldsKept(std::string_view folder) const;
    // The path is kept, or lies inside a kept folder.
    bool Covers(std::string_view path) const;
    // The same for `name` in `folder`, without joining them unless needed.
    bool Covers(std::string_view folder, std::string_view name) const;

private:
    std::vector<std::string> kept_;       // sorted
    std::vector<std::string> ancestors_;  // every folder above a kept path, sorted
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
    std::string path_;  // the folder's, as the walk compared it
    bool covered_ = false;
    bool holds_ = false;
};

}  // namespace tarnwell
