#include "platform/file_ops.h"
#include "platform/mounts.h"
#include "scan/scanner.h"
#include "support/fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <numeric>
#ifdef _WIN32
#include <windows.h>
#else
#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

using namespace tarnwell;
using test::MakeDir;
using test::MakeLink;
using test::TempDir;
using test::WriteFile;

namespace {

// "folder|name" per row, the form the assertions compare.
std::vector<std::string> Rows(const FoundFiles& files) {
    std::vector<std::string> out;
    for (const auto& f : files) out.push_back(f.folderPath() + "|" + f.name);
    return out;
}

// The names in the order a listing of `dir` gives them (the walk keeps that order).
std::vector<std::string> InListingOrder(const std::string& dir, std::vector<std::string> names) {
    std::map<std::string, size_t> pos;
    std::vector<std::string> listed;
    if (platform::Handle d = platform::OpenFolder(dir)) platform::ListNames(d.get(), listed);
    for (const auto& name : listed) pos.emplace(name, pos.size());
    std::sort(names.begin(), names.end(), [&](const auto& a, const auto& b) { return pos[a] < pos[b]; });
    return names;
}

void Append(std::vector<std::string>& rows, const std::string& folder, const std::vector<std::string>& names) {
    for (const auto& n : names) rows.push_back(folder + "|" + n);
}

// Handles on Windows.
int CountDescriptors() {
#ifdef _WIN32
    DWORD handles = 0;
    GetProcessHandleCount(GetCurrentProcess(), &handles);
    return static_cast<int>(handles);
#else
    int n = 0;
    if (DIR* d = opendir("/proc/self/fd")) {
        while (readdir(d)) ++n;
        closedir(d);
    }
    return n;
#endif
}

// The walk's rules, run with one thread walking alone and with readers listing
// folders ahead: the outcome is the same.
class ScannerRules : public ::testing::TestWithParam<unsigned> {
protected:
    ScanCallbacks Callbacks() const {
        ScanCallbacks cb;
        cb.threads = GetParam();
        return cb;
    }
    ScanResult Walk(const std::vector<std::string>& places, const std::vector<std::string>& masks, FoundFiles& out,
                    const std::vector<std::string>& keepOut = {}) const {
        ScanCallbacks cb = Callbacks();
        cb.keepOut = keepOut;
        out.clear();
        cb.rows = [&](FoundFiles& rows) { std::move(rows.begin(), rows.end(), std::back_inserter(out)); };
        std::atomic<bool> running{true};
        return Scan(places, MaskSet(masks), running, cb);
    }
    // Walks `place` for "*.tmp" with a status report after every folder: the most
    // descriptors held beyond those open before, at any report.
    int WalkCountingDescriptors(const std::string& place, FoundFiles& out) const {
        const int before = CountDescriptors();
        int most = 0;
        ScanCallbacks cb = Callbacks();
        cb.interval = std::chrono::milliseconds(0);
        cb.rows = [&](FoundFiles& rows) { std::move(rows.begin(), rows.end(), std::back_inserter(out)); };
        cb.progress = [&](const ScanStatus&) { most = std::max(most, CountDescriptors() - before); };
        std::atomic<bool> running{true};
        Scan({place}, MaskSet({"*.tmp"}), running, cb);
        return most;
    }
};

// "folder|name" of every "*.tmp" file, as the walk must give them in a tree of
// plain names: a folder's files in listing order, then its sub-folders in listing
// order, each the same way.
void WalkByHand(const std::string& dir, std::vector<std::string>& rows) {
    std::vector<std::string> subs;
    platform::Folder d = platform::Folder::Open(dir, platform::Links::kNoFollow);
    platform::Listing listing;
    while (d && d.List(listing))
        for (platform::FolderEntry e : listing) {
            const std::string name(e.name);
            if (!d.Resolve(e)) continue;
            if (e.type == platform::EntryType::Folder) subs.push_back(name);
            else if (name.size() > 4 && name.compare(name.size() - 4, 4, ".tmp") == 0) rows.push_back(dir + "|" + name);
        }
    for (const auto& sub : subs) WalkByHand(dir + "/" + sub, rows);
}

TEST_P(ScannerRules, OrderAndRules) {
    TempDir t;
    const std::string r = t / "root";
    for (const char* f : {"b.tmp", "~old.tmp", "a.bak", "keep.txt", ".hidden.tmp", "DATA.BAK", "mydata.bak",
                          "data.bak.old", "z.TMP"})
        WriteFile(r + "/" + f, "xx");
    WriteFile(r + "/backup.old/inner.old", "1234");
    for (const char* d : {"RECYCLER", "Recycler", "old_recycler_copy", ".cache"}) WriteFile(r + "/" + d + "/no.tmp");
    WriteFile(r + "/$Recycle.Bin/yes.tmp");
    WriteFile(r + "/sub/s.bak");
    WriteFile(r + "/sub/deeper/d.tmp");
    WriteFile(r + "/readonly.tmp");
    std::filesystem::permissions(test::FsPath(r + "/readonly.tmp"), std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::remove);

    FoundFiles files;
    ScanResult res = Walk({r}, {"*.tmp", "~*.*", "*.bak", "*.old"}, files);

    std::vector<std::string> expect;
    Append(expect, r, InListingOrder(r, {"b.tmp", "~old.tmp", "z.TMP", "readonly.tmp"}));  // *.tmp
    Append(expect, r, {"~old.tmp"});                                                       // ~*.*
    Append(expect, r, {"a.bak"});                                                          // *.bak
    for (const auto& sub : InListingOrder(r, {"backup.old", "$Recycle.Bin", "sub"})) {
        if (sub == "backup.old") Append(expect, r + "/backup.old", {"inner.old"});
        if (sub == "$Recycle.Bin") Append(expect, r + "/$Recycle.Bin", {"yes.tmp"});
        if (sub == "sub") {
            Append(expect, r + "/sub", {"s.bak"});
            Append(expect, r + "/sub/deeper", {"d.tmp"});
        }
    }
    EXPECT_EQ(Rows(files), expect);
    EXPECT_EQ(res.filesFound, expect.size());
    EXPECT_EQ(res.foundBytes, 5u * 2u + 4u);  // ~old.tmp counts twice
    EXPECT_TRUE(res.unreachable.empty());
    EXPECT_FALSE(res.stopped);
    // Rows of one folder share its path; identities are those of the files.
    ASSERT_GE(files.size(), 2u);
    EXPECT_EQ(files[0].folder.get(), files[1].folder.get());
    EXPECT_FALSE(files[0].link);
#ifndef _WIN32
    struct stat st {};
    ASSERT_EQ(lstat(files[0].fullPath().c_str(), &st), 0);
    EXPECT_EQ(files[0].ino, st.st_ino);
    EXPECT_EQ(files[0].dev, st.st_dev);
    struct statx sx {};
    if (statx(AT_FDCWD, files[0].fullPath().c_str(), AT_SYMLINK_NOFOLLOW, STATX_BTIME, &sx) == 0 &&
        (sx.stx_mask & STATX_BTIME)) {
        EXPECT_EQ(files[0].birthNs, int64_t{sx.stx_btime.tv_sec} * 1000000000 + sx.stx_btime.tv_nsec);
    }
#endif
}

// A folder whose listing takes several reads: the mask order still holds over the
// whole folder, not per read.
TEST_P(ScannerRules, MaskOrderSpansTheWholeListing) {
    TempDir t;
    std::vector<std::string> a, b;
    for (int i = 0; i < 2000; ++i) {
        const std::string stem = "a_name_long_enough_to_fill_the_listing_buffer_" + std::to_string(i);
        (i % 2 ? a : b).push_back(stem + (i % 2 ? ".a" : ".b"));
        WriteFile(t / (i % 2 ? a : b).back());
    }
    FoundFiles files;
    Walk({t.path()}, {"*.b", "*.a"}, files);
    std::vector<std::string> expect;
    Append(expect, t.path(), InListingOrder(t.path(), b));
    Append(expect, t.path(), InListingOrder(t.path(), a));
    EXPECT_EQ(Rows(files), expect);
}

// Hidden names are tried only on masks that begin with "."; hidden folders are
// never entered, whatever the masks. Each row names the mask that found it.
TEST_P(ScannerRules, HiddenNamesOnlyForMasksBeginningWithADot) {
    TempDir t;
    for (const char* f : {".#notes.txt", "#notes.txt", ".DS_Store", ".x.tmp", "a.tmp", ".~lock.doc#", ".git/.#inner"})
        WriteFile(t / f);
    FoundFiles files;
    Walk({t.path()}, {"*.tmp", ".#*", ".DS_Store", ".~lock.*#", "*"}, files);
    std::vector<std::string> expect;
    Append(expect, t.path(), {"a.tmp"});
    Append(expect, t.path(), {".#notes.txt"});
    Append(expect, t.path(), {".DS_Store"});
    Append(expect, t.path(), {".~lock.doc#"});
    Append(expect, t.path(), InListingOrder(t.path(), {"#notes.txt", "a.tmp"}));  // "*" sees no hidden name
    EXPECT_EQ(Rows(files), expect);
    std::vector<uint32_t> masks;
    for (const auto& f : files) masks.push_back(f.mask);
    EXPECT_EQ(masks, (std::vector<uint32_t>{0, 1, 2, 3, 4, 4}));

    files.clear();
    Walk({t.path()}, {"*.tmp", "*"}, files);
    EXPECT_EQ(files.size(), 3u) << "without such a mask no hidden file is listed";
}

TEST_P(ScannerRules, DriveRootKeepsItsSlash) {
    TempDir t;
    WriteFile(t / "top.tmp");
    WriteFile(t / "in/low.tmp");
    FoundFiles files;
    Walk({t.path() + "/"}, {"*.tmp"}, files);
    ASSERT_EQ(Rows(files), (std::vector<std::string>{t.path() + "/|top.tmp", t.path() + "/in|low.tmp"}));
    EXPECT_EQ(files[0].fullPath(), t / "top.tmp");
}

TEST_P(ScannerRules, LinksAreListedNeverFollowed) {
    TARNWELL_SKIP_WITHOUT_LINKS();
    TempDir t;
    const std::string r = t / "r";
    WriteFile(t / "outside/far.tmp");
    if (!test::MakeLinkIfPossible(t / "outside", r + "/dirlink.tmp"))  // matches: listed as the link itself
        GTEST_SKIP() << "no symbolic links here (Wine makes none)";
    MakeLink(t / "outside", r + "/dirlink");
    MakeLink("..", r + "/loop/up");                // a loop back to the root
    MakeLink("self.tmp", r + "/self.tmp");         // a link to itself
    MakeLink("/no/such/target", r + "/dangling.tmp");
    FoundFiles files;
    Walk({r}, {"*.tmp"}, files);
    std::vector<std::string> expect;
    Append(expect, r, InListingOrder(r, {"dirlink.tmp", "self.tmp", "dangling.tmp"}));
    EXPECT_EQ(Rows(files), expect);
    for (const auto& f : files) {
        EXPECT_TRUE(f.link);
#ifndef _WIN32
        struct stat st {};
        ASSERT_EQ(lstat(f.fullPath().c_str(), &st), 0);
        EXPECT_TRUE(S_ISLNK(st.st_mode));
        EXPECT_EQ(f.size, static_cast<uint64_t>(st.st_size));  // the link's own size
#endif
    }
}

// Names there are UTF-16 (windows_files_test has theirs), and no FIFO.
#ifndef _WIN32
TEST_P(ScannerRules, SpecialNamesAndSizes) {
#ifdef _WIN32
    GTEST_SKIP() << "names that are not UTF-8, sparse files by ftruncate and FIFOs are POSIX's";
#else
    TempDir t;
    const std::string weird = "caf\xe9\xff.tmp";  // not UTF-8
    WriteFile(t / weird, std::string(2047, 'x'));
    const std::string big = t / "big.tmp";
    int fd = open(big.c_str(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, (5LL << 30) + 1023), 0) << "sparse files needed";
    close(fd);
    mkfifo((t / "pipe.tmp").c_str(), 0644);  // not a file: never listed
    FoundFiles files;
    ScanResult res = Walk({t.path()}, {"*.TMP"}, files);
    ASSERT_EQ(files.size(), 2u);
    auto weirdRow = std::find_if(files.begin(), files.end(), [&](const auto& f) { return f.name == weird; });
    auto bigRow = std::find_if(files.begin(), files.end(), [&](const auto& f) { return f.name == "big.tmp"; });
    ASSERT_NE(weirdRow, files.end());
    ASSERT_NE(bigRow, files.end());
    EXPECT_EQ(weirdRow->sizeText(), "1Kb");
    EXPECT_EQ(bigRow->size, (5ULL << 30) + 1023);
    EXPECT_EQ(bigRow->sizeText(), "5242880Kb");
    EXPECT_EQ(res.foundBytes, (5ULL << 30) + 1023 + 2047);
    EXPECT_EQ(res.filesFound, 2u);
#endif
}
#endif

// Only files last modified at or before the cut-off are found, to the
// nanosecond; a link by its own time; kAnyAge finds every age, the future too.
TEST_P(ScannerRules, AgeLimitKeepsYoungerFiles) {
    TARNWELL_SKIP_WITHOUT_LINKS();
    TempDir t;
    const int64_t cutOff = test::NowNs() - 3 * test::kDayNs;
#ifdef _WIN32
    constexpr int64_t kTick = 100;  // file times are kept in 100-ns steps there
#else
    constexpr int64_t kTick = 1;
#endif
    const struct {
        const char* name;
        int64_t modified;
        bool found;
    } files[] = {
        {"ancient.tmp", 0, true},
        {"day-before.tmp", cutOff - test::kDayNs, true},
        {"just-before.tmp", cutOff - kTick, true},
        {"at-cut-off.tmp", cutOff, true},
        {"just-after.tmp", cutOff + kTick, false},
        {"today.tmp", test::NowNs(), false},
        {"future.tmp", test::NowNs() + 400 * test::kDayNs, false},
        {"old-link.tmp", cutOff - test::kDayNs, true},
        {"new-link.tmp", cutOff + test::kDayNs, false},
    };
    WriteFile(t / "target");
    test::SetModifiedNs(t / "target", cutOff + test::kDayNs);
    std::vector<std::string> all, old;
    for (const auto& f : files) {
        if (std::string(f.name).find("link") == std::string::npos) WriteFile(t / f.name, "x");
        else if (!test::MakeLinkIfPossible("target", t / f.name)) continue;
        test::SetModifiedNs(t / f.name, f.modified);
        all.push_back(f.name);
        if (f.found) old.push_back(f.name);
    }
    std::atomic<bool> running{true};
    for (int64_t limit : {cutOff, kAnyAge}) {
        FoundFiles found;
        ScanCallbacks cb = Callbacks();
        cb.modifiedBeforeNs = limit;
        cb.rows = [&](FoundFiles& rows) { std::move(rows.begin(), rows.end(), std::back_inserter(found)); };
        ScanResult res = Scan({t.path()}, MaskSet({"*.tmp"}), running, cb);
        std::vector<std::string> want;
        Append(want, t.path(), InListingOrder(t.path(), limit == kAnyAge ? all : old));
        EXPECT_EQ(Rows(found), want) << (limit == kAnyAge ? "any age" : "cut-off");
        EXPECT_EQ(res.filesFound, want.size());
    }
}

// N days back from the walk's start; none for 0 days; a limit beyond the
// earliest time there is stops there.
TEST(Scanner, AgeCutOffCountsWholeDaysBack) {
    using namespace std::chrono;
    const system_clock::time_point start{seconds(1700000000) + nanoseconds(5)};
    const int64_t startNs = int64_t{1700000000} * 1000000000 + 5;
    EXPECT_EQ(AgeCutOff(0, start), kAnyAge);
    EXPECT_EQ(AgeCutOff(1, start), startNs - test::kDayNs);
    EXPECT_EQ(AgeCutOff(10, start), startNs - 10 * test::kDayNs);
    EXPECT_EQ(AgeCutOff(UINT32_MAX, start), INT64_MIN);
}

// Stop is honoured before each sub-folder: the folder being entered still has its
// files listed, and every remaining place still gets its own folder listed.
TEST_P(ScannerRules, StopSemantics) {
    TempDir t;
    const std::string p1 = t / "p1", p2 = t / "p2";
    WriteFile(p1 + "/a.tmp");
    WriteFile(p1 + "/s1/s1.tmp");
    WriteFile(p1 + "/s1/deep/d.tmp");
    WriteFile(p2 + "/p2.tmp");
    WriteFile(p2 + "/q/q.tmp");

    struct Case {
        std::string stopAt;  // the folder whose report clears the flag; "" = before the walk
        std::vector<std::string> rows;
    };
    const std::vector<Case> cases = {
        {"", {p1 + "|a.tmp", p2 + "|p2.tmp"}},
        {p1, {p1 + "|a.tmp", p2 + "|p2.tmp"}},
        {p1 + "/s1", {p1 + "|a.tmp", p1 + "/s1|s1.tmp", p2 + "|p2.tmp"}},
        {"never", {p1 + "|a.tmp", p1 + "/s1|s1.tmp", p1 + "/s1/deep|d.tmp", p2 + "|p2.tmp", p2 + "/q|q.tmp"}},
    };
    MaskSet masks({"*.tmp"});
    for (const Case& c : cases) {
        std::atomic<bool> running{!c.stopAt.empty()};
        FoundFiles files;
        ScanCallbacks cb = Callbacks();
        cb.interval = std::chrono::milliseconds(0);
        cb.rows = [&](FoundFiles& rows) { std::move(rows.begin(), rows.end(), std::back_inserter(files)); };
        cb.progress = [&](const ScanStatus& s) {
            if (s.folder == c.stopAt) running = false;
            EXPECT_EQ(s.filesFound, files.size());
        };
        ScanResult res = Scan({p1, p2}, masks, running, cb);
        EXPECT_EQ(Rows(files), c.rows) << "stop at " << c.stopAt;
        EXPECT_EQ(res.stopped, c.stopAt != "never");
    }
}

TEST_P(ScannerRules, UnreachablePlaceIsReportedOthersWalked) {
    TempDir t;
    WriteFile(t / "ok/x.tmp");
    WriteFile(t / "file.tmp");
    std::vector<UnreachablePlace> told;
    std::atomic<bool> running{true};
    FoundFiles files;
    ScanCallbacks cb = Callbacks();
    cb.unreachable = [&](const UnreachablePlace& u) { told.push_back(u); };
    cb.rows = [&](FoundFiles& rows) { std::move(rows.begin(), rows.end(), std::back_inserter(files)); };
    ScanResult res = Scan({t / "gone", t / "file.tmp", t / "ok"}, MaskSet({"*.tmp"}), running, cb);
    EXPECT_EQ(Rows(files), (std::vector<std::string>{t / "ok" + "|x.tmp"}));
    ASSERT_EQ(res.unreachable.size(), 2u);
    EXPECT_EQ(res.unreachable[0].path, t / "gone");
    EXPECT_EQ(res.unreachable[0].error, ENOENT);
    EXPECT_EQ(res.unreachable[1].error, ENOTDIR);
    EXPECT_EQ(told.size(), 2u);
}

// A ticked folder inside another ticked one, or the same folder ticked twice
// (also through a link), gives each file one row; a nested place the walk's rules
// would skip (a hidden folder) still gives its own files, and the counters count
// each file once.
TEST_P(ScannerRules, NestedAndRepeatedPlacesFindEachFileOnce) {
    TARNWELL_SKIP_WITHOUT_LINKS();
    TempDir t;
    WriteFile(t / "a/top.tmp", "12");
    WriteFile(t / "a/b/mid.tmp", "345");
    WriteFile(t / "a/b/c/low.tmp");
    WriteFile(t / "a/.hid/secret.tmp");
    const bool linked = test::MakeLinkIfPossible("a", t / "to-a");
    const std::string a = t / "a", b = t / "a/b", c = t / "a/b/c", hid = t / "a/.hid";
    struct Case {
        std::vector<std::string> places;
        std::vector<std::string> rows;
    };
    const std::string top = a + "|top.tmp", mid = b + "|mid.tmp", low = c + "|low.tmp", secret = hid + "|secret.tmp";
    const std::vector<Case> cases = {
        {{a, b}, {top, mid, low}},
        {{b, a}, {mid, low, top}},
        {{a, a}, {top, mid, low}},
        {{a, t / "to-a"}, {top, mid, low}},
        {{c, a, b}, {low, top, mid}},
        {{a, hid}, {top, mid, low, secret}},
    };
    for (const Case& k : cases) {
        if (!linked && k.places.back() == t / "to-a") continue;
        FoundFiles files;
        uint32_t lastCount = 0;
        ScanCallbacks cb = Callbacks();
        cb.rows = [&](FoundFiles& rows) { std::move(rows.begin(), rows.end(), std::back_inserter(files)); };
        cb.progress = [&](const ScanStatus& s) { lastCount = s.filesFound; };
        std::atomic<bool> running{true};
        ScanResult res = Scan(k.places, MaskSet({"*.tmp", ".*.tmp"}), running, cb);
        std::vector<std::string> got = Rows(files);
        EXPECT_EQ(got, k.rows) << k.places.size() << " places, first " << k.places.front();
        EXPECT_EQ(res.filesFound, k.rows.size());
        EXPECT_EQ(lastCount, k.rows.size());
    }
}

TEST_P(ScannerRules, VirtualFileSystemsAreNotWalked) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows has no virtual file systems to walk into";
#endif
    std::vector<std::string> places = {"/proc", "/sys"};
    for (const auto& m : platform::ReadMountTable())
        if (m.target == "/dev" && m.fstype == "devtmpfs") places.push_back("/dev");  // same magic as tmpfs
    FoundFiles files;
    ScanResult res = Walk(places, {"*"}, files);
    EXPECT_TRUE(files.empty());
    EXPECT_TRUE(res.unreachable.empty());
}

