/*
 * Runs the built tarnwell-cli through the shell on temporary trees and checks its exact output and
 * exit status: preview rows and totals, default masks, raw and escaped names, output that does not
 * depend on the thread count, nested and missing places, -x, the masks commands, --older-than, CSV
 * and JSON, usage errors and help. Cli splits its quoted argument string with ShellWords, hands
 * the words to RunCli and chooses whether stderr is merged. Shown puts a path in the form the
 * program prints. CliTest's SetUp ends each test at once when the program is not built, and tests
 * that need odd names, root or links skip where those are lacking.
 */
#include "about/build_info.h"
#include "settings/filter_catalogue.h"
#include "platform/paths.h"
#include "support/fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>
#include <vector>

using namespace tarnwell::test;

namespace {

using Outcome = CliOutcome;

// Runs tarnwell-cli with `args` (already quoted for the shell); stderr is merged
// into the output when `withErrors`.
Outcome Cli(const std::string& args, bool withErrors = false) {
    return RunCli(ShellWords(args), withErrors ? Errors::kMerged : Errors::kDropped);
}

// A path as the program shows it.
std::string Shown(const std::string& path) { return tarnwell::NativePath(path); }

// The reason given when a test skips because its file names cannot be made on Windows.
constexpr char kNoOddNames[] = "Windows names hold no control characters nor bytes that are not UTF-8";

class CliTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A failing assertion in SetUp keeps the test body from running, so a missing build is
        // reported once per test instead of showing up as wrong output.
        ASSERT_TRUE(Exists(CliPath())) << "tarnwell-cli is not built: " << CliPath();
    }
};

TEST_F(CliTest, PreviewListsRowsThenTotals) {
    TempDir t;
    WriteFile(t / "~a.tmp", std::string(1024, 'x'));
    WriteFile(t / "keep.txt");
    WriteFile(t / "sub/b.bak", std::string(2047, 'x'));
    // '*.BAK' matches b.bak, so mask matching ignores letter case, and keep.txt matches no mask.
    Outcome r = Cli("preview --mask '*.tmp' --mask '~*' --mask '*.BAK' '" + t.path() + "'");
    EXPECT_EQ(r.status, 0);
    // Each row is folder, tab, name, tab, size in whole Kb, so 2047 bytes shows as 1Kb, while the
    // total size has two decimals.
    EXPECT_EQ(r.out, Shown(t.path()) + "\t~a.tmp\t1Kb\n" + Shown(t.path()) + "\t~a.tmp\t1Kb\n" + Shown(t / "sub") +
                         "\tb.bak\t1Kb\nFiles found: 3\nFiles size: 4.00Kb\n");
}

TEST_F(CliTest, DefaultMasksComeFromTheCatalogue) {
    TempDir t;
    WriteFile(t / "x.tmp");
    WriteFile(t / "y.dmp");
    WriteFile(t / "z.txt");
    const char* data = std::getenv(kDataHomeVariable);
    // On POSIX the catalogue folder below is built from this variable, so the test cannot go on
    // without it.
    ASSERT_TRUE(data);
    // With no --mask the catalogue's masks apply: x.tmp and y.dmp are listed, and z.txt is not.
    Outcome r = Cli("preview --paths-only '" + t.path() + "'");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, Shown(t / "x.tmp") + "\n" + Shown(t / "y.dmp") + "\n");
    // Windows keeps it beside the program, whose folder the tests can write.
    const std::string catalogueFolder =
        kWindows ? CliPath().substr(0, CliPath().rfind('/')) : std::string(data) + "/Corvenhall/Tarnwell";
    // filters.dat must exist in the catalogue folder after the run.
    EXPECT_TRUE(Exists(catalogueFolder + "/filters.dat"));
}

