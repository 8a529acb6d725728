// tarnwell-cli keep, and the keep list as preview and clean honour it.
#include <gtest/gtest.h>

#include <string>

#include "platform/paths.h"
#include "support/fixture.h"

namespace tarnwell {
namespace {

using test::CliPath;
using test::Exists;
using test::TempDir;
using test::WriteFile;
using Outcome = test::CliOutcome;

// stdin is not a terminal; stderr is merged into the output when `withErrors`.
Outcome Cli(const std::string& args, bool withErrors = true) {
    return test::RunCli(args, withErrors ? " </dev/null 2>&1" : " </dev/null 2>/dev/null");
}

std::string Quoted(const std::string& s) {
    std::string out = "'";
    for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

std::string StorePath() { return JoinPath(platform::ConfigHome(), "Corvenhall/Tarnwell/keep-list"); }

class CliKeep : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(Exists(CliPath())) << "tarnwell-cli is not built: " << CliPath();
        test::Shell("rm -f " + Quoted(StorePath()) + " " + Quoted(StorePath() + ".bad"));
        WriteFile(dir_ / "a.tmp");
        WriteFile(dir_ / "b.tmp");
        WriteFile(dir_ / "sub/c.tmp");
    }
    std::string Preview(const std::string& options = "") {
        return Cli("preview --mask '*.tmp' --paths-only " + options + " " + Quoted(dir_.path()), false).out;
    }
    TempDir dir_;
};

// Runs tarnwell-cli in `folder`.
Outcome CliIn(const std::string& folder, const std::string& args) {
    return Cli("--version >/dev/null && cd " + Quoted(folder) + " && '" + CliPath() + "' " + args);
}

TEST_F(CliKeep, AddListRemove) {
    const std::string odd = "odd\n%\xff .tmp";
    WriteFile(dir_ / odd);
    // Relative paths are made absolute; the list comes back sorted, in the file's form.
    Outcome r = CliIn(dir_.path(), "keep add ./sub/../a.tmp sub " + Quoted(odd));
    ASSERT_EQ(r.status, 0) << r.out;
    r = Cli("keep list");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, dir_ / "a.tmp\n" + dir_ / "odd%0A%25%FF .tmp\n" + dir_ / "sub\n");
    // -0 gives each path with its own bytes.
    r = Cli("keep list -0", false);
    EXPECT_EQ(r.out, dir_ / "a.tmp" + std::string(1, '\0') + dir_ / odd + std::string(1, '\0') + dir_ / "sub" +
                         std::string(1, '\0'));
    EXPECT_EQ(Preview(), dir_ / "b.tmp\n");

    // Adding twice keeps one line; removing what is not there is said.
    EXPECT_EQ(Cli("keep add " + Quoted(dir_ / "a.tmp")).status, 0);
    r = Cli("keep remove " + Quoted(dir_ / "a.tmp") + " " + Quoted(dir_ / "never"));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("not on the keep list: " + dir_ / "never"), std::string::npos) << r.out;
    EXPECT_EQ(Cli("keep list").out, dir_ / "odd%0A%25%FF .tmp\n" + dir_ / "sub\n");
    EXPECT_EQ(Preview(), dir_ / "a.tmp\n" + dir_ / "b.tmp\n");
}

// The folders above the last name are resolved, as preview resolves the PATH it
// walks, so that a path kept through a link is the one the walk meets; the last
// name is kept as it is: a kept link is the link.
TEST_F(CliKeep, LinksAboveTheNameAreResolved) {
    TARNWELL_SKIP_WITHOUT_LINKS();
    test::MakeLink("sub", dir_ / "ln");
    ASSERT_EQ(CliIn(dir_.path(), "keep add ln/c.tmp ln").status, 0);
    EXPECT_EQ(Cli("keep list").out, dir_ / "ln\n" + dir_ / "sub/c.tmp\n");
    EXPECT_EQ(Preview(), dir_ / "a.tmp\n" + dir_ / "b.tmp\n");
    // A PATH given through the link is resolved too: the kept file is met as kept.
    EXPECT_EQ(Cli("preview --mask '*.tmp' --paths-only " + Quoted(dir_ / "ln"), false).out, "");
}

TEST_F(CliKeep, MissingPathNeedsForce) {
    Outcome r = Cli("keep add " + Quoted(dir_ / "a.tmp") + " " + Quoted(dir_ / "later.log"));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("cannot keep " + dir_ / "later.log"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("--force"), std::string::npos) << r.out;
    EXPECT_EQ(Cli("keep list").out, "") << "nothing is added when one PATH is refused";
    EXPECT_EQ(Cli("keep add --force " + Quoted(dir_ / "later.log")).status, 0);
    EXPECT_EQ(Cli("keep list").out, dir_ / "later.log\n");
}

