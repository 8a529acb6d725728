#include "scan/scanner.h"

#include "platform/mounts.h"
#include "platform/paths.h"
#include "platform/trash_folders.h"

#include <algorithm>
#include <climits>
#include <sys/sysmacros.h>
#include <cerrno>
#include <cstdio>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <memory>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace tarnwell {

namespace {

constexpr size_t kListBuffer = 64 * 1024;
// Levels deeper than this many below the deepest one give their descriptor back and
// reopen it through ".." on the way up, so a walk holds at most this many plus one.
constexpr size_t kOpenLevels = 48;

struct Dirent64 {
    uint64_t d_ino;
    int64_t d_off;
    unsigned short d_reclen;
    unsigned char d_type;
    char d_name[1];  // really as long as the record
};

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
    int fd = -1;
    dev_t dev = 0;
    ino_t ino = 0;
    bool measured = true;  // dev/ino from fstat, not taken over from the listing
    size_t pathLen = 0;
    // Sub-folders still to enter: per folder its inode number as listed (8 bytes),
    // then its name ended by '\0'.
    std::string children;
    size_t next = 0;  // offset of the next one in `children`
    std::shared_ptr<const FoundFolder> folder;  // made when rows of it or below it need one
};

constexpr int kDirFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

class Walker {
public:
    Walker(const MaskSet& masks, const std::atomic<bool>& running, const ScanCallbacks& cb)
        : masks_(masks), running_(running), cb_(cb), buf_(new char[kListBuffer]) {
        lastFlush_ = std::chrono::steady_clock::now();
        mounts_ = platform::ReadMountTable();
        automounts_ = platform::PendingAutomounts(mounts_);
        std::vector<std::string> keepOut = platform::UserTrashFolders(mounts_);
        keepOut.insert(keepOut.end(), cb_.keepOut.begin(), cb_.keepOut.end());
        for (const std::string& path : keepOut) {
            struct stat st {};
            char* real = ::realpath(path.c_str(), nullptr);
            if (real && ::stat(real, &st) == 0 && S_ISDIR(st.st_mode))
                keepOut_.push_back(KeptOut{st.st_dev, st.st_ino, std::string(BaseName(real))});
            std::free(real);
        }
    }
    ~Walker() {
        for (Level& l : stack_)
            if (l.fd >= 0) ::close(l.fd);
    }

    ScanResult Run(const std::vector<std::string>& places) {
        for (const std::string& place : places) WalkPlace(place);
        Flush();
        result_.stopped = !running_.load(std::memory_order_relaxed);
        return std::move(result_);
    }

private:
    void WalkPlace(const std::string& place) {
        int fd = ::open(place.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        struct stat st {};
        if (fd < 0 || ::fstat(fd, &st) != 0) {
            UnreachablePlace u{place, errno};
            if (fd >= 0) ::close(fd);
            result_.unreachable.push_back(u);
            if (cb_.unreachable) cb_.unreachable(u);
            return;
        }
        if (IsVirtual(fd, st.st_dev) || InsideKeptOut(fd, st)) {
            ::close(fd);
            return;
        }
        path_ = place;
        stack_.push_back(Level{fd, st.st_dev, st.st_ino, true, path_.size(), {}, 0, nullptr});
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
            Enter(top, std::string_view(name, nameLen), static_cast<ino_t>(ino));
        }
    }

    // devtmpfs and ramfs share tmpfs's magic number, so the mount table (read once,
    // when the walk starts) has the last word.
    bool IsVirtual(int fd, dev_t dev) {
        for (const Device& d : devices_)
            if (d.dev == dev) return d.isVirtual;
        struct statfs sf {};
        bool known = ::fstatfs(fd, &sf) == 0;
        bool v = known && platform::IsVirtualFileSystemMagic(static_cast<int64_t>(sf.f_type));
        if (!v) {
            for (const auto& m : mounts_)
                if (makedev(m.major, m.minor) == dev && platform::IsVirtualFileSystem(m.fstype)) v = true;
        }
        devices_.push_back(Device{dev, v, known && platform::ListsExactInodes(static_cast<int64_t>(sf.f_type))});
        return v;
    }

