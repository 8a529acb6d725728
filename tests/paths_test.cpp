#include "platform/paths.h"
#include "support/fixture.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace tarnwell;

TEST(Paths, SlashHelpers) {
    struct Case { const char* in; const char* add; const char* remove; };
    for (auto c : {Case{"", "/", ""}, Case{"/", "/", ""}, Case{"/var/tmp", "/var/tmp/", "/var/tmp"},
                   Case{"/home/", "/home/", "/home"}}) {
        EXPECT_EQ(AddSlash(c.in), c.add) << c.in;
        EXPECT_EQ(RemoveSlash(c.in), c.remove) << c.in;
    }
    EXPECT_EQ(JoinPath("/", "a.tmp"), "/a.tmp");
    EXPECT_EQ(JoinPath("/home/", "save"), "/home/save");
    EXPECT_EQ(JoinPath("/opt/app", "save"), "/opt/app/save");
    EXPECT_EQ(BaseName("/var/tmp"), "tmp");
}

TEST(Paths, FoldersFollowXdgAndHome) {
    auto home = platform::HomeFolder();
    ASSERT_FALSE(home.empty());
#ifndef _WIN32
    test::SetEnv("XDG_CONFIG_HOME", "relative/ignored");
    EXPECT_EQ(platform::ConfigHome(), home + "/.config");
    test::SetEnv("XDG_DATA_HOME", "/x/data/");
    EXPECT_EQ(platform::DataHome(), "/x/data");
    test::SetEnv("XDG_STATE_HOME", "/x/state/");
    EXPECT_EQ(platform::StateHome(), "/x/state");
    test::UnsetEnv("XDG_STATE_HOME");
    EXPECT_EQ(platform::StateHome(), home + "/.local/state");
#endif
    auto exe = platform::ExecutableFolder();
    EXPECT_EQ(exe.back(), '/');
}