TEST_F(CliTest, PathsOnlyNulTerminatedKeepsBytes) {
    if (kWindows) GTEST_SKIP() << kNoOddNames;
    TempDir t;
    const std::string odd = "new\nline\xff.tmp";
    WriteFile(t / odd);
    // '--' ends the options, so the path is an operand whatever it starts with; -0 ends each path
    // with a NUL instead of a newline.
    Outcome r = Cli("preview --mask '*.tmp' --paths-only -0 -- '" + t.path() + "'");
    EXPECT_EQ(r.status, 0);
    // The raw path bytes come back exactly as given, the newline and 0xff included, and not in
    // Shown form.
    EXPECT_EQ(r.out, t / odd + std::string(1, '\0'));
    // Read by a person, the same row is kept on one line.
    r = Cli("preview --mask='*.tmp' '" + t.path() + "'");
    // In plain output the newline becomes \x0a while the stray 0xff byte passes through unchanged;
    // an empty file shows as 0Kb.
    EXPECT_NE(r.out.find("\tnew\\x0aline\xff.tmp\t0Kb\n"), std::string::npos) << r.out;
}

// A tree of a few hundred folders at varied depths, junk names in several letter
// cases among plain ones, and names no file manager makes easy: a newline, bytes
// that are not UTF-8, blanks, letters beyond ASCII, a name of 255 bytes, names the
// walk leaves out, links.
void MakeOrderTree(const std::string& root) {
    // A fixed seed makes every run build the same tree.
    uint32_t state = 12345;
    // This is a linear congruential step. The comma expression stores the new state, then yields
    // it shifted right by 8, which drops the low bits, whose cycles are shortest in a power-of-two
    // generator.
    auto next = [&] { return state = state * 1103515245u + 12345u, state >> 8; };
    std::vector<std::string> dirs{root};
    for (int i = 0; i < 300; ++i) {
        // Each new folder goes under one picked from those made so far, so depths vary.
        std::string dir = dirs[next() % dirs.size()] + "/d" + std::to_string(i);
        MakeDir(dir);
        dirs.push_back(dir);
    }
    // The names cover junk in several letter cases, a '~' prefix and a 'log.txt' suffix, among
    // names the test's masks do not match, one of them with no extension at all.
    const char* kinds[] = {"%d.tmp", "%d.TMP", "~%d.doc", "%d.bak", "%d.Old", "%d.txt", "%d.c", "%dlog.txt", "%d"};
    for (int i = 0; i < 3000; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, kinds[next() % std::size(kinds)], i);
        // The index i in every name keeps files from colliding; sizes run from 0 to 2999 bytes.
        WriteFile(dirs[next() % dirs.size()] + "/" + name, std::string(next() % 3000, 'x'));
    }
    const std::string odd = dirs[7];
    for (const std::string& name : std::vector<std::string>{"new\nline.tmp", "caf\xe9\xff.tmp", "blank name .bak", "\xc3\x89T\xc3\x89.TMP",
                             "\xc4\xb1.tmp", "DATA.BAK", "mydata.bak", ".hidden.tmp", "~$lock.doc",
                             std::string(251, 'n') + ".tmp"})
        WriteFile(odd + "/" + name, "odd");
    for (const char* dir : {"RECYCLER/in.tmp", ".cache/in.tmp", "new\ndir/in.tmp", "\xff dir/in.bak"})
        WriteFile(odd + "/" + dir, "odd");
    // These are two links to dirs[3], one named so that *.tmp matches it; the outputs compared
    // below must agree whatever the walk does with them.
    MakeLink(dirs[3], odd + "/up.tmp");
    MakeLink(dirs[3], odd + "/uplink");
}