    // Whether a folder's inode number as listed is its identity on `dev` (seen
    // by IsVirtual when the walk reached that file system).
    bool ListedInoIsExact(dev_t dev) const {
        for (const Device& d : devices_)
            if (d.dev == dev) return d.exactListing;
        return false;
    }

    bool IsKeptOut(dev_t dev, ino_t ino) const {
        for (const KeptOut& k : keepOut_)
            if (k.dev == dev && k.ino == ino) return true;
        return false;
    }

    // A selected place that is a Trash folder or the junk folder, or lies inside one.
    bool InsideKeptOut(int placeFd, const struct stat& place) const {
        if (keepOut_.empty()) return false;
        if (IsKeptOut(place.st_dev, place.st_ino)) return true;
        int fd = ::openat(placeFd, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        struct stat below = place;
        bool inside = false;
        for (int depth = 0; fd >= 0 && depth < 4096 && !inside; ++depth) {
            struct stat st {};
            if (::fstat(fd, &st) != 0 || (st.st_dev == below.st_dev && st.st_ino == below.st_ino)) break;  // the root
            inside = IsKeptOut(st.st_dev, st.st_ino);
            int up = ::openat(fd, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            ::close(fd);
            fd = up;
            below = st;
        }
        if (fd >= 0) ::close(fd);
        return inside;
    }

    // A sub-folder that is a Trash folder or the junk folder. Names and listed inode
    // numbers sort out the few candidates; the open folder's own identity decides.
    bool IsKeptOutChild(int fd, std::string_view name, ino_t listedIno) const {
        bool candidate = false;
        for (const KeptOut& k : keepOut_)
            if (k.ino == listedIno || k.name == name) candidate = true;
        if (!candidate) return false;
        struct stat st {};
        return ::fstat(fd, &st) != 0 || IsKeptOut(st.st_dev, st.st_ino);
    }

    // Opens a sub-folder; `sameMount` tells that it lies on the parent's mount, which
    // the kernel checks for free with RESOLVE_NO_XDEV where openat2 exists.
    int OpenChild(int parentFd, const char* name, bool& sameMount) {
        sameMount = false;
        if (useOpenat2_) {
            open_how how{};
            how.flags = kDirFlags;
            how.resolve = RESOLVE_NO_XDEV | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
            long fd = ::syscall(SYS_openat2, parentFd, name, &how, sizeof how);
            if (fd >= 0) {
                sameMount = true;
                return static_cast<int>(fd);
            }
            if (errno == ENOSYS || errno == EPERM) useOpenat2_ = false;  // old kernel or a filter
            if (errno == ENOENT || errno == ENOTDIR || errno == EACCES || errno == ELOOP) return -1;
        }
        return ::openat(parentFd, name, kDirFlags);
    }

    // `name` is followed by a '\0' in the parent's list; `listedIno` is its inode
    // number from the listing.
    void Enter(Level& parent, std::string_view name, ino_t listedIno) {
        if (!automounts_.empty() && IsPendingAutomount(name)) return;
        bool sameMount;
        int fd = OpenChild(parent.fd, name.data(), sameMount);
        if (fd < 0) return;
        if (!keepOut_.empty() && IsKeptOutChild(fd, name, listedIno)) {
            ::close(fd);
            return;
        }
        Level level{fd, parent.dev, listedIno, false, 0, {}, 0, nullptr};
        if (!sameMount) {
            // Another mount: measure it, keep out of virtual file systems and out of
            // folders already open further up (a bind mount inside itself). Within one
            // mount folders cannot form a loop.
            struct stat st {};
            if (::fstat(fd, &st) != 0) {
                ::close(fd);
                return;
            }
            // Levels still carry the listing's inode number, which overlayfs and btrfs
            // subvolumes give otherwise than fstat; the compare below needs exact ones.
            for (Level& l : stack_) Measure(l);
            if (st.st_dev != parent.dev && IsVirtual(fd, st.st_dev)) {
                ::close(fd);
                return;
            }
            for (const Level& l : stack_)
                if (l.ino == st.st_ino && l.dev == st.st_dev) {
                    ::close(fd);
                    return;
                }
            level.dev = st.st_dev;
            level.ino = st.st_ino;
            level.measured = true;
        }
        if (path_.empty() || path_.back() != '/') path_ += '/';
        path_ += name;
        level.pathLen = path_.size();
        stack_.push_back(std::move(level));
        if (stack_.size() > kOpenLevels + 1) {
            Level& far = stack_[stack_.size() - kOpenLevels - 2];
            if (far.fd >= 0) {
                Measure(far);  // to know it again through ".."
                ::close(far.fd);
                far.fd = -1;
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
        if (!level.folder) {
            if (!ListedInoIsExact(level.dev)) Measure(level);
            auto folder = std::make_shared<FoundFolder>();
            folder->path.assign(path_, 0, level.pathLen);
            if (i > 0) folder->parent = FolderAt(i - 1);
            folder->dev = level.dev;
            folder->ino = level.ino;
            level.folder = std::move(folder);
        }
        return level.folder;
    }

    static void Measure(Level& level) {
        struct stat st {};
        if (level.measured || level.fd < 0 || ::fstat(level.fd, &st) != 0) return;
        level.dev = st.st_dev;
        level.ino = st.st_ino;
        level.measured = true;
    }

    void Pop() {
        Level child = std::move(stack_.back());
        stack_.pop_back();
        if (!stack_.empty()) {
            Level& parent = stack_.back();
            path_.resize(parent.pathLen);
            if (parent.fd < 0) Reopen(parent, child.fd);
        }
        if (child.fd >= 0) ::close(child.fd);
    }

    // Gets a descriptor back for a level that gave its own away: through the
    // child's "..", else by path; only when it is still the same folder.
    void Reopen(Level& level, int childFd) {
        int fd = childFd >= 0 ? ::openat(childFd, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
        // A level that gave its descriptor away was measured first (see Enter).
        struct stat st {};
        if (fd >= 0 && (::fstat(fd, &st) != 0 || st.st_dev != level.dev || st.st_ino != level.ino)) {
            ::close(fd);
            fd = -1;
        }
        if (fd < 0) {
            fd = ::open(path_.c_str(), kDirFlags);
            if (fd >= 0 && (::fstat(fd, &st) != 0 || st.st_dev != level.dev || st.st_ino != level.ino)) {
                ::close(fd);
                fd = -1;
            }
        }
        level.fd = fd;
        if (fd < 0) level.next = level.children.size();  // moved away meanwhile: leave the rest of it
    }

    struct File {
        uint32_t nameOffset;
        uint32_t nameLen;
        uint64_t size;
        uint64_t dev;
        uint64_t ino;
        int64_t birthNs;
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
        for (;;) {
            long n = ::syscall(SYS_getdents64, level.fd, buf_.get(), kListBuffer);
            if (n <= 0) break;  // the end, or a folder that cannot be read further
            for (long off = 0; off < n;) {
                auto* d = reinterpret_cast<Dirent64*>(buf_.get() + off);
                off += d->d_reclen;
                const char* name = d->d_name;
                if (name[0] == '.') continue;
                size_t len = std::strlen(name);
                unsigned char type = d->d_type;
                uint64_t ino = d->d_ino;
                if (type == DT_UNKNOWN) {
                    struct stat st {};
                    if (::fstatat(level.fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
                    type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISREG(st.st_mode) ? DT_REG : S_ISLNK(st.st_mode) ? DT_LNK : DT_FIFO;
                    ino = st.st_ino;
                }
                std::string_view nv(name, len);
                if (type == DT_DIR) {
                    if (!ContainsUpperAscii(nv, "RECYCLER")) {
                        level.children.append(reinterpret_cast<const char*>(&ino), sizeof ino);
                        level.children.append(name, len + 1);
                    }
                    continue;
                }
                if (type != DT_REG && type != DT_LNK) continue;
                if (!masks_.Match(nv, match_) || ContainsUpperAscii(nv, "DATA.BAK")) continue;
                struct statx sx {};
                if (::statx(level.fd, name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT,
                            STATX_TYPE | STATX_SIZE | STATX_INO | STATX_BTIME, &sx) != 0)
                    continue;  // gone since it was listed
                if (!S_ISREG(sx.stx_mode) && !S_ISLNK(sx.stx_mode)) continue;
                auto index = static_cast<uint32_t>(files_.size());
                int64_t birth = (sx.stx_mask & STATX_BTIME)
                                    ? static_cast<int64_t>(sx.stx_btime.tv_sec) * 1000000000 + sx.stx_btime.tv_nsec
                                    : 0;
                files_.push_back(File{static_cast<uint32_t>(names_.size()), static_cast<uint32_t>(len), sx.stx_size,
                                      makedev(sx.stx_dev_major, sx.stx_dev_minor), sx.stx_ino, birth,
                                      S_ISLNK(sx.stx_mode)});
                names_.append(name, len);
                match_.ForEach([&](size_t m) { hits_.push_back(Hit{static_cast<uint32_t>(m), index}); });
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
            row.link = f.link;
            pending_.push_back(std::move(row));
            ++result_.filesFound;
            result_.foundBytes += f.size;
        }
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
    const std::atomic<bool>& running_;
    const ScanCallbacks& cb_;
    std::unique_ptr<char[]> buf_;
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
        dev_t dev;
        ino_t ino;
        std::string name;  // of the real folder, as the walk lists it
    };
    std::vector<KeptOut> keepOut_;
    bool useOpenat2_ = true;
    struct Device {
        dev_t dev;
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

ScanResult ScanAll(const std::vector<std::string>& places, const MaskSet& masks, FoundFiles& out,
                   const std::atomic<bool>* running, std::function<void(const ScanStatus&)> progress,
                   std::vector<std::string> keepOut) {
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
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return nullptr;
    auto folder = std::make_shared<FoundFolder>();
    folder->path = path;
    folder->dev = st.st_dev;
    folder->ino = st.st_ino;
    return folder;
}

std::string FilesFoundText(uint32_t filesFound) { return "Files found: " + std::to_string(filesFound); }

std::string FormatKiloBytes(uint64_t bytes, std::string_view groupSeparator, std::string_view decimalPoint) {
    // bytes / 1024 written out exactly: the whole KiB, then ten decimals, as
    // 1/1024 = 0.0009765625. Rounding the digits, not a double, keeps halves going
    // up (128 bytes are 0.13 KiB).
    char frac[16];
    std::snprintf(frac, sizeof frac, "%010llu", static_cast<unsigned long long>(bytes % 1024 * 9765625));
    std::string digits = std::to_string(bytes / 1024) + frac;
    size_t whole = digits.size() - 10;
    // Two decimals, but no more than twelve significant digits in all.
    const size_t keep = std::min<size_t>(whole + 2, 12);
    const bool up = digits[keep] >= '5';
    digits.resize(keep);
    for (size_t i = keep; up && i-- > 0;) {
        if (digits[i] != '9') {
            ++digits[i];
            break;
        }
        digits[i] = '0';
        if (i == 0) {
            digits.insert(digits.begin(), '1');
            ++whole;
        }
    }
    if (whole > 12) {
        // d.ddddddddddd, trailing zeros dropped: "4.50359962737E15".
        std::string mant = digits.substr(0, 12);
        while (mant.size() > 1 && mant.back() == '0') mant.pop_back();
        if (mant.size() > 1) mant.insert(1, decimalPoint);
        return mant + "E" + std::to_string(whole - 1);
    }
    std::string out;
    for (size_t i = 0; i < whole; ++i) {
        if (i > 0 && (whole - i) % 3 == 0) out += groupSeparator;
        out += digits[i];
    }
    out += decimalPoint;
    out += digits.substr(whole);
    out.resize(out.size() + (whole + 2 - digits.size()), '0');
    return out;
}

std::string FilesSizeText(uint64_t foundBytes, std::string_view groupSeparator, std::string_view decimalPoint) {
    return "Files size: " + FormatKiloBytes(foundBytes, groupSeparator, decimalPoint) + "Kb";
}

NumberSeparators CurrentNumberSeparators() {
    NumberSeparators s;
    const lconv* lc = std::localeconv();
    if (!lc) return s;
    if (lc->decimal_point && *lc->decimal_point) s.decimal = lc->decimal_point;
    if (lc->thousands_sep && lc->grouping && *lc->grouping > 0 && *lc->grouping != CHAR_MAX)
        s.group = lc->thousands_sep;
    return s;
}

}  // namespace tarnwell
