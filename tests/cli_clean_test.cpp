// tarnwell-cli clean, trash-size and empty-trash, run as a user would.
#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#endif

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <utility>
#include <vector>

#include "clean/journal.h"
#include "clean/trash.h"
#include "formats/reg_store.h"
#include "platform/paths.h"
#include "platform/trash_folders.h"
#include "settings/settings.h"
#include "settings/settings_store.h"
#include "support/clean_fixture.h"
#include "support/fixture.h"
#ifdef _WIN32
#include "platform/registry.h"
#endif

namespace tarnwell {
namespace {

using test::TempDir;

using test::CliPath;
using Outcome = test::CliOutcome;

using test::kWindows;
constexpr char kNoTerminal[] = "needs script(1) for a terminal";

// stdin is not a terminal here; stderr is merged into the output.
Outcome Cli(const std::string& args) { return test::RunCli(test::ShellWords(args), test::Errors::kMerged); }

// A path as the program shows it.
std::string Shown(const std::string& path) { return NativePath(path); }

std::string HomeTrash() { return JoinPath(platform::DataHome(), "Trash"); }

// Why a file a running program holds is left alone: Wine's Restart Manager names
// no program.
std::string InUseBy(int pid) {
    return test::UnderWine() ? "in use by a running program" : "In use by holder (pid " + std::to_string(pid) + ")";
}

const std::string kStoreHead = "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\" +
                               std::string(kSettingsKey) + "]\r\n";

#ifdef _WIN32
void ForgetStore() {
    std::wstring key;
    for (const char* c = kSettingsKey; *c; ++c) key += static_cast<wchar_t>(*c);
    RegDeleteKeyW(HKEY_CURRENT_USER, key.c_str());
}
// The window's saved settings, written into the registry as it writes them.
void SaveStore(const std::string& values) {
    ForgetStore();
    const auto parsed = platform::RegStore::Parse(kStoreHead + values + "\r\n");
    ASSERT_TRUE(parsed.store) << parsed.why;
    platform::RegistryKey key = platform::RegistryKey::OpenUserKey(kSettingsKey, true);
    ASSERT_TRUE(key);
    for (const auto& v : parsed.store->keys().at(0).values) {
        const int err = v.type == platform::RegType::kDword ? key.SetDword(v.name, v.dword) : key.SetString(v.name, v.text);
        ASSERT_EQ(err, 0) << v.name;
    }
}
#else
std::string StoreFile() { return JoinPath(platform::ConfigHome(), "Corvenhall/Tarnwell/Settings.reg"); }
// The window's saved settings, as its store keeps them.
void SaveStore(const std::string& values) { test::WriteFile(StoreFile(), kStoreHead + values + "\r\n"); }
void ForgetStore() { test::RemoveAll(StoreFile()); }
#endif

// Emptying and measuring reach every trash of the user on every mounted file
// system; the tests that do it run only when the home trash is the only one. Why
// they do not, or "".
std::string TrashNotOurs() {
    if (kWindows) return "the other tests fill and empty the Recycle Bin meanwhile; it is not ours to measure";
    auto folders = platform::UserTrashFolders(platform::ReadMountTable());
    if (folders.empty() || (folders.size() == 1 && folders[0] == HomeTrash())) return {};
    return "another trash of this user is mounted; it is not ours to measure or empty";
}

#ifdef _WIN32
// One line of JSON read strictly (there is no Python under Wine), each value
// shown as Python's str() shows it, so that both systems compare the same text.
class JsonLine {
public:
    using Members = std::vector<std::pair<std::string, std::string>>;
    explicit JsonLine(std::string_view text) : text_(text) {}
    // The members of the one object the line holds; false when it holds anything else.
    bool Read(Members& members) {
        if (!Object(members, false)) return false;
        Blank();
        return at_ == text_.size();
    }

private:
    void Blank() {
        while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\r')) ++at_;
    }
    bool Take(char c) {
        Blank();
        if (at_ == text_.size() || text_[at_] != c) return false;
        ++at_;
        return true;
    }
    // Inside a list Python shows repr(): strings quoted.
    bool Object(Members& members, bool nested) {
        if (!Take('{')) return false;
        if (Take('}')) return true;
        do {
            std::string name, value;
            if (!Take('"') || !String(name) || !Take(':') || !Value(value, nested)) return false;
            members.emplace_back(std::move(name), std::move(value));
        } while (Take(','));
        return Take('}');
    }
    bool Value(std::string& out, bool nested) {
        Blank();
        if (Take('"')) {
            if (!String(out)) return false;
            if (nested) out = "'" + out + "'";
            return true;
        }
        if (at_ < text_.size() && text_[at_] == '{') {
            Members members;
            if (!Object(members, true)) return false;
            out = "{";
            for (const auto& [name, value] : members) out += (out.size() > 1 ? ", '" : "'") + name + "': " + value;
            out += "}";
            return true;
        }
        if (Take('[')) {
            out = "[";
            if (!Take(']')) {
                do {
                    std::string item;
                    if (!Value(item, true)) return false;
                    out += (out.size() > 1 ? ", " : "") + item;
                } while (Take(','));
                if (!Take(']')) return false;
            }
            out += "]";
            return true;
        }
        for (auto [word, shown] : {std::pair{"true", "True"}, {"false", "False"}, {"null", "None"}}) {
            if (text_.substr(at_).starts_with(word)) {
                at_ += std::string_view(word).size();
                out = shown;
                return true;
            }
        }
        const size_t start = at_;
        if (at_ < text_.size() && text_[at_] == '-') ++at_;
        while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') ++at_;
        out = text_.substr(start, at_ - start);
        return !out.empty() && out != "-";
    }
    // After the opening quote.
    bool String(std::string& out) {
        while (at_ < text_.size()) {
            const char c = text_[at_++];
            if (c == '"') return true;
            if (static_cast<unsigned char>(c) < 0x20 || (c == '\\' && at_ == text_.size())) return false;
            if (c != '\\') {
                out += c;
                continue;
            }
            switch (const char e = text_[at_++]) {
                case '"':
                case '\\':
                case '/': out += e; break;
                case 'b': out += '\b'; break;
                case 'f': out += '\f'; break;
                case 'n': out += '\n'; break;
                case 'r': out += '\r'; break;
                case 't': out += '\t'; break;
                case 'u': {
                    if (at_ + 4 > text_.size()) return false;
                    unsigned code = 0;
                    for (int i = 0; i < 4; ++i) {
                        const char h = text_[at_++];
                        const int digit = h >= '0' && h <= '9'   ? h - '0'
                                          : h >= 'a' && h <= 'f' ? h - 'a' + 10
                                          : h >= 'A' && h <= 'F' ? h - 'A' + 10
                                                                 : -1;
                        if (digit < 0) return false;
                        code = code * 16 + static_cast<unsigned>(digit);
                    }
                    if (code < 0x80) {
                        out += static_cast<char>(code);
                    } else if (code < 0x800) {
                        out += static_cast<char>(0xC0 | code >> 6);
                        out += static_cast<char>(0x80 | (code & 0x3F));
                    } else {
                        out += static_cast<char>(0xE0 | code >> 12);
                        out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
                        out += static_cast<char>(0x80 | (code & 0x3F));
                    }
                    break;
                }
                default: return false;
            }
        }
        return false;
    }

