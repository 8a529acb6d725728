/*
 * Tests the filter catalogue file. On first start the load writes the defaults; an existing file
 * is read as raw bytes and never refilled; a file that cannot be parsed is moved aside to .bad
 * once; a directory or FIFO in its place is left alone and the binding is made unwritable. Saving
 * replaces only the [filters] section, and masks that cannot stand as keys go through MaskToKey
 * and KeyToMask. Further tests cover the Linux junk masks, how MissingFilters merges sets without
 * regard to case, and CatalogueFolderFor's choice of folder on Windows.
 */
#include "settings/filter_catalogue.h"

#include "platform/error.h"
#include "platform/paths.h"
#include "scan/mask_set.h"
#include "support/fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

using namespace tarnwell;

namespace {
using Rows = std::vector<std::pair<std::string, std::string>>;

// Keeps only mask and description, so comparisons ignore the ticked state.
Rows AsRows(const std::vector<FilterEntry>& filters) {
    Rows rows;
    for (const auto& f : filters) rows.emplace_back(f.mask, f.description);
    return rows;
}

// The load's rows into `filters`, its file returned.
FilterCatalogueFile LoadInto(std::vector<FilterEntry>& filters) {
    // The rows are moved out and the file binding returned, so a caller can pass that binding to a
    // later SaveFilterCatalogue.
    LoadedCatalogue loaded = LoadFilterCatalogue();
    filters = std::move(loaded.filters);
    return std::move(loaded.file);
}

// The load with its notice beside, as most cases read it.
FilterCatalogueFile Load(std::vector<FilterEntry>& filters, std::string& notice) {
    FilterCatalogueFile file = LoadInto(filters);
    notice = file.notice;
    return file;
}

class Catalogue : public ::testing::Test {
protected:
    // Points the data-home variable into this test's temporary directory, so each test starts with
    // no catalogue where the load looks.
    void SetUp() override {
        test::SetEnv(test::kDataHomeVariable, (dir / "data").c_str());
#ifdef _WIN32
        // The test's own copy of the program (run_isolated_wine.sh) keeps the file;
        // the cases of one run share that folder.
        for (const char* left : {"", ".bad"}) test::RemoveAll(file() + left);
#endif
    }
#ifdef _WIN32
    // ExecutableFolder may end with a slash. Dropping it lets the path compare equal to
    // LocalAppDataPath() and join cleanly with "/filters.dat".
    std::string folder() const {
        std::string program = platform::ExecutableFolder();
        if (program.ends_with('/')) program.pop_back();
        return program;
    }
#else
    // A fixed two-level subfolder of the data home set in SetUp.
    std::string folder() const { return dir / "data/Corvenhall/Tarnwell"; }
#endif
    std::string file() const { return folder() + "/filters.dat"; }
    // Members are built before SetUp runs, so the directory already exists when SetUp points the
    // data home into it.
    test::TempDir dir;
};
}  // namespace

TEST_F(Catalogue, FirstStartCreatesTheDefaultFileInOrder) {
    // Confirms that folder() is where the load looks, so file() below reads the file the load
    // writes.
    EXPECT_EQ(LocalAppDataPath(), folder());
    std::vector<FilterEntry> filters;
    std::string notice;
    auto bound = Load(filters, notice);  // the data folder does not exist yet
    EXPECT_EQ(notice, "");
    EXPECT_TRUE(bound.writable);
    // The defaults come back ticked and in table order. The two spot checks pin rows near the end
    // of the table.
    ASSERT_EQ(filters.size(), 49u);
    EXPECT_EQ(AsRows(filters), AsRows(DefaultFilters()));
    for (const auto& f : filters) EXPECT_TRUE(f.ticked);
    EXPECT_EQ(filters[44].description, "Descriprion of ZIP archive");
    EXPECT_EQ(filters[48].mask, "*.dmp");

    // The file written on first start holds one [filters] section with CRLF line ends and one
    // mask=description line per default, in table order.
    std::string expected = "[filters]\r\n";
    for (const auto& f : DefaultFilters()) expected += f.mask + "=" + f.description + "\r\n";
    EXPECT_EQ(test::ReadFile(file()), expected);
    EXPECT_TRUE(expected.starts_with("[filters]\r\n*.tmp=Temporary files\r\n*.~*=Temporary files\r\n"));
}

