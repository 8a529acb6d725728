// The keep list: the matcher, the walk and the clean that ask it, and its store.
#include "clean/cleaner.h"
#include "clean/report.h"
#include "platform/error.h"
#include "scan/kept_paths.h"
#include "scan/scanner.h"
#include "settings/keep_list.h"
#include "support/clean_fixture.h"
#include "support/fixture.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

using namespace tarnwell;
using test::Exists;
using test::kWindows;
using test::MakeDir;
using test::MakeLink;
using test::TempDir;
using test::WriteFile;

namespace {

using Paths = std::vector<std::string>;

// An absolute path as this system spells it: the POSIX path as is, on Windows on drive C:.
std::string A(std::string_view path) {
#ifdef _WIN32
    return "C:" + std::string(path);
#else
    return std::string(path);
#endif
}

TEST(KeptPaths, NormalFormOfAPath) {
    const struct {
        std::string given;
        std::string normal;
    } cases[] = {
        {A("/"), A("/")},           {A("/a/b/"), A("/a/b")},   {A("//a//b"), A("/a/b")}, {A("/a/./b/."), A("/a/b")},
        {A("/a/b/../c"), A("/a/c")}, {A("/.."), A("/")},       {A("/a/.."), A("/")},     {"a/b", ""},
        {"", ""},                   {A("/a b /%\n"), A("/a b /%\n")},
#ifdef _WIN32
        {"/a/b", ""},  // rooted on no drive: relative here
        {"C:a", ""},   {"//server/share/x/../y", "//server/share/y"},
#endif
    };
    for (const auto& c : cases) EXPECT_EQ(NormalAbsolutePath(c.given), c.normal) << c.given;
}

TEST(KeptPaths, KeptHoldingAndCovered) {
    const KeptPaths keep({A("/home/ann/logs/backup.log"), A("/home/ann/app/"), A("/srv//data"), A("/srv/\u00c9t\u00e9"),
                          "relative/ignored"});
    EXPECT_EQ(keep.paths(),
              (Paths{A("/home/ann/app"), A("/home/ann/logs/backup.log"), A("/srv/data"), A("/srv/\u00c9t\u00e9")}));
    // NTFS names ignore letter case: on Windows every spelling of a kept path is it.
    const struct {
        std::string path;
        bool kept, holds, covered;
    } cases[] = {
        {A("/home/ann/logs/backup.log"), true, false, true},
        {A("/home/ann/logs/backup.log.1"), false, false, false},  // a longer name is another name
        {A("/home/ann/logs"), false, true, false},
        {A("/home/ann"), false, true, false},
        {A("/home/"), false, true, false},  // a drive root as places spell it
        {A("/"), false, true, false},
        {A("/home/ann/app"), true, false, true},
        {A("/home/ann/app/"), true, false, true},
        {A("/home/ann/app/cache/x.tmp"), false, false, true},
        {A("/home/ann/application"), false, false, false},
        {A("/home/ann/APP"), kWindows, false, kWindows},
        {A("/HOME/Ann/logs/Backup.LOG"), kWindows, false, kWindows},
        {A("/home/ANN/logs"), false, kWindows, false},
        {A("/home/ann/App/Cache/X.tmp"), false, false, kWindows},
        {A("/srv/\u00e9T\u00c9/x.tmp"), false, false, kWindows},
        {A("/srv/ete/x.tmp"), false, false, false},  // an accent is no letter case
#ifdef _WIN32
        {"c:/home/ann/app", true, false, true},
#endif
        {A("/srv/data/a"), false, false, true},
        {"relative/ignored", false, false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(keep.IsKept(c.path), c.kept) << c.path;
        EXPECT_EQ(keep.HoldsKept(c.path), c.holds) << c.path;
        EXPECT_EQ(keep.Covers(c.path), c.covered) << c.path;
    }
    EXPECT_TRUE(keep.Covers(A("/home/ann/logs"), "backup.log"));
    EXPECT_FALSE(keep.Covers(A("/home/ann/logs"), "other.log"));
    EXPECT_EQ(keep.Covers(A("/home/ann/LOGS"), "BACKUP.log"), kWindows);
    EXPECT_TRUE(keep.Covers(A("/home/ann/app/sub"), "x.tmp"));
    EXPECT_FALSE(KeptPaths().Covers(A("/"), "x"));
}

// ASCII letters lower-cased.
std::string Lower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// "folder|name" per row.
Paths Rows(const FoundFiles& files) {
    Paths out;
    for (const auto& f : files) out.push_back(f.folderPath() + "|" + f.name);
    return out;
}

// The walk with a keep list, with one thread walking alone and with readers
// listing ahead: the same rows and counts.
class KeptWalk : public ::testing::TestWithParam<unsigned> {
protected:
    ScanResult Walk(const Paths& places, const Paths& kept, FoundFiles& out,
                    const Paths& masks = {"*.tmp", "k*"}) const {
        ScanCallbacks cb;
        cb.threads = GetParam();
        cb.keep = std::make_shared<const KeptPaths>(kept);
        out.clear();
        cb.rows = [&](FoundFiles& rows) { std::move(rows.begin(), rows.end(), std::back_inserter(out)); };
        std::atomic<bool> running{true};
        return Scan(places, MaskSet(masks), running, cb);
    }
};

TEST_P(KeptWalk, KeptFilesAndFoldersAreLeftOut) {
    TempDir t;
    const std::string p = t / "p";
#ifdef _WIN32
    // Names hold neither line breaks nor bytes outside UTF-8 here.
    const std::string odd = "odd %25 \xc3\xa9 name .tmp";
#else
    const std::string odd = "odd\n%25\xff name .tmp";
#endif
    WriteFile(p + "/a.tmp");
    WriteFile(p + "/kept.tmp");  // found by both masks: one file left out
    WriteFile(p + "/" + odd);
    WriteFile(p + "/sub/b.tmp");
    WriteFile(p + "/sub/c.tmp");
    WriteFile(p + "/app/cache/d.tmp");
    WriteFile(p + "/app/e.tmp");
    WriteFile(p + "/application/f.tmp");
    const struct {
        const char* name;
        Paths kept;
        Paths rows;
        uint32_t keptOut;
    } cases[] = {
        {"nothing kept",
         {},
         {p + "|a.tmp", p + "|kept.tmp", p + "|" + odd, p + "|kept.tmp", p + "/sub|b.tmp", p + "/sub|c.tmp",
          p + "/app|e.tmp", p + "/app/cache|d.tmp", p + "/application|f.tmp"},
         0},
        {"a file, a folder, odd bytes",
         {p + "/kept.tmp", p + "/app", p + "/" + odd},
         {p + "|a.tmp", p + "/sub|b.tmp", p + "/sub|c.tmp", p + "/application|f.tmp"},
         3},
        {"deep file, spelled loosely",
         {p + "//sub/./c.tmp", p + "/app/cache/"},
         {p + "|a.tmp", p + "|kept.tmp", p + "|" + odd, p + "|kept.tmp", p + "/sub|b.tmp", p + "/app|e.tmp",
          p + "/application|f.tmp"},
         2},
        {"a file, a folder and a deep file in other letter case (the same on Windows)",
         {p + "/KEPT.tmp", p + "/App", Lower(p) + "/SUB/C.TMP"},
         kWindows ? Paths{p + "|a.tmp", p + "|" + odd, p + "/sub|b.tmp", p + "/application|f.tmp"}
                  : Paths{p + "|a.tmp", p + "|kept.tmp", p + "|" + odd, p + "|kept.tmp", p + "/sub|b.tmp",
                          p + "/sub|c.tmp", p + "/app|e.tmp", p + "/app/cache|d.tmp", p + "/application|f.tmp"},
         kWindows ? 3u : 0u},
        {"kept paths that are not there, or not found by a mask",
         {p + "/none.tmp", p + "/sub/zz", t / "elsewhere"},
         {p + "|a.tmp", p + "|kept.tmp", p + "|" + odd, p + "|kept.tmp", p + "/sub|b.tmp", p + "/sub|c.tmp",
          p + "/app|e.tmp", p + "/app/cache|d.tmp", p + "/application|f.tmp"},
         0},
    };
    for (const auto& c : cases) {
        FoundFiles rows;
        ScanResult r = Walk({p}, c.kept, rows);
        // Rows come by folder and mask: compare as sets of the same length.
        Paths got = Rows(rows), want = c.rows;
        std::sort(got.begin(), got.end());
        std::sort(want.begin(), want.end());
        EXPECT_EQ(got, want) << c.name;
        EXPECT_EQ(r.keptOut, c.keptOut) << c.name;
        EXPECT_EQ(r.filesFound, rows.size()) << c.name;
        EXPECT_TRUE(r.unsearched.empty()) << c.name;
    }
}

// A kept folder is not even opened: one that could not be would otherwise be
// reported as not searched.
TEST_P(KeptWalk, KeptFolderIsNotOpened) {
    TempDir t;
    WriteFile(t / "p/locked/x.tmp");
    WriteFile(t / "p/y.tmp");
    chmod((t / "p/locked").c_str(), 0);
    int status = 0;
    auto walk = [&] {
        FoundFiles rows;
        ScanResult r = Walk({t / "p"}, {t / "p/locked"}, rows);
        return r.unsearched.empty() && r.keptOut == 1 && Rows(rows) == Paths{t / "p|y.tmp"} ? 0 : 1;
    };
    if (test::IsRoot()) {
        test::LetOthersThrough(t / "p");
        chmod((t / "p").c_str(), 0755);
        status = test::RunAsNobody(walk);
    } else {
        status = walk();
    }
    chmod((t / "p/locked").c_str(), 0755);
    EXPECT_EQ(status, 0);
}

TEST_P(KeptWalk, KeptPlacesGiveNothing) {
    TempDir t;
    WriteFile(t / "p/a.tmp");
    WriteFile(t / "p/in/b.tmp");
    WriteFile(t / "q/c.tmp");
    FoundFiles rows;
    // The kept place gives nothing, nor does a place inside it; the others are walked.
    ScanResult r = Walk({t / "p", t / "p/in", t / "q"}, {t / "p"}, rows);
    EXPECT_EQ(Rows(rows), Paths{t / "q|c.tmp"});
    EXPECT_EQ(r.keptOut, 2u);
    EXPECT_TRUE(r.unreachable.empty());
    // Spelled with a trailing '/', as a drive root is.
    r = Walk({t / "p/"}, {t / "p"}, rows);
    EXPECT_TRUE(rows.empty());
    EXPECT_EQ(r.keptOut, 1u);
}

// Paths compare as the walk spells them: it never follows a link below the place,
// so a path kept through a link keeps only what a walk through that link finds.
TEST_P(KeptWalk, KeptPathUnderALinkComparesAsSpelled) {
    TARNWELL_SKIP_WITHOUT_LINKS();
    TempDir t;
    WriteFile(t / "home/real/r.tmp");
    WriteFile(t / "home/real/s.tmp");
    MakeLink("real", t / "home/link");
    FoundFiles rows;
    ScanResult r = Walk({t / "home"}, {t / "home/link/r.tmp"}, rows);
    EXPECT_EQ(Rows(rows), (Paths{t / "home/real|r.tmp", t / "home/real|s.tmp"}));
    EXPECT_EQ(r.keptOut, 0u);
    r = Walk({t / "home/link"}, {t / "home/link/r.tmp"}, rows);
    EXPECT_EQ(Rows(rows), Paths{t / "home/link|s.tmp"});
    EXPECT_EQ(r.keptOut, 1u);
    // A kept link is left out as the link; what it points at is found by its own name.
    MakeLink("real/s.tmp", t / "home/ln.tmp");
    r = Walk({t / "home"}, {t / "home/ln.tmp"}, rows);
    EXPECT_EQ(Rows(rows), (Paths{t / "home/real|r.tmp", t / "home/real|s.tmp"}));
    EXPECT_EQ(r.keptOut, 1u);
}

INSTANTIATE_TEST_SUITE_P(Threads, KeptWalk, ::testing::Values(1u, 2u),
                         [](const auto& info) { return info.param == 1 ? "OneThread" : "TwoThreads"; });

// The clean's last guard: a row found before its path was kept is left alone.
TEST(KeptClean, RowsKeptSinceTheScanAreLeftAlone) {
    TempDir t;
    WriteFile(t / "a.tmp", std::string(2048, 'a'));
    WriteFile(t / "b.tmp");
    WriteFile(t / "sub/c.tmp");
    WriteFile(t / "sub/d.tmp");
    FoundFiles rows{test::RowFor(t / "a.tmp"), test::RowFor(t / "b.tmp"), test::RowFor(t / "sub/c.tmp"),
                    test::RowFor(t / "sub/d.tmp")};
    Config config;
    config.method = kDeletePermanently;
    const std::vector<platform::MountInfo> noMounts;
    auto keep = std::make_shared<const KeptPaths>(Paths{t / "b.tmp", t / "sub"});
    CleanCounters counters = CleanFoundFiles(rows, config, {.trashMounts = &noMounts, .keep = keep});
    EXPECT_EQ(counters.processedCount, 1);
    EXPECT_EQ(counters.skipped, 3);
    EXPECT_EQ(counters.keptByKeepList, 3);  // the report's "Kept by the keep list" counts them
    EXPECT_EQ(counters.notProcessed, 0);
    EXPECT_EQ(counters.notReached, 0);
    EXPECT_FALSE(Exists(t / "a.tmp"));
    for (const char* name : {"b.tmp", "sub/c.tmp", "sub/d.tmp"}) EXPECT_TRUE(Exists(t / name)) << name;
    ASSERT_EQ(rows.size(), 3u);
    for (const auto& row : rows) {
        EXPECT_EQ(row.skipped, SkipReason::Kept) << row.name;
        EXPECT_TRUE(row.ticked) << row.name;
        EXPECT_EQ(SkipReasonText(row), "on the keep list");
    }
    // Without the list they go.
    counters = CleanFoundFiles(rows, config, {.trashMounts = &noMounts});
    EXPECT_EQ(counters.processedCount, 3);
}

TEST(KeptReport, LineAfterTheOthersOnlyWhenSomethingWasKept) {
    ReportInput input;
    input.selectedPaths = {"/p"};
    input.foldersNotSearched = 2;
    input.masks = {"*.tmp"};
    input.byMask = {{1, 2048}};
    input.processedCount = 1;
    Config config;
    std::vector<std::string> lines = WriteReport(input, config);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Kept by the keep list: 0"), 0);
    input.keptByKeepList = 3;
    lines = WriteReport(input, config);
    auto kept = std::find(lines.begin(), lines.end(), "Kept by the keep list: 3");
    ASSERT_NE(kept, lines.end());
    EXPECT_EQ(*(kept - 1), "Folders not searched: 2");
    EXPECT_EQ(*(kept + 1), "By mask:");
}

// The store, in a settings folder of the test's own.
class KeepStore : public ::testing::Test {
protected:
    void SetUp() override {
        if (const char* old = std::getenv(test::kConfigHomeVariable)) old_ = old;
        test::SetEnv(test::kConfigHomeVariable, config_.path().c_str());
    }
    void TearDown() override {
        if (old_.empty()) test::UnsetEnv(test::kConfigHomeVariable);
        else test::SetEnv(test::kConfigHomeVariable, old_.c_str());
    }
    std::string StorePath() const { return config_ / "Corvenhall/Tarnwell/keep-list"; }

    TempDir config_;
    std::string old_;
};

TEST_F(KeepStore, EveryByteSurvivesTheRoundTrip) {
    std::string allBytes = A("/all");
    for (int b = 1; b < 256; ++b) allBytes += static_cast<char>(b);
    const Paths paths = {
        A("/home/ann/logs/backup.log"),
        A("/home/ann/My Documents/report.bak"),
        A("/home/ann/caf\xc3\xa9/\xe2\x82\xac.tmp"),  // UTF-8 stays as it is
        A("/x/line\nbreak\r%25%zz\t.tmp"),
        A("/x/latin1-\xe9\xff.tmp"),
        A("/x/ends with spaces  "),
        allBytes,
    };
    KeepListFile file = LoadKeepList();
    EXPECT_FALSE(file.failed);
    EXPECT_TRUE(file.paths.empty());
    SaveKeepList(file, paths);
    const std::string text = test::ReadFile(StorePath());
    EXPECT_NE(text.find("\n" + A("/home/ann/My Documents/report.bak") + "\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\n" + A("/home/ann/caf\xc3\xa9/\xe2\x82\xac.tmp") + "\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\n" + A("/x/line%0Abreak%0D%2525%25zz%09.tmp") + "\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\n" + A("/x/latin1-%E9%FF.tmp") + "\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\n" + A("/x/ends with spaces%20%20") + "\n"), std::string::npos) << text;
    KeepListFile again = LoadKeepList();
    EXPECT_TRUE(again.notice.empty()) << again.notice;
    EXPECT_EQ(again.paths, paths);
}

TEST_F(KeepStore, HandEditedListIsRead) {
    // CR LF or lone CR line ends, blank and comment lines, blanks around a line, a
    // '%' that is no escape.
    WriteFile(StorePath(), "# mine\r\n\r\n  " + A("/a/b.log") + " \t\r\n" + A("/c/100%/d%41") + "\n#/not/this\r" + A("/e"));
    KeepListFile file = LoadKeepList();
    EXPECT_FALSE(file.failed);
    EXPECT_TRUE(file.notice.empty());
    EXPECT_EQ(file.paths, (Paths{A("/a/b.log"), A("/c/100%/dA"), A("/e")}));
}

// Lines that are not paths are named and skipped, the others kept; the file is
// never set aside, and never rewritten while such a line is in it.
TEST_F(KeepStore, LinesThatAreNotPathsAreNamedAndTheRestKept) {
    const struct {
        const char* name;
        std::string text;
        Paths kept;
        std::vector<std::pair<size_t, std::string>> rejected;
    } cases[] = {
        {"relative line", A("/a") + "\nlogs/b.log\n", {A("/a")}, {{2, "not an absolute path"}}},
        {"encoded NUL", "#\n" + A("/a%00b\n") + A("/c"), {A("/c")}, {{2, "holds a NUL byte"}}},
        {"raw NUL", A("/a") + std::string("\n/b\0c\n\0\n", 8), {A("/a")},
         {{2, "holds a NUL byte"}, {3, "holds a NUL byte"}}},
        {"too long", A("/") + std::string(kKeptPathLimit, 'x') + "\n" + A("/") + std::string(kKeptPathLimit - 4, 'y'),
         {A("/") + std::string(kKeptPathLimit - 4, 'y')}, {{1, "longer than 32768 bytes"}}},
    };
    for (const auto& c : cases) {
        WriteFile(StorePath(), c.text);
        KeepListFile file = LoadKeepList();
        EXPECT_FALSE(file.failed) << c.name;
        EXPECT_FALSE(file.Whole()) << c.name;
        EXPECT_FALSE(file.writable) << c.name;
        EXPECT_EQ(file.paths, c.kept) << c.name;
        ASSERT_EQ(file.rejected.size(), c.rejected.size()) << c.name;
        for (size_t i = 0; i < c.rejected.size(); ++i) {
            EXPECT_EQ(file.rejected[i].number, c.rejected[i].first) << c.name;
            EXPECT_EQ(file.rejected[i].reason, c.rejected[i].second) << c.name;
            EXPECT_NE(file.notice.find(RejectedKeepLineText(file.rejected[i])), std::string::npos) << file.notice;
        }
        std::string notice;
        EXPECT_EQ(LoadKeptPaths(notice)->IsKept(c.kept.front()), true) << c.name;
        EXPECT_EQ(notice, file.notice);
        // Not rewritten: the lines not taken would be lost.
        try {
            AddToKeepList({A("/new")});
            ADD_FAILURE() << c.name << ": added to a list not read whole";
        } catch (const Error& e) {
            EXPECT_NE(std::string(e.what()).find("was not changed"), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find("line " + std::to_string(c.rejected[0].first)), std::string::npos)
                << e.what();
        }
        EXPECT_THROW(SaveKeepList(file, {A("/kept")}), Error) << c.name;
        EXPECT_EQ(test::ReadFile(StorePath()), c.text) << c.name;
        EXPECT_FALSE(Exists(StorePath() + ".bad")) << c.name;
    }
    // What the reader would not take back is never written.
    std::remove(StorePath().c_str());
    KeepListFile file = LoadKeepList();
    EXPECT_THROW(SaveKeepList(file, {A("/") + std::string(kKeptPathLimit, 'x')}), Error);
    EXPECT_FALSE(Exists(StorePath()));
}

TEST_F(KeepStore, UnreadableListIsLeftAsItIs) {
    MakeDir(StorePath());  // something that cannot be read as a file
    KeepListFile file = LoadKeepList();
    EXPECT_TRUE(file.failed);
    EXPECT_FALSE(file.writable);
    EXPECT_NE(file.notice.find("cannot be read"), std::string::npos) << file.notice;
    EXPECT_NE(KeepListRefusal(file).find("was not changed: it cannot be read"), std::string::npos);
    EXPECT_THROW(AddToKeepList({A("/a")}), Error);
    EXPECT_TRUE(Exists(StorePath()));
}

TEST_F(KeepStore, AddAndRemoveKeepTheListSortedAndWhole) {
    EXPECT_EQ(AddToKeepList({A("/b"), A("/a")}), "");
    EXPECT_EQ(AddToKeepList({A("/a"), A("/c")}), "");
    EXPECT_EQ(LoadKeepList().paths, (Paths{A("/a"), A("/b"), A("/c")}));
    Paths absent;
    RemoveFromKeepList({A("/b"), A("/zz")}, absent);
    EXPECT_EQ(absent, Paths{A("/zz")});
    EXPECT_EQ(LoadKeepList().paths, (Paths{A("/a"), A("/c")}));
    // Another spelling of a kept path is the same path where letter case is ignored.
    EXPECT_EQ(AddToKeepList({A("/A")}), "");
    EXPECT_EQ(LoadKeepList().paths, kWindows ? (Paths{A("/a"), A("/c")}) : (Paths{A("/A"), A("/a"), A("/c")}));
    RemoveFromKeepList({A("/C")}, absent);
    EXPECT_EQ(absent, kWindows ? Paths{} : Paths{A("/C")});
    if (!kWindows) RemoveFromKeepList({A("/A")}, absent);
    EXPECT_EQ(LoadKeepList().paths, kWindows ? (Paths{A("/a")}) : (Paths{A("/a"), A("/c")}));
    // The file is replaced whole: no temporary file is left beside it.
    int entries = 0;
    if (DIR* d = opendir((config_ / "Corvenhall/Tarnwell").c_str())) {
        while (dirent* e = readdir(d)) entries += e->d_name[0] != '.' ? 1 : 0;
        closedir(d);
    }
    EXPECT_EQ(entries, 1);
}

}  // namespace