    std::string_view text_;
    size_t at_ = 0;
};

// Each line as the Python of the other systems prints it (see JsonRead).
std::string ReadJsonLines(const std::string& text) {
    std::string read;
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        JsonLine::Members members;
        EXPECT_TRUE(JsonLine(std::string_view(text).substr(at, end - at)).Read(members)) << text.substr(at, end - at);
        at = end + 1;
        auto member = [&](const char* name) -> const std::string* {
            for (const auto& [n, v] : members)
                if (n == name) return &v;
            return nullptr;
        };
        if (const std::string* path = member("path")) {
            const std::string* action = member("action");
            const std::string* last = member("reason") ? member("reason") : member("to");
            read += *path + "\t" + (action ? *action : "None") + "\t" + (last ? *last : "") + "\n";
        } else {
            read += "summary";
            for (const auto& [n, v] : members) read += "\t" + n + "=" + v;
            read += "\n";
        }
    }
    return read;
}
#endif

// stdout alone, each line read back by a strict JSON parser (Python's; on Windows
// JsonLine) and printed as "path\taction\treason-or-to", or as
// "summary\tKEY=VALUE..." for the summary object.
std::string JsonRead(const std::string& args, int* status = nullptr) {
    const Outcome r = test::RunCli(test::ShellWords(args));
    if (status) *status = r.status;
#ifdef _WIN32
    return ReadJsonLines(r.out);
#else
    test::TempDir tmp;
    const std::string out = tmp / "out.json";
    test::WriteFile(out, r.out);
    std::string read;
    int parsed = test::Shell("python3 -c 'import json,sys\n"
                             "for line in open(sys.argv[1], encoding=\"utf-8\", errors=\"surrogateescape\"):\n"
                             "    o = json.loads(line)\n"
                             "    if \"path\" in o: print(o[\"path\"], o[\"action\"], o.get(\"reason\", o.get(\"to\", \"\")), sep=\"\\t\")\n"
                             "    else: print(\"summary\", *(f\"{k}={v}\" for k, v in o.items()), sep=\"\\t\")\n"
                             "' '" + out + "'",
                             &read);
    EXPECT_EQ(parsed, 0) << r.out;
    return read;
#endif
}

class CliClean : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(test::Exists(CliPath())) << "tarnwell-cli is not built: " << CliPath();
        test::RemoveAll(HomeTrash());  // shared by the tests of this binary
        test::WriteFile(dir_ / "w/a.tmp", std::string(2048, 'a'));
        test::WriteFile(dir_ / "w/sub/b.tmp", std::string(1024, 'b'));
        test::WriteFile(dir_ / "w/keep.txt", "keep");
        test::MakeDir(dir_ / "junk");
    }
    std::string Run(const std::string& options) {
        return "clean --mask '*.tmp' --no-skip --keep-recycle-bin " + options + " '" + dir_ / "w" + "'";
    }
    std::string ReportTail(const std::string& methodLine) {
        return "Junk files processed total: 2\nJunk files size total: 3 KB\n" + methodLine +
               "\nBy mask:\n  *.tmp: 2 files, 3 KB\n";
    }
    TempDir dir_;
};

TEST_F(CliClean, EachMethodDisposesAndReports) {
    const struct {
        const char* option;
        std::string whereA, whereB, methodLine;
    } cases[] = {
        {"--method delete", "", "", "All Junk files permanently deleted"},
        // Windows' Recycle Bin keeps its files under names of its own.
        {"--method recycle", kWindows ? "" : HomeTrash() + "/files/a.tmp", HomeTrash() + "/files/b.tmp",
         "All Junk files moved to Recycle Bin"},
        {"--method=folder --folder JUNK", dir_ / "junk/a.tmp", dir_ / "junk/b.tmp",
         "All Junk files moved to " + Shown(dir_ / "junk")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.option);
        test::WriteFile(dir_ / "w/a.tmp", std::string(2048, 'a'));
        test::WriteFile(dir_ / "w/sub/b.tmp", std::string(1024, 'b'));
        std::string option = c.option;
        if (auto at = option.find("JUNK"); at != std::string::npos) option.replace(at, 4, "'" + dir_ / "junk" + "'");
        auto r = Cli(Run(option + " --yes"));
        EXPECT_EQ(r.status, 0) << r.out;
        EXPECT_EQ(r.out, "Report for folders: \n*********************\n" + Shown(dir_ / "w") +
                             "\n*********************\n" + ReportTail(c.methodLine));
        EXPECT_FALSE(test::Exists(dir_ / "w/a.tmp"));
        EXPECT_FALSE(test::Exists(dir_ / "w/sub/b.tmp"));
        EXPECT_TRUE(test::Exists(dir_ / "w/keep.txt"));
        if (!c.whereA.empty()) {
            EXPECT_EQ(test::ReadFile(c.whereA), std::string(2048, 'a'));
            EXPECT_EQ(test::ReadFile(c.whereB), std::string(1024, 'b'));
        }
    }
}

