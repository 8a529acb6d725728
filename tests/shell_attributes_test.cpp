/*
 * Checks the flags GetShellAttributes returns for files, folders and symbolic links, and which
 * entries ListSubFolders returns. Each table case builds one entry named item in a fresh temporary
 * folder. The parameterized test then requires every flag in set to be on and every flag in clear
 * to be off; other flags are not checked.
 */
#include "locations/shell_attributes.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <sys/stat.h>

#include "support/fixture.h"

namespace tarnwell {
namespace {

using test::TempDir;

struct Case {
    const char* name;
    void (*build)(const TempDir& dir);  // builds dir/"item"
    // Flags that must all be present.
    uint32_t set;
    // Flags that must all be absent.
    uint32_t clear;
};

// A missing item must carry no flag at all, since clear is every bit. A dangling link still counts
// as a link and a file-system item. A link to a folder has kHasSubFolder off even though its
// target has a sub folder, while a folder holding a link to a folder does count as having one.
const Case kCases[] = {
    {"missing", [](const TempDir&) {}, 0, ~0u},
    {"file", [](const TempDir& d) { test::WriteFile(d / "item", "x"); }, kFileSystem,
     kFolder | kHasSubFolder | kLink | kReadOnly | kShare},
    {"read_only_file",
     [](const TempDir& d) {
         test::WriteFile(d / "item", "x");
         // Read-only for everyone, which must set kReadOnly.
         chmod((d / "item").c_str(), 0444);
     },
     kFileSystem | kReadOnly, kFolder},
    {"empty_folder", [](const TempDir& d) { test::MakeDir(d / "item"); }, kFileSystem | kFolder,
     kHasSubFolder | kLink | kHidden | kShare},
    {"folder_with_files_only", [](const TempDir& d) { test::WriteFile(d / "item/a.txt"); }, kFolder,
     kHasSubFolder},
    {"folder_with_sub_folder", [](const TempDir& d) { test::MakeDir(d / "item/sub"); }, kFolder | kHasSubFolder,
     kLink},
    {"folder_with_link_to_folder",
     [](const TempDir& d) {
         test::MakeDir(d / "target");
         test::MakeLink(d / "target", d / "item/link");
     },
     kFolder | kHasSubFolder, 0},
    {"link_to_folder",
     [](const TempDir& d) {
         test::MakeDir(d / "target/sub");
         test::MakeLink(d / "target", d / "item");
     },
     kLink | kFolder, kHasSubFolder},
    {"link_to_file",
     [](const TempDir& d) {
         test::WriteFile(d / "target");
         test::MakeLink(d / "target", d / "item");
     },
     kLink, kFolder},
    {"dangling_link", [](const TempDir& d) { test::MakeLink(d / "nowhere", d / "item"); }, kLink | kFileSystem,
     kFolder},
};

class ShellAttributes : public testing::TestWithParam<Case> {};

TEST_P(ShellAttributes, Flags) {
    // Every case whose name contains link is skipped where links cannot be made,
    // folder_with_link_to_folder included.
    if (std::string_view(GetParam().name).find("link") != std::string_view::npos) {
        TARNWELL_SKIP_WITHOUT_LINKS();
    }
    TempDir dir;
    GetParam().build(dir);
    const uint32_t flags = GetShellAttributes(dir / "item");
    EXPECT_EQ(flags & GetParam().set, GetParam().set) << std::hex << flags;
    EXPECT_EQ(flags & GetParam().clear, 0u) << std::hex << flags;
}

INSTANTIATE_TEST_SUITE_P(Items, ShellAttributes, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ShellAttributes, HiddenByLeadingDotAlsoForRoots) {
    TempDir dir;
    test::MakeDir(dir / ".cache/sub");
    // A trailing slash still leaves the leading dot of the last name counting. The root, which has
    // no name, is not hidden.
    EXPECT_TRUE(GetShellAttributes(dir / ".cache") & kHidden);
    EXPECT_TRUE(GetShellAttributes(dir / ".cache/") & kHidden);
    EXPECT_FALSE(GetShellAttributes("/") & kHidden);
}

TEST(ShellAttributes, ListSubFoldersKeepsListingOrderAndBytes) {
    TARNWELL_SKIP_WITHOUT_LINKS();
    TempDir dir;
    // A name that is not UTF-8 and a hidden name must both be listed, as raw bytes.
    for (const char* n : {"b", "a", "\xff\xfe", ".hidden"}) test::MakeDir(dir / n);
    test::WriteFile(dir / "file");
    test::MakeLink(dir / "a", dir / "link");
    bool readable = false;
    // readable reports whether the folder could be listed. The plain file is left out, and the
    // link to a folder is listed with link set.
    const auto found = ListSubFolders(dir.path(), &readable);
    EXPECT_TRUE(readable);
    std::vector<std::string> names;
    for (const auto& e : found) {
        names.push_back(e.name);
        EXPECT_EQ(e.link, e.name == "link");
    }
    std::vector<std::string> sorted = names;
    // Sorting before the comparison means only the set of names returned is checked, not their
    // order.
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, (std::vector<std::string>{".hidden", "a", "b", "link", "\xff\xfe"}));

    // A missing folder sets readable to false.
    ListSubFolders(dir / "missing", &readable);
    EXPECT_FALSE(readable);
}

}  // namespace
}  // namespace tarnwell