TEST_F(Catalogue, ADanglingLinkIsAMissingFile) {
    TARNWELL_SKIP_WITHOUT_LINKS();
    // A link whose target does not exist counts as no file: the defaults load with no notice, and
    // a file starting with the section header can then be read at that path.
    test::MakeLink(dir / "nowhere", file());
    std::vector<FilterEntry> filters;
    std::string notice;
    Load(filters, notice);
    EXPECT_EQ(notice, "");
    EXPECT_EQ(AsRows(filters), AsRows(DefaultFilters()));
    EXPECT_EQ(test::ReadFile(file()).substr(0, 11), "[filters]\r\n");
}

TEST_F(Catalogue, ReadsWhatIsThereAndKeepsIt) {
    struct Case { const char* name; std::string text; Rows rows; };
    // A single 1 MiB mask checks that no line-length limit cuts a row short.
    const std::string big(1 << 20, 'x');
    // Notable cases: masks that differ only in case keep the first row, a key without '=' reads as
    // the description "Error", an encoded-looking key that MaskToKey would never write stays
    // literal, and bytes outside ASCII pass through unchanged.
    for (const auto& c : std::vector<Case>{
             {"empty file stays empty", "", {}},
             {"no filters section", "[other]\r\na=b\r\n", {}},
             {"UTF-8 BOM", "\xEF\xBB\xBF[filters]\r\n*.tmp=T\r\n", {{"*.tmp", "T"}}},
             {"mixed line ends", "[filters]\n*.a=A\r*.b=B\r\n", {{"*.a", "A"}, {"*.b", "B"}}},
             {"1 MiB line", "[filters]\r\n" + big + "=d\r\n", {{big, "d"}}},
             {"duplicates and case: first wins", "[filters]\r\n*.bak=one\r\n*.BAK=two\r\n", {{"*.bak", "one"}}},
             {"header without bracket", "[filters\r\n*.a=A\r\n", {{"*.a", "A"}}},
             {"no final newline", "[filters]\r\n*.a=A", {{"*.a", "A"}}},
             {"value that cannot be read", "[filters]\r\n*.a\r\n", {{"*.a", "Error"}}},
             {"encoded masks", "[filters]\r\n%=empty\r\n%a%3Db=eq\r\n%%zz=literal\r\n%abc=hand\r\n",
              {{"", "empty"}, {"a=b", "eq"}, {"%%zz", "literal"}, {"%abc", "hand"}}},
             {"Latin-1", "[filters]\r\n*.\xE9t\xE9=caf\xE9\r\n", {{"*.\xE9t\xE9", "caf\xE9"}}},
             {"stray bytes", "[filters]\r\n\x80*=\xC3(\r\n\xFF\xFE?=\xBF\r\n", {{"\x80*", "\xC3("}, {"\xFF\xFE?", "\xBF"}}},
         }) {
        // The same file is overwritten each round, so every case starts from its own text.
        test::WriteFile(file(), c.text);
        std::vector<FilterEntry> filters;
        std::string notice;
        Load(filters, notice);
        EXPECT_EQ(notice, "") << c.name;
        EXPECT_EQ(AsRows(filters), c.rows) << c.name;
        EXPECT_EQ(test::ReadFile(file()), c.text) << c.name << ": an existing file is never filled with defaults";
    }
}