TEST_F(CliClean, FailuresAreListedCountedAndExitOne) {
    // Immutable, and not spared by the skip rule: the move is refused, even to root.
    const std::string b = dir_ / "w/sub/b.tmp";
    if (kWindows || test::Shell("chattr +i '" + b + "' 2>/dev/null") != 0)
        GTEST_SKIP() << "needs chattr(1) on a file system with the immutable flag";
    auto r = Cli(Run("--method folder --folder '" + dir_ / "junk" + "' --yes"));
    test::Shell("chattr -i '" + b + "'");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("not disposed of: " + Shown(b) + ": Permission denied"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Junk files processed total: 1\nJunk files size total: 2 KB\nJunk files not processed: 1\n"),
              std::string::npos)
        << r.out;
    EXPECT_FALSE(test::Exists(dir_ / "junk/b.tmp"));
    EXPECT_EQ(test::ReadFile(b), std::string(1024, 'b'));
}

// A junk folder that cannot take files stops the clean before anything is touched
// (exit 1, the reason said); the default folder is made for this user alone at
// the first move into it, a chosen one never.
TEST_F(CliClean, JunkFolderRefusedUpFrontTheDefaultMade) {
    test::WriteFile(dir_ / "a file", "x");
    for (const char* folder : {"none", "a file"}) {
        auto r = Cli(Run("--method folder --folder '" + dir_ / folder + "' --yes"));
        EXPECT_EQ(r.status, 1) << r.out;
        EXPECT_NE(r.out.find("junk folder " + Shown(dir_ / folder)), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find("Report for folders"), std::string::npos) << r.out;
        EXPECT_TRUE(test::Exists(dir_ / "w/a.tmp"));
        EXPECT_TRUE(test::Exists(dir_ / "w/sub/b.tmp"));
    }
    EXPECT_FALSE(test::Exists(dir_ / "none"));

    const std::string save = platform::DataHome() + "/Corvenhall/Tarnwell/save";
    ASSERT_FALSE(test::Exists(save));
    auto r = Cli(Run("--method folder --yes"));
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(test::Exists(save + "/a.tmp"));
#ifdef _WIN32
    GTEST_SKIP() << "a folder for this user alone is a matter of POSIX mode bits here";
#else
    struct stat st {};
    ASSERT_EQ(stat(save.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);
#endif
}

TEST_F(CliClean, RefusesWithoutConfirmationOrWithBadOptions) {
    const char* cases[] = {
        "--method delete",  // no terminal, no --yes
        "--method wipe --yes",
        "--method folder --folder '' --yes",
        "--method delete --colour --yes",
    };
    for (const char* option : cases) {
        auto r = Cli(Run(option));
        EXPECT_EQ(r.status, 2) << option << "\n" << r.out;
    }
    EXPECT_EQ(Cli("clean --yes").status, 2);
    EXPECT_EQ(Cli("empty-trash").status, 2);
    EXPECT_EQ(Cli("trash-size extra").status, 2);
    EXPECT_TRUE(test::Exists(dir_ / "w/a.tmp"));
    EXPECT_TRUE(test::Exists(dir_ / "w/sub/b.tmp"));
}

// On a terminal the question is asked once; only yes goes ahead.
TEST_F(CliClean, AsksOnATerminal) {
    if (kWindows || test::Shell("command -v script >/dev/null") != 0) GTEST_SKIP() << kNoTerminal;
    auto ask = [&](const char* answer) {
        std::string out;
        int rc = test::Shell("printf '" + std::string(answer) + "\\n' | script -qec \"LC_ALL=C '" + CliPath() + "' " +
                                 Run("--method delete") + "\" /dev/null",
                             &out);
        return Outcome{rc, out};
    };
    auto no = ask("n");
    EXPECT_EQ(no.status, 1) << no.out;
    EXPECT_NE(no.out.find("Delete 2 files (3 KB) permanently? This cannot be undone. [y/N]"), std::string::npos)
        << no.out;
    EXPECT_TRUE(test::Exists(dir_ / "w/a.tmp"));
    auto yes = ask("y");
    EXPECT_EQ(yes.status, 0) << yes.out;
    EXPECT_FALSE(test::Exists(dir_ / "w/a.tmp"));
}

// Emptying first: the question says what the Trash holds.
TEST_F(CliClean, AsksWithWhatTheTrashHolds) {
    if (kWindows || test::Shell("command -v script >/dev/null") != 0) GTEST_SKIP() << kNoTerminal;
    if (std::string why = TrashNotOurs(); !why.empty()) GTEST_SKIP() << why;
    test::WriteFile(HomeTrash() + "/files/one", std::string(3000, 'x'));
    test::WriteFile(HomeTrash() + "/files/two/inner", "y");
    test::MakeDir(HomeTrash() + "/info");
    std::string out;
    test::Shell("printf 'n\\n' | script -qec \"LC_ALL=C '" + CliPath() + "' clean --mask '*.tmp' --no-skip --method delete " +
                    "--empty-recycle-bin '" + dir_ / "w" + "'\" /dev/null",
                &out);
    EXPECT_NE(out.find("Delete 2 files (3 KB) permanently and empty the Trash: 2 items, 2 KB? This cannot be undone."),
              std::string::npos)
        << out;
    EXPECT_TRUE(test::Exists(HomeTrash() + "/files/one"));
}

// The question counts only what the clean will act on: what the skip rule leaves
// alone is decided before it is asked, as the clean decides it; with nothing to
// act on nothing is asked.
TEST_F(CliClean, QuestionCountsWhatTheCleanWillTake) {
    if (kWindows || test::Shell("command -v script >/dev/null") != 0) GTEST_SKIP() << kNoTerminal;
    // Owned by a user, not the system (root's files are the system's).
    if (test::IsRoot()) test::Shell("chown -R 60000 '" + dir_ / "w" + "'");
    test::Shell("chmod u-w '" + dir_ / "w/sub/b.tmp" + "'");
    auto ask = [&](const std::string& options) {
        std::string out;
        int rc = test::Shell("printf 'n\\n' | script -qec \"LC_ALL=C '" + CliPath() + "' clean --mask '*.tmp' --skip " +
                                 options + " '" + dir_ / "w" + "'\" /dev/null",
                             &out);
        return Outcome{rc, out};
    };
    auto r = ask("--method delete");
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(r.out.find("Delete 1 file (2 KB) permanently? This cannot be undone. [y/N]"), std::string::npos) << r.out;
    r = ask("--method recycle");
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(r.out.find("1 file, 2 KB: move to the Trash. Go ahead? [y/N]"), std::string::npos) << r.out;
    EXPECT_TRUE(test::Exists(dir_ / "w/a.tmp"));
    // Both left alone: nothing to ask, and nothing done.
    test::Shell("chmod u-w '" + dir_ / "w/a.tmp" + "'");
    r = ask("--method recycle");
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out.find("Go ahead?"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("skipped: " + Shown(dir_ / "w/a.tmp") + ": read-only"), std::string::npos) << r.out;
    EXPECT_TRUE(test::Exists(dir_ / "w/a.tmp"));
    EXPECT_TRUE(test::Exists(dir_ / "w/sub/b.tmp"));
}

// The Trash is emptied only on this command line's word: neither the defaults of
// a first run nor a saved Clean Recycle Bin empty it.
TEST_F(CliClean, LeavesTheTrashAloneUnlessToldHere) {
    // Windows' Recycle Bin, shared with the other tests, is not looked into: only
    // what the clean says is checked there.
    const bool look = TrashNotOurs().empty();
    test::WriteFile(dir_ / "old.tmp", "old");
    ASSERT_EQ(Cli("clean --mask old.tmp --method recycle --no-skip --yes '" + dir_.path() + "'").status, 0);
    if (look) {
        ASSERT_TRUE(test::Exists(HomeTrash() + "/files/old.tmp"));
    }
    for (const char* store : {"", "\"recycle\"=dword:00000001\r\n", "\"recycle\"=\"yes\"\r\n"}) {
        SCOPED_TRACE(store);
        if (*store) SaveStore(store);
        else ForgetStore();
        test::WriteFile(dir_ / "w/a.tmp", "a");
        auto r = Cli("clean --mask '*.tmp' --yes '" + dir_ / "w" + "'");
        EXPECT_EQ(r.status, 0) << r.out;
        EXPECT_EQ(r.out.find("Recycle Bin cleared"), std::string::npos) << r.out;
        if (look) {
            EXPECT_TRUE(test::Exists(HomeTrash() + "/files/old.tmp"));
        }
    }
    ForgetStore();
}

// Files left alone by the skip rule are reported with their reason, and are no failure.
TEST_F(CliClean, SkippedFilesAreListedAndCounted) {
    chmod((dir_ / "w/sub/b.tmp").c_str(), 0444);
    if (test::IsRoot()) test::Shell("chown -R 65534 '" + dir_ / "w" + "'");
    auto r = Cli("clean --mask '*.tmp' --method delete --skip --yes '" + dir_ / "w" + "'");
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("skipped: " + Shown(dir_ / "w/sub/b.tmp") + ": read-only"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Junk files processed total: 1\nJunk files size total: 2 KB\nJunk files skipped: 1\n"),
              std::string::npos)
        << r.out;
    EXPECT_TRUE(test::Exists(dir_ / "w/sub/b.tmp"));
}

// A file a running program holds is listed with the program and left alone, also
// with the skip rule off; --include-in-use disposes of it too.
TEST_F(CliClean, FilesInUseAreListedAndLeftAloneUnlessIncluded) {
    test::HeldFile holder(dir_ / "w/sub/b.tmp", test::HeldFile::How::kReading);
    ASSERT_GT(holder.pid(), 0);
    auto r = Cli(Run("--method delete --yes"));
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("skipped: " + Shown(dir_ / "w/sub/b.tmp") + ": " + InUseBy(holder.pid()) + "\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("Junk files processed total: 1\nJunk files size total: 2 KB\nJunk files skipped: 1\n"),
              std::string::npos)
        << r.out;
    EXPECT_TRUE(test::Exists(dir_ / "w/sub/b.tmp"));

    r = Cli(Run("--method delete --include-in-use --yes"));
    EXPECT_EQ(r.status, 0) << r.out;
    if (kWindows) {
        // Windows itself keeps a file that another program holds without sharing its deletion.
        EXPECT_NE(r.out.find("skipped: " + Shown(dir_ / "w/sub/b.tmp") + ": in use by a running program\n"),
                  std::string::npos)
            << r.out;
        EXPECT_TRUE(test::Exists(dir_ / "w/sub/b.tmp"));
        return;
    }
    EXPECT_EQ(r.out.find("skipped"), std::string::npos) << r.out;
    EXPECT_FALSE(test::Exists(dir_ / "w/sub/b.tmp"));
}

// The age limit not given here is the saved one ("minage"); 0 when none is saved.
TEST_F(CliClean, OlderThanDefaultsToTheSavedLimit) {
    const struct {
        const char* store;
        const char* option;
        bool oldGoes, newGoes;
    } cases[] = {
        {"", "", true, true},
        {"", "--older-than 7", true, false},
        {"\"minage\"=dword:00000007\r\n", "", true, false},
        {"\"minage\"=dword:00000007\r\n", "--older-than 0", true, true},
        {"\"minage\"=dword:00000007\r\n", "--older-than=20", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.store) + " " + c.option);
        if (*c.store) SaveStore(c.store);
        else ForgetStore();
        test::WriteFile(dir_ / "w/a.tmp", "ten days old");
        test::SetModifiedNs(dir_ / "w/a.tmp", test::NowNs() - 10 * test::kDayNs);
        test::WriteFile(dir_ / "w/sub/b.tmp", "new");
        auto r = Cli(Run(std::string("--method delete --yes ") + c.option));
        EXPECT_EQ(r.status, 0) << r.out;
        EXPECT_EQ(test::Exists(dir_ / "w/a.tmp"), !c.oldGoes);
        EXPECT_EQ(test::Exists(dir_ / "w/sub/b.tmp"), !c.newGoes);
    }
    ForgetStore();
}