// A bind mount of a folder inside itself: the walk must not go round again, also on
// overlayfs, whose listings give folders other inode numbers than fstat does.
// Mount namespaces and other users: Linux only.
#ifndef _WIN32
TEST_P(ScannerRules, FolderAlreadyOpenIsNotEnteredAgain) {
#ifdef _WIN32
    GTEST_SKIP() << "bind mounts and overlayfs in a private mount namespace: Linux only";
#else
    if (!test::IsRoot()) GTEST_SKIP() << "needs root to bind-mount in a private mount namespace";
    for (bool overlay : {false, true}) {
        TempDir t;
        const std::string r = overlay ? t / "merged" : t / "r";
        // "a" in both layers: the listing gives the upper one's inode number, fstat the lower one's.
        for (const char* d : {"lower", "upper/a", "work", "merged", "r"}) MakeDir(t / d);
        std::fflush(nullptr);
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
                _exit(77);
            if (overlay) {
                // Layers on different file systems, as with a tmpfs lower layer.
                const std::string opts = "lowerdir=" + t / "lower" + ",upperdir=" + t / "upper" + ",workdir=" + t / "work";
                if (mount("none", (t / "lower").c_str(), "tmpfs", 0, nullptr) != 0) _exit(77);
                MakeDir(t / "lower/a/loop");
                if (mount("overlay", r.c_str(), "overlay", 0, opts.c_str()) != 0) _exit(77);
            }
            WriteFile(r + "/a/a.tmp");
            MakeDir(r + "/a/loop");
            if (mount((r + "/a").c_str(), (r + "/a/loop").c_str(), nullptr, MS_BIND, nullptr) != 0) _exit(77);
            FoundFiles files;
            Walk({r}, {"*.tmp"}, files);
            _exit(Rows(files) == std::vector<std::string>{r + "/a|a.tmp"} ? 0 : 1);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFEXITED(status));
        if (WEXITSTATUS(status) == 77) GTEST_SKIP() << (overlay ? "no overlayfs here" : "no mount namespace here");
        EXPECT_EQ(WEXITSTATUS(status), 0) << (overlay ? "overlayfs" : "plain folder");
    }
