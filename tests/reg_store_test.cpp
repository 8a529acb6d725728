/*
 * Exercises RegStore, a reader and writer for registry editor text files. Parse takes the bytes
 * (UTF-8, or UTF-16LE after a byte-order mark) and gives back either a store or a reason in why.
 * ReadString and ReadDword report kOk, kMissing or kWrongType, and Find gives the stored value
 * with its type. SetString and SetDword change the store, and Serialize writes CR LF UTF-8 text.
 * Most tests parse the serialized text again and require an equal store, so nothing read is lost
 * on a rewrite.
 */
#include "formats/reg_store.h"

#include <gtest/gtest.h>

using namespace tarnwell::platform;

namespace {
// Lookups ignore case: the tests read this key under a lowercase header and read "Path" as "path".
const std::string kKey = "HKEY_CURRENT_USER\\Software\\Corvenhall\\Tarnwell\\Settings";

std::string File(const std::string& body) {
    return "Windows Registry Editor Version 5.00\r\n\r\n[" + kKey + "]\r\n" + body;
}
}  // namespace

TEST(RegStore, ReadsTheValueForms) {
    // Mixes a BOM, LF, a lone CR, CR LF, a comment, spaces around '=', an upper-case DWORD, a
    // hex(2) continued with a backslash, hex(1), an empty hex(2), a \x0a escape, the default value
    // @ and a name repeated in other case.
    auto store = RegStore::Parse(
        "\xEF\xBB\xBFWindows Registry Editor Version 5.00\n\n"
        "; a comment\n"
        "[hkey_current_user\\software\\corvenhall\\tarnwell\\settings]\r"
        "\"Path\"=\"C:\\\\Apps\\\\Tool\\\\ \\\"q\\\"\"\r\n"
        "\"method\" = dword:00000002\n"
        "\"skip\"=DWORD:5\n"
        "\"folder\"=hex(2):2f,00,73,00,61,00,\\\n"
        "  76,00,65,00,00,00\n"
        "\"name\"=hex(1):e9,00,3d,d8,00,de,00,00\n"
        "\"empty\"=hex(2):\n"
        "\"ctl\"=\"a\\x0ab\"\n"
        "@=\"default\"\n"
        "\"SKIP\"=dword:00000007\n").store;
    ASSERT_TRUE(store);
    std::string s;
    uint32_t d = 0;
    EXPECT_EQ(store->ReadString(kKey, "path", s), RegRead::kOk);
    EXPECT_EQ(s, "C:\\Apps\\Tool\\ \"q\"");
    EXPECT_EQ(store->ReadDword(kKey, "METHOD", d), RegRead::kOk);
    EXPECT_EQ(d, 2u);
    // "skip" and "SKIP" are one name, so the later dword:00000007 replaces DWORD:5.
    EXPECT_EQ(store->ReadDword(kKey, "skip", d), RegRead::kOk);
    EXPECT_EQ(d, 7u) << "a later line for the same name wins, as on import";
    // hex(2) bytes are UTF-16LE text whose closing NUL is dropped on read, even when the bytes run
    // across a continued line.
    EXPECT_EQ(store->ReadString(kKey, "folder", s), RegRead::kOk);
    EXPECT_EQ(s, "/save");
    // ReadString accepts it, but the stored type stays an expanding string.
    EXPECT_EQ(store->Find(kKey, "folder")->type, RegType::kExpandString);
    // UTF-16LE with a surrogate pair comes back as UTF-8 bytes.
    EXPECT_EQ(store->ReadString(kKey, "name", s), RegRead::kOk);
    EXPECT_EQ(s, "\xC3\xA9\xF0\x9F\x98\x80");
    EXPECT_EQ(store->ReadString(kKey, "empty", s), RegRead::kOk);
    EXPECT_EQ(s, "");
    EXPECT_EQ(store->ReadString(kKey, "ctl", s), RegRead::kOk);
    EXPECT_EQ(s, "a\nb");
    // The empty name reads the default value written as @.
    EXPECT_EQ(store->ReadString(kKey, "", s), RegRead::kOk);
    EXPECT_EQ(s, "default");
    EXPECT_EQ(store->ReadString(kKey, "absent", s), RegRead::kMissing);
    EXPECT_EQ(store->ReadString("HKEY_CURRENT_USER\\Other", "path", s), RegRead::kMissing);
}