// Stopped by Ctrl-C or a TERM while it deletes: the file in hand is finished, the
// report tells what was done, and the exit status is the shell's for that signal.
TEST_F(CliClean, SignalStopsTheCleanWithItsReport) {
#ifdef _WIN32
    GTEST_SKIP() << "signals are sent with kill(1)";
#endif
    constexpr int kFiles = 8000;
    for (const auto& [signal, status] : {std::pair{"INT", 130}, std::pair{"TERM", 143}}) {
        SCOPED_TRACE(signal);
        for (int i = 0; i < kFiles; ++i) test::WriteFile(dir_ / "many/f" + std::to_string(i) + ".tmp");
        // Sent once the first file is gone: in the middle of the deletions.
        const std::string many = "'" + dir_ / "many" + "'";
        std::string out;
        const int rc = test::Shell("LC_ALL=C '" + CliPath() + "' clean --mask '*.tmp' --no-skip --method delete --yes " +
                                       many + " >'" + dir_ / "out" + "' 2>&1 & pid=$!; while [ $(ls -f " + many +
                                       " | wc -l) -ge " + std::to_string(kFiles + 2) + " ]; do sleep 0.001; done; kill -" +
                                       signal + " $pid; wait $pid",
                                   &out);
        out = test::ReadFile(dir_ / "out");
        EXPECT_EQ(rc, status) << out;
        EXPECT_NE(out.find("interrupted; the files not reached were left as they are"), std::string::npos) << out;
        const size_t at = out.find("Junk files processed total: ");
        ASSERT_NE(at, std::string::npos) << out;
        const int done = std::atoi(out.c_str() + at + 28);
        EXPECT_GT(done, 0) << out;
        EXPECT_LT(done, kFiles) << out;
        size_t left = 0;
        for (int i = 0; i < kFiles; ++i) left += test::Exists(dir_ / "many/f" + std::to_string(i) + ".tmp") ? 1 : 0;
        EXPECT_EQ(left, static_cast<size_t>(kFiles - done)) << "the report counts what was done";
    }
}

