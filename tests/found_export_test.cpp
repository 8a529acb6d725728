/*
 * Checks the text forms that the found-files export writes. IsoUtcTime turns nanoseconds since the
 * epoch into whole UTC seconds. CsvField quotes a field only when it has to, and JsonString
 * escapes controls and stray bytes.
 */
#include "scan/found_export.h"

#include <gtest/gtest.h>

using namespace tarnwell;

TEST(FoundExport, TimesInUtc) {
    struct Case {
        int64_t ns;
        const char* text;
    };
    for (const auto& c : std::vector<Case>{
             {0, "1970-01-01T00:00:00Z"},
             {int64_t{1797480000} * 1000000000, "2026-12-17T04:00:00Z"},
             {int64_t{951782400} * 1000000000, "2000-02-29T00:00:00Z"},    // a leap day of a century year
             {int64_t{4107542399} * 1000000000, "2100-02-28T23:59:59Z"},   // 2100 is no leap year
             {-1, "1969-12-31T23:59:59Z"},                                 // rounds down, not towards zero
             {int64_t{-86400} * 1000000000, "1969-12-31T00:00:00Z"},
         }) {
        EXPECT_EQ(IsoUtcTime(c.ns), c.text) << c.ns;
    }
}

TEST(FoundExport, FieldsAndStrings) {
    EXPECT_EQ(CsvField("plain name.tmp"), "plain name.tmp");
    // A comma, a quote or a line break wraps the field in quotes, and each quote inside it is
    // doubled.
    EXPECT_EQ(CsvField("a,b"), "\"a,b\"");
    EXPECT_EQ(CsvField("say \"hi\""), "\"say \"\"hi\"\"\"");
    EXPECT_EQ(CsvField("two\r\nlines"), "\"two\r\nlines\"");
    EXPECT_EQ(JsonString("a\"b\\c\n\x01"), "\"a\\\"b\\\\c\\u000a\\u0001\"");
    EXPECT_EQ(JsonString("\xc3\xa9t\xc3\xa9"), "\"\xc3\xa9t\xc3\xa9\"") << "valid UTF-8 stays as it is";
    // Each byte that does not form valid UTF-8 becomes its own escape, made by adding it to
    // 0xdc00.
    EXPECT_EQ(JsonString("bad\xff\xc3"), "\"bad\\udcff\\udcc3\"") << "each stray byte its own escape";
    EXPECT_EQ(JsonString("del\x7f c1\xc2\x9b tab\t"), "\"del\\u007f c1\\u009b tab\\u0009\"")
        << "DEL and C1 controls are escaped too";
    EXPECT_EQ(JsonString("\xc2\xa0nbsp"), "\"\xc2\xa0nbsp\"") << "the first character past C1 stays";
}

// A cell a spreadsheet would run as a formula opens as text; others are as before.
TEST(FoundExport, CsvCellsThatLookLikeFormulasOpenAsText) {
    const struct {
        const char* field;
        const char* written;
    } cases[] = {
        {"=HYPERLINK(\"x\")", "\"'=HYPERLINK(\"\"x\"\")\""},
        {"+1", "\"'+1\""},
        {"-2+3", "\"'-2+3\""},
        {"@SUM(A1)", "\"'@SUM(A1)\""},
        {"\tcmd", "\"'\tcmd\""},
        {"\rcmd", "\"'\rcmd\""},
        {"a=b", "a=b"},
        {"/home/ann/-x.tmp", "/home/ann/-x.tmp"},
        {"", ""},
    };
    // Only a leading =, +, -, @, tab or CR adds an apostrophe and forces quotes, so "a=b" and the
    // empty field stay as they are.
    for (const auto& c : cases) EXPECT_EQ(CsvField(c.field), c.written) << c.field;
}