#endif
}

// A folder that cannot be opened or listed is named, never passed over in silence;
// the rest is walked.
TEST_P(ScannerRules, UnreadableFolderIsReportedOthersWalked) {
    if (!test::IsRoot()) GTEST_SKIP() << "needs root to drop to an unprivileged user";
    TempDir t;
    // Let the unprivileged user reach the fixture.
    for (std::string p = t.path(); p.size() > 1 && p != "/tmp"; p = p.substr(0, p.rfind('/'))) chmod(p.c_str(), 0755);
    const std::string r = t / "r";
    WriteFile(r + "/locked/hidden.tmp");
    WriteFile(r + "/unlisted/x.tmp");
    WriteFile(r + "/open/seen.tmp");
    WriteFile(r + "/open/deeper/locked/y.tmp");
    chmod((r + "/locked").c_str(), 0);
    chmod((r + "/open/deeper/locked").c_str(), 0);
    chmod((r + "/unlisted").c_str(), 0311);  // may be entered, not listed
    int rc = test::RunAsNobody([&] {
        test::ChildChecks check;
        FoundFiles files;
        std::vector<std::string> told;
        ScanCallbacks cb = Callbacks();
        cb.rows = [&](FoundFiles& rows) { std::move(rows.begin(), rows.end(), std::back_inserter(files)); };
        cb.unsearched = [&](const UnreachablePlace& u) { told.push_back(u.path); };
        std::atomic<bool> running{true};
        ScanResult res = Scan({r, r + "/locked"}, MaskSet({"*.tmp"}), running, cb);
        check.Equal(files.size(), size_t{1}, "rows");
        check.True(!files.empty() && files[0].name == "seen.tmp", "the open folder's file");
        check.Equal(res.unreachable.size(), size_t{1}, "places that could not be opened");
        check.True(!res.unreachable.empty() && res.unreachable[0].error == EACCES, "EACCES for the place");
        std::vector<std::string> unsearched;
        for (const auto& u : res.unsearched) {
            unsearched.push_back(u.path);
            check.Equal(u.error, EACCES, "reason for " + u.path);
        }
        check.True(unsearched == told, "the callback told each in the result's order");
        std::sort(unsearched.begin(), unsearched.end());
        const std::vector<std::string> expected{r + "/locked", r + "/open/deeper/locked", r + "/unlisted"};
        check.True(unsearched == expected, "the folders not searched");
        return check.Status();
    });
    EXPECT_EQ(rc, 0);
}
#endif

