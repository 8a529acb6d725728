/*
 * Reads the kernel's per-process mount table into MountInfo records and answers what walks ask of
 * it: which file systems hold no user files, whose folder listings give trustworthy inode numbers
 * or end markers, which automount points are still untriggered, and which mount holds a path.
 * PendingAutomounts and MountPointOf take the table from ReadMountTable and rely on it keeping the
 * file's order. The magic-number tests take a statfs f_type and need no table.
 */
#include "platform/mounts.h"

#include "platform/atomic_file.h"

#include <linux/magic.h>
#include <sstream>
#include <sys/sysmacros.h>

namespace tarnwell::platform {

namespace {
// mountinfo escapes blanks, tabs, newlines and backslashes as \ooo.
std::string Unescape(const std::string& s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        // Decodes a backslash followed by exactly three octal digits into one byte and keeps any
        // other backslash as it is: "/mnt/my\040disk" gives "/mnt/my disk", since 0*64+4*8+0 is
        // 32, a blank.
        if (s[i] == '\\' && i + 3 < s.size() && s[i + 1] >= '0' && s[i + 1] <= '7' && s[i + 2] >= '0' &&
            s[i + 2] <= '7' && s[i + 3] >= '0' && s[i + 3] <= '7') {
            out.push_back(static_cast<char>((s[i + 1] - '0') * 64 + (s[i + 2] - '0') * 8 + (s[i + 3] - '0')));
            i += 3;
        } else {
            out.push_back(s[i]);
        }
    }
    return out;
}
}  // namespace

std::vector<MountInfo> ReadMountTable() {
    std::vector<MountInfo> table;
    std::string text;
    // An unreadable mountinfo gives an empty table, not an error.
    if (!ReadWholeFile("/proc/self/mountinfo", text)) return table;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        // id parent major:minor root target options [optional...] - fstype source superopts
        std::istringstream f(line);
        std::string id, parent, devno, root, target, options, field;
        // Lines too short for the six fixed fields are skipped.
        if (!(f >> id >> parent >> devno >> root >> target >> options)) continue;
        // Skips any number of optional fields up to the "-" separator; a line with no separator
        // leaves the stream failed, so the fstype read below fails and the line is dropped.
        while (f >> field && field != "-") {
        }
        MountInfo m;
        if (!(f >> m.fstype)) continue;
        // A missing source leaves it empty and keeps the entry.
        f >> m.source;
        auto colon = devno.find(':');
        // A device field without a colon drops the line.
        if (colon == std::string::npos) continue;
        m.major = static_cast<unsigned>(std::stoul(devno.substr(0, colon)));
        m.minor = static_cast<unsigned>(std::stoul(devno.substr(colon + 1)));
        m.root = Unescape(root);
        m.target = Unescape(target);
        m.source = Unescape(m.source);
        table.push_back(std::move(m));
    }
    return table;
}

uint64_t DeviceNumber(unsigned major, unsigned minor) { return makedev(major, minor); }

bool IsVirtualFileSystem(std::string_view t) {
    static constexpr std::string_view kVirtual[] = {
        "proc",   "sysfs",     "devtmpfs",  "devpts",     "cgroup",   "cgroup2",    "securityfs", "debugfs",
        "tracefs", "configfs", "fusectl",   "pstore",     "bpf",      "mqueue",     "hugetlbfs",  "autofs",
        "binfmt_misc", "efivarfs", "selinuxfs", "rpc_pipefs", "nsfs", "ramfs", "devfs", "usbfs",
        // The desktop's FUSE views: remote shares (gvfs) and a second view of the
        // user's own files (the document portal). Walking them is slow or doubles rows.
        "fuse.gvfsd-fuse", "fuse.gvfs-fuse-daemon", "fuse.portal"};
    for (auto v : kVirtual)
        if (t == v) return true;
    return false;
}

bool IsVirtualFileSystemMagic(int64_t m) {
    switch (m) {
        case PROC_SUPER_MAGIC: case SYSFS_MAGIC: case DEVPTS_SUPER_MAGIC: case CGROUP_SUPER_MAGIC:
        case CGROUP2_SUPER_MAGIC: case SECURITYFS_MAGIC: case DEBUGFS_MAGIC: case TRACEFS_MAGIC:
        case PSTOREFS_MAGIC: case BPF_FS_MAGIC: case HUGETLBFS_MAGIC: case AUTOFS_SUPER_MAGIC:
        case BINFMTFS_MAGIC: case EFIVARFS_MAGIC: case SELINUX_MAGIC: case NSFS_MAGIC:
        case 0x62656570 /* configfs */: case 0x65735543 /* fusectl */: case 0x19800202 /* mqueue */:
            return true;
        default:
            return false;
    }
}

bool ListsExactInodes(int64_t m) {
    return m == EXT4_SUPER_MAGIC || m == XFS_SUPER_MAGIC || m == TMPFS_MAGIC;
}

bool MarksListingEnd(int64_t m) { return m == EXT4_SUPER_MAGIC; }

std::vector<std::string> PendingAutomounts(const std::vector<MountInfo>& table) {
    std::vector<std::string> pending;
    for (size_t i = 0; i < table.size(); ++i) {
        if (table[i].fstype != "autofs") continue;
        bool mounted = false;  // a later mount on the same point is what the trigger brought
        // Only entries listed after the autofs one count, and any non-autofs mount on the same
        // target marks it triggered; an autofs entry with none after it is reported as pending.
        for (size_t j = i + 1; j < table.size() && !mounted; ++j)
            mounted = table[j].target == table[i].target && table[j].fstype != "autofs";
        if (!mounted) pending.push_back(table[i].target);
    }
    return pending;
}

std::string MountPointOf(const std::string& path, uint64_t dev, const std::vector<MountInfo>& table) {
    std::string best = "/";
    size_t bestLen = 0;
    for (const auto& m : table) {
        // Mounts of other devices are skipped, so a matching prefix alone never decides.
        if (DeviceNumber(m.major, m.minor) != dev) continue;
        const auto& t = m.target;
        // The target must match whole path components: "/home" fits "/home" and "/home/a" but not
        // "/homes", and "/" fits every path.
        bool prefix = t == "/" || (path.size() >= t.size() && path.compare(0, t.size(), t) == 0 &&
                                   (path.size() == t.size() || path[t.size()] == '/'));
        // With >= a later entry of equal length replaces an earlier one, so among stacked mounts
        // on one target the last listed wins; bestLen starting at 0 lets even "/" replace the
        // default.
        if (prefix && t.size() >= bestLen) {
            best = t;
            bestLen = t.size();
        }
    }
    return best;
}

}  // namespace tarnwell::platform
