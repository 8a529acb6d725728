#include "scan/scanner.h"

#include "platform/folder.h"
#include "platform/mounts.h"
#include "platform/paths.h"
#include "platform/trash_folders.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

namespace tarnwell {

namespace {

using platform::EntryType;
using platform::FileId;
using platform::Folder;
using platform::Links;

// Levels deeper than this many below the deepest one give their descriptor back and
// reopen it through ".." on the way up, so a walk holds at most this many plus one.
constexpr size_t kOpenLevels = 48;

// ASCII letters compared without case; other bytes as they are.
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

struct Level {
    Folder folder;  // closed while the level has given its descriptor away
    FileId id;
    bool measured = true;  // id read from the open folder, not taken over from the listing
    size_t pathLen = 0;
    // Sub-folders still to enter: per folder its inode number as listed (8 bytes),
    // then its name ended by '\0'.
    std::string children;
    size_t next = 0;  // offset of the next one in `children`
    std::shared_ptr<const FoundFolder> found;  // made when rows of it or below it need one
};

class Walker {
public:
    Walker(const MaskSet& masks, const std::atomic<bool>& running, const ScanCallbacks& cb)
        : masks_(masks),
          dotMasks_(masks.HasDotMasks()),
          running_(running),
          cb_(cb),
          modifiedBefore_(cb.modifiedBeforeNs) {
        lastFlush_ = std::chrono::steady_clock::now();
        mounts_ = platform::ReadMountTable();
        automounts_ = platform::PendingAutomounts(mounts_);
    }

    ScanResult Run(const std::vector<std::string>& places) {
        FindKeptOut(places);
        for (const std::string& place : places) WalkPlace(place);
        Flush();
        result_.stopped = !running_.load(std::memory_order_relaxed);
        return std::move(result_);
    }

private:
    // The Trash folders matter only where the walk goes: the home trash, and the
    // top-directory trashes of the file systems that hold a selected place. Those
    // of file systems met inside a place are hidden folders, never entered, so
    // other mounts (a stalled network share among them) are not touched.
    void FindKeptOut(const std::vector<std::string>& places) {
        std::vector<platform::MountInfo> holding;
        for (const std::string& place : places) {
            std::string real = platform::RealPath(place);
            for (const auto& m : mounts_) {
                bool holds = m.target == "/" || real == m.target ||
                             (real.size() > m.target.size() && real.compare(0, m.target.size(), m.target) == 0 &&
                              real[m.target.size()] == '/');
                if (holds && !real.empty()) holding.push_back(m);
            }
        }
        std::vector<std::string> keepOut = platform::UserTrashFolders(holding);
        keepOut.insert(keepOut.end(), cb_.keepOut.begin(), cb_.keepOut.end());
        for (const std::string& path : keepOut) {
            platform::FileStatus st;
            std::string real = platform::RealPath(path);
            if (!real.empty() && platform::StatusOf(real, Links::kFollow, st) && st.type == EntryType::Folder)
                keepOut_.push_back(KeptOut{st.id, std::string(BaseName(real))});
        }
    }

    void WalkPlace(const std::string& place) {
        Folder folder = Folder::Open(place, Links::kFollow);
        FileId id;
        if (!folder || !folder.Identity(id)) {
            UnreachablePlace u{place, errno};
            result_.unreachable.push_back(u);
            if (cb_.unreachable) cb_.unreachable(u);
            return;
        }
        if (IsVirtual(folder, id.dev) || InsideKeptOut(folder, id)) return;
        path_ = place;
        stack_.push_back(Level{std::move(folder), id, true, path_.size(), {}, 0, nullptr});
        ListFolder(stack_.back());
        MaybeFlush();
        while (!stack_.empty()) {
            Level& top = stack_.back();
            if (top.next >= top.children.size() || !running_.load(std::memory_order_relaxed)) {
                Pop();
                continue;
            }
            uint64_t ino;
            std::memcpy(&ino, top.children.data() + top.next, sizeof ino);
            const char* name = top.children.c_str() + top.next + sizeof ino;
            size_t nameLen = std::strlen(name);
            top.next += sizeof ino + nameLen + 1;
            Enter(top, std::string_view(name, nameLen), ino);
        }
    }