TEST_P(ScannerRules, DeepChainWithBoundedDescriptors) {
#ifdef _WIN32
    GTEST_SKIP() << "the chain is made with openat and mkdirat, POSIX's";
#else
    TempDir t;
#ifdef _WIN32
    // Wine keeps every path on the Unix side, within its 4096 bytes.
    constexpr int kDepth = 600;
#else
    constexpr int kDepth = 2000;
#endif
    constexpr int kHere = kDepth / 2 - 1;
    // A sibling walked after the chain (listings on tmpfs give the newest name first),
    // so the way back up must give the top folders their descriptors again.
    WriteFile(t / "sibling/after.tmp");
    // Made relative to each open level: the whole path is far beyond any limit.
    platform::Handle level = platform::OpenFolder(t.path());
    ASSERT_TRUE(level);
    for (int i = 0; i < kDepth; ++i) {
        ASSERT_EQ(platform::CreateFolderAt(level.get(), "level"), 0);
        if (i == kHere || i == kDepth - 1) platform::CreateFileAt(level.get(), "here.tmp");
        level = platform::OpenFolderAt(level.get(), "level");
        ASSERT_TRUE(level);
    }
    platform::CreateFileAt(level.get(), "bottom.tmp");
    level.Close();
    const int before = CountDescriptors();
    FoundFiles files;
    const int most = WalkCountingDescriptors(t.path(), files);
    ASSERT_EQ(files.size(), 4u);
    auto after = std::find_if(files.begin(), files.end(), [](const auto& f) { return f.name == "after.tmp"; });
    ASSERT_NE(after, files.end());
    if (after == files.begin()) files.erase(after);
    else files.pop_back();
    std::string chain;
    for (int i = 0; i < kHere; ++i) chain += "/level";
    EXPECT_TRUE(files[0].folderPath() == t.path() + chain);
    EXPECT_EQ(files[2].name, "bottom.tmp");
    EXPECT_EQ(files[2].folderPath().size(), t.path().size() + 6u * kDepth);
    EXPECT_LT(most, 64);
    EXPECT_EQ(CountDescriptors(), before);
#endif
}

}  // namespace

