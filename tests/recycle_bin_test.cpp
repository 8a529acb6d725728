// The Recycle Bin through the shell (Windows only). These run under Wine alone:
// there the bin is the freedesktop Trash of the Unix side, $XDG_DATA_HOME/Trash,
// which the test's own folder holds and which shows what arrived. On Windows
// itself they would fill and empty the user's real Recycle Bin.
#include "platform/recycle_bin.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "platform/error.h"
#include "support/fixture.h"

namespace tarnwell::platform {
namespace {

std::wstring Wide(const std::string& s) { return std::wstring(s.begin(), s.end()); }

// A Unix path as Wine's drive Z: shows it.
std::string OnZ(const std::string& unixPath) { return "Z:" + unixPath; }

bool Exists(const std::string& path) { return GetFileAttributesW(Wide(path).c_str()) != INVALID_FILE_ATTRIBUTES; }

FileId Make(const std::string& path, const std::string& bytes) {
    HANDLE h = CreateFileW(Wide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD written = 0;
    WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    BY_HANDLE_FILE_INFORMATION info{};
    GetFileInformationByHandle(h, &info);
    CloseHandle(h);
    return {info.dwVolumeSerialNumber, (uint64_t(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

class RecycleBin : public ::testing::Test {
protected:
    void SetUp() override {
        if (!test::UnderWine())
            GTEST_SKIP() << "only under Wine: on Windows this would fill and empty the user's own Recycle Bin";
        const char* data = std::getenv("XDG_DATA_HOME");
        if (!data || data[0] != '/')
            GTEST_SKIP() << "XDG_DATA_HOME must point into the test's folder: Wine's bin is its Trash";
        trash = OnZ(std::string(data) + "/Trash");
        // Files on the bin's own Unix file system, beside the Trash.
        here = OnZ(std::string(data) + "/recycle-" + std::to_string(GetCurrentProcessId()));
        CreateDirectoryW(Wide(here).c_str(), nullptr);
        ASSERT_EQ(EmptyRecycleBin(), 0);
    }
    void TearDown() override {
        if (!trash.empty()) EmptyRecycleBin();
    }
    std::string trash, here;
};

TEST_F(RecycleBin, SendsOnlyTheFileChecked) {
    const std::string kept = here + "/kept.tmp", gone = here + "/gone.tmp";
    FileId other = Make(kept, "kept");
    other.ino += 1;  // what the scan would have seen had the name been swapped
    EXPECT_EQ(SendToRecycleBin(kept, other), ESTALE);
    EXPECT_TRUE(Exists(kept));
    EXPECT_EQ(SendToRecycleBin(here + "/never.tmp", other), ENOENT);

    EXPECT_EQ(SendToRecycleBin(gone, Make(gone, "gone")), 0);
    EXPECT_FALSE(Exists(gone));
    EXPECT_TRUE(Exists(trash + "/files/gone.tmp"));
    EXPECT_TRUE(Exists(trash + "/info/gone.tmp.trashinfo"));
    const DWORD attributes = GetFileAttributesW(Wide(trash + "/files/gone.tmp").c_str());
    EXPECT_FALSE(attributes & FILE_ATTRIBUTE_READONLY) << "arrives with the attributes it had";
}

// The bin cannot take a file from another file system; the shell would delete it
// for good instead. It must stay, whole, and leave nothing in the Trash.
TEST_F(RecycleBin, AFileTheBinRefusesStaysWhole) {
    const std::string shm = OnZ("/dev/shm");
    if (!Exists(shm)) GTEST_SKIP() << "needs /dev/shm, a second file system";
    const std::string path = shm + "/tarnwell-refused-" + std::to_string(GetCurrentProcessId()) + ".tmp";
    EXPECT_EQ(SendToRecycleBin(path, Make(path, "keep me")), ENOTSUP);
    ASSERT_TRUE(Exists(path));
    EXPECT_FALSE(GetFileAttributesW(Wide(path).c_str()) & FILE_ATTRIBUTE_READONLY) << "its attributes given back";
    EXPECT_FALSE(Exists(trash + "/files/" + path.substr(path.rfind('/') + 1))) << "no copy left in the Trash";
    DeleteFileW(Wide(path).c_str());

    EXPECT_EQ(SendToRecycleBin("C:/" + std::string(MAX_PATH, 'a') + ".tmp", {}), ENOTSUP) << "too long for the shell";
}

TEST_F(RecycleBin, MeasuresAndEmptiesWhatItHolds) {
    auto empty = QueryRecycleBin();
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->items, 0u);
    EXPECT_EQ(empty->bytes, 0u);
    for (const char* name : {"a.tmp", "b.tmp"}) {
        const std::string path = here + "/" + name;
        ASSERT_EQ(SendToRecycleBin(path, Make(path, std::string(700, 'x'))), 0);
    }
    auto held = QueryRecycleBin();
    ASSERT_TRUE(held);
    EXPECT_EQ(held->items, 2u);
    EXPECT_EQ(held->bytes, 1400u);

    EXPECT_EQ(EmptyRecycleBin(), 0);
    EXPECT_EQ(QueryRecycleBin()->items, 0u);
    EXPECT_FALSE(Exists(trash + "/files/a.tmp"));
    EXPECT_EQ(EmptyRecycleBin(), 0) << "an empty bin is no failure";
}

}  // namespace
}  // namespace tarnwell::platform
