/*
 * Checks the path helpers, which work on forward-slash engine paths. The helpers covered are
 * adding and removing a trailing slash, joining, base names, root length and parent under POSIX
 * and Windows rules, converting typed Windows paths to engine form and back, and the XDG and home
 * folders. Rows pass an explicit PathStyle, so the Windows cases run on every system; only the
 * environment checks are POSIX only.
 */
#include "platform/paths.h"
#include "support/fixture.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace tarnwell;

TEST(Paths, SlashHelpers) {
    struct Case { const char* in; const char* add; const char* remove; };
    // An empty path gains "/", and the root "/" loses its slash entirely, so RemoveSlash gives ""
    // for it.
    for (auto c : {Case{"", "/", ""}, Case{"/", "/", ""}, Case{"/var/tmp", "/var/tmp/", "/var/tmp"},
                   Case{"/home/", "/home/", "/home"}}) {
        EXPECT_EQ(AddSlash(c.in), c.add) << c.in;
        EXPECT_EQ(RemoveSlash(c.in), c.remove) << c.in;
    }
    // A separator is added only when the folder lacks one, so "/" and "a.tmp" give "/a.tmp".
    EXPECT_EQ(JoinPath("/", "a.tmp"), "/a.tmp");
    EXPECT_EQ(JoinPath("/home/", "save"), "/home/save");
    EXPECT_EQ(JoinPath("/opt/app", "save"), "/opt/app/save");
    EXPECT_EQ(BaseName("/var/tmp"), "tmp");
}

// Roots and parents as each system spells them; the Windows rows run on Linux too.
TEST(Paths, RootsAndParents) {
    struct Case { PathStyle style; const char* path; size_t root; const char* parent; };
    constexpr auto P = PathStyle::kPosix;
    constexpr auto W = PathStyle::kWindows;
    // root is the length of the root prefix, and the absolute and root-path checks below follow
    // from it. A drive needs its slash, so "C:" and "C:x" have root 0. A network root is
    // "//server/share", 14 bytes, or 15 with its slash. "//server" and "///share/x" lack a server
    // or a share, so their root is 0. POSIX reads "C:/x" as relative.
    for (auto c : {Case{P, "/", 1, "/"}, Case{P, "/var", 1, "/"}, Case{P, "/var/tmp/", 1, "/var"},
                   Case{P, "var/tmp", 0, "var"}, Case{P, "", 0, ""}, Case{P, "C:/x", 0, "C:"},
                   Case{W, "C:/", 3, "C:/"}, Case{W, "c:/Temp", 3, "c:/"}, Case{W, "C:/Temp/a.tmp", 3, "C:/Temp"},
                   Case{W, "C:", 0, ""}, Case{W, "C:x", 0, ""}, Case{W, "/x", 0, ""},
                   Case{W, "//server/share", 14, "//server/share"}, Case{W, "//server/share/", 15, "//server/share/"},
                   Case{W, "//server/share/x", 15, "//server/share/"}, Case{W, "//server", 0, "/"},
                   Case{W, "//server/", 0, "/"}, Case{W, "///share/x", 0, "///share"}, Case{W, "x/y", 0, "x"}}) {
        SCOPED_TRACE(std::string(c.style == P ? "posix " : "windows ") + c.path);
        EXPECT_EQ(RootLength(c.path, c.style), c.root);
        EXPECT_EQ(IsAbsolutePath(c.path, c.style), c.root > 0);
        // A root path is one whose root prefix is the whole string: "C:/" has root 3 and length 3,
        // while "//server/share/x" (15 of 16) is absolute but not a root.
        EXPECT_EQ(IsRootPath(c.path, c.style), c.root > 0 && c.root == std::string_view(c.path).size());
        EXPECT_EQ(ParentPath(c.path, c.style), c.parent);
    }
}

// What users type, in the engine's form, and back as they read it.
TEST(Paths, TypedAndShownPaths) {
    struct Case { const char* typed; const char* engine; const char* shown; };
    // In engine form backslashes become slashes and the drive letter is upper-cased. A "\\?\"
    // prefix is dropped, "\\?\UNC\" becomes "//", and a bare "d:" becomes the drive root "D:/".
    // NativePath turns the slashes back, so "//server" shows as "\\server".
    for (auto c : {Case{"C:\\Temp\\a.tmp", "C:/Temp/a.tmp", "C:\\Temp\\a.tmp"},
                   Case{"c:/temp", "C:/temp", "C:\\temp"},
                   Case{"C:\\Temp/mixed\\x", "C:/Temp/mixed/x", "C:\\Temp\\mixed\\x"},
                   Case{"\\\\?\\C:\\Long\\x", "C:/Long/x", "C:\\Long\\x"},
                   Case{"\\\\?\\UNC\\server\\share\\x", "//server/share/x", "\\\\server\\share\\x"},
                   Case{"\\\\server\\share\\x", "//server/share/x", "\\\\server\\share\\x"},
                   Case{"d:", "D:/", "D:\\"}, Case{"rel\\x", "rel/x", "rel\\x"},
                   Case{"\xc3\xa9t\xc3\xa9\\x y", "\xc3\xa9t\xc3\xa9/x y", "\xc3\xa9t\xc3\xa9\\x y"}}) {
        EXPECT_EQ(PathFromUser(c.typed, PathStyle::kWindows), c.engine) << c.typed;
        EXPECT_EQ(NativePath(c.engine, PathStyle::kWindows), c.shown) << c.typed;
    }
    // On POSIX a '\\' is part of a name.
    EXPECT_EQ(PathFromUser("/tmp/a\\b", PathStyle::kPosix), "/tmp/a\\b");
    EXPECT_EQ(NativePath("/tmp/a\\b", PathStyle::kPosix), "/tmp/a\\b");
}

TEST(Paths, FoldersFollowXdgAndHome) {
    auto home = platform::HomeFolder();
    ASSERT_FALSE(home.empty());
#ifndef _WIN32
    // A relative XDG_CONFIG_HOME is ignored in favour of the home fallback; absolute values are
    // taken with their trailing slash removed.
    test::SetEnv("XDG_CONFIG_HOME", "relative/ignored");
    EXPECT_EQ(platform::ConfigHome(), home + "/.config");
    test::SetEnv("XDG_DATA_HOME", "/x/data/");
    EXPECT_EQ(platform::DataHome(), "/x/data");
    test::SetEnv("XDG_STATE_HOME", "/x/state/");
    EXPECT_EQ(platform::StateHome(), "/x/state");
    // With the variable unset, the state folder falls back to ".local/state" under home.
    test::UnsetEnv("XDG_STATE_HOME");
    EXPECT_EQ(platform::StateHome(), home + "/.local/state");
#endif
    auto exe = platform::ExecutableFolder();
    // Unlike the XDG folders above, the executable folder keeps its trailing slash.
    EXPECT_EQ(exe.back(), '/');
}