namespace {

// Points the data folder (where the home Trash lives) at `path` while in scope.
class DataHomeAt {
public:
    explicit DataHomeAt(const std::string& path) {
        if (const char* old = std::getenv(test::kDataHomeVariable)) old_ = old;
        test::SetEnv(test::kDataHomeVariable, path.c_str());
    }
    ~DataHomeAt() {
        if (old_.empty()) test::UnsetEnv(test::kDataHomeVariable);
        else test::SetEnv(test::kDataHomeVariable, old_.c_str());
    }

private:
    std::string old_;
};

}  // namespace

// The Trash is the Recycle Bin here: never walked, hidden or not, selected or not.
// Nor is the junk folder a clean moves files into.
TEST_P(ScannerRules, KeepsOutOfTheTrashAndTheJunkFolder) {
#ifdef _WIN32
    GTEST_SKIP() << "a Trash in the data folder is Linux's; the Recycle Bin's folders are its own service's";
#endif
    TempDir t;
    const std::string home = t / "home";
    DataHomeAt data(home + "/data");  // not hidden
    WriteFile(home + "/data/Trash/files/old.tmp");
    WriteFile(home + "/data/Trash/info/old.tmp.trashinfo");
    WriteFile(home + "/data/keep/mine.tmp");
    WriteFile(home + "/junk/moved.tmp");
    WriteFile(home + "/a.tmp");

    FoundFiles rows;
    Walk({home, home + "/data/Trash", home + "/data/Trash/files"}, {"*.tmp"}, rows, {home + "/junk"});
    EXPECT_EQ(Rows(rows), (std::vector<std::string>{home + "|a.tmp", home + "/data/keep|mine.tmp"}));

    // Without a junk folder to keep out of, it is an ordinary folder.
    Walk({home + "/junk"}, {"*.tmp"}, rows);
    EXPECT_EQ(Rows(rows), (std::vector<std::string>{home + "/junk|moved.tmp"}));
}

