// tarnwell-cli keep, and the keep list as preview and clean honour it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/paths.h"
#include "support/clean_fixture.h"
#include "support/fixture.h"

namespace tarnwell {
namespace {

using test::CliPath;
using test::Exists;
using test::TempDir;
using test::WriteFile;
using Outcome = test::CliOutcome;

// stdin is not a terminal; stderr is merged into the output when `withErrors`.
Outcome Cli(const std::vector<std::string>& args, bool withErrors = true) {
    return test::RunCli(args, withErrors ? test::Errors::kMerged : test::Errors::kDropped);
}

std::string Quoted(const std::string& s) {
    std::string out = "'";
    for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// A path as the program shows it.
std::string Shown(const std::string& path) { return NativePath(path); }

std::string StorePath() { return JoinPath(platform::ConfigHome(), "Corvenhall/Tarnwell/keep-list"); }

class CliKeep : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(Exists(CliPath())) << "tarnwell-cli is not built: " << CliPath();
        test::RemoveAll(StorePath());
        test::RemoveAll(StorePath() + ".bad");
        WriteFile(dir_ / "a.tmp");
        WriteFile(dir_ / "b.tmp");
        WriteFile(dir_ / "sub/c.tmp");
    }
    std::string Preview(std::vector<std::string> options = {}) {
        options.insert(options.begin(), {"preview", "--mask", "*.tmp", "--paths-only"});
        options.push_back(dir_.path());
        return Cli(options, false).out;
    }
    TempDir dir_;
};

// Runs tarnwell-cli in `folder`.
Outcome CliIn(const std::string& folder, const std::vector<std::string>& args) {
    return test::RunCli(args, test::Errors::kMerged, folder);
}

TEST_F(CliKeep, AddListRemove) {
#ifdef _WIN32
    // Windows names hold neither a newline nor bytes that are not UTF-8.
    const std::string odd = "odd% .tmp";
    const std::string oddStored = "odd%25 .tmp";
#else
    const std::string odd = "odd\n%\xff .tmp";
    const std::string oddStored = "odd%0A%25%FF .tmp";
#endif
    WriteFile(dir_ / odd);
    // Relative paths are made absolute; the list comes back sorted, in the file's form.
    Outcome r = CliIn(dir_.path(), {"keep", "add", "./sub/../a.tmp", "sub", odd});
    ASSERT_EQ(r.status, 0) << r.out;
    r = Cli({"keep", "list"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, Shown(dir_ / "a.tmp") + "\n" + Shown(dir_ / oddStored) + "\n" + Shown(dir_ / "sub") + "\n");
    // -0 gives each path with its own bytes.
    r = Cli({"keep", "list", "-0"}, false);
    EXPECT_EQ(r.out, Shown(dir_ / "a.tmp") + std::string(1, '\0') + Shown(dir_ / odd) + std::string(1, '\0') +
                         Shown(dir_ / "sub") + std::string(1, '\0'));
    EXPECT_EQ(Preview(), Shown(dir_ / "b.tmp") + "\n");

    // Adding twice keeps one line; removing what is not there is said.
    EXPECT_EQ(Cli({"keep", "add", dir_ / "a.tmp"}).status, 0);
    r = Cli({"keep", "remove", dir_ / "a.tmp", dir_ / "never"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("not on the keep list: " + Shown(dir_ / "never")), std::string::npos) << r.out;
    EXPECT_EQ(Cli({"keep", "list"}).out, Shown(dir_ / oddStored) + "\n" + Shown(dir_ / "sub") + "\n");
    EXPECT_EQ(Preview(), Shown(dir_ / "a.tmp") + "\n" + Shown(dir_ / "b.tmp") + "\n");
}

// The folders above the last name are resolved, as preview resolves the PATH it
// walks, so that a path kept through a link is the one the walk meets; the last
// name is kept as it is: a kept link is the link.
TEST_F(CliKeep, LinksAboveTheNameAreResolved) {
    TARNWELL_SKIP_WITHOUT_LINKS();
    test::MakeLink("sub", dir_ / "ln");
    ASSERT_EQ(CliIn(dir_.path(), {"keep", "add", "ln/c.tmp", "ln"}).status, 0);
    EXPECT_EQ(Cli({"keep", "list"}).out, Shown(dir_ / "ln") + "\n" + Shown(dir_ / "sub/c.tmp") + "\n");
    EXPECT_EQ(Preview(), Shown(dir_ / "a.tmp") + "\n" + Shown(dir_ / "b.tmp") + "\n");
    // A PATH given through the link is resolved too: the kept file is met as kept.
    EXPECT_EQ(Cli({"preview", "--mask", "*.tmp", "--paths-only", dir_ / "ln"}, false).out, "");
}

TEST_F(CliKeep, MissingPathNeedsForce) {
    Outcome r = Cli({"keep", "add", dir_ / "a.tmp", dir_ / "later.log"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("cannot keep " + Shown(dir_ / "later.log")), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("--force"), std::string::npos) << r.out;
    EXPECT_EQ(Cli({"keep", "list"}).out, "") << "nothing is added when one PATH is refused";
    EXPECT_EQ(Cli({"keep", "add", "--force", dir_ / "later.log"}).status, 0);
    EXPECT_EQ(Cli({"keep", "list"}).out, Shown(dir_ / "later.log") + "\n");
}

TEST_F(CliKeep, CommandLineMistakes) {
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{"keep", "frob"},
                                               {"keep", "add"},
                                               {"keep", "remove"},
                                               {"keep", "list", "extra"},
                                               {"keep", "remove", "--force", "/a"},
                                               {"keep", "add", "-0", "/a"},
                                               {"preview", "--keep"}}) {
        Outcome r = Cli(args);
        EXPECT_EQ(r.status, 2) << args[1] << ": " << r.out;
        EXPECT_NE(r.out.find("Try '"), std::string::npos) << args[1];
    }
    Outcome help = Cli({"keep", "--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("Usage: tarnwell-cli keep", 0), 0u) << help.out;
}

TEST_F(CliKeep, PreviewAndCleanHonourTheListAndTheOptions) {
    ASSERT_EQ(Cli({"keep", "add", dir_ / "a.tmp"}).status, 0);
    EXPECT_EQ(Preview(), Shown(dir_ / "b.tmp") + "\n" + Shown(dir_ / "sub/c.tmp") + "\n");
    EXPECT_EQ(Preview({"--keep", dir_ / "sub"}), Shown(dir_ / "b.tmp") + "\n");
    EXPECT_EQ(Preview({"--no-keep-list"}),
              Shown(dir_ / "a.tmp") + "\n" + Shown(dir_ / "b.tmp") + "\n" + Shown(dir_ / "sub/c.tmp") + "\n");
    EXPECT_EQ(Preview({"--no-keep-list", "--keep=" + dir_ / "b.tmp"}),
              Shown(dir_ / "a.tmp") + "\n" + Shown(dir_ / "sub/c.tmp") + "\n");
    Outcome r = Cli({"preview", "--mask", "*.tmp", dir_.path()});
    EXPECT_NE(r.out.find("Files found: 2\nFiles size: 0.00Kb\nKept by the keep list: 1\n"), std::string::npos) << r.out;

    r = Cli({"clean", "--mask", "*.tmp", "--method", "delete", "--no-skip", "--yes", "--keep", dir_ / "sub",
             dir_.path()});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(Exists(dir_ / "a.tmp"));
    EXPECT_FALSE(Exists(dir_ / "b.tmp"));
    EXPECT_TRUE(Exists(dir_ / "sub/c.tmp"));
    // The report's line comes last, after the method's.
    EXPECT_NE(r.out.find("Junk files permanently deleted\nKept by the keep list: 2\n"), std::string::npos) << r.out;
}

// A stored list the reader cannot take whole is never set aside nor rewritten:
// keep list and preview go on with the lines they could read and name each line
// they ignored; clean does nothing; keep add changes nothing and says how to mend
// it. Whatever ran first, a clean after it leaves the kept file alone.
TEST_F(CliKeep, BadListIsNeverDropped) {
    const std::string kept = dir_ / "a.tmp";
    const std::string good = kept + "\n";  // a line of the list
    struct Case {
        const char* name;
        std::string text;     // the list's bytes; empty for a folder in its place
        std::string told;     // said by each command
        bool unreadable;      // chmod 0: the file cannot be read at all
    };
    const std::vector<Case> cases = {
        {"relative path", good + "relative/path\n", "line 2: not an absolute path", false},
        {"NUL byte", "# mine\n" + good + std::string("/x\0y\n", 5), "line 3: holds a NUL byte", false},
        {"line too long", good + "/" + std::string(40000, 'n') + "\n", "line 2: longer than 32768 bytes", false},
        {"unreadable file", good, "cannot be read", true},
        {"folder in its place", "", "cannot be read", false},
    };
    // Runs as the user the case needs: root reads every file, so it drops to nobody.
    const TempDir config;
    const char* configHome = std::getenv(test::kConfigHomeVariable);
    const std::string oldConfigHome = configHome ? configHome : "";
    test::SetEnv(test::kConfigHomeVariable, config.path());
    const std::string store = StorePath();
    auto run = [&](const Case& c, const std::vector<std::string>& args) {
        if (!(c.unreadable && test::IsRoot())) return Cli(args);
        std::string line = "setpriv --reuid=65534 --regid=65534 --clear-groups env HOME='" + dir_ / "home" +
                           "' XDG_DATA_HOME='" + dir_ / "home/data" + "' XDG_STATE_HOME='" + dir_ / "home/state" +
                           "' LC_ALL=C " + Quoted(CliPath());
        for (const std::string& a : args) line += " " + Quoted(a);
        Outcome r{};
        r.status = test::Shell(line + " </dev/null 2>&1", &r.out);
        return r;
    };
    const std::vector<std::vector<std::string>> commands = {
        {"keep", "list"},
        {"preview", "--mask", "*.tmp", "--paths-only", dir_.path()},
        {"clean", "--mask", "*.tmp", "--method", "delete", "--no-skip", "--yes", dir_.path()},
        {"keep", "add", dir_ / "b.tmp"},
    };
    for (const Case& c : cases) {
        if (c.unreadable && test::kWindows) continue;  // no mode bits keep the owner out there
        for (const auto& command : commands) {
            const std::string what = std::string(c.name) + ", " + command[0] + " " + command[1];
            test::RemoveAll(store);
            test::RemoveAll(store + ".bad");
            if (c.text.empty()) test::MakeDir(store);
            else WriteFile(store, c.text);
            WriteFile(dir_ / "b.tmp");
            if (c.unreadable) {
                if (test::IsRoot()) {
                    test::Shell("chmod -R a+rwX " + Quoted(dir_.path()) + " " + Quoted(config.path()));
                    test::LetOthersThrough(dir_.path());
                    test::LetOthersThrough(config.path());
                }
                test::Shell("chmod 0 " + Quoted(store));
            }
            Outcome r = run(c, command);
            EXPECT_EQ(r.status, 1) << what << ": " << r.out;
            EXPECT_NE(r.out.find(c.told), std::string::npos) << what << ": " << r.out;
            if (command[0] == "clean") {
                EXPECT_NE(r.out.find("nothing was cleaned"), std::string::npos) << r.out;
            }
            if (command[1] == "add") {
                EXPECT_NE(r.out.find("not changed"), std::string::npos) << r.out;
            }
            const bool linesRead = !c.text.empty() && !c.unreadable;
            if (command[1] == "list" && linesRead) {
                EXPECT_NE(r.out.find(Shown(kept) + "\n"), std::string::npos) << r.out;
            }
            if (command[0] == "preview" && linesRead) {
                EXPECT_EQ(r.out.find(Shown(kept)), std::string::npos) << what << ": kept what it could read: " << r.out;
            }

            r = run(c, commands[2]);
            EXPECT_EQ(r.status, 1) << what << ", then clean: " << r.out;
            EXPECT_TRUE(Exists(kept)) << what << ", then clean";
            EXPECT_TRUE(Exists(dir_ / "b.tmp")) << what << ", then clean";
            EXPECT_FALSE(Exists(store + ".bad")) << what;
            if (c.unreadable) test::Shell("chmod 0600 " + Quoted(store));
            if (!c.text.empty()) {
                EXPECT_EQ(test::ReadFile(store), c.text) << what;
            }
        }
    }
    // Told to go without the list, clean does.
    test::RemoveAll(store);
    WriteFile(store, "not a path\n");
    Outcome r = Cli({"clean", "--mask", "*.tmp", "--method", "delete", "--no-skip", "--yes", "--no-keep-list",
                     dir_.path()});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_FALSE(Exists(kept));
    EXPECT_EQ(test::ReadFile(store), "not a path\n") << "--no-keep-list does not read the list";
    test::RemoveAll(store);
    if (configHome) test::SetEnv(test::kConfigHomeVariable, oldConfigHome);
    else test::UnsetEnv(test::kConfigHomeVariable);
}

// On a terminal, a clean without the stored list says so in its question.
TEST_F(CliKeep, QuestionSaysTheListIsIgnored) {
#ifdef _WIN32
    GTEST_SKIP() << "needs script(1) for a terminal, which Windows lacks";
#endif
    if (test::Shell("command -v script >/dev/null") != 0) GTEST_SKIP() << "needs script(1) for a terminal";
    for (const auto& [method, question] :
         {std::pair{"recycle", "3 files, 0 KB: move to the Trash, ignoring the keep list. Go ahead? [y/N]"},
          std::pair{"delete", "Delete 3 files (0 bytes) permanently? This cannot be undone. The keep list is ignored. "
                              "[y/N]"}}) {
        std::string out;
        const int rc = test::Shell("printf 'n\\n' | script -qec \"LC_ALL=C '" + CliPath() +
                                       "' clean --mask '*.tmp' --no-skip --method " + method + " --no-keep-list " +
                                       Quoted(dir_.path()) + "\" /dev/null",
                                   &out);
        EXPECT_EQ(rc, 1) << out;
        EXPECT_NE(out.find(question), std::string::npos) << out;
    }
}

}  // namespace
}  // namespace tarnwell