// A saved method that is none of the three, or a junk folder that cannot take
// files: refused, nothing touched, and the way out is an option of this command,
// never a page of the window.
TEST_F(CliClean, RefusalsPointToOptionsNotToTheWindow) {
    test::WriteFile(dir_ / "plain");
    const struct {
        const char* store;
        std::string options;
        int status;
        std::string told;
    } cases[] = {
        {"\"method\"=dword:00000007\r\n", "", 2, "Unknown cleaning method 7: choose one with --method"},
        {"", "--method folder --folder '" + dir_ / "missing" + "'", 1,
         "The junk folder " + NativePath(dir_ / "missing") + " does not exist: choose another with --folder"},
        {"", "--method folder --folder '" + dir_ / "plain" + "'", 1,
         "The junk folder " + NativePath(dir_ / "plain") + " is not a folder: choose another with --folder"},
    };
    for (const auto& c : cases) {
        SaveStore(c.store);
        auto r = Cli("clean --mask '*.tmp' --yes " + c.options + " '" + dir_ / "w" + "'");
        EXPECT_EQ(r.status, c.status) << r.out;
        EXPECT_NE(r.out.find(c.told), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find("page"), std::string::npos) << r.out;
        EXPECT_TRUE(test::Exists(dir_ / "w/a.tmp"));
    }
    ForgetStore();
}

// The seven values the window stores, each there with its type.
void ExpectEverySettingStored() {
    std::string text;
    uint32_t number = 0;
#ifdef _WIN32
    const platform::RegistryKey key = platform::RegistryKey::OpenUserKey(kSettingsKey, false);
    ASSERT_TRUE(key);
    auto string = [&](const char* name) { return key.ReadString(name, text); };
    auto dword = [&](const char* name) { return key.ReadDword(name, number); };
#else
    const auto parsed = platform::RegStore::Parse(test::ReadFile(StoreFile()));
    ASSERT_TRUE(parsed.store) << parsed.why;
    const std::string key = "HKEY_CURRENT_USER\\" + std::string(kSettingsKey);
    auto string = [&](const char* name) { return parsed.store->ReadString(key, name, text); };
    auto dword = [&](const char* name) { return parsed.store->ReadDword(key, name, number); };
#endif
    for (const char* name : {"path", "folder"}) EXPECT_EQ(string(name), platform::RegRead::kOk) << name;
    for (const char* name : {"method", "skip", "wintemp", "recycle", "minage"})
        EXPECT_EQ(dword(name), platform::RegRead::kOk) << name;
}

