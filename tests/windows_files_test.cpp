// What only Windows has: reparse points, the read-only and system attributes,
// UTF-16 names, and files another program holds without delete sharing. The
// engine's other tests cover the rest of the walk and disposal on both systems.
#include "clean/cleaner.h"
#include "platform/file_ops.h"
#include "platform/error.h"
#include "platform/folder.h"
#include "platform/nt_files.h"
#include "platform/processes.h"
#include "support/fixture.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <winioctl.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <map>
#include <string>
#include <vector>

using namespace tarnwell;
using platform::EntryType;
using platform::FileStatus;
using platform::Folder;
using platform::Handle;
using platform::Links;
using test::TempDir;

namespace {

std::wstring Native(const std::string& path) {
    std::wstring wide(path.size(), L'\0');
    wide.resize(MultiByteToWideChar(CP_UTF8, 0, path.data(), static_cast<int>(path.size()), wide.data(),
                                    static_cast<int>(wide.size())));
    for (wchar_t& c : wide)
        if (c == L'/') c = L'\\';
    return wide;
}

bool WriteWide(const std::wstring& path, std::string_view data = "x") {
    HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    DWORD n = 0;
    WriteFile(h, data.data(), static_cast<DWORD>(data.size()), &n, nullptr);
    CloseHandle(h);
    return true;
}

bool IsReparsePoint(const std::string& path) {
    const DWORD a = GetFileAttributesW(Native(path).c_str());
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_REPARSE_POINT);
}