TEST_F(CliKeep, CommandLineMistakes) {
    for (const char* args : {"keep frob", "keep add", "keep remove", "keep list extra", "keep remove --force /a",
                             "keep add -0 /a", "preview --keep"}) {
        Outcome r = Cli(args);
        EXPECT_EQ(r.status, 2) << args << ": " << r.out;
        EXPECT_NE(r.out.find("Try '"), std::string::npos) << args;
    }
    Outcome help = Cli("keep --help");
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("Usage: tarnwell-cli keep", 0), 0u) << help.out;
}

TEST_F(CliKeep, PreviewAndCleanHonourTheListAndTheOptions) {
    ASSERT_EQ(Cli("keep add " + Quoted(dir_ / "a.tmp")).status, 0);
    EXPECT_EQ(Preview(), dir_ / "b.tmp\n" + dir_ / "sub/c.tmp\n");
    EXPECT_EQ(Preview("--keep " + Quoted(dir_ / "sub")), dir_ / "b.tmp\n");
    EXPECT_EQ(Preview("--no-keep-list"), dir_ / "a.tmp\n" + dir_ / "b.tmp\n" + dir_ / "sub/c.tmp\n");
    EXPECT_EQ(Preview("--no-keep-list --keep=" + Quoted(dir_ / "b.tmp")), dir_ / "a.tmp\n" + dir_ / "sub/c.tmp\n");
    Outcome r = Cli("preview --mask '*.tmp' " + Quoted(dir_.path()));
    EXPECT_NE(r.out.find("Files found: 2\nFiles size: 0.00Kb\nKept by the keep list: 1\n"), std::string::npos) << r.out;

    r = Cli("clean --mask '*.tmp' --method delete --no-skip --yes --keep " + Quoted(dir_ / "sub") + " " + Quoted(dir_.path()));
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(Exists(dir_ / "a.tmp"));
    EXPECT_FALSE(Exists(dir_ / "b.tmp"));
    EXPECT_TRUE(Exists(dir_ / "sub/c.tmp"));
    // The report's line comes last, after the method's.
    EXPECT_NE(r.out.find("Junk files permanently deleted\nKept by the keep list: 2\n"), std::string::npos) << r.out;
}

// A stored list that cannot be read: set aside with a notice; clean does nothing
// rather than clean what the user kept, unless told to go without the list.
TEST_F(CliKeep, BrokenListStopsTheClean) {
    WriteFile(StorePath(), dir_ / "a.tmp" + "\nrelative/path\n");
    Outcome r = Cli("clean --mask '*.tmp' --method delete --no-skip --yes " + Quoted(dir_.path()));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("line 2 is not an absolute path"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("nothing was cleaned"), std::string::npos) << r.out;
    EXPECT_TRUE(Exists(dir_ / "a.tmp"));
    EXPECT_TRUE(Exists(StorePath() + ".bad"));
    WriteFile(StorePath(), "not a path\n");
    r = Cli("clean --mask '*.tmp' --method delete --no-skip --yes --no-keep-list " + Quoted(dir_.path()));
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_FALSE(Exists(dir_ / "a.tmp"));
    EXPECT_TRUE(Exists(StorePath())) << "--no-keep-list does not read the list, nor set it aside";
}

// On a terminal, a clean without the stored list says so in its question.
TEST_F(CliKeep, QuestionSaysTheListIsIgnored) {
    if (test::Shell("command -v script >/dev/null") != 0) GTEST_SKIP() << "needs script(1) for a terminal";
    for (const auto& [method, question] :
         {std::pair{"recycle", "3 files, 0 KB: move to the Trash, ignoring the keep list. Go ahead? [y/N]"},
          std::pair{"delete", "Delete 3 files (0 bytes) permanently? This cannot be undone. The keep list is ignored. "
                              "[y/N]"}}) {
        std::string out;
        const int rc = test::Shell("printf 'n\\n' | script -qec \"LC_ALL=C '" + CliPath() +
                                       "' clean --mask '*.tmp' --method " + method + " --no-keep-list " +
                                       Quoted(dir_.path()) + "\" /dev/null",
                                   &out);
        EXPECT_EQ(rc, 1) << out;
        EXPECT_NE(out.find(question), std::string::npos) << out;
    }
}

}  // namespace
}  // namespace tarnwell