TEST_F(Catalogue, AnUnparsableFileIsKeptAsideOnce) {
    // The parser refuses both inputs, one with a NUL byte inside a line and one in UTF-16. The
    // explicit lengths 19 and 8 keep the embedded NULs, which construction from a plain literal
    // would stop at.
    for (const std::string& bytes : {std::string("[filters]\r\n*.a=A\0\r\n", 19),
                                     std::string("\xFF\xFE[\0f\0]\0", 8)}) {  // UTF-16
        test::WriteFile(file(), bytes);
        std::vector<FilterEntry> filters;
        std::string notice;
        auto bound = Load(filters, notice);
        // The notice gives the reason and the native form of the .bad path, and the .bad file
        // holds the original bytes.
        EXPECT_NE(notice.find("cannot be parsed"), std::string::npos) << notice;
        EXPECT_NE(notice.find(NativePath(file() + ".bad")), std::string::npos) << notice;
        EXPECT_EQ(test::ReadFile(file() + ".bad"), bytes);
        EXPECT_EQ(AsRows(filters), AsRows(DefaultFilters()));
        // A one-row save writes just that row. The reload then finds a file that parses, so the
        // file is set aside only once.
        filters.resize(1);
        SaveFilterCatalogue(bound, filters);
        EXPECT_EQ(test::ReadFile(file()), "[filters]\r\n*.tmp=Temporary files\r\n");
        Load(filters, notice);
        EXPECT_EQ(notice, "");
        // Removed so the next input's round starts without a .bad file.
        test::RemoveAll(file() + ".bad");
    }
}

// A catalogue from a machine with another code page: its masks find the names they
// were written for, and the close writes every byte back.
TEST_F(Catalogue, ALatin1FileIsReadAndWrittenAsBytes) {
    const std::string text =
        "[r\xE9sum\xE9]\r\nk=\xE9\r\n\r\n[filters]\r\n*.\xE9t\xE9=caf\xE9 cr\xE8me\r\nna\xEFve*=\xAB old \xBB\r\n";
    test::WriteFile(file(), text);
    std::vector<FilterEntry> filters;
    std::string notice;
    auto bound = Load(filters, notice);
    EXPECT_EQ(notice, "");
    EXPECT_FALSE(test::Exists(file() + ".bad"));
    // The rows keep the file's bytes unconverted, and the other section before [filters] does not
    // disturb them.
    EXPECT_EQ(AsRows(filters), (Rows{{"*.\xE9t\xE9", "caf\xE9 cr\xE8me"}, {"na\xEFve*", "\xAB old \xBB"}}));

    std::vector<std::string> masks;
    for (const auto& f : filters) masks.push_back(f.mask);
    // Upper-case ASCII letters still match. A name that differs in a non-ASCII byte, or the
    // plain-ASCII "naive", does not, so only ASCII case is folded.
    MaskSet set(masks);
    MaskMatch match;
    for (const std::string name : {"x.\xE9t\xE9", "X.\xE9T\xE9", "na\xEFve.txt", "NA\xEFVE"}) EXPECT_TRUE(set.Match(name, match)) << name;
    for (const std::string name : {"x.\xC9t\xE9", "x.\xC3\xA9t\xC3\xA9", "naive"}) EXPECT_FALSE(set.Match(name, match)) << name;

    // An unchanged save gives back the file byte for byte, including the other section and the
    // blank line.
    SaveFilterCatalogue(bound, filters);
    EXPECT_EQ(test::ReadFile(file()), text);
    // [filters] is the last section here, so the added row lands at the very end of the file.
    filters.push_back({"*.\xFC" "ber", "\xFC", true});
    SaveFilterCatalogue(bound, filters);
    EXPECT_EQ(test::ReadFile(file()), text + "*.\xFC" "ber=\xFC\r\n");
}

