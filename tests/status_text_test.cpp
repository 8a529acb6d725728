#include "scan/status_text.h"

#include <gtest/gtest.h>

using namespace tarnwell;

namespace {

TEST(StatusText, FoundAndSize) {
    struct Case {
        uint64_t bytes;
        const char *group, *decimal, *text;
    };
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

}  // namespace
