/*
 * Checks that ReadFileFlags reports Linux's immutable and append-only inode flags the same way
 * whether a file is reached by path or by name inside a Folder opened with Links::kNoFollow. It
 * also checks that each failure carries its own errno. SetFlag adds a flag through the
 * FS_IOC_GETFLAGS and FS_IOC_SETFLAGS ioctls. The first test skips, rather than fails, when it is
 * not run as root or when the file system refuses the flags.
 */
#include "platform/file_flags.h"
#include "support/fixture.h"

#include <gtest/gtest.h>

#include <cerrno>
#ifndef _WIN32
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace tarnwell;
using platform::FileFlags;
using platform::Folder;
using platform::Links;
using platform::ReadFileFlags;
using test::TempDir;

namespace {

#ifndef _WIN32
// Sets `flag` on the file at `path`; false when this file system keeps no such flag.
bool SetFlag(const std::string& path, int flag) {
    // The ioctls only need a descriptor, so a read-only open is enough, and O_CLOEXEC keeps it out
    // of any child process.
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    int flags = 0;
    // The && chain stops at the first failure, so a failed open skips both ioctls. The comma
    // expression ORs `flag` into the flags just read and yields true, so the set call keeps every
    // existing flag and adds only this one.
    bool set = fd >= 0 && ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 && (flags |= flag, true) &&
               ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    // Closed whenever the open succeeded, even if an ioctl then failed.
    if (fd >= 0) close(fd);
    return set;
}

#endif

TEST(FileFlags, ImmutableAndAppendOnlyByPathAndByEntry) {
#ifdef _WIN32
    GTEST_SKIP() << "the immutable and append-only flags are Linux's (FS_IOC_SETFLAGS)";
#else
    if (!test::IsRoot()) GTEST_SKIP() << "needs root to set the immutable and append-only flags";
    TempDir dir;
    test::WriteFile(dir / "locked");
    test::WriteFile(dir / "log");
    test::WriteFile(dir / "plain");
    if (!SetFlag(dir / "locked", FS_IMMUTABLE_FL) || !SetFlag(dir / "log", FS_APPEND_FL))
        GTEST_SKIP() << "this file system keeps no immutable or append-only flag";
    // The folder handle gives the by-entry route, and every case below is read both ways.
    Folder folder = Folder::Open(dir.path(), Links::kNoFollow);
    ASSERT_TRUE(folder);
    struct Case {
        const char* name;
        bool immutable, appendOnly;
    };
    // "plain" is the control row: nothing was set on it, so both flags must read false.
    for (const Case c : {Case{"locked", true, false}, Case{"log", false, true}, Case{"plain", false, false}}) {
        const auto byPath = ReadFileFlags(dir / c.name), byEntry = ReadFileFlags(folder, c.name);
        ASSERT_EQ(byPath.err, 0) << c.name;
        ASSERT_EQ(byEntry.err, 0) << c.name;
        for (const FileFlags& f : {byPath.flags, byEntry.flags}) {
            EXPECT_EQ(f.immutable, c.immutable) << c.name;
            EXPECT_EQ(f.appendOnly, c.appendOnly) << c.name;
        }
    }
#endif
}

// What the skip rule must tell apart: a file system without the flags, a link
// (never followed) and a missing entry; a FIFO must not block the open.
TEST(FileFlags, FailuresSayWhy) {
    TARNWELL_SKIP_WITHOUT_LINKS();
    TempDir dir;
    test::WriteFile(dir / "target");
    test::MakeLink(dir / "target", dir / "link");
    Folder folder = Folder::Open(dir.path(), Links::kNoFollow);
#ifndef _WIN32
    // Mode 0600 is owner read and write. The FIFO has no writer, so an ordinary open for reading
    // would wait for one.
    ASSERT_EQ(mkfifo((dir / "pipe").c_str(), 0600), 0);
    EXPECT_EQ(ReadFileFlags(folder, "pipe").err, ENOTSUP);
#endif
    // Neither route reads the target's flags through the link, so both report ELOOP.
    EXPECT_EQ(ReadFileFlags(folder, "link").err, ELOOP);
    EXPECT_EQ(ReadFileFlags(dir / "link").err, ELOOP);
    EXPECT_EQ(ReadFileFlags(folder, "missing").err, ENOENT);
}

}  // namespace