// Readers listing folders ahead change nothing of what the walk prints, byte for
// byte, however the timing falls: rows, order, counts and totals.
TEST_F(CliTest, ThreadsGiveTheSameOutputByteForByte) {
    TARNWELL_SKIP_WITHOUT_LINKS();
    TempDir t;
    MakeOrderTree(t / "tree");
    const std::string masks = "--mask '*.tmp' --mask '~*.*' --mask '*.bak' --mask '*.old' --mask '*log.txt' ";
    const std::string tree = " '" + t / "tree" + "'";
    // One thread gives the reference output for each of the three forms.
    Outcome alone = Cli("preview " + masks + "--threads 1" + tree);
    Outcome paths = Cli("preview " + masks + "--paths-only -0 --threads 1" + tree);
    Outcome json = Cli("preview " + masks + "--format json --threads 1" + tree);  // with each row's mask
    ASSERT_EQ(alone.status, 0);
    ASSERT_NE(alone.out.find("Files found: "), std::string::npos);
    // More than 1000 NUL-ended paths shows that the masks matched much of the tree.
    ASSERT_GT(std::count(paths.out.begin(), paths.out.end(), '\0'), 1000);
    for (const std::string& odd : {std::string("/new\nline.tmp"), std::string("/\xc4\xb1.tmp"),
                                   "/" + std::string(251, 'n') + ".tmp", std::string("/new\ndir/in.tmp")})
        EXPECT_NE(paths.out.find(odd + '\0'), std::string::npos) << odd;
    // Four rounds of each thread count, with '' meaning the default, give the timing more chances
    // to differ.
    for (int run = 0; run < 4; ++run) {
        for (const char* threads : {"", "--threads 2 ", "--threads 3 ", "--threads 8 "}) {
            Outcome r = Cli("preview " + masks + threads + tree);
            EXPECT_EQ(r.status, 0);
            // EXPECT_TRUE on == keeps a failure from printing both large outputs.
            EXPECT_TRUE(r.out == alone.out) << "run " << run << " " << threads;
            r = Cli("preview " + masks + "--paths-only -0 " + threads + tree);
            EXPECT_TRUE(r.out == paths.out) << "run " << run << " " << threads << "(paths)";
            r = Cli("preview " + masks + "--format json " + threads + tree);
            EXPECT_TRUE(r.out == json.out) << "run " << run << " " << threads << "(json)";
        }
    }
}

// A place given inside another, in either order, and a hidden one: each file once,
// and the totals count it once.
TEST_F(CliTest, NestedPlacesListEachFileOnce) {
    TempDir t;
    WriteFile(t / "a/top.tmp");
    WriteFile(t / "a/b/low.tmp");
    WriteFile(t / "a/.hid/in.tmp");
    const std::string a = "'" + t / "a" + "' ", b = "'" + t / "a/b" + "' ", hid = "'" + t / "a/.hid" + "' ";
    const std::string top = Shown(t / "a/top.tmp") + "\n", low = Shown(t / "a/b/low.tmp") + "\n",
                      in = Shown(t / "a/.hid/in.tmp") + "\n";
    struct Case {
        std::string places, out;
    };
    // The first case shows that a walk of a passes .hid by, yet .hid is walked when named as a
    // place. Naming a twice still lists each file once, and the order follows the order of the
    // places given.
    for (const Case& c : {Case{a + b, top + low}, Case{b + a, low + top}, Case{a + a + hid, top + low + in}}) {
        Outcome r = Cli("preview --mask '*.tmp' --paths-only " + c.places);
        EXPECT_EQ(r.status, 0) << c.places;
        const std::string& expected = c.out;
        EXPECT_EQ(r.out, expected) << c.places;
        r = Cli("preview --mask '*.tmp' " + c.places);
        // Files found must equal the number of paths listed for the same places.
        EXPECT_NE(r.out.find("Files found: " + std::to_string(std::count(expected.begin(), expected.end(), '\n'))),
                  std::string::npos)
            << r.out;
    }
}

TEST_F(CliTest, UnreachablePlaceIsToldOthersWalked) {
    TempDir t;
    WriteFile(t / "ok/a.tmp");
    // The missing place comes first. With stderr merged, both the message and the other place's
    // file appear, and the exit status is 1.
    Outcome r = Cli("preview --mask '*.tmp' --paths-only '" + t.path() + "/missing' '" + t.path() + "/ok'", true);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("cannot open " + Shown(t / "missing") + ": No such file or directory"), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find(Shown(t / "ok/a.tmp") + "\n"), std::string::npos);
}