TEST_F(Catalogue, SaveReplacesTheSectionAndKeepsTheRest) {
    // A comment line, the old section, and another section after it.
    test::WriteFile(file(), "; mine\r\n[filters]\r\n*.old=x\r\n\r\n[other]\r\nk=v\r\n");
    std::vector<FilterEntry> filters;
    auto bound = LoadInto(filters);
    // Inputs that need care: case duplicates, '=' in a mask, an empty mask, leading and trailing
    // spaces, '%', '[', and a CRLF inside a description.
    filters = {{"*.bak", "Backup files", true}, {"*.tmp", "T", false}, {"*.BAK", "Later", true},
               {"a=b", "holds =", true},        {"", "no mask", true},  {" *.x ", "spaces", true},
               {"%x", "percent", true},         {"[x", "bracket", true}, {"*.d", "d\r\ne", true}};
    SaveFilterCatalogue(bound, filters);
    // The kept text comes first and the section is rewritten after it. "*.BAK" merges into the
    // first "*.bak" row but keeps the later description "Later". Encoded keys start with '%', with
    // '=' written as %3D, a space as %20 and '%' as %25. '[' only gets the prefix, so the line
    // cannot read as a section header. CR and LF in a description become spaces, so "d\r\ne" saves
    // as "d  e".
    EXPECT_EQ(test::ReadFile(file()),
              "; mine\r\n[other]\r\nk=v\r\n\r\n[filters]\r\n*.bak=Later\r\n*.tmp=T\r\n%a%3Db=holds =\r\n%=no mask\r\n"
              "%%20*.x%20=spaces\r\n%%25x=percent\r\n%[x=bracket\r\n*.d=d  e\r\n");
    auto again = LoadInto(filters);
    EXPECT_EQ(AsRows(filters), (Rows{{"*.bak", "Later"}, {"*.tmp", "T"}, {"a=b", "holds ="}, {"", "no mask"},
                                     {" *.x ", "spaces"}, {"%x", "percent"}, {"[x", "bracket"}, {"*.d", "d  e"}}));
    // Ticks are not written to the file, so the unticked "*.tmp" comes back ticked like every row.
    for (const auto& f : filters) EXPECT_TRUE(f.ticked);

    filters.clear();
    // Saved through the binding from the second load.
    SaveFilterCatalogue(again, filters);
    LoadInto(filters);
    EXPECT_TRUE(filters.empty()) << "an emptied list stays empty";
}

TEST_F(Catalogue, MasksSurviveTheFile) {
    // Round trips for masks that would break the file, among them '=', '%', leading and trailing
    // blanks, ';', '[' and a newline. A key never contains '=', because '=' splits key from value.
    for (const std::string mask : {"*.tmp", "", "=", "a=b", "%", "%41", " ", "a ", "\t*", ";x", "[x]", "x\ny", "*.~*",
                                   "\xE9t\xE9"}) {
        std::string key = MaskToKey(mask);
        EXPECT_EQ(KeyToMask(key), mask) << key;
        EXPECT_EQ(key.find('='), std::string::npos) << key;
    }
    // Masks that need no escape, including one with an inner space, are written as they are.
    EXPECT_EQ(MaskToKey("*.tmp"), "*.tmp");
    EXPECT_EQ(MaskToKey("a b"), "a b");
}

TEST_F(Catalogue, OnlyKeysOurWriterWouldWriteAreDecoded) {
    struct Case { std::string key, mask; };
    // A leading '%' marks an encoded key, and %XX escapes after it stand for single bytes. So
    // "%%25" is the prefix plus an escaped '%', and a lone "%" is the empty mask.
    for (const auto& c : std::vector<Case>{
             {"%", ""}, {"%a%3Db", "a=b"}, {"%%25", "%"}, {"%%25x", "%x"}, {"%%25%25", "%%"}, {"%%20*.x%20", " *.x "},
             {"%[x", "[x"}, {"%;x", ";x"}, {"%x%09y", "x\ty"}, {"%%3D", "="},
             // not what MaskToKey writes for the decoded text, so the key is the mask
             {"%abc", "%abc"}, {"%*.x", "%*.x"}, {"%a b", "%a b"}, {"%a%3db", "%a%3db"}, {"%%41", "%%41"},
             {"%41", "%41"}, {"%%2", "%%2"}, {"%x%", "%x%"}, {"%%zz", "%%zz"}, {"%%", "%%"},
         }) {
        EXPECT_EQ(KeyToMask(c.key), c.mask) << c.key;
    }
}

TEST_F(Catalogue, WriteFailuresNameTheFile) {
#ifdef _WIN32
    GTEST_SKIP() << "the file is kept beside the program, whose folder takes it; an unwritable one is CatalogueFolder's case";
#endif
    // A plain file where the data folder should be makes the folder, and so the catalogue,
    // impossible to create.
    test::WriteFile(dir / "data", "a file where the folder should be");
    std::vector<FilterEntry> filters;
    std::string notice;
    auto bound = Load(filters, notice);
    EXPECT_EQ(notice, "Unable to write to " + file());
    EXPECT_EQ(AsRows(filters), AsRows(DefaultFilters())) << "the defaults still serve this run";
    EXPECT_TRUE(bound.writable) << "the close tries again";
    try {
        SaveFilterCatalogue(bound, filters);
        FAIL() << "expected an error";
    } catch (const Error& e) {
        EXPECT_EQ(e.what(), "Unable to write to " + file());
    }
    // WriteDefaultFilters throws Error for a path under that same file.
    EXPECT_THROW(WriteDefaultFilters(dir / "data/x.dat"), Error);
    EXPECT_EQ(LoadInto(filters).notice, "Unable to write to " + file()) << "said again at each start";
}

