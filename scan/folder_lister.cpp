#include "scan/folder_lister.h"

#include <algorithm>
#include <cerrno>

namespace tarnwell {

using platform::EntryType;
using platform::Folder;

bool ContainsUpperAscii(std::string_view name, std::string_view upperNeedle) {
    if (name.size() < upperNeedle.size()) return false;
    for (size_t i = 0; i + upperNeedle.size() <= name.size(); ++i) {
        size_t k = 0;
        for (; k < upperNeedle.size(); ++k) {
            char c = name[i + k];
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
            if (c != upperNeedle[k]) break;
        }
        if (k == upperNeedle.size()) return true;
    }
    return false;
}

int FolderLister::List(Folder& folder, ListedFolder& out) {
    for (;;) {
        errno = 0;
        if (!folder.List(listing_)) break;
        for (platform::FolderEntry e : listing_) {
            const std::string_view name = e.name;
            const bool hidden = name[0] == '.';
            if ((hidden && !dotMasks_) || !folder.Resolve(e)) continue;
            if (e.type == EntryType::Folder) {
                if (!hidden && !ContainsUpperAscii(name, "RECYCLER")) {
                    out.children.append(reinterpret_cast<const char*>(&e.ino), sizeof e.ino);
                    out.children.append(name.data(), name.size() + 1);
                    ++out.subfolders;
                }
                continue;
            }
            if (e.type != EntryType::File && e.type != EntryType::Link) continue;
            if (!masks_.Match(name, match_) || ContainsUpperAscii(name, "DATA.BAK")) continue;
            if (hidden && !AnyDotMask()) continue;
            platform::FileStatus st;
            if (!folder.Status(name.data(), st)) continue;  // gone since it was listed
            if (st.type != EntryType::File && st.type != EntryType::Link) continue;
            if (st.modifiedNs > modifiedBefore_) continue;  // younger than the age limit
            auto index = static_cast<uint32_t>(out.files.size());
            out.files.push_back({static_cast<uint32_t>(out.names.size()), static_cast<uint32_t>(name.size()),
                                 st.size, st.id.dev, st.id.ino, st.birthNs, st.modifiedNs, st.owner,
                                 st.type == EntryType::Link});
            out.names.append(name);
            match_.ForEach([&](size_t m) {
                if (!hidden || masks_.IsDotMask(m)) out.hits.push_back({static_cast<uint32_t>(m), index});
            });
        }
    }
    const int err = errno;
    std::stable_sort(out.hits.begin(), out.hits.end(),
                     [](const ListedFolder::Hit& a, const ListedFolder::Hit& b) { return a.mask < b.mask; });
    return err;
}

}  // namespace tarnwell