// Names and paths in the plain output and the messages never carry a control
// character to the terminal: C0, DEL, C1 (as UTF-8 or as a stray byte) come out as
// \xHH; other bytes stay as they are.
TEST_F(CliTest, ControlCharactersNeverReachTheTerminalRaw) {
    if (kWindows) GTEST_SKIP() << kNoOddNames;
    TempDir t;
    const struct {
        std::string name, shown;
    } cases[] = {
        {"esc\x1b[31m.tmp", "esc\\x1b[31m.tmp"},
        {"del\x7f.tmp", "del\\x7f.tmp"},
        {"csi\xc2\x9b" "31m.tmp", "csi\\xc2\\x9b" "31m.tmp"},
        {"stray\x9b" "31m.tmp", "stray\\x9b" "31m.tmp"},
        {"caf\xc3\xa9 \xe9.tmp", "caf\xc3\xa9 \xe9.tmp"},
    };
    for (const auto& c : cases) WriteFile(t / c.name);
    // A second place that does not exist and holds an ESC sequence checks that the error message
    // escapes it too.
    Outcome r = Cli("preview --mask '*.tmp' '" + t.path() + "' '" + t.path() + "/gone\x1b[2J'", true);
    EXPECT_EQ(r.status, 1);
    // The last case keeps a valid é and a stray 0xe9 as they are, since neither is a control.
    for (const auto& c : cases) EXPECT_NE(r.out.find("\t" + c.shown + "\t"), std::string::npos) << c.shown;
    EXPECT_NE(r.out.find("/gone\\x1b[2J: No such file"), std::string::npos) << r.out;
    for (size_t i = 0; i < r.out.size(); ++i) {
        const auto b = static_cast<unsigned char>(r.out[i]);
        // Only tab and newline are allowed below 0x20, and DEL never.
        EXPECT_FALSE((b < 0x20 && b != '\t' && b != '\n') || b == 0x7f) << "byte " << int(b) << " at " << i;
        // 0xc2 followed by a byte below 0xa0 would be a C1 control encoded in UTF-8.
        EXPECT_FALSE(b == 0xc2 && i + 1 < r.out.size() && static_cast<unsigned char>(r.out[i + 1]) < 0xa0)
            << "a C1 control at " << i;
    }
}

// -x keeps the walk on each PATH's own file system: a mount below it is passed by.
TEST_F(CliTest, OneFileSystemStaysOffMountsBelow) {
    if (!IsRoot()) GTEST_SKIP() << "needs root to mount a tmpfs in a private mount namespace";
    TempDir t;
    WriteFile(t / "a.tmp");
    MakeDir(t / "mnt");
    // The private mount namespace keeps the tmpfs away from the host. The program runs inside the
    // same shell so that it sees the mount, with LC_ALL=C so its messages are fixed.
    const std::string run = "unshare -m sh -c \"mount --make-rprivate / && mount -t tmpfs none '" + t / "mnt" +
                            "' && touch '" + t / "mnt/b.tmp" + "' && LC_ALL=C '" + CliPath() +
                            "' preview --mask '*.tmp' --paths-only ";
    std::string out;
    // A failing shell means no namespace can be made here, so the test skips instead of failing.
    if (Shell(run + "'" + t.path() + "'\"", &out) != 0) GTEST_SKIP() << "no private mount namespace here";
    EXPECT_EQ(out, t / "a.tmp" + "\n" + t / "mnt/b.tmp" + "\n");
    // '--one' is accepted as a prefix of --one-file-system.
    for (const char* option : {"-x", "--one-file-system", "--one"}) {
        EXPECT_EQ(Shell(run + option + " '" + t.path() + "'\"", &out), 0) << option;
        EXPECT_EQ(out, t / "a.tmp" + "\n") << option;
    }
    EXPECT_EQ(Shell(run + "-x '" + t / "mnt" + "'\"", &out), 0);
    EXPECT_EQ(out, t / "mnt/b.tmp" + "\n") << "a PATH that is itself a mount is walked";
}

