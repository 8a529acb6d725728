/*
 * Checks the status texts of a scan: the files-size line with the separators passed in, the short
 * sizes used in questions and totals, and counts grouped by thousands.
 */
#include "scan/status_text.h"

#include <gtest/gtest.h>

using namespace tarnwell;

namespace {

TEST(StatusText, FoundAndSize) {
    struct Case {
        uint64_t bytes;
        const char *group, *decimal, *text;
    };
    // FilesSizeText divides by 1024 and rounds to two decimals, halves up: 1536000 gives 1500.00,
    // and 128 gives 0.125, shown as 0.13. From 1E12 Kb on it uses exponent form with twelve
    // significant digits. So 2^62 bytes, which is 2^52 Kb, shows as 4.50359962737E15, and a value
    // just under 1E12 Kb rounds up to 1E12. The group and decimal marks come from the arguments
    // and may be empty or several bytes long.
    for (const Case& c : {Case{1536000, ",", ".", "Files size: 1,500.00Kb"},
                          Case{0, ",", ".", "Files size: 0.00Kb"},
                          Case{1023, ",", ".", "Files size: 1.00Kb"},
                          Case{5, ",", ".", "Files size: 0.00Kb"},
                          Case{128, ",", ".", "Files size: 0.13Kb"},  // 0.125: halves go up
                          Case{640, ",", ".", "Files size: 0.63Kb"},
                          Case{1023999, ",", ".", "Files size: 1,000.00Kb"},
                          Case{(100000000000ULL << 10) - 41, ",", ".", "Files size: 100,000,000,000.00Kb"},
                          Case{(999999999999ULL << 10) + 1020, ",", ".", "Files size: 1E12Kb"},
                          Case{1536000, "", ".", "Files size: 1500.00Kb"},
                          Case{1234567890123ULL, ".", ",", "Files size: 1.205.632.705,20Kb"},
                          Case{123456ULL << 30, "\xc2\xa0", ",", "Files size: 129\xc2\xa0" "452\xc2\xa0" "998\xc2\xa0" "656,00Kb"},
                          Case{1ULL << 62, ",", ".", "Files size: 4.50359962737E15Kb"}})
        EXPECT_EQ(FilesSizeText(c.bytes, c.group, c.decimal), c.text) << c.bytes;
    EXPECT_EQ(FilesFoundText(3), "Files found: 3");
}

// The sizes of questions and totals: whole KB, one decimal from MB up, cut not rounded.
TEST(StatusText, ShortSizesAndCounts) {
    struct Case {
        uint64_t bytes;
        const char* text;
    };
    // Units step up by 1024, and the one decimal is cut, not rounded. So 40055604 bytes is
    // 38.2000004 MB and shows 38.2, while one byte less falls just under 38.2 and shows 38.1. A
    // size stays in a unit until it reaches 1024 of the next, so 2^30-1 bytes shows as 1,023.9 MB.
    for (const Case& c : {Case{0, "0 bytes"}, Case{1, "1 byte"}, Case{1023, "1023 bytes"}, Case{1024, "1 KB"},
                          Case{299999, "292 KB"}, Case{1048575, "1023 KB"}, Case{1048576, "1.0 MB"},
                          Case{1572864, "1.5 MB"}, Case{40055604, "38.2 MB"}, Case{40055603, "38.1 MB"},
                          Case{(1ULL << 30) - 1, "1,023.9 MB"}, Case{1234ULL << 30, "1.2 TB"},
                          Case{UINT64_MAX, "15.9 EB"}})
        EXPECT_EQ(ShortSizeText(c.bytes), c.text) << c.bytes;
    EXPECT_EQ(GroupedCount(0), "0");
    EXPECT_EQ(GroupedCount(999), "999");
    EXPECT_EQ(GroupedCount(1204), "1,204");
    EXPECT_EQ(GroupedCount(1000000), "1,000,000");
    // Counts are grouped in threes with commas, and a single file or byte is written in the
    // singular.
    EXPECT_EQ(FilesAndSizeText(1204, 40055604), "1,204 files, 38.2 MB");
    EXPECT_EQ(FilesAndSizeText(1, 12), "1 file, 12 bytes");
}

}  // namespace
