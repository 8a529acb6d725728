/*
 * Tests the atomic file helpers. A replacing write keeps the old file's mode and leaves no
 * temporary file behind when it fails. A whole-file read accepts only regular files within a byte
 * limit.
 */
#include "platform/atomic_file.h"
#include "support/clean_fixture.h"
#include "support/fixture.h"

#include <cerrno>
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#endif

using namespace tarnwell;

TEST(AtomicFile, ReplacesWholeOrNothing) {
    test::TempDir dir;
    auto file = dir / "store.reg";
    ASSERT_TRUE(platform::WriteFileAtomically(file, "one"));
    EXPECT_EQ(test::ReadFile(file), "one");
#ifndef _WIN32
    // Sets a mode other than the default, so the check below shows that the replacement kept it.
    chmod(file.c_str(), 0640);
#endif
    ASSERT_TRUE(platform::WriteFileAtomically(file, "two"));
    EXPECT_EQ(test::ReadFile(file), "two");
#ifndef _WIN32
    struct stat st{};
    stat(file.c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0640u) << "an existing file keeps its mode";
#endif
    // A folder that does not exist: nothing written, nothing left.
    EXPECT_FALSE(platform::WriteFileAtomically(dir / "missing/x", "data"));
    // Only the first file is listed, so the failed write left no temporary file behind.
    EXPECT_EQ(test::ListNames(dir.path()), "store.reg\n");
}

// A 64 KiB tmpfs, an old file, then a write that cannot fit: the old file stays
// whole and no temporary is left.
TEST(AtomicFile, FullDiskKeepsOldFile) {
#ifdef _WIN32
    GTEST_SKIP() << "a small file system to fill is a tmpfs in a private mount namespace: Linux only";
#else
    test::TempDir dir;
    int rc = test::WithTmpfs(dir.path(), "64k", [&] {
        test::ChildChecks check;
        auto file = dir / "f";
        check.True(platform::WriteFileAtomically(file, "old"), "first write");
        // 200 KiB cannot fit in a 64 KiB file system, so the write must fail with the old content
        // still whole.
        check.Equal(platform::WriteFileAtomically(file, std::string(200 * 1024, 'x')), false, "write too big");
        check.Equal(test::ReadFile(file), std::string("old"), "the old file");
        check.Equal(test::ListNames(dir.path()), std::string("f\n"), "what the folder holds");
        return check.Status();
    });
    // kCannotMount is the status WithTmpfs gives when the mount cannot be made, so the test is
    // skipped rather than failed.
    if (rc == test::kCannotMount) GTEST_SKIP() << "needs root to mount a small tmpfs in a private mount namespace";
    EXPECT_EQ(rc, 0);
#endif
}

TEST(AtomicFile, ReadsOnlyRegularFiles) {
    test::TempDir dir;
    std::string out = "stale";
    ASSERT_TRUE(platform::ReadWholeFile(dir / "missing", out) == false && errno == ENOENT);
    test::MakeDir(dir / "folder");
    EXPECT_FALSE(platform::ReadWholeFile(dir / "folder", out));
    EXPECT_EQ(errno, EISDIR);
#ifndef _WIN32
    // Nobody writes into this FIFO: a blocking open would never return.
    ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
    // errno is preset to ENOENT so that the check below proves ReadWholeFile set EINVAL itself.
    errno = ENOENT;
    EXPECT_FALSE(platform::ReadWholeFile(dir / "fifo", out));
    EXPECT_EQ(errno, EINVAL) << "not taken for a missing file";
#endif
    test::WriteFile(dir / "big", std::string(100, 'x'));
    // The limit is inclusive: a 100-byte file fails with a limit of 99 and sets EFBIG, and is read
    // whole with a limit of 100.
    EXPECT_FALSE(platform::ReadWholeFile(dir / "big", out, 99));
    EXPECT_EQ(errno, EFBIG);
    EXPECT_TRUE(platform::ReadWholeFile(dir / "big", out, 100));
    EXPECT_EQ(out.size(), 100u);
}