    // devtmpfs and ramfs share tmpfs's magic number, so the mount table (read once,
    // when the walk starts) has the last word.
    bool IsVirtual(const Folder& folder, uint64_t dev) {
        for (const Device& d : devices_)
            if (d.dev == dev) return d.isVirtual;
        const platform::FileSystemFacts fs = folder.FileSystem();
        bool v = fs.isVirtual;
        if (!v) {
            for (const auto& m : mounts_)
                if (platform::DeviceNumber(m.major, m.minor) == dev && platform::IsVirtualFileSystem(m.fstype))
                    v = true;
        }
        devices_.push_back(Device{dev, v, fs.listsExactInodes});
        return v;
    }

    // Whether a folder's inode number as listed is its identity on `dev` (seen
    // by IsVirtual when the walk reached that file system).
    bool ListedInoIsExact(uint64_t dev) const {
        for (const Device& d : devices_)
            if (d.dev == dev) return d.exactListing;
        return false;
    }

    bool IsKeptOut(const FileId& id) const {
        for (const KeptOut& k : keepOut_)
            if (k.id == id) return true;
        return false;
    }

    // A selected place that is a Trash folder or the junk folder, or lies inside one.
    bool InsideKeptOut(const Folder& place, const FileId& placeId) const {
        if (keepOut_.empty()) return false;
        if (IsKeptOut(placeId)) return true;
        Folder folder = place.OpenParent();
        FileId below = placeId;
        bool inside = false;
        for (int depth = 0; folder && depth < 4096 && !inside; ++depth) {
            FileId id;
            if (!folder.Identity(id) || id == below) break;  // the root
            inside = IsKeptOut(id);
            folder = folder.OpenParent();
            below = id;
        }
        return inside;
    }

    // A sub-folder that is a Trash folder or the junk folder. Names and listed inode
    // numbers sort out the few candidates; the open folder's own identity decides.
    bool IsKeptOutChild(const Folder& folder, std::string_view name, uint64_t listedIno) const {
        bool candidate = false;
        for (const KeptOut& k : keepOut_)
            if (k.id.ino == listedIno || k.name == name) candidate = true;
        if (!candidate) return false;
        FileId id;
        return !folder.Identity(id) || IsKeptOut(id);
    }

    // `name` is followed by a '\0' in the parent's list; `listedIno` is its inode
    // number from the listing.
    void Enter(Level& parent, std::string_view name, uint64_t listedIno) {
        if (!automounts_.empty() && IsPendingAutomount(name)) return;
        bool sameMount;
        Folder folder = parent.folder.OpenChild(name.data(), sameMount);
        if (!folder) return;
        if (!keepOut_.empty() && IsKeptOutChild(folder, name, listedIno)) return;
        Level level{std::move(folder), FileId{parent.id.dev, listedIno}, false, 0, {}, 0, nullptr};
        if (!sameMount) {
            // Another mount: measure it, keep out of virtual file systems and out of
            // folders already open further up (a bind mount inside itself). Within one
            // mount folders cannot form a loop.
            FileId id;
            if (!level.folder.Identity(id)) return;
            // Levels still carry the listing's inode number, which overlayfs and btrfs
            // subvolumes give otherwise than fstat; the compare below needs exact ones.
            for (Level& l : stack_) Measure(l);
            if (id.dev != parent.id.dev && IsVirtual(level.folder, id.dev)) return;
            for (const Level& l : stack_)
                if (l.id == id) return;
            level.id = id;
            level.measured = true;
        }
        if (path_.empty() || path_.back() != '/') path_ += '/';
        path_ += name;
        level.pathLen = path_.size();
        stack_.push_back(std::move(level));
        if (stack_.size() > kOpenLevels + 1) {
            Level& far = stack_[stack_.size() - kOpenLevels - 2];
            if (far.folder) {
                Measure(far);  // to know it again through ".."
                far.folder.Close();
            }
        }
        ListFolder(stack_.back());
        MaybeFlush();
    }

    bool IsPendingAutomount(std::string_view name) const {
        std::string child = path_;
        if (child.empty() || child.back() != '/') child += '/';
        child += name;
        for (const auto& target : automounts_)
            if (target == child) return true;
        return false;
    }

