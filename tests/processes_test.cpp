#include "platform/processes.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/clean_fixture.h"
#include "support/fixture.h"

namespace tarnwell {
namespace {

using test::HeldFile;
using test::TempDir;
using How = HeldFile::How;

platform::FileId IdOf(const std::string& path) {
    platform::FileStatus st;
    if (!platform::StatusOf(path, platform::Links::kNoFollow, st)) return {};
    return st.id;
}

// Who holds `held` and `idle` (held by none) after a child took `held` as `how`;
// checked in the calling process, which may be an unprivileged one.
void CheckHolder(test::ChildChecks& check, const std::string& held, const std::string& idle, How how) {
    HeldFile holder(held, how);
    check.True(holder.pid() > 0, "the child holds the file");
#ifdef _WIN32
    // Windows is asked about one file at a time.
    const std::optional<platform::RunningProgram> program = platform::HolderOfFile(held);
    check.True(program.has_value(), "held file found");
    check.True(!platform::HolderOfFile(idle).has_value(), "a file nobody holds");
#else
    const platform::FilesInUse inUse = platform::CollectFilesInUse();
    const platform::RunningProgram* program = inUse.HolderOf(IdOf(held));
    check.True(program != nullptr, "held file found");
    check.True(inUse.HolderOf(IdOf(idle)) == nullptr, "a file nobody holds");
#endif
    if (program) {
        check.Equal(program->pid, holder.pid(), "holder's pid");
        check.Equal(program->name, std::string("holder"), "holder's name");
    }
}

const How kWays[] = {How::kReading, How::kWriting, How::kMappedOnly};
const char* Named(How how) {
    return how == How::kReading ? "open for reading" : how == How::kWriting ? "open for writing" : "mapped only";
}

// Descriptors and mappings of a child are seen, by root and by an unprivileged
// user alike.
TEST(Processes, FilesHeldByAnotherProcessAreFound) {
    if (test::UnderWine()) GTEST_SKIP() << "Wine's Restart Manager is a stub: it names no holder";
    TempDir dir;
    test::WriteFile(dir / "held.tmp", "data");
    test::WriteFile(dir / "idle.tmp", "data");
    for (How how : kWays) {
        SCOPED_TRACE(Named(how));
        test::ChildChecks check;
        CheckHolder(check, dir / "held.tmp", dir / "idle.tmp", how);
        EXPECT_EQ(check.Status(), 0);
    }
    if (!test::IsRoot()) GTEST_SKIP() << "needs root to look as another, unprivileged user";
    test::LetOthersThrough(dir.path());
    test::Shell("chmod 666 '" + dir / "held.tmp" + "' '" + dir / "idle.tmp" + "'");
    for (How how : kWays) {
        SCOPED_TRACE(std::string("unprivileged, ") + Named(how));
        EXPECT_EQ(test::RunAsNobody([&] {
                      test::ChildChecks check;
                      CheckHolder(check, dir / "held.tmp", dir / "idle.tmp", how);
                      return check.Status();
                  }),
                  0);
    }
}

// The kernel holds a loop device's backing file for as long as the device is set
// up, whoever set it up: the device is its holder.
TEST(Processes, LoopDeviceBackingFileIsInUse) {
    if (!test::IsRoot()) GTEST_SKIP() << "needs root to set up a loop device";
    TempDir dir;
    test::WriteFile(dir / "disk.img", std::string(64 * 1024, '\0'));
    test::WriteFile(dir / "idle.img", std::string(64 * 1024, '\0'));
    std::string device;
    if (test::Shell("losetup -f --show '" + dir / "disk.img" + "'", &device) != 0 || device.empty())
        GTEST_SKIP() << "no loop device to be had here";
    while (!device.empty() && device.back() == '\n') device.pop_back();
    const platform::FilesInUse inUse = platform::CollectFilesInUse();
    const platform::RunningProgram* holder = inUse.HolderOf(IdOf(dir / "disk.img"));
    test::Shell("losetup -d '" + device + "'");
    ASSERT_NE(holder, nullptr);
    EXPECT_EQ(holder->name, device);
    EXPECT_EQ(holder->pid, 0);
    EXPECT_EQ(inUse.HolderOf(IdOf(dir / "idle.img")), nullptr);
}

// A process that cannot be inspected is passed over without a failure, and the
// collecting process's own descriptors do not count.
TEST(Processes, UninspectableAndOwnProcessesArePassedOver) {
    TempDir dir;
    test::WriteFile(dir / "mine.tmp", "data");
    int fd = open((dir / "mine.tmp").c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(platform::CollectFilesInUse().HolderOf(IdOf(dir / "mine.tmp")), nullptr);
    close(fd);

    if (!test::IsRoot()) GTEST_SKIP() << "needs root for a process another user cannot inspect";
    test::WriteFile(dir / "root.tmp", "data");
    test::LetOthersThrough(dir.path());
    HeldFile rootHolder(dir / "root.tmp", How::kReading);
    ASSERT_GT(rootHolder.pid(), 0);
    const platform::FileId id = IdOf(dir / "root.tmp");
    EXPECT_EQ(test::RunAsNobody([&] {
                  test::ChildChecks check;
                  const platform::FilesInUse inUse = platform::CollectFilesInUse();
                  check.True(inUse.HolderOf(id) == nullptr, "root's process is not seen");
                  return check.Status();
              }),
              0);
}

}  // namespace
}  // namespace tarnwell
