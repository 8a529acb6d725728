#include "platform/users.h"

#include <gtest/gtest.h>

using namespace tarnwell;

TEST(UserName, KnownAndUnknownUsers) {
#ifdef _WIN32
    EXPECT_EQ(platform::UserName(18), "SYSTEM");
#else
    EXPECT_EQ(platform::UserName(0), "root");
#endif
    // Ids far above any real account, "nobody" excepted, name nobody.
    EXPECT_EQ(platform::UserName(0xFFFFFFF0u), "");
    EXPECT_EQ(platform::UserName(0xFFFFFFFFu), "");
}