    // The folder record of stack_[i], with those of the levels above it.
    std::shared_ptr<const FoundFolder> FolderAt(size_t i) {
        Level& level = stack_[i];
        if (!level.found) {
            if (!ListedInoIsExact(level.id.dev)) Measure(level);
            auto folder = std::make_shared<FoundFolder>();
            folder->path.assign(path_, 0, level.pathLen);
            if (i > 0) folder->parent = FolderAt(i - 1);
            folder->dev = level.id.dev;
            folder->ino = level.id.ino;
            level.found = std::move(folder);
        }
        return level.found;
    }

    static void Measure(Level& level) {
        if (level.measured || !level.folder || !level.folder.Identity(level.id)) return;
        level.measured = true;
    }

    void Pop() {
        Level child = std::move(stack_.back());
        stack_.pop_back();
        if (!stack_.empty()) {
            Level& parent = stack_.back();
            path_.resize(parent.pathLen);
            if (!parent.folder) Reopen(parent, child.folder);
        }
    }

    // Gets a descriptor back for a level that gave its own away: through the
    // child's "..", else by path; only when it is still the same folder.
    void Reopen(Level& level, const Folder& child) {
        // A level that gave its descriptor away was measured first (see Enter).
        auto same = [&](const Folder& f) {
            FileId id;
            return f && f.Identity(id) && id == level.id;
        };
        Folder folder = child ? child.OpenParent() : Folder();
        if (!same(folder)) {
            folder = Folder::Open(path_, Links::kNoFollow);
            if (!same(folder)) folder.Close();
        }
        level.folder = std::move(folder);
        if (!level.folder) level.next = level.children.size();  // moved away meanwhile: leave the rest of it
    }

    struct File {
        uint32_t nameOffset;
        uint32_t nameLen;
        uint64_t size;
        uint64_t dev;
        uint64_t ino;
        int64_t birthNs;
        int64_t modifiedNs;
        uint32_t owner;
        bool link;
    };
    struct Hit {
        uint32_t mask;
        uint32_t file;
    };

    // Lists one folder: its matching files become rows, its sub-folders are kept
    // for later, in listing order.
    void ListFolder(Level& level) {
        names_.clear();
        files_.clear();
        hits_.clear();
        while (level.folder.List(listing_)) {
            for (platform::FolderEntry e : listing_) {
                const std::string_view name = e.name;
                const bool hidden = name[0] == '.';
                if ((hidden && !dotMasks_) || !level.folder.Resolve(e)) continue;
                if (e.type == EntryType::Folder) {
                    if (!hidden && !ContainsUpperAscii(name, "RECYCLER")) {
                        level.children.append(reinterpret_cast<const char*>(&e.ino), sizeof e.ino);
                        level.children.append(name.data(), name.size() + 1);
                    }
                    continue;
                }
                if (e.type != EntryType::File && e.type != EntryType::Link) continue;
                if (!masks_.Match(name, match_) || ContainsUpperAscii(name, "DATA.BAK")) continue;
                if (hidden && !AnyDotMask()) continue;
                platform::FileStatus st;
                if (!level.folder.Status(name.data(), st)) continue;  // gone since it was listed
                if (st.type != EntryType::File && st.type != EntryType::Link) continue;
                if (st.modifiedNs > modifiedBefore_) continue;  // younger than the age limit
                auto index = static_cast<uint32_t>(files_.size());
                files_.push_back(File{static_cast<uint32_t>(names_.size()), static_cast<uint32_t>(name.size()), st.size,
                                      st.id.dev, st.id.ino, st.birthNs, st.modifiedNs, st.owner,
                                      st.type == EntryType::Link});
                names_.append(name);
                match_.ForEach([&](size_t m) {
                    if (!hidden || masks_.IsDotMask(m)) hits_.push_back(Hit{static_cast<uint32_t>(m), index});
                });
            }
        }
        if (hits_.empty()) return;
        // Mask order first; listing order within a mask.
        std::stable_sort(hits_.begin(), hits_.end(), [](const Hit& a, const Hit& b) { return a.mask < b.mask; });
        auto folder = FolderAt(stack_.size() - 1);
        for (const Hit& h : hits_) {
            const File& f = files_[h.file];
            FoundFileEntry row;
            row.name.assign(names_, f.nameOffset, f.nameLen);
            row.folder = folder;
            row.size = f.size;
            row.dev = f.dev;
            row.ino = f.ino;
            row.birthNs = f.birthNs;
            row.modifiedNs = f.modifiedNs;
            row.owner = f.owner;
            row.link = f.link;
            row.mask = h.mask;
            pending_.push_back(std::move(row));
            ++result_.filesFound;
            result_.foundBytes += f.size;
        }
    }