TEST_F(Catalogue, AnUnreadableFileIsLeftAlone) {
#ifdef _WIN32
    GTEST_SKIP() << "made and checked with mkfifo and stat, which need POSIX";
#endif
    // The catalogue's folder exists, so only filters.dat itself is the odd entry.
    test::MakeDir(dir / "data/Corvenhall/Tarnwell");
    struct Case { std::string make, kind, why; };
    // A directory with a file inside, and a FIFO. Each case carries the `stat -c %F` text expected
    // afterwards and the reason expected in the notice.
    for (const auto& c : {Case{"mkdir '" + file() + "' && touch '" + file() + "/inside'", "directory\n", "Is a directory"},
                          Case{"mkfifo '" + file() + "'", "fifo\n", "not a regular file"}}) {  // must not block the start
        ASSERT_EQ(test::Shell(c.make), 0) << c.make;
        std::vector<FilterEntry> filters;
        std::string notice;
        auto bound = Load(filters, notice);
        // "Is a directory" is the usual strerror text for EISDIR.
        EXPECT_NE(notice.find("cannot be read (" + c.why + ")"), std::string::npos) << c.kind << notice;
        EXPECT_EQ(filters.size(), 49u) << c.kind;
        // Not writable, so the save below must leave the entry as it is and create no .bad file.
        EXPECT_FALSE(bound.writable) << c.kind;
        SaveFilterCatalogue(bound, filters);
        std::string kind;
        test::Shell("stat -c %F '" + file() + "'", &kind);
        EXPECT_EQ(kind, c.kind) << "left as it is";
        EXPECT_FALSE(test::Exists(file() + ".bad")) << c.kind;
        // Removed so the next case can make its own entry at the same path.
        test::RemoveAll(file());
    }
}

TEST_F(Catalogue, NoDataFolderMeansDefaultsThatAreNotKept) {
    // HOME is saved so it can be put back. With both variables unset, the loader can only find a
    // home through the password database, and the test skips if it does.
    const char* home = std::getenv(test::kHomeVariable);
    const std::string saved = home ? home : "";
    test::UnsetEnv(test::kDataHomeVariable);
    test::UnsetEnv(test::kHomeVariable);
    if (!LocalAppDataPath().empty()) {
        test::SetEnv(test::kHomeVariable, saved.c_str());
        GTEST_SKIP() << "the password database gives this user a home, so the data folder is always known";
    }
    std::vector<FilterEntry> filters;
    std::string notice;
    auto bound = Load(filters, notice);
    // Restored straight after the load and before any check, so later tests see the home they
    // started with.
    test::SetEnv(test::kHomeVariable, saved.c_str());
    EXPECT_NE(notice.find("data folder cannot be determined"), std::string::npos) << notice;
    EXPECT_EQ(filters.size(), 49u);
    EXPECT_FALSE(bound.writable);
    SaveFilterCatalogue(bound, filters);  // writes nothing, throws nothing
}

namespace {
struct JunkName {
    const char* mask;
    const char* name;
    bool match;
};
class LinuxJunkMask : public ::testing::TestWithParam<JunkName> {};
}  // namespace

// Each mask of the set finds its junk and leaves the names that only look like it.
TEST_P(LinuxJunkMask, MatchesItsJunkOnly) {
    const JunkName& c = GetParam();
    std::vector<std::string> masks;
    for (const auto& f : LinuxJunkFilters()) masks.push_back(f.mask);
    // The mask's position in the list is also its index in the MaskSet.
    const auto at = std::find(masks.begin(), masks.end(), c.mask);
    ASSERT_NE(at, masks.end()) << c.mask << " is not in the set";
    const MaskSet set(masks);
    MaskMatch m;
    set.Match(c.name, m);
    // Has tests this mask's index alone, so a match by another mask in the set does not count,
    // which is why Match's result is not used.
    EXPECT_EQ(m.Has(static_cast<size_t>(at - masks.begin())), c.match) << "mask '" << c.mask << "' name '" << c.name << "'";
}