// --save-settings stores the method, junk folder, skip rule and age limit the
// clean ran with, the rest as stored, where the window keeps its settings; a
// later clean without those options uses them. A dry run stores nothing.
TEST_F(CliClean, SaveSettingsStoresWhatTheCleanRanWith) {
    SaveStore("\"path\"=\"" + dir_.path() + "/\"\r\n\"method\"=dword:00000000\r\n\"skip\"=dword:00000001\r\n"
              "\"wintemp\"=dword:00000000\r\n\"recycle\"=dword:00000001\r\n");
    const Config before = LoadSettings().config;
    test::SetModifiedNs(dir_ / "w/a.tmp", test::NowNs() - 10 * test::kDayNs);
    const std::string options = "--method folder --folder '" + dir_ / "junk" + "' --older-than 5 --save-settings";
    auto dry = Cli(Run(options + " --dry-run"));
    EXPECT_EQ(dry.status, 0) << dry.out;
    const Config untouched = LoadSettings().config;
    EXPECT_EQ(untouched.method, kDeletePermanently);
    EXPECT_TRUE(untouched.skip);

    auto r = Cli(Run(options + " --yes"));
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(test::Exists(dir_ / "junk/a.tmp"));
    const Config saved = LoadSettings().config;
    EXPECT_EQ(saved.method, kMoveToFolder);
    EXPECT_EQ(saved.folder, dir_ / "junk");
    EXPECT_FALSE(saved.skip);
    EXPECT_EQ(saved.minage, 5u);
    EXPECT_EQ(saved.path, before.path);
    EXPECT_FALSE(saved.wintemp);
    EXPECT_TRUE(saved.recycle) << "as stored, though this clean emptied no Trash";
    ExpectEverySettingStored();

    // Without the options: into the stored junk folder, only what is 5 days old.
    test::SetModifiedNs(dir_ / "w/sub/b.tmp", test::NowNs() - 6 * test::kDayNs);
    test::WriteFile(dir_ / "w/c.tmp", "new");
    auto later = Cli("clean --mask '*.tmp' --yes '" + dir_ / "w" + "'");
    EXPECT_EQ(later.status, 0) << later.out;
    EXPECT_TRUE(test::Exists(dir_ / "junk/b.tmp"));
    EXPECT_TRUE(test::Exists(dir_ / "w/c.tmp"));
    ForgetStore();
}

