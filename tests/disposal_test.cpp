#include "clean/disposal.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#endif
#include <time.h>
#ifndef _WIN32
#include <sys/xattr.h>
#include <unistd.h>
#endif

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <map>
#include <ostream>

#include "clean/cleaner.h"
#include "clean/trash_send.h"
#include "platform/file_ops.h"
#include "platform/paths.h"
#include "scan/scanner.h"
#include "support/clean_fixture.h"
#include "support/fixture.h"

namespace tarnwell {
namespace {

using test::RowFor;
using test::TempDir;

enum class Method { Delete, Junk, Trash };

DisposalResult Dispose(Method method, const FoundFileEntry& row, const std::string& junk) {
    FolderCache folders;
    switch (method) {
        case Method::Delete: return DeleteFoundFile(folders, row);
        case Method::Junk: return MoveToJunkFolder(folders, row, junk);
        case Method::Trash: {
            Trash trash;
            return trash.SendToRecycleBin(folders, row);
        }
    }
    return {};
}

// What happens to the found file between the scan and the disposal.
struct Race {
    const char* name;
    std::function<void(const std::string& file, const std::string& dir)> change;
    DisposalFailure expected;
    const char* leftBehind;  // what must still be at the path afterwards ("" = nothing)
};

const Race kRaces[] = {
    {"Intact", [](auto&, auto&) {}, DisposalFailure::None, ""},
    {"Vanished", [](auto& f, auto&) { test::RemoveAll(f); }, DisposalFailure::Vanished, ""},
    {"SwappedForAnotherFile",
     [](auto& f, auto& d) {
         test::WriteFile(d + "/other", "other");
         std::filesystem::rename(test::FsPath(d + "/other"), test::FsPath(f));
     },
     DisposalFailure::Changed, "other"},
    {"RecreatedUnderItsName",  // the freed inode number may well be handed out again
     [](auto& f, auto&) {
         test::RemoveAll(f);
         test::WriteFile(f, "new");
     },
     DisposalFailure::Changed, "new"},
    {"SwappedForLink",
     [](auto& f, auto& d) {
         test::WriteFile(d + "/precious", "precious");
         test::RemoveAll(f);
         test::MakeLink(d + "/precious", f);
     },
     DisposalFailure::Changed, "precious"},
    {"SwappedForFolder",
     [](auto& f, auto&) {
         test::RemoveAll(f);
         test::WriteFile(f + "/inside", "inside");
     },
     DisposalFailure::Changed, "folder"},
};

class DisposalRace : public ::testing::TestWithParam<std::tuple<Method, Race>> {};

TEST_P(DisposalRace, ActsOnlyOnTheEntryFound) {
    auto [method, race] = GetParam();
    if (std::string(race.name) == "SwappedForLink") TARNWELL_SKIP_WITHOUT_LINKS();
    TempDir dir;
    auto src = dir / "src", junk = dir / "junk";
    test::MakeDir(junk);
    auto file = src + "/a.tmp";
    test::WriteFile(file, "junk");
    auto row = RowFor(file);
    race.change(file, src);

    auto result = Dispose(method, row, junk);
    EXPECT_EQ(result.failure, race.expected);
    std::string left = race.leftBehind;
    if (left.empty()) {
        EXPECT_FALSE(test::Exists(file));
    } else if (left == "folder") {
        EXPECT_EQ(test::ReadFile(file + "/inside"), "inside");
    } else {
        EXPECT_EQ(test::ReadFile(file), left);
        if (left == "precious") {
            EXPECT_EQ(test::ReadFile(src + "/precious"), "precious");
        }
    }
    if (method == Method::Junk) {
        EXPECT_EQ(test::Exists(junk + "/a.tmp"), result.ok());
    }
}

std::string CaseName(const std::tuple<Method, Race>& param) {
    static const char* const kMethods[] = {"Delete", "Junk", "Trash"};
    return std::string(kMethods[static_cast<int>(std::get<0>(param))]) + std::get<1>(param).name;
}

INSTANTIATE_TEST_SUITE_P(All, DisposalRace,
                         ::testing::Combine(::testing::Values(Method::Delete, Method::Junk, Method::Trash),
                                            ::testing::ValuesIn(kRaces)),
                         [](const auto& info) { return CaseName(info.param); });

// A folder on the way from the selected place to the file, swapped since the scan
// for a link or for another folder, leads nowhere: not even to a hard link of the
// very file found (same inode) that lives outside the selection.
struct FolderSwap {
    const char* name;
    const char* swapped;  // the folder replaced, below the place
    bool withLink;        // by a link to the outside tree, else by a folder holding a hard link
};

class DisposalFolderSwap : public ::testing::TestWithParam<std::tuple<Method, FolderSwap>> {};

TEST_P(DisposalFolderSwap, IsRefusedAtEveryLevel) {
    auto [method, swap] = GetParam();
    if (swap.withLink) TARNWELL_SKIP_WITHOUT_LINKS();
    TempDir dir;
    test::WriteFile(dir / "place/a/b/f.tmp", "found");
    test::MakeDir(dir / "outside/b");
    test::MakeDir(dir / "junk");
    test::MakeHardLink(dir / "place/a/b/f.tmp", dir / "outside/b/f.tmp");
    FoundFiles rows;
    ScanAll({dir / "place"}, MaskSet({"*.tmp"}), rows);
    ASSERT_EQ(rows.size(), 1u);

    std::string victim = dir / "place/" + swap.swapped;
    std::filesystem::rename(test::FsPath(victim), test::FsPath(dir / "aside"));
    std::string outside = std::string(swap.swapped) == "a" ? dir / "outside" : dir / "outside/b";
    if (swap.withLink) {
        test::MakeLink(outside, victim);
    } else {
        test::MakeDir(victim + (std::string(swap.swapped) == "a" ? "/b" : ""));
        std::string target = std::string(swap.swapped) == "a" ? victim + "/b/f.tmp" : victim + "/f.tmp";
        test::MakeHardLink(dir / "outside/b/f.tmp", target);
    }
    auto result = Dispose(method, rows[0], dir / "junk");
    EXPECT_EQ(result.failure, DisposalFailure::Changed);
    EXPECT_EQ(test::ReadFile(dir / "outside/b/f.tmp"), "found");
    platform::FileStatus st;
    ASSERT_TRUE(platform::StatusOf(dir / "outside/b/f.tmp", platform::Links::kFollow, st));
    EXPECT_EQ(st.links, swap.withLink ? 2u : 3u);  // no name of it went anywhere
    EXPECT_FALSE(test::Exists(dir / "junk/f.tmp"));
    test::RemoveAll(JoinPath(platform::DataHome(), "Trash"));
}

const FolderSwap kFolderSwaps[] = {
    {"ParentByLink", "a/b", true},
    {"GrandparentByLink", "a", true},
    {"ParentByFolder", "a/b", false},
    {"GrandparentByFolder", "a", false},
};

std::string FolderSwapName(const std::tuple<Method, FolderSwap>& param) {
    static const char* const kMethods[] = {"Delete", "Junk", "Trash"};
    return std::string(kMethods[static_cast<int>(std::get<0>(param))]) + std::get<1>(param).name;
}

INSTANTIATE_TEST_SUITE_P(All, DisposalFolderSwap,
                         ::testing::Combine(::testing::Values(Method::Delete, Method::Junk, Method::Trash),
                                            ::testing::ValuesIn(kFolderSwaps)),
                         [](const auto& info) { return FolderSwapName(info.param); });

// What arrived after a move is checked: a file swapped in between the check and the
// rename goes back under its name, or stays aside when that name is taken.
TEST(Disposal, ArrivalOfAnotherFileIsUndone) {
    TempDir dir;
    test::WriteFile(dir / "src/a.tmp", "found");
    test::MakeDir(dir / "to");
    auto row = RowFor(dir / "src/a.tmp");
    // The swap: another file under the found name, then moved as the found one would be.
    std::filesystem::rename(test::FsPath(dir / "src/a.tmp"), test::FsPath(dir / "found.keep"));
    test::WriteFile(dir / "src/a.tmp", "other");
    std::filesystem::rename(test::FsPath(dir / "src/a.tmp"), test::FsPath(dir / "to/a.tmp"));
    const platform::Handle from = platform::OpenFolder(dir / "src");
    const platform::Handle to = platform::OpenFolder(dir / "to");
    ASSERT_TRUE(from && to);
    EXPECT_EQ(CheckArrival(from.get(), to.get(), "a.tmp", row).failure, DisposalFailure::Changed);
    EXPECT_EQ(test::ReadFile(dir / "src/a.tmp"), "other");
    EXPECT_FALSE(test::Exists(dir / "to/a.tmp"));

    std::filesystem::rename(test::FsPath(dir / "src/a.tmp"), test::FsPath(dir / "to/a.tmp"));
    test::WriteFile(dir / "src/a.tmp", "newer");
    EXPECT_EQ(CheckArrival(from.get(), to.get(), "a.tmp", row).failure, DisposalFailure::SwappedKeptAside);
    EXPECT_EQ(test::ReadFile(dir / "src/a.tmp"), "newer");
    EXPECT_EQ(test::ReadFile(dir / "to/a.tmp"), "other");

    // The file found itself arrives: nothing to undo.
    std::filesystem::rename(test::FsPath(dir / "found.keep"), test::FsPath(dir / "to/b.tmp"));
    EXPECT_TRUE(CheckArrival(from.get(), to.get(), "b.tmp", row).ok());
}

#ifndef _WIN32
// Not built for Windows: a link's target read with readlink.
std::string LinkTarget(const std::string& path) {
    char buf[4096];
    ssize_t n = readlink(path.c_str(), buf, sizeof buf);
    return n < 0 ? std::string() : std::string(buf, static_cast<size_t>(n));
}

// The scan lists a link as itself: it goes, what it points at stays.
TEST(Disposal, FoundLinkIsDisposedOfAsTheLink) {
    for (Method method : {Method::Delete, Method::Junk, Method::Trash}) {
        SCOPED_TRACE(static_cast<int>(method));
        TempDir dir;
        test::WriteFile(dir / "precious", "precious");
        test::MakeDir(dir / "junk");
        test::MakeLink(dir / "precious", dir / "src/l.tmp");
        ASSERT_TRUE(Dispose(method, RowFor(dir / "src/l.tmp"), dir / "junk").ok());
        EXPECT_FALSE(test::Exists(dir / "src/l.tmp"));
        EXPECT_EQ(test::ReadFile(dir / "precious"), "precious");
        if (method == Method::Junk) {
            EXPECT_EQ(LinkTarget(dir / "junk/l.tmp"), dir / "precious");
        }
    }
}

#endif

// A name taken in the junk folder: the next free one, as file managers number
// them, never the taken one; a long name is cut short before its number, on a
// character's boundary, so that the numbered one is a name too.
TEST(MoveToJunkFolder, NeverReplacesAndNeverCreatesTheFolder) {
    TempDir dir;
    test::WriteFile(dir / "one/a.tmp", "first");
    test::WriteFile(dir / "two/a.tmp", "second");
    test::MakeDir(dir / "junk");
    FolderCache folders;
    // The junk folder as the user typed it, trailing '/' included: one '/' in the join.
    EXPECT_TRUE(MoveToJunkFolder(folders, RowFor(dir / "one/a.tmp"), dir / "junk/").ok());
    auto second = MoveToJunkFolder(folders, RowFor(dir / "two/a.tmp"), dir / "junk");
    ASSERT_TRUE(second.ok());
    EXPECT_EQ(second.placed.name, "a (2).tmp");
    EXPECT_EQ(test::ReadFile(dir / "junk/a.tmp"), "first");
    EXPECT_EQ(test::ReadFile(dir / "junk/a (2).tmp"), "second");
    test::WriteFile(dir / "two/a.tmp", "second");

    const std::string longName = std::string(244, 'l') + "\xc3\xa9\xc3\xa9.tmp";  // 252 bytes
    for (const char* content : {"taken", "moved"}) test::WriteFile(JoinPath(dir / content, longName), content);
    ASSERT_TRUE(MoveToJunkFolder(folders, RowFor(JoinPath(dir / "taken", longName)), dir / "junk").ok());
    auto numbered = MoveToJunkFolder(folders, RowFor(JoinPath(dir / "moved", longName)), dir / "junk");
    ASSERT_TRUE(numbered.ok()) << DisposalFailureText(numbered.failure, numbered.err);
    EXPECT_EQ(numbered.placed.name, std::string(244, 'l') + "\xc3\xa9 (2).tmp");
    EXPECT_EQ(test::ReadFile(JoinPath(dir / "junk", numbered.placed.name)), "moved");

    auto missing = MoveToJunkFolder(folders, RowFor(dir / "two/a.tmp"), dir / "nowhere");
    EXPECT_EQ(missing.failure, DisposalFailure::NoJunkFolder);
    EXPECT_FALSE(test::Exists(dir / "nowhere"));
    test::WriteFile(dir / "plainfile");
    EXPECT_EQ(MoveToJunkFolder(folders, RowFor(dir / "two/a.tmp"), dir / "plainfile").failure,
              DisposalFailure::NoJunkFolder);
    EXPECT_EQ(MoveToJunkFolder(folders, RowFor(dir / "two/a.tmp"), "").failure, DisposalFailure::NoJunkFolder);
    EXPECT_EQ(test::ReadFile(dir / "two/a.tmp"), "second");
}

#ifndef _WIN32
// Not built for Windows from here on: modes, owners, extended attributes, other
// file systems and children killed by signals are POSIX's.

std::string Listing(const std::string& dir) {
    std::string out;
    test::Shell("ls -A '" + dir + "'", &out);
    return out;
}

// Across file systems the file is copied: content, mode and times arrive, the
// source goes, and nothing temporary is left beside the copy.
TEST(MoveToJunkFolder, AcrossFileSystemsKeepsContentModeAndTimes) {
    TempDir dir;
    test::MakeDir(dir / "junk");
    test::MakeDir(dir / "src");
    int rc = test::WithTmpfs(dir / "src", "1m", [&] {
        auto file = dir / "src/big.log";
        std::string data(300 * 1024 + 7, 'x');
        test::WriteFile(file, data);
        chmod(file.c_str(), 0640);
        struct timespec times[2] = {{1000000000, 5}, {1200000000, 123456789}};
        utimensat(AT_FDCWD, file.c_str(), times, 0);
        test::ChildChecks check;
        FolderCache folders;
        check.True(MoveToJunkFolder(folders, RowFor(file), dir / "junk").ok(), "file moved");
        check.True(!test::Exists(file), "source gone");
        check.True(test::ReadFile(dir / "junk/big.log") == data, "content kept");
        struct stat st{};
        stat((dir / "junk/big.log").c_str(), &st);
        check.Equal(st.st_mode & 07777, 0640u, "mode");
        check.Equal(st.st_mtim.tv_sec, 1200000000, "mtime seconds");
        check.Equal(st.st_mtim.tv_nsec, 123456789, "mtime nanoseconds");
        check.Equal(Listing(dir / "junk"), std::string("big.log\n"), "junk folder holds only the copy");
        // A link crosses as a link, never as what it points at.
        test::MakeLink("../elsewhere/target", dir / "src/l.tmp");
        check.True(MoveToJunkFolder(folders, RowFor(dir / "src/l.tmp"), dir / "junk").ok(), "link moved");
        check.Equal(LinkTarget(dir / "junk/l.tmp"), std::string("../elsewhere/target"), "link target");
        check.True(!test::Exists(dir / "src/l.tmp"), "link's source gone");
        return check.Status();
    });
    if (rc == test::kCannotMount) GTEST_SKIP() << "needs root to mount a tmpfs in a private namespace";
    EXPECT_EQ(rc, 0);
}

// Failures across file systems: the source stays whole, no copy or temporary is left.
TEST(MoveToJunkFolder, AcrossFileSystemsFailureLeavesSourceWhole) {
    TempDir dir;
    test::MakeDir(dir / "junk");
    auto file = dir / "src/big.log";
    std::string data(200 * 1024, 'y');
    test::WriteFile(file, data);
    int rc = test::WithTmpfs(dir / "junk", "64k", [&] {
        FolderCache folders;
        auto result = MoveToJunkFolder(folders, RowFor(file), dir / "junk");
        test::ChildChecks check;
        check.Equal(result.failure, DisposalFailure::NoSpace, "failure on a full junk folder");
        check.True(test::ReadFile(file) == data, "source kept whole");
        check.Equal(Listing(dir / "junk"), std::string(), "nothing left in the junk folder");

        // A source folder this user may not write: the copy is taken back.
        chmod((dir / "junk").c_str(), 0777);
        test::LetOthersThrough(dir / "src");
        test::WriteFile(dir / "src/small.log", "small");
        auto row = RowFor(dir / "src/small.log");
        int asNobody = test::RunAsNobody([&] {
            test::ChildChecks inner;
            FolderCache f;
            inner.Equal(MoveToJunkFolder(f, row, dir / "junk").failure, DisposalFailure::NoRights,
                        "failure when the source folder is not writable");
            inner.Equal(Listing(dir / "junk"), std::string(), "the copy taken back");
            return inner.Status();
        });
        check.Equal(asNobody, 0, "checks as nobody");
        check.Equal(test::ReadFile(dir / "src/small.log"), std::string("small"), "source kept");
        return check.Status();
    });
    if (rc == test::kCannotMount) GTEST_SKIP() << "needs root to mount a tmpfs in a private namespace";
    EXPECT_EQ(rc, 0);
}

int KilledPast64KiB(const std::function<void()>& body) { return test::KilledInChild(body, 64 * 1024); }

// Makes the copy across file systems take the path of a file system without
// O_TMPFILE (a named partial) while it lives.
struct NamedPartials {
    explicit NamedPartials(bool on = true) {
        if (on) test::SetEnv("TARNWELL_NAMED_PARTIAL", "1");
    }
    ~NamedPartials() { test::UnsetEnv("TARNWELL_NAMED_PARTIAL"); }
    NamedPartials(const NamedPartials&) = delete;
    NamedPartials& operator=(const NamedPartials&) = delete;
};

bool SetAttr(const std::string& path, const char* name, const std::string& value) {
    return lsetxattr(path.c_str(), name, value.data(), value.size(), 0) == 0;
}

// Every extended attribute of the file or link itself, by name.
std::map<std::string, std::string> Attrs(const std::string& path) {
    std::map<std::string, std::string> out;
    char names[4096], value[65536];
    ssize_t n = llistxattr(path.c_str(), names, sizeof names);
    for (ssize_t at = 0; at < n; at += static_cast<ssize_t>(std::strlen(names + at)) + 1) {
        ssize_t v = lgetxattr(path.c_str(), names + at, value, sizeof value);
        out[names + at] = v < 0 ? "(unreadable)" : std::string(value, static_cast<size_t>(v));
    }
    return out;
}

constexpr char kAccessAcl[] = "system.posix_acl_access";
constexpr char kDefaultAcl[] = "system.posix_acl_default";
enum AclTag : uint16_t { kUserObj = 0x01, kUser = 0x02, kGroupObj = 0x04, kMask = 0x10, kOther = 0x20 };
constexpr uint32_t kNoId = 0xffffffff;

// A POSIX ACL as the kernel takes it in system.posix_acl_*: version 2, then
// (tag, permissions, id) entries sorted by tag, all little-endian.
std::string Acl(std::initializer_list<std::array<uint32_t, 3>> entries) {
    std::string out;
    auto put = [&](uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) out += static_cast<char>(v >> (8 * i) & 0xff);
    };
    put(2, 4);
    for (const auto& [tag, perm, id] : entries) {
        put(tag, 2);
        put(perm, 2);
        put(id, 4);
    }
    return out;
}

// security.capability for cap_net_bind_service, permitted and effective
// (struct vfs_cap_data, revision 2).
std::string NetBindCapability() {
    const uint32_t words[5] = {0x02000001, 1u << 10, 0, 0, 0};
    return std::string(reinterpret_cast<const char*>(words), sizeof words);
}

dev_t DeviceOf(const std::string& path) {
    struct stat st{};
    stat(path.c_str(), &st);
    return st.st_dev;
}

enum class Partial { Unnamed, Named };
const char* NameOf(Partial p) { return p == Partial::Named ? "Named" : "Unnamed"; }
void PrintTo(Partial p, std::ostream* os) { *os << NameOf(p); }

constexpr char kNoSecondFileSystem[] = "$TMPDIR is on /dev/shm: no second file system";

// Moves from $TMPDIR into a junk folder on /dev/shm, another file system: the
// copy path, with an O_TMPFILE partial or a named one.
class AcrossFileSystems : public ::testing::TestWithParam<Partial> {
protected:
    void SetUp() override {
        if (DeviceOf(dir.path()) == DeviceOf(junk.path())) GTEST_SKIP() << kNoSecondFileSystem;
    }
    bool Move(const std::string& file) {
        FolderCache folders;
        return MoveToJunkFolder(folders, RowFor(file), junk.path()).ok();
    }