// Rows carry their folder's chain back to the selected place, with the identity
// the walk saw at each step.
TEST_P(ScannerRules, RowsKnowTheirFolderChain) {
    TempDir t;
    WriteFile(t / "p/a/b/f.tmp");
    FoundFiles rows;
    Walk({t / "p"}, {"*.tmp"}, rows);
    ASSERT_EQ(rows.size(), 1u);
    std::vector<std::string> names;
    for (const FoundFolder* f = rows[0].folder.get(); f; f = f->parent.get()) {
#ifdef _WIN32
        platform::FileStatus st;
        ASSERT_TRUE(platform::StatusOf(f->path, platform::Links::kFollow, st));
        EXPECT_EQ(f->dev, st.id.dev);
        EXPECT_EQ(f->ino, st.id.ino);
#else
        struct stat st {};
        ASSERT_EQ(stat(f->path.c_str(), &st), 0);
        EXPECT_EQ(f->dev, st.st_dev);
        EXPECT_EQ(f->ino, st.st_ino);
#endif
        names.emplace_back(f->name());
    }
    EXPECT_EQ(names, (std::vector<std::string>{"b", "a", t / "p"}));
}

// A deep tree whose folders each have two sub-folders, the walk going on in the
// first one listed: every folder on the way waits for its second, more of them
// than may stay open. Those give their descriptor back and are opened again, step
// by step, when their turn comes.
TEST_P(ScannerRules, DeepBranchingTreeWithBoundedDescriptors) {
    TempDir t;
    constexpr int kDepth = 300;
    std::string dir = t / "r";
    for (int i = 0; i < kDepth; ++i) {
        WriteFile(dir + "/c.tmp");
        WriteFile(dir + "/a/s.tmp");
        WriteFile(dir + "/b/s.tmp");
        dir += "/" + InListingOrder(dir, {"a", "b"})[0];
    }
    std::vector<std::string> expect;
    WalkByHand(t / "r", expect);
    const int before = CountDescriptors();
    FoundFiles files;
    const int most = WalkCountingDescriptors(t / "r", files);
    EXPECT_EQ(Rows(files), expect);
    EXPECT_EQ(files.size(), 3u * kDepth);
    EXPECT_LT(most, 128);
    EXPECT_EQ(CountDescriptors(), before);
}