// masks changes the very catalogue the window loads, each command as the Filters
// page would; its JSON reads back with a real parser.
TEST_F(CliTest, MasksChangeTheWindowsCatalogue) {
    // Returns the catalogue's masks in order. On Windows it reads them from the program's own
    // listing, taking each line up to its tab; elsewhere it uses LoadFilterCatalogue.
    auto catalogue = [] {
        std::vector<std::string> masks;
        if (kWindows) {
            // The catalogue beside the program the tests run, not beside this test.
            const std::string listed = Cli("masks").out;
            for (size_t at = 0; at < listed.size(); at = listed.find('\n', at) + 1)
                masks.push_back(listed.substr(at, listed.find('\t', at) - at));
            return masks;
        }
        for (const auto& r : tarnwell::LoadFilterCatalogue().filters) masks.push_back(r.mask);
        return masks;
    };
    Outcome r = Cli("masks");
    EXPECT_EQ(r.status, 0);
    // rfind at 0 tests that the listing starts with the *.tmp row; the next check expects 49
    // newline-ended rows in all.
    EXPECT_EQ(r.out.rfind("*.tmp\tTemporary files\n", 0), 0u) << r.out;
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 49);
    const size_t defaults = catalogue().size();

    // The mask holds '=', a comma and quotes, and the description holds a tab, so CSV and JSON
    // must quote them; the added mask goes last.
    EXPECT_EQ(Cli("masks add '=x,\"y\"' 'tab\there'").status, 0);
    EXPECT_EQ(catalogue().back(), "=x,\"y\"");
    std::string parsed;
    if (!kWindows) {  // no Python under Wine
        // Python parses each JSON line on its own, and repr shows the tab as \t, which proves the
        // tab survived.
        EXPECT_EQ(Shell("LC_ALL=C '" + CliPath() + "' masks list --format=json | python3 -c 'import json,sys\n"
                    "rows=[json.loads(l) for l in sys.stdin]\nprint(len(rows), rows[-1][\"mask\"], "
                    "repr(rows[-1][\"description\"]))'",
                    &parsed),
              0);
        EXPECT_EQ(parsed, std::to_string(defaults + 1) + " =x,\"y\" 'tab\\there'\n");
    }

    // Each step runs a command, then checks its status and the catalogue's size and last mask.
    // Removing the added mask gives back the default list ending in *.dmp. Removing '*.TMP' exits
    // 1, since removal keeps letter case. After '*.tmp' is removed, restore-defaults brings it
    // back as the last mask, and a second run changes nothing. Usage errors exit 2 and change
    // nothing.
    const struct {
        std::string command;
        int status;
        std::string last;  // the catalogue's last mask after it
        size_t rows;
    } steps[] = {
        {"masks remove '=x,\"y\"'", 0, "*.dmp", defaults},
        {"masks remove '*.TMP'", 1, "*.dmp", defaults},  // exactly the mask, not its case
        {"masks remove '*.tmp'", 0, "*.dmp", defaults - 1},
        {"masks restore-defaults", 0, "*.tmp", defaults},
        {"masks restore-defaults", 0, "*.tmp", defaults},
        {"masks add x", 2, "*.tmp", defaults},
        {"masks frob", 2, "*.tmp", defaults},
        {"masks add-linux --format json", 2, "*.tmp", defaults},
    };
    for (const auto& s : steps) {
        EXPECT_EQ(Cli(s.command).status, s.status) << s.command;
        const auto masks = catalogue();
        EXPECT_EQ(masks.size(), s.rows) << s.command;
        // back() on an empty list is undefined, so the last mask is checked only when one remains.
        if (!masks.empty()) {
            EXPECT_EQ(masks.back(), s.last) << s.command;
        }
    }
    EXPECT_EQ(Cli("masks add-linux").status, 0);
    const size_t withLinux = catalogue().size();
    EXPECT_GT(withLinux, defaults);
    // A second add-linux adds nothing, since its masks are there already.
    EXPECT_EQ(Cli("masks add-linux").status, 0);
    EXPECT_EQ(catalogue().size(), withLinux) << "only what is missing is added";
}