// A store that cannot be written is said and fails the run; the clean is done.
TEST_F(CliClean, SettingsThatCannotBeSavedFailTheRunAfterTheClean) {
#ifdef _WIN32
    GTEST_SKIP() << "the registry key cannot be made unwritable here";
#else
    test::RemoveAll(JoinPath(platform::ConfigHome(), "Corvenhall/Tarnwell"));
    test::WriteFile(JoinPath(platform::ConfigHome(), "Corvenhall/Tarnwell"), "a file where the folder belongs");
    auto r = Cli(Run("--method delete --save-settings --yes"));
    test::RemoveAll(JoinPath(platform::ConfigHome(), "Corvenhall/Tarnwell"));
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(r.out.find("tarnwell-cli: the settings were not saved: Failed to set data for 'path'\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("All Junk files permanently deleted"), std::string::npos) << r.out;
    EXPECT_FALSE(test::Exists(dir_ / "w/a.tmp"));
#endif
}

// A folder below a PATH that cannot be opened is named with the reason, counted in
// the report and fails the run, in preview as in clean; the rest is walked.
TEST_F(CliClean, FoldersNotSearchedAreNamedCountedAndFail) {
    if (!test::IsRoot()) GTEST_SKIP() << "drops privileges from root to test permissions";
    test::WriteFile(dir_ / "w/locked/c.tmp");
    const std::string home = dir_ / "home";
    test::MakeDir(home);
    test::Shell("chmod -R a+rwX '" + dir_.path() + "' && chmod 0 '" + dir_ / "w/locked" + "'");
    test::LetOthersThrough(dir_.path());
    const std::string asNobody = "setpriv --reuid=65534 --regid=65534 --clear-groups env HOME='" + home +
                                 "' XDG_CONFIG_HOME='" + home + "/config' XDG_DATA_HOME='" + home +
                                 "/data' XDG_STATE_HOME='" + home + "/state' LC_ALL=C '" + CliPath() + "' ";
    const std::string told = "cannot search " + dir_ / "w/locked" + ": Permission denied\n";
    std::string out;
    int status = test::Shell(asNobody + "preview --mask '*.tmp' --paths-only '" + dir_ / "w" + "' 2>&1", &out);
    EXPECT_EQ(status, 1) << out;
    EXPECT_NE(out.find(told), std::string::npos) << out;
    EXPECT_NE(out.find(dir_ / "w/sub/b.tmp\n"), std::string::npos) << out;
    status = test::Shell(asNobody + Run("--method delete --yes") + " </dev/null 2>&1", &out);
    EXPECT_EQ(status, 1) << out;
    EXPECT_NE(out.find(told), std::string::npos) << out;
    EXPECT_NE(out.find("\nAll Junk files permanently deleted\nFolders not searched: 1\nBy mask:\n"), std::string::npos)
        << out;
    EXPECT_FALSE(test::Exists(dir_ / "w/a.tmp"));
    EXPECT_FALSE(test::Exists(dir_ / "w/sub/b.tmp"));
    test::Shell("chmod 0755 '" + dir_ / "w/locked" + "'");
    EXPECT_TRUE(test::Exists(dir_ / "w/locked/c.tmp"));
}

TEST_F(CliClean, TrashSizeAndEmptyTrash) {
    if (std::string why = TrashNotOurs(); !why.empty()) GTEST_SKIP() << why;
    ASSERT_EQ(Cli(Run("--method recycle --yes")).status, 0);
    auto size = Cli("trash-size");
    EXPECT_EQ(size.status, 0);
    EXPECT_EQ(size.out, "3 KBytes\n");
    EXPECT_EQ(Cli("empty-trash --yes").status, 0);
    EXPECT_EQ(Cli("trash-size").out, "0 KBytes\n");
    EXPECT_FALSE(test::Exists(HomeTrash() + "/files/a.tmp"));
}


// What a dry run says of each file is what the clean then does, and the dry run
// touches nothing: no file, no Trash, no journal. Each reason to leave a file
// alone: read-only, the system's (root), immutable (root, where the file system
// keeps the flag), in use.
TEST_F(CliClean, DryRunDecidesWhatTheCleanThenDoes) {
    test::RemoveAll(JournalPath());  // an earlier test's clean
    test::WriteFile(dir_ / "w/held.tmp", "held");
    test::WriteFile(dir_ / "w/readonly.tmp", "ro");
    chmod((dir_ / "w/readonly.tmp").c_str(), 0444);
    if (test::IsRoot()) test::Shell("chown -R 65534 '" + dir_ / "w" + "'");
    const std::string inUse = InUseBy(0).substr(0, InUseBy(0).find(" (pid "));
    std::string expected = Shown(dir_ / "w/a.tmp") + "\tX\t\n" + Shown(dir_ / "w/held.tmp") + "\tS\t" + inUse +
                           "\n" + Shown(dir_ / "w/readonly.tmp") + "\tS\tread-only\n" + Shown(dir_ / "w/sub/b.tmp") +
                           "\tX\t\n";
    bool immutable = false;
    if (test::IsRoot()) {
        test::WriteFile(dir_ / "w/system.tmp", "root's");
        immutable = test::Shell("chown 65534 '" + dir_ / "w/sub" + "' && touch '" + dir_ / "w/sub/locked.tmp" +
                                "' && chown 65534 '" + dir_ / "w/sub/locked.tmp" + "' && chattr +i '" +
                                dir_ / "w/sub/locked.tmp" + "' 2>/dev/null") == 0;
        expected += dir_ / "w/system.tmp" + "\tS\tbelongs to the system (uid 0)\n";
        if (immutable) expected += dir_ / "w/sub/locked.tmp" + "\tS\timmutable\n";
    }
    // Wine's Restart Manager names no holder: a dry run there cannot foresee
    // that the clean will find the file in use, so the file is held elsewhere only.
    std::optional<test::HeldFile> holder;
    if (test::UnderWine()) expected.replace(expected.find("\tS\t" + inUse), 3 + inUse.size(), "\tX\t");
    else holder.emplace(dir_ / "w/held.tmp", test::HeldFile::How::kReading);
    ASSERT_TRUE(!holder || holder->pid() > 0);
    // The lines in a stable order, the action written as X (disposed of) or S
    // (left alone), a reason cut before the program's pid.
    auto decisions = [](const std::string& read, const std::string& disposed, const std::string& left) {
        std::vector<std::string> lines;
        std::string summary;
        for (size_t at = 0; at < read.size();) {
            size_t end = read.find('\n', at);
            std::string line = read.substr(at, end - at);
            at = end + 1;
            if (line.starts_with("summary\t")) {
                summary = line;
                continue;
            }
            auto tab = line.find('\t');
            auto tab2 = line.find('\t', tab + 1);
            std::string action = line.substr(tab + 1, tab2 - tab - 1);
            std::string reason = line.substr(tab2 + 1);
            if (auto pid = reason.find(" (pid "); pid != std::string::npos) reason.resize(pid);
            if (action == disposed) reason.clear();  // where it went differs
            lines.push_back(line.substr(0, tab) + "\t" +
                            (action == disposed ? "X" : action == left ? "S" : "?" + action) + "\t" + reason + "\n");
        }
        std::sort(lines.begin(), lines.end());
        std::string all;
        for (const auto& l : lines) all += l;
        return std::make_pair(all, summary);
    };
    auto sorted = [](std::string text) {
        std::vector<std::string> lines;
        for (size_t at = 0; at < text.size();) {
            size_t end = text.find('\n', at);
            lines.push_back(text.substr(at, end - at + 1));
            at = end + 1;
        }
        std::sort(lines.begin(), lines.end());
        std::string all;
        for (const auto& l : lines) all += l;
        return all;
    };
    const std::string options = "--mask '*.tmp' --skip --method recycle --format json '" + dir_ / "w" + "'";

    int status = -1;
    auto [dry, drySummary] = decisions(JsonRead("clean --dry-run " + options, &status), "would trash", "would skip");
    EXPECT_EQ(status, 0);
    EXPECT_EQ(dry, sorted(expected));
    EXPECT_TRUE(drySummary.starts_with("summary\tcommand=clean\tdry_run=True\tmethod=recycle\t")) << drySummary;
    const std::string disposed = holder ? "2" : "3";  // held.tmp too where it is not held
    EXPECT_NE(drySummary.find("\tdisposed=" + disposed + "\t"), std::string::npos) << drySummary;
    EXPECT_TRUE(test::Exists(dir_ / "w/a.tmp") && test::Exists(dir_ / "w/sub/b.tmp")) << "nothing touched";
    EXPECT_FALSE(test::Exists(HomeTrash()));
    EXPECT_FALSE(test::Exists(JournalPath())) << "no journal begun";
    // Without a terminal a dry run needs no --yes, and its prose names each file.
    auto prose = Cli("clean -n --mask '*.tmp' --skip --method recycle '" + dir_ / "w" + "'");
    EXPECT_EQ(prose.status, 0);
    EXPECT_NE(prose.out.find("would trash: " + Shown(dir_ / "w/a.tmp") + "\n"), std::string::npos) << prose.out;
    EXPECT_NE(prose.out.find("would skip: " + Shown(dir_ / "w/readonly.tmp") + ": read-only\n"), std::string::npos)
        << prose.out;
    EXPECT_NE(prose.out.find("Dry run, nothing was touched: " + disposed + " files, 3 KB would move to the Trash; "),
              std::string::npos)
        << prose.out;

    auto [done, doneSummary] = decisions(JsonRead("clean --yes --verbose " + options, &status), "trashed", "skipped");
    EXPECT_EQ(status, 0);
    EXPECT_EQ(done, dry) << "the clean did what the dry run said";
    EXPECT_NE(doneSummary.find("\tdry_run=False\t"), std::string::npos) << doneSummary;
    EXPECT_FALSE(test::Exists(dir_ / "w/a.tmp"));
    EXPECT_TRUE(test::Exists(dir_ / "w/readonly.tmp"));
    if (immutable) test::Shell("chattr -i '" + dir_ / "w/sub/locked.tmp" + "'");
}

// -q says nothing but errors, -v names each file as it goes (undo too); each
// --format json output reads back as JSON with the report's figures.
TEST_F(CliClean, QuietVerboseAndJson) {
    const std::string a = dir_ / "w/a.tmp", b = dir_ / "w/sub/b.tmp", junk = dir_ / "junk";
    const std::string shownA = Shown(a), shownB = Shown(b), junkA = Shown(junk + "/a.tmp"),
                      junkB = Shown(junk + "/b.tmp");
    const struct {
        std::string args;
        int status;
        std::string out;  // exact stdout; for --format json as JsonRead prints it
    } cases[] = {
        {Run("--method delete --yes -q"), 0, ""},
        {Run("--method delete --yes -v"), 0, "deleted: " + shownA + "\ndeleted: " + shownB + "\n"},
        {Run("--method recycle -yv"), 0, "trashed: " + shownA + "\ntrashed: " + shownB + "\n"},
        {"undo -yv", 0, "restored: " + shownA + "\nrestored: " + shownB + "\nRestored: 2\n"},
        {Run("--method folder --folder '" + junk + "' -yv"), 0,
         "moved: " + shownA + " -> " + junkA + "\nmoved: " + shownB + " -> " + junkB + "\n"},
        {"undo -yq", 0, ""},
        {Run("--method folder --folder '" + junk + "' -yv --format json"), 0,
         shownA + "\tmoved\t" + junkA + "\n" + shownB + "\tmoved\t" + junkB + "\n" +
             "summary\tcommand=clean\tdry_run=False\tmethod=folder\tfolder=" + Shown(junk) +
             "\tfiles_found=2\tbytes_found=3072\tdisposed=2\tdisposed_bytes=3072\t"
             "by_mask=[{'mask': '*.tmp', 'files': 2, 'bytes': 3072}]\tskipped=0\tfailed=0\tnot_reached=0\t"
             "places_not_walked=0\tfolders_not_searched=0\ttrash_emptied=False\tkept_by_keep_list=0\t"
             "interrupted=False\n"},
        {"undo -y --verbose --format=json", 0,
         shownA + "\trestored\t\n" + shownB + "\trestored\t\n" +
             "summary\tcommand=undo\trestored=2\talready_back=0\tnot_restored=0\tleft=0\tnothing=None\t"
             "problem=None\tinterrupted=False\n"},
        {"undo -y --format json", 0,
         "summary\tcommand=undo\trestored=0\talready_back=0\tnot_restored=0\tleft=0\tnothing=Nothing left to undo "
         "of the last clean\tproblem=None\tinterrupted=False\n"},
        {Run("--method recycle -yq"), 0, ""},
        {"trash-size --format json", 0, "summary\tcommand=trash-size\titems=2\tbytes=3072\ttext=3 KBytes\n"},
        {"trash-size -v", 0, "3 KBytes (2 items, 3072 bytes)\n"},
        {"empty-trash -y --format json", 0, "summary\tcommand=empty-trash\tremoved=2\tleft=0\n"},
        {"empty-trash -yv", 0, "Removed: 0\n"},
        {Run("--method delete -yqv"), 2, ""},
        {Run("--method delete -y --format xml"), 2, ""},
    };
    std::string lastClean;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        if (c.args.find("trash") != std::string::npos && !TrashNotOurs().empty()) continue;
        if (c.args.starts_with("clean")) lastClean = c.args;
        // On Windows the Recycle Bin puts back what a clean sent there, and Wine
        // refuses to undo a clean into a junk folder (cli_undo_test has both); the
        // junk folder is emptied as the undo would have.
        if (kWindows && c.args.starts_with("undo") &&
            (test::UnderWine() || lastClean.find("recycle") != std::string::npos)) {
            test::RemoveAll(junk);
            test::MakeDir(junk);
            continue;
        }
        test::WriteFile(a, std::string(2048, 'a'));
        test::WriteFile(b, std::string(1024, 'b'));
        if (c.args.starts_with("undo")) {  // still away
            test::RemoveAll(a);
            test::RemoveAll(b);
        }
        if (c.args.find("json") != std::string::npos) {
            int status = -1;
            EXPECT_EQ(JsonRead(c.args, &status), c.out);
            EXPECT_EQ(status, c.status);
        } else {
            auto r = test::RunCli(test::ShellWords(c.args));
            EXPECT_EQ(r.status, c.status);
            if (c.status == 0 && c.args.find(" -q") == std::string::npos && c.args.starts_with("clean"))
                EXPECT_TRUE(r.out.starts_with(c.out)) << r.out;  // the report follows
            else
                EXPECT_EQ(r.out, c.out);
        }
    }
}

}  // namespace
}  // namespace tarnwell