TEST(RegStore, WrongOrBrokenDataIsAWrongTypeNotAParseFailure) {
    struct Case { const char* line; bool dword; };
    // Every case still parses; the error shows only when the value is read as the type the
    // settings expect, and a line with no value at all counts too.
    for (auto c : {Case{"\"method\"=\"1\"", true},             // DWORD given as a string
                   Case{"\"path\"=hex:41,00", false},           // string given as binary
                   Case{"\"path\"=dword:00000001", false},
                   Case{"\"method\"=qword:1", true},            // unknown type
                   Case{"\"method\"=hex(b):01,00,00,00,00,00,00,00", true},
                   Case{"\"method\"=dword:", true},             // truncated
                   Case{"\"method\"=dword:123456789", true},
                   Case{"\"method\"=dword:12x4", true},
                   Case{"\"path\"=\"/opt/ta", false},           // truncated string
                   Case{"\"path\"=\"a\" b", false},
                   Case{"\"path\"=hex(2):41,00,4", false},      // odd byte count
                   Case{"\"path\"=hex(2):00,d8,41,00", false},  // unpaired surrogate
                   Case{"\"path\"=hex(2):1ff", false},
                   Case{"\"path\"=hex:41,\t\\", false},     // continued past the last line
                   Case{"\"path\"=hex(4):01,00,00,00", false},
                   Case{"\"method\"=hex(4):01,00,00", true},   // a DWORD is four bytes
                   Case{"\"method\"=hex(4):01,00,00,00,00", true},
                   Case{"\"method\"=hex(4):", true},
                   Case{"\"method\"=-1", true},
                   Case{"\"path\"=", false}}) {
        // Each line is placed under kKey and given a line end.
        auto store = RegStore::Parse(File(std::string(c.line) + "\r\n")).store;
        ASSERT_TRUE(store) << c.line;
        std::string s;
        uint32_t d;
        const char* name = c.dword ? "method" : "path";
        EXPECT_EQ(c.dword ? store->ReadDword(kKey, name, d) : store->ReadString(kKey, name, s), RegRead::kWrongType)
            << c.line;
        // kept as written, so a rewrite does not lose it
        auto again = RegStore::Parse(store->Serialize()).store;
        ASSERT_TRUE(again) << c.line;
        // The whole stores are compared, so Serialize must write the value it cannot read in a
        // form that parses back the same.
        EXPECT_EQ(*again, *store) << c.line;
    }
}

// What the registry editor writes: UTF-16LE after a byte-order mark, CR LF, DWORDs
// also as hex(4), and "name"=- for a value that is not there.
TEST(RegStore, ReadsARegeditExport) {
    // Also has upper-case HEX(4) with a continued line, "name"=- deletions, a value set then
    // deleted and one deleted then set.
    const std::string text = File(
        "\"Path\"=\"C:\\\\Users\\\\Zo\xC3\xAB \xF0\x9F\x98\x80\\\\\"\r\n"
        "\"method\"=hex(4):02,00,00,00\r\n"
        "\"big\"=HEX(4):78,56,34,\\\r\n  12\r\n"
        "\"skip\"=-\r\n"
        "\"wintemp\"=dword:00000001\r\n"
        "\"wintemp\"=-\r\n"
        "\"recycle\"=-\r\n"
        "\"recycle\"=dword:00000000\r\n"
        "@=-\r\n\r\n");
    // FF FE is the UTF-16LE byte-order mark that Parse looks for.
    auto store = RegStore::Parse("\xFF\xFE" + Utf8ToUtf16Le(text)).store;
    ASSERT_TRUE(store);
    EXPECT_EQ(store, RegStore::Parse(text).store) << "the same store as its UTF-8 form";
    std::string s;
    uint32_t d = 0;
    EXPECT_EQ(store->ReadString(kKey, "path", s), RegRead::kOk);
    EXPECT_EQ(s, "C:\\Users\\Zo\xC3\xAB \xF0\x9F\x98\x80\\");
    EXPECT_EQ(store->ReadDword(kKey, "method", d), RegRead::kOk);
    EXPECT_EQ(d, 2u);
    EXPECT_EQ(store->ReadDword(kKey, "big", d), RegRead::kOk);
    // The bytes 78,56,34,12 are read low byte first, giving 0x12345678.
    EXPECT_EQ(d, 0x12345678u) << "low byte first";
    struct Case { const char* name; RegRead dword, string; };
    // Last line wins: skip and @ are deleted; wintemp, set then deleted, is missing; recycle,
    // deleted then set to 0, reads as a DWORD and is the wrong type as a string.
    for (auto c : {Case{"skip", RegRead::kMissing, RegRead::kMissing}, Case{"wintemp", RegRead::kMissing, RegRead::kMissing},
                   Case{"recycle", RegRead::kOk, RegRead::kWrongType}, Case{"", RegRead::kMissing, RegRead::kMissing}}) {
        EXPECT_EQ(store->ReadDword(kKey, c.name, d), c.dword) << c.name << ": a later line wins, as on import";
        EXPECT_EQ(store->ReadString(kKey, c.name, s), c.string) << c.name;
    }
    // A deleted value has no entry for Find, though its deletion line is kept for Serialize.
    EXPECT_EQ(store->Find(kKey, "skip"), nullptr);

    // Written back as UTF-8 text; the deletions stay, the hex(4) DWORDs become dword:.
    store->SetDword(kKey, "skip", 1);
    // skip's deletion is replaced where it stood; only the last line for each name survives, so
    // recycle's deletion is gone; hex(4) comes out as dword: with eight lowercase digits.
    EXPECT_EQ(store->Serialize(), File("\"Path\"=\"C:\\\\Users\\\\Zo\xC3\xAB \xF0\x9F\x98\x80\\\\\"\r\n"
                                       "\"method\"=dword:00000002\r\n"
                                       "\"big\"=dword:12345678\r\n"
                                       "\"skip\"=dword:00000001\r\n"
                                       "\"wintemp\"=-\r\n"
                                       "\"recycle\"=dword:00000000\r\n"
                                       "@=-\r\n\r\n"));
    auto again = RegStore::Parse(store->Serialize()).store;
    ASSERT_TRUE(again);
    EXPECT_EQ(*again, *store);
}