// --older-than 2 finds what was last modified 48 hours or more before the walk:
// a table of ages either side of the boundary, an hour's margin from it.
TEST_F(CliTest, PreviewOlderThanKeepsYoungerFiles) {
    TempDir t;
    // Ages count back from a single time read before the files are made, so the run's own duration
    // only makes the files older, well within the hour's margin.
    const int64_t now = NowNs();
    const struct {
        const char* name;
        int64_t age;
        bool found;
    } ages[] = {
        {"ten-days.tmp", 10 * kDayNs, true},       {"three-days.tmp", 3 * kDayNs, true},
        {"two-days-and-an-hour.tmp", 2 * kDayNs + kHourNs, true},
        {"two-days-less-an-hour.tmp", 2 * kDayNs - kHourNs, false},
        {"one-day.tmp", kDayNs, false},             {"just-now.tmp", 0, false},
        {"tomorrow.tmp", -kDayNs, false},
    };
    for (const auto& a : ages) {
        WriteFile(t / a.name);
        // A negative age puts tomorrow.tmp's time in the future.
        SetModifiedNs(t / a.name, now - a.age);
    }
    for (const char* option : {"--older-than 2", "--older-than=0", ""}) {
        SCOPED_TRACE(option);
        // Only '--older-than 2' limits the search; '--older-than=0' finds every file, the future
        // one included, and so does giving no option.
        const bool limited = std::string(option) == "--older-than 2";
        Outcome r = Cli("preview --mask '*.tmp' --paths-only " + std::string(option) + " '" + t.path() + "'");
        EXPECT_EQ(r.status, 0);
        for (const auto& a : ages)
            EXPECT_EQ(r.out.find(Shown(t / a.name) + "\n") != std::string::npos, a.found || !limited) << a.name;
    }
}

TEST_F(CliTest, VersionIsTheProjects) {
    Outcome r = Cli("--version");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, std::string("tarnwell-cli (Tarnwell) ") + tarnwell::kVersion + "\n");
}

// CSV and JSON lines read back by Python's own readers give every row's exact
// bytes, size, time and mask: names with commas, quotes, a newline and a byte
// that is not UTF-8 included.
TEST_F(CliTest, PreviewFormatsReadBackExactly) {
    if (kWindows) GTEST_SKIP() << kNoOddNames;
    TempDir t;
    const std::vector<std::string> names = {"a,b.tmp", "q\"uote.tmp", "new\nline.tmp", "bad\xff.tmp", "plain.bak"};
    for (const auto& n : names) {
        WriteFile(t / n, n);
        // The extra 999 ns checks that 'modified' is shown to whole seconds.
        SetModifiedNs(t / n, int64_t{1797480000} * 1000000000 + 999);  // 2026-12-17T04:00:00Z
    }
    const std::string reader = t / "read.py";
    // The CSV is opened with surrogateescape, so a byte that is not UTF-8 survives and os.fsencode
    // gives back the original bytes. Rows are sorted so the output order does not matter, and
    // paths print as hex.
    WriteFile(reader,
              "import csv, json, os, sys\n"
              "rows = []\n"
              "if sys.argv[1] == 'csv':\n"
              "    f = open(sys.argv[2], newline='', encoding='utf-8', errors='surrogateescape')\n"
              "    r = list(csv.DictReader(f))\n"
              "    rows = [(x['path'], x['size'], x['modified'], x['mask']) for x in r]\n"
              "else:\n"
              "    for line in open(sys.argv[2], 'rb'):\n"
              "        x = json.loads(line)\n"
              "        rows.append((x['path'], str(x['size']), x['modified'], x['mask']))\n"
              "for p, size, modified, mask in sorted(rows):\n"
              "    print(os.fsencode(p).hex(), size, modified, mask)\n");
    std::vector<std::string> expect;
    for (const auto& n : names) {
        std::string hex;
        // Lowercase hex of the full path's bytes, as bytes.hex() prints it.
        for (unsigned char c : t / n) hex += "0123456789abcdef"[c >> 4], hex += "0123456789abcdef"[c & 15];
        // Each file holds its own name, so its size is the name's length, and the mask is the one
        // that matched it.
        expect.push_back(hex + " " + std::to_string(n.size()) + " 2026-12-17T04:00:00Z " +
                         (n.ends_with(".bak") ? "*.bak" : "*.tmp"));
    }
    std::sort(expect.begin(), expect.end());
    std::string want;
    for (const auto& e : expect) want += e + "\n";
    for (const char* format : {"csv", "json"}) {
        SCOPED_TRACE(format);
        const std::string out = t / (std::string("out.") + format);
        Outcome r = Cli("preview --mask '*.tmp' --mask '*.bak' --format " + std::string(format) + " '" + t.path() + "'");
        ASSERT_EQ(r.status, 0);
        WriteFile(out, r.out);
        if (std::string(format) == "csv") {
            EXPECT_TRUE(ReadFile(out).starts_with("path,size,modified,mask\r\n"));
        }
        std::string back;
        ASSERT_EQ(Shell("python3 '" + reader + "' " + format + " '" + out + "'", &back), 0);
        EXPECT_EQ(back, want);
    }
    // An unknown format, and CSV with --paths-only, are usage errors with status 2.
    EXPECT_EQ(Cli("preview --format xml '" + t.path() + "'").status, 2);
    EXPECT_EQ(Cli("preview --format csv --paths-only '" + t.path() + "'").status, 2);
}

