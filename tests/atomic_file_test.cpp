#include "platform/atomic_file.h"
#include "support/fixture.h"

#include <cerrno>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace tarnwell;

TEST(AtomicFile, ReplacesWholeOrNothing) {
    test::TempDir dir;
    auto file = dir / "store.reg";
    ASSERT_TRUE(platform::WriteFileAtomically(file, "one"));
    EXPECT_EQ(test::ReadFile(file), "one");
    chmod(file.c_str(), 0640);
    ASSERT_TRUE(platform::WriteFileAtomically(file, "two"));
    EXPECT_EQ(test::ReadFile(file), "two");
    struct stat st{};
    stat(file.c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0640u) << "an existing file keeps its mode";
    // A folder that does not exist: nothing written, nothing left.
    EXPECT_FALSE(platform::WriteFileAtomically(dir / "missing/x", "data"));
    std::string listing;
    test::Shell("ls -A '" + dir.path() + "'", &listing);
    EXPECT_EQ(listing, "store.reg\n");
}

TEST(AtomicFile, FullDiskKeepsOldFile) {
    if (!test::IsRoot()) GTEST_SKIP() << "needs root to mount a small tmpfs in a private namespace";
    test::TempDir dir;
    // In a child with its own mount namespace: a 64 KiB tmpfs, an old file, then a
    // write that cannot fit. The old file must stay whole and no temporary be left.
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount("tw", dir.path().c_str(), "tmpfs", 0, "size=64k") != 0)
            _exit(77);
        auto file = dir / "f";
        if (!platform::WriteFileAtomically(file, "old")) _exit(1);
        if (platform::WriteFileAtomically(file, std::string(200 * 1024, 'x'))) _exit(2);
        if (test::ReadFile(file) != "old") _exit(3);
        std::string listing;
        test::Shell("ls -A '" + dir.path() + "'", &listing);
        _exit(listing == "f\n" ? 0 : 4);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "cannot mount a tmpfs here";
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(AtomicFile, ReadsOnlyRegularFiles) {
    test::TempDir dir;
    std::string out = "stale";
    ASSERT_TRUE(platform::ReadWholeFile(dir / "missing", out) == false && errno == ENOENT);
    test::MakeDir(dir / "folder");
    EXPECT_FALSE(platform::ReadWholeFile(dir / "folder", out));
    EXPECT_EQ(errno, EISDIR);
    // Nobody writes into this FIFO: a blocking open would never return.
    ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
    errno = ENOENT;
    EXPECT_FALSE(platform::ReadWholeFile(dir / "fifo", out));
    EXPECT_EQ(errno, EINVAL) << "not taken for a missing file";
    test::WriteFile(dir / "big", std::string(100, 'x'));
    EXPECT_FALSE(platform::ReadWholeFile(dir / "big", out, 99));
    EXPECT_EQ(errno, EFBIG);
    EXPECT_TRUE(platform::ReadWholeFile(dir / "big", out, 100));
    EXPECT_EQ(out.size(), 100u);
}