    bool AnyDotMask() const {
        bool any = false;
        match_.ForEach([&](size_t m) { any = any || masks_.IsDotMask(m); });
        return any;
    }

    void MaybeFlush() {
        auto now = std::chrono::steady_clock::now();
        if (cb_.interval.count() > 0 && now - lastFlush_ < cb_.interval) return;
        lastFlush_ = now;
        Flush();
    }

    void Flush() {
        if (!pending_.empty()) {
            if (cb_.rows) cb_.rows(pending_);
            pending_.clear();
        }
        if (cb_.progress) {
            status_.folder.assign(path_);
            status_.filesFound = result_.filesFound;
            status_.foundBytes = result_.foundBytes;
            cb_.progress(status_);
        }
    }

    const MaskSet& masks_;
    const bool dotMasks_;  // hidden files are tried only then, and only on these masks
    const std::atomic<bool>& running_;
    const ScanCallbacks& cb_;
    const int64_t modifiedBefore_;
    platform::Listing listing_;
    MaskMatch match_;
    std::string path_;
    std::vector<Level> stack_;
    std::string names_;
    std::vector<File> files_;
    std::vector<Hit> hits_;
    FoundFiles pending_;
    ScanStatus status_;
    ScanResult result_;
    std::chrono::steady_clock::time_point lastFlush_;
    std::vector<platform::MountInfo> mounts_;
    std::vector<std::string> automounts_;
    struct KeptOut {
        FileId id;
        std::string name;  // of the real folder, as the walk lists it
    };
    std::vector<KeptOut> keepOut_;
    struct Device {
        uint64_t dev;
        bool isVirtual;
        bool exactListing;
    };
    std::vector<Device> devices_;
};

}  // namespace

ScanResult Scan(const std::vector<std::string>& places, const MaskSet& masks, const std::atomic<bool>& running,
                const ScanCallbacks& callbacks) {
    Walker walker(masks, running, callbacks);
    return walker.Run(places);
}

int64_t AgeCutOff(uint32_t days, std::chrono::system_clock::time_point start) {
    if (days == 0) return kAnyAge;
    constexpr uint64_t kDayNs = uint64_t{24} * 3600 * 1000000000;
    const auto startNs = static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(start.time_since_epoch()).count());
    // Counted in unsigned steps from the earliest time there is, where wrapping is
    // defined; a limit that reaches beyond it stops there.
    const uint64_t sinceEarliest = startNs - static_cast<uint64_t>(INT64_MIN);
    if (days > sinceEarliest / kDayNs) return INT64_MIN;
    return static_cast<int64_t>(startNs - days * kDayNs);
}

ScanResult ScanAll(const std::vector<std::string>& places, const MaskSet& masks, FoundFiles& out,
                   const std::atomic<bool>* running, std::function<void(const ScanStatus&)> progress,
                   std::vector<std::string> keepOut, int64_t modifiedBeforeNs) {
    const std::atomic<bool> always{true};
    std::vector<FoundFiles> batches;
    size_t total = 0;
    ScanCallbacks cb;
    cb.rows = [&](FoundFiles& rows) {
        total += rows.size();
        batches.push_back(std::move(rows));
    };
    cb.progress = std::move(progress);
    cb.keepOut = std::move(keepOut);
    cb.modifiedBeforeNs = modifiedBeforeNs;
    ScanResult result = Scan(places, masks, running ? *running : always, cb);
    out.clear();
    out.shrink_to_fit();
    out.reserve(total);
    for (auto& batch : batches) {
        std::move(batch.begin(), batch.end(), std::back_inserter(out));
        FoundFiles().swap(batch);  // give each batch back as soon as it is copied
    }
    return result;
}

std::shared_ptr<const FoundFolder> PlaceFolder(const std::string& path) {
    platform::FileStatus st;
    if (!platform::StatusOf(path, Links::kFollow, st) || st.type != EntryType::Folder) return nullptr;
    auto folder = std::make_shared<FoundFolder>();
    folder->path = path;
    folder->dev = st.id.dev;
    folder->ino = st.id.ino;
    return folder;
}

}  // namespace tarnwell