    NamedPartials named{GetParam() == Partial::Named};
    TempDir dir;
    TempDir junk{"/dev/shm"};
};

TEST_P(AcrossFileSystems, KeepsExtendedAttributes) {
    auto file = dir / "a.log";
    test::WriteFile(file, "data");
    test::WriteFile(junk / "probe");
    if (!SetAttr(file, "user.note", "kept") || !SetAttr(junk / "probe", "user.note", "x"))
        GTEST_SKIP() << "no user attributes on $TMPDIR or /dev/shm (tmpfs takes them from Linux 6.6)";
    unlink((junk / "probe").c_str());
    // User 1234 may read it: the ACL's mask is the mode's group bits.
    auto acl =
        Acl({{kUserObj, 6, kNoId}, {kUser, 4, 1234}, {kGroupObj, 4, kNoId}, {kMask, 4, kNoId}, {kOther, 0, kNoId}});
    if (!SetAttr(file, kAccessAcl, acl)) GTEST_SKIP() << "no POSIX ACLs on $TMPDIR";
    if (test::IsRoot()) {
        // Owned by another user: a capability must survive the copy's change of owner.
        ASSERT_EQ(chown(file.c_str(), 1234, 1234), 0);
        ASSERT_TRUE(SetAttr(file, "security.capability", NetBindCapability()));
        ASSERT_TRUE(SetAttr(file, "trusted.note", "root's"));
        test::MakeLink("nowhere", dir / "l.tmp");
        ASSERT_TRUE(SetAttr(dir / "l.tmp", "trusted.note", "the link's"));
    }
    auto before = Attrs(file);
    ASSERT_TRUE(Move(file));
    EXPECT_FALSE(test::Exists(file));
    EXPECT_EQ(Attrs(junk / "a.log"), before);
    struct stat st{};
    ASSERT_EQ(stat((junk / "a.log").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    if (test::IsRoot()) {
        EXPECT_EQ(st.st_uid, 1234u);
        // Linux takes no user attributes on links: the link's own trusted one crosses.
        ASSERT_TRUE(Move(dir / "l.tmp"));
        EXPECT_EQ(Attrs(junk / "l.tmp"), (std::map<std::string, std::string>{{"trusted.note", "the link's"}}));
    }
}

// A new file takes the junk folder's default ACL; the copy must not keep it, or it
// would grant user 1234 what the source never did.
TEST_P(AcrossFileSystems, GrantsNoAclTheSourceLacked) {
    auto acl =
        Acl({{kUserObj, 7, kNoId}, {kUser, 7, 1234}, {kGroupObj, 5, kNoId}, {kMask, 7, kNoId}, {kOther, 5, kNoId}});
    if (!SetAttr(junk.path(), kDefaultAcl, acl)) GTEST_SKIP() << "no POSIX ACLs on /dev/shm";
    auto file = dir / "a.log";
    test::WriteFile(file, "data");
    chmod(file.c_str(), 0640);
    ASSERT_TRUE(Move(file));
    EXPECT_EQ(Attrs(junk / "a.log").count(kAccessAcl), 0u);
    struct stat st{};
    ASSERT_EQ(stat((junk / "a.log").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST_P(AcrossFileSystems, LeavesBehindAttributesTheUserMayNotSet) {
    if (!test::IsRoot()) GTEST_SKIP() << "only root can give a file a security attribute, then drops privileges";
    auto file = dir / "src/a.log";
    test::WriteFile(file, "data");
    ASSERT_TRUE(SetAttr(file, "user.note", "kept"));
    ASSERT_TRUE(SetAttr(file, "security.note", "root's"));  // readable by all, settable by root only
    chown((dir / "src").c_str(), 65534, 65534);
    chown(file.c_str(), 65534, 65534);
    chown(junk.path().c_str(), 65534, 65534);
    test::LetOthersThrough(dir / "src");
    auto row = RowFor(file);
    int rc = test::RunAsNobody([&] {
        FolderCache folders;
        test::ChildChecks check;
        check.True(MoveToJunkFolder(folders, row, junk.path()).ok(), "moved as its owner");
        return check.Status();
    });
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(test::ReadFile(junk / "a.log"), "data");
    EXPECT_EQ(Attrs(junk / "a.log"), (std::map<std::string, std::string>{{"user.note", "kept"}}));
}

// An attribute the junk folder has no room for fails the move like data would.
TEST_P(AcrossFileSystems, NoRoomForAnAttributeLeavesSourceWhole) {
    // Here the source is on /dev/shm, which holds an attribute of 60000 bytes; the
    // junk tmpfs allows 8 inodes, and so that many KiB for inodes and attributes.
    auto file = junk / "a.log";
    test::WriteFile(file, "data");
    if (!SetAttr(file, "user.big", std::string(60000, 'b'))) GTEST_SKIP() << "no user attributes on /dev/shm";
    auto before = Attrs(file);
    test::MakeDir(dir / "junk");
    int rc = test::WithTmpfs(dir / "junk", "1m,nr_inodes=8", [&] {
        test::ChildChecks check;
        FolderCache folders;
        check.Equal(MoveToJunkFolder(folders, RowFor(file), dir / "junk").failure, DisposalFailure::NoSpace,
                    "failure when the attribute has no room");
        check.Equal(test::ReadFile(file), std::string("data"), "source content");
        check.True(Attrs(file) == before, "source attributes kept");
        check.Equal(Listing(dir / "junk"), std::string(), "nothing left in the junk folder");
        return check.Status();
    });
    if (rc == test::kCannotMount) GTEST_SKIP() << "needs root to mount a tmpfs in a private namespace";
    EXPECT_EQ(rc, 0);
}

// A mover killed mid-copy leaves nothing under the file's name, only (on the
// named path) a partial, which the next move into the folder removes.
TEST_P(AcrossFileSystems, KilledMidCopyLeavesNoHalfFile) {
    auto file = dir / "big.log";
    std::string data(256 * 1024, 'z');
    test::WriteFile(file, data);
    auto row = RowFor(file);
    int status = KilledPast64KiB([&] {
        FolderCache folders;
        MoveToJunkFolder(folders, row, junk.path());
    });
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "status " << status;
    EXPECT_EQ(test::ReadFile(file), data);
    EXPECT_FALSE(test::Exists(junk / "big.log"));
    std::string left = Listing(junk.path());
    if (GetParam() == Partial::Named) {
        ASSERT_EQ(left.rfind(".tarnwell-partial-", 0), 0u) << left;
        EXPECT_EQ(test::ReadFile(junk / left.substr(0, left.size() - 1)), data.substr(0, 64 * 1024));
    } else {
        EXPECT_EQ(left, "");
    }
    ASSERT_TRUE(Move(file));
    EXPECT_EQ(Listing(junk.path()), "big.log\n");
    EXPECT_EQ(test::ReadFile(junk / "big.log"), data);
}

// Files of several folders for a clean into the junk folder, each with content of
// its own; the rows as a scan gives them.
struct Batch {
    std::vector<std::string> paths;
    std::vector<std::string> contents;
    FoundFiles rows;

    Batch(const std::string& dir, int count, const std::function<std::string(int)>& content = Small) {
        for (int i = 0; i < count; ++i) {
            paths.push_back(dir + "/s" + std::to_string(i % 3) + "/f" + std::to_string(i) + ".tmp");
            contents.push_back(content(i));
            test::WriteFile(paths.back(), contents.back());
        }
        for (const auto& p : paths) rows.push_back(RowFor(p));
    }
    static std::string Small(int i) { return "file " + std::to_string(i) + std::string(i % 97, 'x'); }
};

Config JunkConfig(const std::string& junk) {
    Config config;
    config.method = kMoveToFolder;
    config.skip = false;
    config.recycle = false;
    config.folder = junk;
    return config;
}

const std::vector<platform::MountInfo> kNoTrashMounts;

// Every file once, whole: in the junk folder under its name, or at its source.
// Nothing else in the junk folder but `alsoThere` and, after a kill, partials.
void ExpectNothingLost(const Batch& b, const std::string& junk, test::ChildChecks& check,
                       const std::vector<std::string>& alsoThere = {}, bool partialsAllowed = false) {
    size_t inJunk = 0;
    for (size_t i = 0; i < b.paths.size(); ++i) {
        const std::string name = b.paths[i].substr(b.paths[i].rfind('/') + 1);
        const bool moved = test::Exists(junk + "/" + name), stayed = test::Exists(b.paths[i]);
        check.True(moved != stayed, name + " is in exactly one place");
        check.True(test::ReadFile(moved ? junk + "/" + name : b.paths[i]) == b.contents[i], name + " is whole");
        inJunk += moved;
    }
    size_t others = 0;
    for (const auto& entry : std::filesystem::directory_iterator(junk)) {
        const std::string name = entry.path().filename();
        const bool partial = name.rfind(".tarnwell-partial-", 0) == 0;
        check.True(partial ? partialsAllowed : true, "no partial left: " + name);
        if (!partial) ++others;
    }
    check.Equal(others, inJunk + alsoThere.size(), "names in the junk folder");
}

// Many files to another file system: in batches, each file once and whole where
// it went; a name already taken takes the next free one; a link crosses as itself; a second
// row of a file in the batch in hand is counted with it.
TEST_P(AcrossFileSystems, ManyFilesMoveInBatches) {
    Batch b(dir.path(), 700);
    test::WriteFile(junk / "f5.tmp", "taken");
    test::MakeLink("target", dir / "s0/l.tmp");
    b.rows.insert(b.rows.begin() + 301, b.rows[300]);  // a file matching two masks
    b.rows.push_back(RowFor(dir / "s0/l.tmp"));
    std::vector<int32_t> positions;
    auto counters = CleanFoundFiles(b.rows, JunkConfig(junk.path()),
                                    {.progress = [&](int32_t pos, int32_t) { positions.push_back(pos); },
                                     .trashMounts = &kNoTrashMounts});
    EXPECT_EQ(counters.processedCount, 702);
    EXPECT_EQ(counters.notProcessed, 0);
    EXPECT_TRUE(b.rows.empty());
    ASSERT_EQ(positions.size(), 703u);
    for (size_t i = 0; i < positions.size(); ++i) EXPECT_EQ(positions[i], static_cast<int32_t>(i));
    EXPECT_EQ(LinkTarget(junk / "l.tmp"), "target");
    EXPECT_FALSE(test::Exists(dir / "s0/l.tmp"));
    EXPECT_EQ(test::ReadFile(junk / "f5.tmp"), "taken");
    ASSERT_EQ(rename((junk / "f5 (2).tmp").c_str(), (junk / "f5.tmp").c_str()), 0);
    test::ChildChecks check;
    ExpectNothingLost(b, junk.path(), check, {"l.tmp"});
    EXPECT_EQ(check.Status(), 0);
}

// A junk folder that fills up: the files that fit arrive whole, the others stay
// whole where they were, reported as having no space; nothing half-copied.
TEST_P(AcrossFileSystems, FullTargetLosesNothing) {
    Batch b(dir.path(), 40, [](int i) { return std::string(20 * 1024 + i, static_cast<char>('a' + i % 26)); });
    test::MakeDir(dir / "junk");
    int rc = test::WithTmpfs(dir / "junk", "256k", [&] {
        test::ChildChecks check;
        auto counters = CleanFoundFiles(b.rows, JunkConfig(dir / "junk"), {.trashMounts = &kNoTrashMounts});
        check.True(counters.processedCount > 0 && counters.notProcessed > 0, "some moved, some not");
        check.Equal(counters.processedCount + counters.notProcessed, 40, "every file handled");
        for (const auto& row : b.rows) check.Equal(row.failure, DisposalFailure::NoSpace, "reason of " + row.name);
        ExpectNothingLost(b, dir / "junk", check);
        return check.Status();
    });
    if (rc == test::kCannotMount) GTEST_SKIP() << "needs root to mount a tmpfs in a private namespace";
    EXPECT_EQ(rc, 0);
}

// Killed in the middle of a batch, after an earlier batch went in: the earlier
// files are in the junk folder, the others at their source, all whole; no copy
// under a real name. The next clean moves the rest and sweeps what was left.
TEST_P(AcrossFileSystems, KilledMidBatchLosesNothing) {
    Batch b(dir.path(), 300, [](int i) { return i == 280 ? std::string(4 << 20, 'L') : Batch::Small(i); });
    // The large file's copy is where the kill comes, with 256 files in and 24 copies
    // waiting; the journal's lines stay below the limit.
    int status = test::KilledInChild(
        [&] { CleanFoundFiles(b.rows, JunkConfig(junk.path()), {.trashMounts = &kNoTrashMounts}); }, 2 << 20);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "status " << status;
    test::ChildChecks check;
    ExpectNothingLost(b, junk.path(), check, {}, GetParam() == Partial::Named);
    EXPECT_EQ(check.Status(), 0);
    size_t moved = 0;
    for (const auto& p : b.paths) moved += !test::Exists(p);
    EXPECT_EQ(moved, 256u);

    FoundFiles rest;
    for (const auto& p : b.paths)
        if (test::Exists(p)) rest.push_back(RowFor(p));
    auto counters = CleanFoundFiles(rest, JunkConfig(junk.path()), {.trashMounts = &kNoTrashMounts});
    EXPECT_EQ(counters.processedCount, 44);
    test::ChildChecks after;
    ExpectNothingLost(b, junk.path(), after);
    EXPECT_EQ(after.Status(), 0);
}

// A file written to between its copy and the removal of its source stays where it
// is with what was written, its copy is taken back, and it is said to have
// changed, not to have been replaced. Written in place with its size kept and its
// modification time set back, the change time, which no one can set, tells.
// Untouched, the same file moves.
TEST_P(AcrossFileSystems, SourceWrittenAfterItsCopyStays) {
    // In a folder others may write to, the source is renamed to a private name and checked there.
    for (const std::string how : {"in place", "appended", "appended, shared folder", ""}) {
        SCOPED_TRACE(how.empty() ? "untouched" : how);
        chmod(dir.path().c_str(), how == "appended, shared folder" ? 0777 : 0700);
        const bool written = !how.empty();
        auto file = dir / "a.log";
        test::WriteFile(file, "as found");
        struct stat found{};
        ASSERT_EQ(lstat(file.c_str(), &found), 0);
        FolderCache folders;
        std::vector<DisposalResult> told;
        JunkFolderMover mover(folders, junk.path(), [&](size_t, const DisposalResult& r) { told.push_back(r); });
        mover.Move(RowFor(file), 0);
        ASSERT_TRUE(told.empty()) << "the copy waits in its batch";
        if (how == "in place") {
            // Past one tick of the coarse clock, where the system keeps its times by that.
            timespec tick{};
            clock_getres(CLOCK_REALTIME_COARSE, &tick);
            nanosleep(&tick, nullptr);
            int fd = open(file.c_str(), O_WRONLY);
            ASSERT_EQ(pwrite(fd, "AS FOUND", 8, 0), 8);
            close(fd);
            test::SetModifiedNs(file, int64_t{found.st_mtim.tv_sec} * 1000000000 + found.st_mtim.tv_nsec);
        } else if (how.starts_with("appended")) {
            int fd = open(file.c_str(), O_WRONLY | O_APPEND);
            ASSERT_EQ(write(fd, " and more", 9), 9);
            close(fd);
        }
        mover.Finish();
        ASSERT_EQ(told.size(), 1u);
        EXPECT_EQ(told[0].ok(), !written);
        if (written) {
            const std::string text = DisposalFailureText(told[0].failure, told[0].err);
            EXPECT_NE(text.find("changed since the scan"), std::string::npos) << text;
            EXPECT_EQ(text.find("replaced"), std::string::npos) << text;
        }
        EXPECT_EQ(test::Exists(file), written);
        EXPECT_EQ(test::Exists(junk / "a.log"), !written);
        const std::string left = how == "in place" ? "AS FOUND" : how.starts_with("appended") ? "as found and more" : "as found";
        EXPECT_EQ(test::ReadFile(written ? file : junk / "a.log"), left);
    }
}

INSTANTIATE_TEST_SUITE_P(All, AcrossFileSystems, ::testing::Values(Partial::Unnamed, Partial::Named),
                         [](const auto& info) { return NameOf(info.param); });

// The first named move into a folder removes partials that killed movers left:
// this user's regular files that no mover holds, nothing else.
TEST(MoveToJunkFolder, RemovesOnlyAbandonedPartials) {
    if (!test::IsRoot()) GTEST_SKIP() << "drops privileges from root, to have another user's partial beside";
    NamedPartials named;
    TempDir dir;
    TempDir junk{"/dev/shm"};
    if (DeviceOf(dir.path()) == DeviceOf(junk.path())) GTEST_SKIP() << kNoSecondFileSystem;
    test::WriteFile(dir / "src/a.log", "a");
    test::WriteFile(dir / "precious", "precious");
    const std::string partial = junk / ".tarnwell-partial-";
    test::WriteFile(partial + "left", "half");
    test::WriteFile(partial + "closed", "half");
    test::WriteFile(partial + "busy", "being copied");
    test::WriteFile(partial + "folder/inside", "inside");
    test::MakeLink(dir / "precious", partial + "link");
    test::WriteFile(junk / ".tarnwell-1-2", "not a partial's name");
    test::Shell("chown -hR 65534:65534 '" + junk.path() + "' '" + dir.path() + "/src'");
    test::WriteFile(partial + "root", "root's");
    chmod((partial + "closed").c_str(), 0);
    test::LetOthersThrough(dir / "src");
    // A living mover holds the lock on its partial.
    int busy = open((partial + "busy").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(flock(busy, LOCK_EX), 0);

    auto row = RowFor(dir / "src/a.log");
    int rc = test::RunAsNobody([&] {
        FolderCache folders;
        test::ChildChecks check;
        check.True(MoveToJunkFolder(folders, row, junk.path()).ok(), "moved beside the partials");
        return check.Status();
    });
    close(busy);
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(test::ReadFile(junk / "a.log"), "a");
    for (const char* gone : {"left", "closed"}) EXPECT_FALSE(test::Exists(partial + gone)) << gone;
    for (const char* kept : {"busy", "folder/inside", "link", "root"})
        EXPECT_TRUE(test::Exists(partial + kept)) << kept;
    EXPECT_TRUE(test::Exists(junk / ".tarnwell-1-2"));
    EXPECT_EQ(test::ReadFile(dir / "precious"), "precious");
}

TEST(Disposal, ReadOnlyFolderKeepsItsFiles) {
    if (!test::IsRoot()) GTEST_SKIP() << "drops privileges from root to test permissions";
    TempDir dir;
    test::WriteFile(dir / "ro/a.tmp", "keep");
    test::MakeDir(dir / "junk");
    test::LetOthersThrough(dir.path());
    chmod((dir / "junk").c_str(), 0777);
    auto row = RowFor(dir / "ro/a.tmp");
    int rc = test::RunAsNobody([&] {
        test::ChildChecks check;
        FolderCache folders;
        check.Equal(DeleteFoundFile(folders, row).failure, DisposalFailure::NoRights, "delete");
        check.Equal(MoveToJunkFolder(folders, row, dir / "junk").failure, DisposalFailure::NoRights, "move");
        return check.Status();
    });
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(test::ReadFile(dir / "ro/a.tmp"), "keep");
    EXPECT_FALSE(test::Exists(dir / "junk/a.tmp"));
}


// What the private folder of a removal sees decides: the file wanted goes; any
// other goes back under its name, or, when that name was taken meanwhile (here by
// the check itself, standing in for a racer), stays beside under a ".tarnwell-"
// name. Nothing is ever left in the private folder, which goes at the end.
TEST(PrivateRemover, RemovesOnlyWhatItWasAskedFor) {
    struct Case {
        const char* name;
        bool wanted;
        bool nameTakenMeanwhile;
        int result;
    };
    for (const Case& c : {Case{"wanted", true, false, 0}, Case{"other", false, false, ESTALE},
                          Case{"other, name taken", false, true, EEXIST}}) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        test::WriteFile(dir / "a.tmp", "found");
        int fd = open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        std::string keptAs;
        std::string privateFolder;
        {
            platform::PrivateRemover remover(fd);
            int rc = remover.Remove(
                "a.tmp",
                [&](const platform::FileStatus& st) {
                    EXPECT_EQ(st.size, 5u);
                    EXPECT_FALSE(test::Exists(dir / "a.tmp"));
                    for (const auto& e : std::filesystem::directory_iterator(dir.path())) privateFolder = e.path();
                    if (c.nameTakenMeanwhile) test::WriteFile(dir / "a.tmp", "newer");
                    return c.wanted;
                },
                keptAs);
            EXPECT_EQ(rc, c.result);
            struct stat st{};
            ASSERT_EQ(lstat(privateFolder.c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 07777, 0700u);
            EXPECT_EQ(st.st_uid, geteuid());
        }
        close(fd);
        EXPECT_EQ(privateFolder.rfind(dir / ".tarnwell-", 0), 0u) << privateFolder;
        EXPECT_FALSE(test::Exists(privateFolder));
        if (c.wanted) {
            EXPECT_FALSE(test::Exists(dir / "a.tmp"));
        } else if (!c.nameTakenMeanwhile) {
            EXPECT_EQ(test::ReadFile(dir / "a.tmp"), "found");
        } else {
            EXPECT_EQ(test::ReadFile(dir / "a.tmp"), "newer");
            EXPECT_EQ(keptAs.rfind(".tarnwell-kept-", 0), 0u) << keptAs;
            EXPECT_EQ(test::ReadFile(dir / keptAs), "found");
        }
    }
}

// A folder others may write to on a file system with no inode left for a private
// folder: the file is still deleted, set aside beside the others under a private
// name first, and nothing is left of that.
TEST(Disposal, DeleteInASharedFolderOfAFullFileSystem) {
    TempDir dir;
    const std::string full = dir / "full";
    test::MakeDir(full);
    int rc = test::WithTmpfs(full, "1m,nr_inodes=4", [&] {
        test::ChildChecks check;
        chmod(full.c_str(), 0777);
        test::WriteFile(full + "/a.tmp", "junk");
        test::WriteFile(full + "/b");
        test::WriteFile(full + "/c");
        check.True(mkdir((full + "/probe").c_str(), 0700) != 0 && errno == ENOSPC, "no inode left");
        FolderCache folders;
        check.True(DeleteFoundFile(folders, RowFor(full + "/a.tmp")).ok(), "deleted");
        check.Equal(Listing(full), std::string("b\nc\n"), "what is left");
        return check.Status();
    });
    if (rc == test::kCannotMount) GTEST_SKIP() << "needs root to mount a tmpfs in a private namespace";
    EXPECT_EQ(rc, 0);
}

// Another user exchanging two names of a folder both can write (mode 0777, no
// sticky bit) over and over with renameat2(RENAME_EXCHANGE), from its start to Stop().
class NameSwapper {
public:
    NameSwapper(const std::string& a, const std::string& b) {
        int ready[2];
        if (pipe(ready) != 0) return;
        std::fflush(nullptr);
        pid_ = fork();
        if (pid_ == 0) {
            close(ready[0]);
            if (setgroups(0, nullptr) != 0 || setresgid(65534, 65534, 65534) != 0 ||
                setresuid(65534, 65534, 65534) != 0)
                _exit(120);
            bool said = false;
            // Pauses of varying length between the swaps let the disposal's checks
            // pass now and then, so that the swaps also land after them.
            for (unsigned pause = 1;; pause = pause * 1103515245u + 12345u) {
                const bool swapped = renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) == 0;
                if (!said && swapped) said = write(ready[1], "+", 1) == 1;
                volatile unsigned spun = 0;
                for (unsigned spin = (pause >> 16) % 4096; spin > 0; --spin) spun = spun + 1;
            }
        }
        close(ready[1]);
        char c = 0;
        running_ = pid_ > 0 && read(ready[0], &c, 1) == 1;
        close(ready[0]);
    }
    ~NameSwapper() { Stop(); }
    NameSwapper(const NameSwapper&) = delete;
    NameSwapper& operator=(const NameSwapper&) = delete;
    bool running() const { return running_; }
    void Stop() {
        if (pid_ <= 0) return;
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        pid_ = 0;
    }

private:
    pid_t pid_ = 0;
    bool running_ = false;
};

enum class RaceMethod { Delete, Trash, JunkSameFileSystem, JunkOtherFileSystem };

// Rounds of a swap race; TARNWELL_RACE_ROUNDS asks for more when run by hand.
int RaceRounds() {
    const char* asked = std::getenv("TARNWELL_RACE_ROUNDS");
    return asked && std::atoi(asked) > 0 ? std::atoi(asked) : 100;
}

// A racer that starts after the scan swaps the junk file found with a precious
// file beside it while the disposal runs: whatever the timing, the precious file
// stays in its folder, under one name or the other, whole.
class SwapRace : public ::testing::TestWithParam<RaceMethod> {};

TEST_P(SwapRace, NeverTouchesTheOtherFile) {
    if (!test::IsRoot()) GTEST_SKIP() << "needs root to run the racer as another user";
    const RaceMethod method = GetParam();
    TempDir base;
    TempDir otherFs{"/dev/shm"};
    if (method == RaceMethod::JunkOtherFileSystem && DeviceOf(base.path()) == DeviceOf(otherFs.path()))
        GTEST_SKIP() << kNoSecondFileSystem;
    const std::string src = base / "src";
    const std::string junk = method == RaceMethod::JunkOtherFileSystem ? otherFs / "junk" : base / "junk";
    test::MakeDir(src);
    chmod(src.c_str(), 0777);
    test::LetOthersThrough(src);
    const int rounds = RaceRounds();
    int touched = 0, disposed = 0;
    for (int round = 0; round < rounds; ++round) {
        test::MakeDir(junk);
        test::WriteFile(src + "/a.tmp", "junk");
        test::WriteFile(src + "/precious", "precious");
        struct stat precious{};
        ASSERT_EQ(lstat((src + "/precious").c_str(), &precious), 0);
        auto row = RowFor(src + "/a.tmp");
        DisposalResult result;
        {
            NameSwapper racer(src + "/a.tmp", src + "/precious");
            ASSERT_TRUE(racer.running());
            switch (method) {
                case RaceMethod::Delete: result = Dispose(Method::Delete, row, junk); break;
                case RaceMethod::Trash: result = Dispose(Method::Trash, row, junk); break;
                default: result = Dispose(Method::Junk, row, junk); break;
            }
        }
        disposed += result.ok();
        bool found = false;
        for (const char* name : {"a.tmp", "precious"}) {
            struct stat st{};
            found |= lstat((src + "/" + name).c_str(), &st) == 0 && st.st_ino == precious.st_ino &&
                     test::ReadFile(src + "/" + name) == "precious";
        }
        touched += !found;
        for (const auto& e : std::filesystem::directory_iterator(src))
            EXPECT_NE(e.path().filename().string().rfind(".tarnwell-", 0), 0u) << "left behind: " << e.path();
        test::Shell("rm -rf '" + junk + "' '" + JoinPath(platform::DataHome(), "Trash") + "' '" + src + "'/*");
    }
    std::printf("precious file touched in %d of %d rounds; the junk file disposed of in %d\n", touched, rounds,
                disposed);
    EXPECT_EQ(touched, 0);
}

std::string RaceMethodName(const ::testing::TestParamInfo<RaceMethod>& info) {
    static const char* const kNames[] = {"Delete", "Trash", "JunkSameFileSystem", "JunkOtherFileSystem"};
    return kNames[static_cast<int>(info.param)];
}

INSTANTIATE_TEST_SUITE_P(All, SwapRace,
                         ::testing::Values(RaceMethod::Delete, RaceMethod::Trash, RaceMethod::JunkSameFileSystem,
                                           RaceMethod::JunkOtherFileSystem),
                         RaceMethodName);
#endif

}  // namespace
}  // namespace tarnwell