// Each mask is listed with names it must take and look-alikes it must leave. Case is folded
// (a.SWP), '*' can match nothing ("~" for "*~"), and '#' in ".~lock.*#" is matched literally.
INSTANTIATE_TEST_SUITE_P(
    Table, LinuxJunkMask,
    ::testing::Values(
        JunkName{"*~", "notes.txt~", true}, JunkName{"*~", "~", true}, JunkName{"*~", "notes.txt", false},
        JunkName{"*~", "~notes", false},
        JunkName{".#*", ".#notes.txt", true}, JunkName{".#*", "#notes.txt", false},
        JunkName{".#*", "notes.#txt", false}, JunkName{".#*", ".notes", false},
        JunkName{"*.swp", ".notes.txt.swp", true}, JunkName{"*.swp", "a.SWP", true}, JunkName{"*.swp", "swp", false},
        JunkName{"*.swp", "a.swp.txt", false}, JunkName{"*.swp", "a.swpx", false},
        JunkName{"*.swo", ".notes.txt.swo", true}, JunkName{"*.swo", "swo", false},
        JunkName{".*.swp", ".notes.txt.swp", true}, JunkName{".*.swp", ".a.SWP", true},
        JunkName{".*.swp", "notes.txt.swp", false}, JunkName{".*.swp", ".swp", false},
        JunkName{".*.swp", ".notes.swp.txt", false}, JunkName{".*.swo", ".notes.txt.swo", true},
        JunkName{".*.swo", "notes.swo", false}, JunkName{".*.kate-swp", ".notes.txt.kate-swp", true},
        JunkName{".*.kate-swp", "notes.txt.kate-swp", false}, JunkName{".*.kate-swp", ".notes.swp", false},
        JunkName{"*.orig", "main.c.orig", true}, JunkName{"*.orig", "original.c", false},
        JunkName{"*.rej", "main.c.rej", true}, JunkName{"*.rej", "reject.txt", false},
        JunkName{".DS_Store", ".DS_Store", true}, JunkName{".DS_Store", ".ds_store", true},
        JunkName{".DS_Store", "DS_Store", false}, JunkName{".DS_Store", ".DS_Store.bak", false},
        JunkName{"Thumbs.db", "Thumbs.db", true}, JunkName{"Thumbs.db", "thumbs.DB", true},
        JunkName{"Thumbs.db", "Thumbs.db.bak", false}, JunkName{"Thumbs.db", "MyThumbs.db", false},
        JunkName{"desktop.ini", "Desktop.ini", true}, JunkName{"desktop.ini", "desktop.ini.txt", false},
        JunkName{"*.crdownload", "film.mkv.crdownload", true}, JunkName{"*.crdownload", "crdownload", false},
        JunkName{"*.part", "film.mkv.part", true}, JunkName{"*.part", "party.txt", false},
        JunkName{"*.part", "film.part.mkv", false}, JunkName{"*.part", "part", false},
        JunkName{".~lock.*#", ".~lock.report.odt#", true}, JunkName{".~lock.*#", ".~LOCK.Report.ODT#", true},
        JunkName{".~lock.*#", ".~lock.report.odt", false}, JunkName{".~lock.*#", "~lock.report.odt#", false},
        JunkName{".~lock.*#", ".~lockreport.odt#", false}));

TEST(FilterSets, LinuxJunkSetHasTheAskedForMasksEachDescribed) {
    std::vector<std::string> masks;
    for (const auto& f : LinuxJunkFilters()) {
        EXPECT_FALSE(f.description.empty()) << f.mask;
        masks.push_back(f.mask);
    }
    for (const char* m : {"*~", ".#*", "*.swp", "*.swo", "*.orig", "*.rej", ".DS_Store", "Thumbs.db", "desktop.ini",
                          "*.crdownload", "*.part", ".~lock.*#"})
        EXPECT_NE(std::find(masks.begin(), masks.end(), m), masks.end()) << m;
    // None of them is already a default: each adds something.
    EXPECT_EQ(MissingFilters(DefaultFilters(), LinuxJunkFilters()).size(), LinuxJunkFilters().size());
}

