#include "scan/mask_set.h"

#include "platform/case_fold.h"

#include <gtest/gtest.h>

using namespace tarnwell;

namespace {

struct Case {
    const char* mask;
    const char* name;
    bool match;
};

class MaskCase : public ::testing::TestWithParam<Case> {};

TEST_P(MaskCase, MatchesLikeWindows) {
    const Case& c = GetParam();
    EXPECT_EQ(MaskSet::Matches(c.mask, c.name), c.match) << "mask '" << c.mask << "' name '" << c.name << "'";
    // The same answer when the mask sits among others in a set.
    MaskSet set({"*.zzzq", c.mask, "x?y*z"});
    MaskMatch m;
    set.Match(c.name, m);
    EXPECT_EQ(m.Has(1), c.match) << "in a set: mask '" << c.mask << "' name '" << c.name << "'";
}

INSTANTIATE_TEST_SUITE_P(
    Table, MaskCase,
    ::testing::Values(
        // literal names, any case
        Case{"optlog.txt", "optlog.txt", true}, Case{"optlog.txt", "OptLog.TXT", true},
        Case{"optlog.txt", "optlog.txt.x", false}, Case{"optlog.txt", "xoptlog.txt", false},
        // extensions
        Case{"*.tmp", "a.tmp", true}, Case{"*.tmp", "A.TMP", true}, Case{"*.tmp", "a.b.tmp", true},
        Case{"*.tmp", ".tmp", true}, Case{"*.tmp", "a.tmp.old", false}, Case{"*.tmp", "atmp", false},
        Case{"*.tmp", "a.tmpx", false}, Case{"*.tar.gz", "x.TAR.gz", true}, Case{"*.tar.gz", "x.gz", false},
        Case{"*._detemp", "a._DeTemp", true}, Case{"*.longextension", "a.LongExtension", true},
        Case{"*.longextension", "a.longextensio", false},
        // suffix and prefix
        Case{"*log.txt", "setuplog.txt", true}, Case{"*log.txt", "log.txt", true},
        Case{"*log.txt", "log.txt.bak", false}, Case{"*log.txt", "SetupLOG.Txt", true},
        Case{"*log.txt", "setup.txt", false}, Case{"*.cpy", "a.py", false}, Case{"*.cpy", "a.CpY", true},
        Case{"*log.txt", "b.log.txt", true}, Case{"*log.txt", "catalOG.txt", true}, Case{"*log.txt", "a.g.txt", false},
        Case{"*log.txt", "\xc3\xa9log.txt", true}, Case{"modemdet.txt", "MODEMDET.TXT", true},
        Case{"modemdet.txt", "modemdat.txt", false},
        Case{"~*", "~x", true}, Case{"~*", "x~", false},
        Case{"~*.*", "~", true}, Case{"~*.*", "~a.b.c", true}, Case{"~*.*", "a~", false},
        Case{"0*.nch", "0123.nch", true}, Case{"0*.nch", "1.nch", false}, Case{"0*.nch", "0.nch.x", false},
        // ".*" at the end also takes names without a dot
        Case{"*.*", "noext", true}, Case{"*.*", "a.b", true}, Case{"*", "anything.at.all", true},
        Case{"ffastun.*", "ffastun", true}, Case{"ffastun.*", "FFASTUN.0001", true},
        Case{"ffastun.*", "ffastunx", false}, Case{"chklist.*", "chklist.ms", true},
        // "*." means no extension
        Case{"*.", "readme", true}, Case{"*.", "read.me", false}, Case{"abc.", "abc", true},
        // "?" is one character, and nothing at a dot or the end
        Case{"twain???.mtx", "twain32.mtx", true}, Case{"twain???.mtx", "twain1.mtx", true},
        Case{"twain???.mtx", "twain.mtx", true}, Case{"twain???.mtx", "twain1234.mtx", false},
        Case{"a?c", "abc", true}, Case{"a?c", "a.c", false}, Case{"a??", "a", true}, Case{"a?c", "ac", false},
        Case{"*.?~?", "x.a~b", true}, Case{"*.?~?", "x.a~", true}, Case{"*.?~?", "x.~b", false},
        Case{"*.??~", "doc.ab~", true}, Case{"*.??~", "doc.a~", false}, Case{"*.?$?", "f.a$b", true},
        // the same in longer names: the needed character in the last eight bytes or the ones before
        Case{"*.?~?", "a-rather-long-name.a~b", true}, Case{"*.?$?", "f12345678.a$b", true},
        Case{"*.~*", "a~b-rather-long-name.~", true}, Case{"*.?~?", "a-rather-long-name.abc", false},
        // a star before a dot cannot run over the last dot
        Case{"*.?", "a.b", true}, Case{"*.?", "a.bc", false}, Case{"*.?", "a", true},
        Case{"*.~*", "a.~b", true}, Case{"*.~*", "a.~b.c", true}, Case{"*.~*", "a~b", false},
        // unusual characters are plain
        Case{"*.$$$", "x.$$$", true}, Case{"*.^", "x.^", true}, Case{"*.---", "a.---", true},
        Case{"*._dd", "a._DD", true},
        // letters beyond ASCII fold one to one; bytes that are not UTF-8 match only themselves
        Case{"*.bäk", "x.BÄK", true}, Case{"é*", "École", true}, Case{"é*", "Ecole", false},
        Case{"ΔOC.*", "δoc.txt", true}, Case{"straße", "STRASSE", false}, Case{"straße", "STRAßE", true},
        Case{"*.tmp", "\xff\xfe.tmp", true}, Case{"\xff*", "\xff" "a", true}, Case{"\xff*", "\xfe" "a", false},
        Case{"?.tmp", "\xc3\xa9.tmp", true}, Case{"??.tmp", "\xc3.tmp", true},
        // a stray byte in a mask never matches part of a character
        Case{"*\x80", "a\xf4\x80\x80\x80", false}, Case{"\xc3*", "\xc3\xa9x", false},
        Case{"\xc3*", "\xc3x", true},
        // a mask never reaches another folder; an empty mask matches nothing
        Case{"../*.tmp", "a.tmp", false}, Case{"*/x", "x", false}, Case{"", "a", false},
        Case{"..", "..", true}));

// A name whose third character from the end lies beyond ASCII gets past the first
// look at its last three characters; whether it then matches is the system's case
// table's answer (the long s is a capital S on Linux, itself on Windows).
TEST(MaskSet, CharacterBeyondAsciiThirdFromTheEnd) {
    const bool longSIsS = platform::UpperCase(0x17F) == 'S';
    EXPECT_EQ(MaskSet::Matches("*spy", "x\u017Fpy"), longSIsS);
    EXPECT_EQ(MaskSet::Matches("*\u017Fpy", "XSPY"), longSIsS);
    EXPECT_TRUE(MaskSet::Matches("*\u00e9py", "X\u00c9PY"));
    EXPECT_FALSE(MaskSet::Matches("*spy", "x\u00e9py"));
}

TEST(MaskSet, OneBitPerMatchingMaskInOrder) {
    MaskSet set({"*.tmp", "~*.*", "*.bak", "*.TMP", "~old.tmp"});
    MaskMatch m;
    ASSERT_TRUE(set.Match("~old.tmp", m));
    std::vector<size_t> hits;
    m.ForEach([&](size_t i) { hits.push_back(i); });
    EXPECT_EQ(hits, (std::vector<size_t>{0, 1, 3, 4}));
    EXPECT_EQ(m.Count(), 4u);
    EXPECT_FALSE(set.Match("plain.txt", m));
    EXPECT_FALSE(m.Any());
}

TEST(MaskSet, ManyMasksBeyondOneWord) {
    std::vector<std::string> masks;
    for (int i = 0; i < 150; ++i) masks.push_back("*.e" + std::to_string(i));
    masks.push_back("*");
    MaskSet set(masks);
    MaskMatch m;
    ASSERT_TRUE(set.Match("f.E131", m));
    std::vector<size_t> hits;
    m.ForEach([&](size_t i) { hits.push_back(i); });
    EXPECT_EQ(hits, (std::vector<size_t>{131, 150}));
}

TEST(MaskSet, RepeatsInAnotherCaseJoinTheirFirstCopyInLargeSets) {
    // Enough names and extensions that their tables grow many times before the
    // repeats come; the long names differ only in the middle.
    std::vector<std::string> masks;
    for (int i = 0; i < 1000; ++i) {
        const std::string n = std::to_string(i);
        masks.push_back("file" + n + ".dat");
        masks.push_back("*.e" + n);
        masks.push_back("cache-entry-" + n + "-of-a-long-name.bin");
    }
    const size_t r = masks.size();
    for (const char* repeat : {"FILE7.DAT", "*.E7", "Cache-Entry-7-Of-A-Long-Name.BIN", "file7.*"})
        masks.push_back(repeat);
    MaskSet set(masks);
    MaskMatch m;
    auto hits = [&](std::string_view name) {
        std::vector<size_t> v;
        set.Match(name, m);
        m.ForEach([&](size_t i) { v.push_back(i); });
        return v;
    };
    EXPECT_EQ(hits("File7.dat"), (std::vector<size_t>{21, r, r + 3}));
    EXPECT_EQ(hits("x.e7"), (std::vector<size_t>{22, r + 1}));
    EXPECT_EQ(hits("FILE7.E7"), (std::vector<size_t>{22, r + 1, r + 3}));
    EXPECT_EQ(hits("cache-entry-7-of-a-long-name.bin"), (std::vector<size_t>{23, r + 2}));
    EXPECT_EQ(hits("file7"), (std::vector<size_t>{r + 3}));
    EXPECT_EQ(hits("cache-entry-999-of-a-long-name.BIN"), (std::vector<size_t>{2999}));
    EXPECT_EQ(hits("file1000.dat"), (std::vector<size_t>{}));
    EXPECT_EQ(hits("cache-entry-1000-of-a-long-name.bin"), (std::vector<size_t>{}));
}

TEST(MaskSet, FoldCase) {
    EXPECT_EQ(FoldCase("abc.Tmp"), "ABC.TMP");
    EXPECT_EQ(FoldCase("été"), "ÉTÉ");
    EXPECT_EQ(FoldCase("a\xff" "b"), "A\xff" "B");
    // an overlong encoding is not a character
    EXPECT_EQ(FoldCase("\xc0\xaf"), "\xc0\xaf");
}

}  // namespace