// A junction (a mount point reparse point) at `at` leading to the folder `target`,
// as mklink /J makes it: FSCTL_SET_REPARSE_POINT on a new empty folder.
bool MakeJunction(const std::string& target, const std::string& at) {
    struct MountPointBuffer {
        DWORD ReparseTag;
        WORD ReparseDataLength;
        WORD Reserved;
        WORD SubstituteNameOffset;
        WORD SubstituteNameLength;
        WORD PrintNameOffset;
        WORD PrintNameLength;
        WCHAR PathBuffer[1024];
    };
    const std::wstring print = Native(target);
    const std::wstring substitute = L"\\??\\" + print;
    MountPointBuffer b{};
    b.ReparseTag = IO_REPARSE_TAG_MOUNT_POINT;
    b.SubstituteNameLength = static_cast<WORD>(substitute.size() * sizeof(WCHAR));
    b.PrintNameOffset = static_cast<WORD>(b.SubstituteNameLength + sizeof(WCHAR));
    b.PrintNameLength = static_cast<WORD>(print.size() * sizeof(WCHAR));
    std::memcpy(b.PathBuffer, substitute.c_str(), b.SubstituteNameLength + sizeof(WCHAR));
    std::memcpy(reinterpret_cast<char*>(b.PathBuffer) + b.PrintNameOffset, print.c_str(),
                b.PrintNameLength + sizeof(WCHAR));
    b.ReparseDataLength = static_cast<WORD>(8 + b.PrintNameOffset + b.PrintNameLength + sizeof(WCHAR));
    if (!CreateDirectoryW(Native(at).c_str(), nullptr)) return false;
    HANDLE h = CreateFileW(Native(at).c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    DWORD n = 0;
    const bool made = DeviceIoControl(h, FSCTL_SET_REPARSE_POINT, &b, 8 + b.ReparseDataLength, nullptr, 0, &n, nullptr);
    CloseHandle(h);
    return made && IsReparsePoint(at);
}

std::map<std::string, EntryType> ListAll(Folder& folder) {
    std::map<std::string, EntryType> seen;
    platform::Listing listing;
    while (folder.List(listing))
        for (platform::FolderEntry e : listing) seen.emplace(e.name, e.type);
    return seen;
}

// Reparse points of both kinds a user meets: listed as links, never entered,
// never followed by a status read, deleted as themselves.
class ReparsePoint : public ::testing::TestWithParam<const char*> {};

TEST_P(ReparsePoint, IsALinkNeverEnteredAndDeletedAsItself) {
    TempDir dir;
    test::WriteFile(dir / "real/inner.tmp", "kept");
    const std::string kind = GetParam();
    bool made = false;
    if (kind == "junction") made = MakeJunction(dir / "real", dir / "link");
    else
        made = CreateSymbolicLinkW(Native(dir / "link").c_str(), Native(dir / "real").c_str(),
                                   SYMBOLIC_LINK_FLAG_DIRECTORY | 0x2 /* unprivileged create */) &&
               IsReparsePoint(dir / "link");
    if (!made) GTEST_SKIP() << "this system makes no " << kind << " (Wine 8 makes neither)";

    Folder folder = Folder::Open(dir.path(), Links::kNoFollow);
    ASSERT_TRUE(folder);
    EXPECT_EQ(ListAll(folder)["link"], EntryType::Link);
    FileStatus st;
    ASSERT_TRUE(folder.Status("link", st));
    EXPECT_EQ(st.type, EntryType::Link);
    bool sameMount = false;
    EXPECT_FALSE(folder.OpenChild("link", sameMount));
    EXPECT_EQ(errno, ELOOP);
    EXPECT_FALSE(Folder::Open(dir / "link", Links::kNoFollow));
    EXPECT_TRUE(Folder::Open(dir / "link", Links::kFollow));

    Handle d = platform::OpenFolder(dir.path());
    EXPECT_FALSE(platform::OpenFolderAt(d.get(), "link"));
    EXPECT_EQ(platform::RemoveEntry(d.get(), "link"), 0);
    EXPECT_FALSE(test::Exists(dir / "link"));
    EXPECT_EQ(test::ReadFile(dir / "real/inner.tmp"), "kept");
}

INSTANTIATE_TEST_SUITE_P(Windows, ReparsePoint, ::testing::Values("junction", "symbolic link"));

// The skip rule's "read-only" and "belongs to the system" are the attributes; a
// hidden or archived file is like any other. The walk's status (from the listing)
// and a status read by handle agree on each.
struct AttributeCase {
    DWORD attributes;
    bool readOnly, system;
    SkipReason skipped;
};

class Attributes : public ::testing::TestWithParam<AttributeCase> {};

TEST_P(Attributes, ReachTheSkipRule) {
    const AttributeCase c = GetParam();
    TempDir dir;
    test::WriteFile(dir / "a.tmp", "data");
    ASSERT_TRUE(SetFileAttributesW(Native(dir / "a.tmp").c_str(), c.attributes));

    Folder folder = Folder::Open(dir.path(), Links::kNoFollow);
    ASSERT_TRUE(folder);
    ListAll(folder);
    FileStatus listed;
    ASSERT_TRUE(folder.Status("a.tmp", listed));
    Handle d = platform::OpenFolder(dir.path());
    const auto read = platform::StatusAt(d.get(), "a.tmp", Links::kNoFollow);
    ASSERT_TRUE(read);
    const FileStatus* both[] = {&listed, &*read};
    for (const FileStatus* st : both) {
        EXPECT_EQ(st->readOnly, c.readOnly);
        EXPECT_EQ(st->system, c.system);
        EXPECT_EQ(st->size, 4u);
        EXPECT_EQ(st->owner, FileStatus::kUnknownOwner);
    }
    EXPECT_EQ(listed.id, read->id);
    EXPECT_EQ(listed.birthNs, read->birthNs);
    EXPECT_EQ(listed.modifiedNs, read->modifiedNs);
    EXPECT_EQ(listed.changedNs, read->changedNs);

    const Protection p = ProtectionOf(d.get(), "a.tmp", SystemUidMin());
    EXPECT_EQ(p.err, 0);
    EXPECT_EQ(p.reason, c.skipped);
    SetFileAttributesW(Native(dir / "a.tmp").c_str(), FILE_ATTRIBUTE_NORMAL);
}

INSTANTIATE_TEST_SUITE_P(
    Windows, Attributes,
    ::testing::Values(AttributeCase{FILE_ATTRIBUTE_NORMAL, false, false, SkipReason::None},
                      AttributeCase{FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE, false, false, SkipReason::None},
                      AttributeCase{FILE_ATTRIBUTE_READONLY, true, false, SkipReason::ReadOnly},
                      AttributeCase{FILE_ATTRIBUTE_SYSTEM, false, true, SkipReason::System},
                      AttributeCase{FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_HIDDEN, false, true, SkipReason::System}));

// Without the skip rule a read-only file goes like any other, as unlink takes it
// on Linux; a folder is refused.
TEST(WindowsDelete, ReadOnlyFileGoesFolderAndStreamAreRefused) {
    TempDir dir;
    test::WriteFile(dir / "ro.tmp");
    test::MakeDir(dir / "sub");
    ASSERT_TRUE(SetFileAttributesW(Native(dir / "ro.tmp").c_str(), FILE_ATTRIBUTE_READONLY));
    Handle d = platform::OpenFolder(dir.path());
    EXPECT_EQ(platform::RemoveEntry(d.get(), "ro.tmp"), 0);
    EXPECT_FALSE(test::Exists(dir / "ro.tmp"));
    EXPECT_EQ(platform::RemoveEntry(d.get(), "sub"), EISDIR);
    EXPECT_EQ(platform::RemoveFolderAt(d.get(), "sub"), 0);
    // "name:stream" would reach a stream of the file, never an entry.
    test::WriteFile(dir / "a.tmp", "kept");
    EXPECT_EQ(platform::RemoveEntry(d.get(), "a.tmp:$DATA"), EINVAL);
    EXPECT_EQ(test::ReadFile(dir / "a.tmp"), "kept");
}

// Names are UTF-16 on Windows: one outside the BMP is UTF-8 in the engine, and one
// holding a lone surrogate (NTFS takes any 16-bit units) is still reached by the
// very bytes it was listed under.
TEST(WindowsNames, EveryListedNameReachesItsEntry) {
    TempDir dir;
    ASSERT_TRUE(WriteWide(Native(dir.path()) + L"\\\U0001F600.tmp"));
    // Wine keeps names as UTF-8 on the Unix side, which has no lone surrogate.
    const bool lone = WriteWide(Native(dir.path()) + L"\\lone\xD800.tmp");
    if (!lone) std::cout << "[ NOTE ] no name with a lone surrogate here: that row is left out\n";
    Folder folder = Folder::Open(dir.path(), Links::kNoFollow);
    ASSERT_TRUE(folder);
    const auto seen = ListAll(folder);
    EXPECT_EQ(seen.size(), lone ? 2u : 1u);
    EXPECT_EQ(seen.count("\xF0\x9F\x98\x80.tmp"), 1u);
    if (lone) {
        EXPECT_EQ(seen.count("lone\xED\xA0\x80.tmp"), 1u);
    }

    Handle d = platform::OpenFolder(dir.path());
    for (const auto& [name, type] : seen) {
        EXPECT_TRUE(platform::StatusAt(d.get(), name.c_str(), Links::kNoFollow)) << name;
        EXPECT_EQ(platform::RemoveEntry(d.get(), name), 0) << name;
    }
    std::vector<std::string> left;
    ASSERT_TRUE(platform::ListNames(d.get(), left));
    EXPECT_TRUE(left.empty());
}

// The conversion behind every name: UTF-16 to the engine's bytes and back loses
// nothing, a lone surrogate included (three bytes, as a paired one's half would
// be); bytes that are no UTF-8 cannot have come from a listing.
TEST(WindowsNames, ConversionKeepsEveryUnit) {
    const struct {
        std::wstring wide;
        std::string bytes;
    } cases[] = {
        {L"a.tmp", "a.tmp"},
        {L"\u00e9t\u00e9.log", "\xC3\xA9t\xC3\xA9.log"},
        {L"\U0001F600", "\xF0\x9F\x98\x80"},
        {L"a\xD800" L"b", "a\xED\xA0\x80" "b"},
        {L"\xDC00", "\xED\xB0\x80"},
        {L"\xDBFF\xDFFF", "\xF4\x8F\xBF\xBF"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(platform::nt::NameToUtf8(c.wide), c.bytes);
        EXPECT_EQ(platform::nt::NameToWide(c.bytes), c.wide);
    }
    EXPECT_EQ(platform::nt::NameToWide("\xFF"), L"\xFFFD");
}

// Renames and links by handle never replace; a copy keeps data, times and
// attributes and leaves no partial behind.
TEST(WindowsMoves, NeverReplaceAndCopiesKeepWhatTheFileHas) {
    TempDir dir;
    test::WriteFile(dir / "a.tmp", "first");
    test::WriteFile(dir / "b.tmp", "second");
    test::MakeDir(dir / "to");
    Handle d = platform::OpenFolder(dir.path());
    Handle to = platform::OpenFolder(dir / "to");
    EXPECT_EQ(platform::RenameNoReplace(d.get(), "a.tmp", d.get(), "b.tmp"), EEXIST);
    EXPECT_EQ(test::ReadFile(dir / "b.tmp"), "second");
    const auto a = platform::StatusAt(d.get(), "a.tmp", Links::kNoFollow);
    ASSERT_TRUE(a);
    EXPECT_EQ(platform::LinkAgainAt(d.get(), "a.tmp", a->id, "b.tmp"), EEXIST);
    EXPECT_EQ(platform::LinkAgainAt(d.get(), "a.tmp", platform::FileId{a->id.dev, a->id.ino + 1}, "c.tmp"), ESTALE);
    EXPECT_EQ(platform::LinkAgainAt(d.get(), "a.tmp", a->id, "c.tmp"), 0);
    EXPECT_EQ(platform::StatusAt(d.get(), "c.tmp", Links::kNoFollow)->id, a->id);

    const DWORD kept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY;
    ASSERT_TRUE(SetFileAttributesW(Native(dir / "b.tmp").c_str(), kept));
    const auto b = platform::StatusAt(d.get(), "b.tmp", Links::kNoFollow);
    Handle src = platform::OpenFileAt(d.get(), "b.tmp");
    ASSERT_TRUE(src);
    EXPECT_EQ(platform::CopyFileInto(src.get(), to.get(), "b.tmp"), 0);
    EXPECT_EQ(platform::CopyFileInto(src.get(), to.get(), "b.tmp"), EEXIST);
    EXPECT_EQ(test::ReadFile(dir / "to/b.tmp"), "second");
    const auto copy = platform::StatusAt(to.get(), "b.tmp", Links::kNoFollow);
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->modifiedNs, b->modifiedNs);
    EXPECT_EQ(copy->birthNs, b->birthNs);
    EXPECT_EQ(GetFileAttributesW(Native(dir / "to/b.tmp").c_str()) & (kept | FILE_ATTRIBUTE_SYSTEM), kept);
    std::vector<std::string> names;
    ASSERT_TRUE(platform::ListNames(to.get(), names));
    EXPECT_EQ(names, std::vector<std::string>{"b.tmp"});
    SetFileAttributesW(Native(dir / "b.tmp").c_str(), FILE_ATTRIBUTE_NORMAL);
    SetFileAttributesW(Native(dir / "to/b.tmp").c_str(), FILE_ATTRIBUTE_NORMAL);
}

// The child that holds a file for the test below: this very program, run again
// with only this test and the file's path in the environment.
constexpr char kHoldVariable[] = "TARNWELL_TEST_HOLD";

TEST(HoldForAnotherTest, HoldsTheFileNamedInTheEnvironment) {
    const char* path = std::getenv(kHoldVariable);
    if (!path) GTEST_SKIP() << "only run as the holder of WindowsInUse";
    HANDLE h = CreateFileW(Native(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    test::WriteFile(std::string(path) + ".held");
    Sleep(60 * 1000);  // killed by the test long before
}

class HeldByAnotherProcess {
public:
    explicit HeldByAnotherProcess(const std::string& path) {
        wchar_t self[MAX_PATH] = {};
        GetModuleFileNameW(nullptr, self, MAX_PATH);
        std::wstring command = L"\"" + std::wstring(self) + L"\" --gtest_filter=HoldForAnotherTest.*";
        SetEnvironmentVariableW(L"TARNWELL_TEST_HOLD", Native(path).c_str());
        STARTUPINFOW si{};
        si.cb = sizeof si;
        const bool started = CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW,
                                            nullptr, nullptr, &si, &process_);
        SetEnvironmentVariableW(L"TARNWELL_TEST_HOLD", nullptr);
        if (!started) return;
        CloseHandle(process_.hThread);
        for (int i = 0; i < 300 && !test::Exists(path + ".held"); ++i) Sleep(50);
        holding_ = test::Exists(path + ".held");
    }
    ~HeldByAnotherProcess() {
        if (!process_.hProcess) return;
        TerminateProcess(process_.hProcess, 0);
        WaitForSingleObject(process_.hProcess, 10000);
        CloseHandle(process_.hProcess);
    }
    bool holding() const { return holding_; }

private:
    PROCESS_INFORMATION process_{};
    bool holding_ = false;
};

// Held without delete sharing by another program, a file can be neither deleted
// nor moved: the system refuses as "in use" and the file stays.
TEST(WindowsInUse, FileHeldByAnotherProgramIsRefusedAndStays) {
    TempDir dir;
    test::WriteFile(dir / "held.tmp", "busy");
    test::MakeDir(dir / "to");
    HeldByAnotherProcess holder(dir / "held.tmp");
    ASSERT_TRUE(holder.holding());

    Handle d = platform::OpenFolder(dir.path());
    Handle to = platform::OpenFolder(dir / "to");
    const int removed = platform::RemoveEntry(d.get(), "held.tmp");
    EXPECT_EQ(removed, EBUSY);
    EXPECT_TRUE(platform::RefusedAsInUse(removed));
    EXPECT_EQ(platform::RenameNoReplace(d.get(), "held.tmp", to.get(), "held.tmp"), EBUSY);
    EXPECT_EQ(test::ReadFile(dir / "held.tmp"), "busy");
    // The Restart Manager names the holder where it answers (Wine's is a stub).
    if (const auto program = platform::HolderOfFile(dir / "held.tmp")) {
        EXPECT_GT(program->pid, 0);
    }
}

}  // namespace