TEST(RegStore, RefusesWhatIsNotARegFile) {
    struct Case { std::string bytes; const char* why; };
    for (const auto& c : {Case{File(std::string("\"path\"=\"a\0b\"\r\n", 14)), "binary"},
                          Case{std::string("\xFF\xFEW\0i\0n\0", 8), "first line"},  // UTF-16, not a .reg
                          Case{"\xFF\xFE" + Utf8ToUtf16Le(File("\"a\"=\"x")) + std::string("\0\0\"\0", 4), "binary"},
                          Case{"\xFF\xFE" + Utf8ToUtf16Le(File("")) + "W", "UTF-16"},     // odd byte count
                          Case{"\xFF\xFE" + Utf8ToUtf16Le(File("")) + std::string("\0\xDC", 2), "UTF-16"},  // lone surrogate
                          Case{"path=/opt\n", "first line"},
                          Case{"REGEDIT5\n[k]\n", "first line"},
                          Case{File("\"pa"), "line 4"},                    // truncated name
                          Case{File("\"path\" \"x\"\r\n"), "line 4"},
                          Case{File("path=\"x\"\r\n"), "line 4"},
                          Case{File("[HKEY_CURRENT_USER\\Software\r\n"), "line 4"},
                          Case{"Windows Registry Editor Version 5.00\n\"a\"=dword:1\n", "outside any key"}}) {
        const auto parsed = RegStore::Parse(c.bytes);
        EXPECT_FALSE(parsed.store) << c.bytes;
        EXPECT_NE(parsed.why.find(c.why), std::string::npos) << parsed.why;
    }
    // Empty input is no error: it gives a store with no keys, unlike a first line that is not the
    // header.
    auto empty = RegStore::Parse("").store;
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->keys().empty());
}

TEST(RegStore, WritesRegeditTextAndKeepsWhatItDoesNotKnow) {
    auto store = RegStore::Parse(
        "Windows Registry Editor Version 5.00\n\n"
        "[HKEY_CURRENT_USER\\Software\\Other]\n\"x\"=hex:01,02\n\n"
        "[" + kKey + "]\n\"Path\"=\"old\"\n\"extra\"=hex(7):41,00,00,00,00,00\n\"f\"=hex(2):41,00,00,00\n").store;
    ASSERT_TRUE(store);
    // The existing "Path" is replaced where it stood and takes the new spelling; backslash, quote
    // and newline are written as \\, \" and \x0a.
    store->SetString(kKey, "path", "C:\\x \"y\"\n");
    store->SetDword(kKey, "method", 0xffffffffu);
    // A new key is appended as its own section and the empty name is written as @; the new method
    // value goes after the key's existing values.
    store->SetString("HKEY_CURRENT_USER\\New", "", "d");
    // Every line ends in CR LF, each key is preceded by a blank line and the file ends with one.
    EXPECT_EQ(store->Serialize(),
              "Windows Registry Editor Version 5.00\r\n"
              "\r\n[HKEY_CURRENT_USER\\Software\\Other]\r\n\"x\"=hex:01,02\r\n"
              "\r\n[" + kKey + "]\r\n"
              "\"path\"=\"C:\\\\x \\\"y\\\"\\x0a\"\r\n"
              "\"extra\"=hex(7):41,00,00,00,00,00\r\n"
              "\"f\"=hex(2):41,00,00,00\r\n"
              "\"method\"=dword:ffffffff\r\n"
              "\r\n[HKEY_CURRENT_USER\\New]\r\n@=\"d\"\r\n\r\n");
    auto again = RegStore::Parse(store->Serialize()).store;
    ASSERT_TRUE(again);
    EXPECT_EQ(*again, *store);
}

TEST(RegStore, LongExpandStringsWrapLikeRegedit) {
    RegStore store;
    // Sixty "41,00," pairs plus the terminator: 122 bytes that read back as sixty 'A's.
    auto parsed = RegStore::Parse(File("\"p\"=hex(2):" + [] {
        std::string h;
        for (int i = 0; i < 60; ++i) h += "41,00,";
        return h + "00,00";
    }() + "\r\n")).store;
    ASSERT_TRUE(parsed);
    std::string text = parsed->Serialize();
    // A wrapped line ends in ",\" and the next begins with two spaces.
    EXPECT_NE(text.find(",\\\r\n  41,00"), std::string::npos);
    // Measures each line between CR LF pairs; none may exceed 80 characters.
    for (size_t at = 0, end; (end = text.find("\r\n", at)) != std::string::npos; at = end + 2)
        EXPECT_LE(end - at, 80u);
    auto again = RegStore::Parse(text).store;
    ASSERT_TRUE(again);
    std::string s;
    EXPECT_EQ(again->ReadString(kKey, "p", s), RegRead::kOk);
    EXPECT_EQ(s, std::string(60, 'A'));
}