// A folder with more sub-folders than are read ahead: they are handed out in
// listing order, each with its files.
TEST_P(ScannerRules, WideFolderInListingOrder) {
    TempDir t;
    for (int i = 0; i < 3000; ++i) WriteFile(t / ("d" + std::to_string(i) + "/f" + std::to_string(i) + ".tmp"));
    std::vector<std::string> expect;
    WalkByHand(t.path(), expect);
    FoundFiles files;
    Walk({t.path()}, {"*.tmp"}, files);
    EXPECT_EQ(Rows(files), expect);

    // Many rows go out before the interval ends: memory follows a batch, not the interval.
    ScanCallbacks cb = Callbacks();
    cb.interval = std::chrono::hours(1);
    std::vector<size_t> batches;
    cb.rows = [&](FoundFiles& rows) { batches.push_back(rows.size()); };
    std::atomic<bool> running{true};
    Scan({t.path()}, MaskSet({"*.tmp"}), running, cb);
    EXPECT_GT(batches.size(), 1u);
    EXPECT_EQ(std::accumulate(batches.begin(), batches.end(), size_t{0}), 3000u);
}

INSTANTIATE_TEST_SUITE_P(Threads, ScannerRules, ::testing::Values(1u, 2u),
                         [](const auto& info) { return info.param == 1 ? "OneThread" : "TwoThreads"; });