TEST(FilterSets, MissingFiltersAreAddedOnceWithoutRegardToCase) {
    // "*.SWP" differs only in case and "*.part" is unticked, yet both count as present. So 2 of
    // the set are not missing, and every row returned comes back ticked.
    const std::vector<FilterEntry> catalogue = {{"*.SWP", "mine"}, {"*.tmp", "Temporary files"}, {"*.part", "x", false}};
    const auto missing = MissingFilters(catalogue, LinuxJunkFilters());
    EXPECT_EQ(missing.size(), LinuxJunkFilters().size() - 2);
    for (const auto& f : missing) {
        EXPECT_NE(f.mask, "*.swp");
        EXPECT_NE(f.mask, "*.part");
        EXPECT_TRUE(f.ticked);
    }
    // Added once, the set finds nothing more to add.
    std::vector<FilterEntry> after = catalogue;
    after.insert(after.end(), missing.begin(), missing.end());
    EXPECT_TRUE(MissingFilters(after, LinuxJunkFilters()).empty());
    // A mask repeated in what is wanted comes once.
    EXPECT_EQ(AsRows(MissingFilters({}, {{"a*", "1"}, {"A*", "2"}})), (Rows{{"a*", "1"}}));
}

// Three defaults deleted and one mask added: restoring brings back exactly the three,
// in the defaults' order, and leaves the added row alone.
TEST(FilterSets, RestoreDefaultsAfterDeletingThree) {
    // All defaults minus three, plus one added row.
    std::vector<FilterEntry> catalogue = DefaultFilters();
    for (const char* gone : {"*.dmp", "*.tmp", "optlog.txt"})
        std::erase_if(catalogue, [&](const FilterEntry& f) { return f.mask == gone; });
    catalogue.push_back({"*.mine", "Added by hand"});
    // 49 - 3 + 1 = 47.
    ASSERT_EQ(catalogue.size(), 47u);
    // The rows were deleted in the order *.dmp, *.tmp, optlog.txt, but they come back in the
    // defaults' own order.
    const auto missing = MissingFilters(catalogue, DefaultFilters());
    EXPECT_EQ(AsRows(missing), (Rows{{"*.tmp", "Temporary files"},
                                     {"optlog.txt", "Installation temporary file"},
                                     {"*.dmp", "Dump files (potential junk files)"}}));
    catalogue.insert(catalogue.end(), missing.begin(), missing.end());
    // 47 + 3 = 50, and nothing is missing any more, while the added row stays.
    EXPECT_EQ(catalogue.size(), 50u);
    EXPECT_TRUE(MissingFilters(catalogue, DefaultFilters()).empty());
    EXPECT_TRUE(MissingFilters(DefaultFilters(), DefaultFilters()).empty());
}

// Where Windows keeps filters.dat: beside the program when its folder takes new
// files, else in the roaming application data.
TEST(CatalogueFolder, BesideTheProgramOnlyWhenItsFolderCanBeWritten) {
    test::TempDir dir;
    test::MakeDir(dir / "program");
    test::WriteFile(dir / "file");
    const std::string data = dir / "data";
    const std::string roaming = data + "/Corvenhall/Tarnwell";
    struct Case {
        const char* name;
        std::string program, expected;
    } cases[] = {
        {"writable folder", dir / "program/", dir / "program"},
        {"missing folder", dir / "gone/", roaming},
        {"a file where the folder should be", dir / "file/", roaming},
        {"no folder known", "", roaming},
    };
    // Program folders are given with a trailing slash and the result comes without one. A missing
    // folder, a file in its place, or an empty path all fall back to the fixed subfolder under
    // `data`.
    for (const auto& c : cases) EXPECT_EQ(CatalogueFolderFor(c.program, data), c.expected) << c.name;
    // With no usable program folder and no data folder, the result is empty.
    EXPECT_EQ(CatalogueFolderFor(dir / "gone/", ""), "") << "nowhere to keep it";
}
