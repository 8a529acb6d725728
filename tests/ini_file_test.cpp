/*
 * Exercises IniFile end to end. Parse builds a model from text, Keys and Read query one section,
 * Write, WriteAll and EraseSection change the model, and Serialize turns it back into text with
 * CRLF line ends. The tests cover odd input to the parser, show that edits touch only the lines
 * they must, and show that WriteAll matches a loop of Write.
 */
#include "formats/ini_file.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

using namespace tarnwell::platform;

namespace {
using Rows = std::vector<std::pair<std::string, std::string>>;

// Every key of the section with its value, "<none>" when it has none.
Rows Read(const IniFile& ini, const std::string& section) {
    Rows rows;
    for (const auto& key : ini.Keys(section)) rows.emplace_back(key, ini.Read(section, key).value_or("<none>"));
    return rows;
}
}  // namespace

TEST(IniFile, ReadsLikeTheProfileFunctions) {
    struct Case { const char* name; std::string text; Rows rows; };
    // Used as a key to show that a 1 MiB line is read whole.
    const std::string big(1 << 20, 'x');
    for (const auto& c : std::vector<Case>{
             {"empty", "", {}},
             {"no section", "[other]\r\na=b\r\n", {}},
             {"keys before any section", "a=b\r\n[filters]\r\n", {}},
             {"BOM", "\xEF\xBB\xBF[filters]\r\n*.tmp=T\r\n", {{"*.tmp", "T"}}},
             {"mixed line ends", "[filters]\n*.a=A\r*.b=B\r\n*.c=C\n\n", {{"*.a", "A"}, {"*.b", "B"}, {"*.c", "C"}}},
             {"no final newline", "[filters]\r\n*.a=A\r\n*.b=B", {{"*.a", "A"}, {"*.b", "B"}}},
             {"first of duplicates wins", "[filters]\r\n*.bak=one\r\n*.BAK=two\r\n*.bak=three\r\n", {{"*.bak", "one"}}},
             {"section names without case", "[FILTERS]\r\n*.a=A\r\n", {{"*.a", "A"}}},
             {"sections of one name count as one", "[filters]\r\na=1\r\n[x]\r\nb=2\r\n[Filters]\r\nA=3\r\nc=4\r\n",
              {{"a", "1"}, {"c", "4"}}},
             {"key is the text before the first =", "[filters]\r\n  a b = c=d  \r\n=e\r\n", {{"a b", "c=d"}, {"", "e"}}},
             {"line without =", "[filters]\r\n*.tmp\r\n", {{"*.tmp", "<none>"}}},
             {"comments", "[filters]\r\n;a=b\r\n  ;c\r\nd=e\r\n", {{"d", "e"}}},
             {"header without bracket", "[filters\r\n*.a=A\r\n", {{"*.a", "A"}}},
             {"name ends at the last bracket", "[filters] ]\r\n*.a=A\r\n[filters]x\r\n*.b=B\r\n", {{"*.b", "B"}}},
             {"1 MiB line", "[filters]\r\n" + big + "=d\r\n", {{big, "d"}}},
             {"bytes as they are", "[filters]\r\n\xE9*.\xFF=\x80\t\x01\r\n", {{"\xE9*.\xFF", "\x80\t\x01"}}},
         }) {
        // Only "filters" is read, so keys in other sections or before any header yield no rows.
        auto ini = IniFile::Parse(c.text);
        EXPECT_EQ(Read(ini, "filters"), c.rows) << c.name;
    }
}

TEST(IniFile, RewritesOnlyWhatChanges) {
    auto ini = IniFile::Parse("\xEF\xBB\xBF; head\n[filters]\n  *.bak = old \n*.tmp=T\n\n[other]\nx = y\n[filters]\nz=1");
    ini.Write("Filters", "*.BAK", "new");   // in place, the key keeps its spelling
    ini.Write("filters", "*.log", "Log");   // after the first section's last line, before the blank one
    ini.Write("third", "k", "a\r\nb");      // a new section at the end; line ends cannot split it
    // An edited line loses the blanks around its key and value ("  *.bak = old " becomes
    // "*.bak=new"), while untouched lines such as "x = y" and the BOM stay as they were. Each CR
    // and LF in a value becomes a space.
    EXPECT_EQ(ini.Serialize(),
              "\xEF\xBB\xBF; head\r\n[filters]\r\n*.bak=new\r\n*.tmp=T\r\n*.log=Log\r\n\r\n[other]\r\nx = y\r\n"
              "[filters]\r\nz=1\r\n\r\n[third]\r\nk=a  b\r\n");
    // Both "filters" headers go, with their lines and the blank lines that followed them.
    ini.EraseSection("FILTERS");
    EXPECT_EQ(ini.Serialize(), "\xEF\xBB\xBF; head\r\n[other]\r\nx = y\r\n[third]\r\nk=a  b\r\n");
    EXPECT_EQ(ini.Sections(), (std::vector<std::string>{"other", "third"}));
}

TEST(IniFile, WriteIntoAnEmptyFileOrEmptySection) {
    IniFile ini;
    ini.Write("filters", "*.tmp", "Temporary files");
    ini.Write("filters", "*.~*", "Temporary files");
    EXPECT_EQ(ini.Serialize(), "[filters]\r\n*.tmp=Temporary files\r\n*.~*=Temporary files\r\n");

    auto bare = IniFile::Parse("[filters]\r\n\r\n[next]\r\n");
    bare.Write("filters", "a", "");
    EXPECT_EQ(bare.Serialize(), "[filters]\r\na=\r\n\r\n[next]\r\n");
    EXPECT_EQ(Read(IniFile::Parse(bare.Serialize()), "filters"), (Rows{{"a", ""}}));
}

TEST(IniFile, WriteAllIsOneWritePerEntry) {
    const std::string text = "; head\r\n[filters]\r\n*.bak=old\r\n\r\n[other]\r\nx=y\r\n[FILTERS]\r\n*.tmp=T\r\n";
    const std::vector<std::pair<std::string, std::string>> rows = {
        {"*.TMP", "in the second header"}, {"*.new", "appended"}, {"*.NEW", "replaces the appended"},
        {"*.bak", "in place"},             {" *.sp ", " v "},     {"*.SP", "same key"}};
    // The rows are written once into an existing section that has a second header in another case,
    // and once into a new section.
    for (const char* section : {"filters", "fresh"}) {
        auto one = IniFile::Parse(text), all = IniFile::Parse(text);
        for (const auto& [k, v] : rows) one.Write(section, k, v);
        all.WriteAll(section, rows);
        EXPECT_EQ(all.Serialize(), one.Serialize()) << section;
    }
    auto all = IniFile::Parse(text);
    all.WriteAll("filters", rows);
    // Keys match without case and are trimmed: "*.TMP" updates the entry under [FILTERS], "*.NEW"
    // replaces the line just appended, and " *.sp " is written as "*.sp".
    EXPECT_EQ(all.Serialize(), "; head\r\n[filters]\r\n*.bak=in place\r\n*.new=replaces the appended\r\n*.sp=same key\r\n"
                               "\r\n[other]\r\nx=y\r\n[FILTERS]\r\n*.tmp=in the second header\r\n");
    // Reading merges both headers, so the second section's key comes after the first's.
    EXPECT_EQ(Read(IniFile::Parse(all.Serialize()), "filters"),
              (Rows{{"*.bak", "in place"}, {"*.new", "replaces the appended"}, {"*.sp", "same key"},
                    {"*.tmp", "in the second header"}}));
}