TEST_F(CliTest, UsageErrors) {
    TempDir empty;
    struct Case {
        const char* args;
        int status;
        const char* says;
    };
    for (const Case& c : {Case{"", 2, "missing command"}, Case{"frobnicate", 2, "unknown command 'frobnicate'"},
                          Case{"preview", 2, "missing PATH"}, Case{"preview --bogus /", 2, "unknown option '--bogus'"},
                          Case{"preview / --mask", 2, "'--mask' needs a value"},
                          Case{"preview --paths-only=yes /", 2, "takes no value"},
                          Case{"preview -0 /", 2, "-0 goes with --paths-only"},
                          Case{"preview --older-than -1 /", 2, "--older-than takes a number of days, not '-1'"},
                          Case{"preview --older-than 2d /", 2, "not '2d'"},
                          Case{"preview --older-than= /", 2, "not ''"},
                          Case{"preview --older-than 4294967296 /", 2, "not '4294967296'"},
                          Case{"preview --older-than 4294967295 /proc", 0, "Files found: 0"},
                          Case{"preview --threads 0 /", 2, "--threads takes a number from 1 to 256"},
                          Case{"preview --threads=two /", 2, "not 'two'"},
                          Case{"preview --threads 257 /", 2, "not '257'"},
                          Case{"preview --help", 0, "SYNOPSIS"}, Case{"--help", 0, "EXIT STATUS"}}) {
        std::string args = c.args;
        // Wine's view of /proc is the host's, too big and too changeable to walk.
        if (kWindows && args.ends_with(" /proc")) args.replace(args.size() - 5, 5, empty.path());
        Outcome r = Cli(args, true);
        EXPECT_EQ(r.status, c.status) << c.args;
        EXPECT_NE(r.out.find(c.says), std::string::npos) << c.args << ": " << r.out;
    }
}

// Every help text opens with a "Usage:" line, as GNU tools' do.
TEST_F(CliTest, HelpOpensWithUsage) {
    for (std::string command : {"", "preview", "clean", "trash-size", "empty-trash", "undo", "masks"}) {
        Outcome r = Cli(command + " --help");
        EXPECT_EQ(r.status, 0) << command;
        const std::string usage = "Usage: tarnwell-cli " + (command.empty() ? std::string("COMMAND") : command);
        EXPECT_EQ(r.out.rfind(usage, 0), 0u) << command << ": " << r.out.substr(0, 80);
    }
}

}  // namespace
