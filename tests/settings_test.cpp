/*
 * Checks how settings are loaded into a Config and saved back. On Linux the store is a
 * registry-export text file under a temporary config home; on Windows it is a registry key
 * redirected for each process. Each test seeds the store, calls LoadSettings through the fixture's
 * Load helper and compares fields and the problems text. It then calls SaveSettings and inspects
 * the exact stored form. Each test loads before it saves, and saving keeps values the program does
 * not know. A store that cannot be read or written makes SaveSettings throw Error.
 */
#include "settings/settings.h"

#include "formats/text.h"
#include "platform/error.h"
#include "platform/paths.h"
#include "support/fixture.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace tarnwell;

#ifndef _WIN32
// The .reg text file stands in for the registry on Linux only; Windows keeps the
// values in the registry itself (below).
namespace {
// Every Linux store starts with this header: the editor line, a blank line and the key line, each
// ending in CR LF. A freshly created store is this header plus one more CR LF.
const std::string kHeader =
    "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\Software\\Corvenhall\\Tarnwell\\Settings]\r\n";

class Settings : public ::testing::Test {
protected:
    // Points the config-home variable at the temporary folder, so LoadSettings and SaveSettings
    // find their store inside it rather than in the user's own.
    void SetUp() override { test::SetEnv(test::kConfigHomeVariable, dir.path().c_str()); }
    // The store sits in the company and program folders under the config home; the first test
    // checks that SettingsStorePath agrees.
    std::string store() const { return dir / "Corvenhall/Tarnwell/Settings.reg"; }
    void Store(const std::string& bytes) const { test::WriteFile(store(), bytes); }
    // Loads, returning what was wrong ("" when nothing was).
    std::string Load(Config& config) const {
        LoadedSettings loaded = LoadSettings();
        config = loaded.config;
        return loaded.problems;
    }
    // A new fixture is made for each test, so each test starts without a store.
    test::TempDir dir;
};
}  // namespace

TEST_F(Settings, FirstStartUsesDefaultsAndTheCloseWritesEveryValue) {
    EXPECT_EQ(SettingsStorePath(), store());
    Config config;
    // Having no store yet is not a problem: the defaults are used and the store is created.
    EXPECT_EQ(Load(config), "");
    const std::string exe = platform::ExecutableFolder();
    EXPECT_EQ(config.path, exe);
    // The user's own data folder: an installed program's folder cannot be written.
    EXPECT_EQ(config.folder, platform::DataHome() + "/Corvenhall/Tarnwell/save");
    // kMoveToRecycleBin is the default, and the later tests expect a defaulted method to be 1, so
    // the two must stay equal.
    EXPECT_EQ(config.method, kMoveToRecycleBin);
    EXPECT_TRUE(config.skip && config.wintemp && config.recycle);
    EXPECT_EQ(config.minage, 0u);
    EXPECT_EQ(test::ReadFile(store()), kHeader + "\r\n") << "the key exists from the first start on";

    config.path = "/opt/tarnwell/";
    config.folder = "/srv/junk \"x\"";
    config.method = kDeletePermanently;
    config.recycle = false;
    config.minage = 30;
    // Values are written in a fixed order, and a quote inside a string gets a backslash. A DWORD
    // is written as eight lowercase hex digits, so minage 30 becomes 0000001e and
    // kDeletePermanently becomes 00000000.
    EXPECT_EQ(SaveSettings(config), "");
    EXPECT_EQ(test::ReadFile(store()), kHeader +
                                           "\"path\"=\"/opt/tarnwell/\"\r\n"
                                           "\"folder\"=\"/srv/junk \\\"x\\\"\"\r\n"
                                           "\"method\"=dword:00000000\r\n"
                                           "\"skip\"=dword:00000001\r\n"
                                           "\"wintemp\"=dword:00000001\r\n"
                                           "\"recycle\"=dword:00000000\r\n"
                                           "\"minage\"=dword:0000001e\r\n\r\n");
    // A fresh Config shows that the values come from the store, not from the earlier object.
    Config again;
    EXPECT_EQ(Load(again), "");
    EXPECT_EQ(again.folder, config.folder);
    EXPECT_EQ(again.method, 0);
    EXPECT_FALSE(again.recycle);
    EXPECT_EQ(again.minage, 30u);

    // paths are bytes: line ends, backslashes and non-UTF-8 names come back unchanged
    config.folder = std::string("/srv/a\\b\"\n\r\t\xE9\x01\x7f", 15);
    EXPECT_EQ(SaveSettings(config), "");
    EXPECT_EQ(Load(again), "");
    EXPECT_EQ(again.folder, config.folder);
}

TEST_F(Settings, ReadsStoredValues) {
    struct Case {
        const char* name;
        std::string values;
        std::string path, folder;
        int32_t method;
        bool skip, wintemp, recycle;
        uint32_t minage = 0;
    };
    const std::string exe = platform::ExecutableFolder();
    const std::string junk = platform::DataHome() + "/Corvenhall/Tarnwell/save";
    // Each case replaces the whole store, and any value a case leaves out takes its default. In
    // the table minage defaults to 0 for cases that do not give it.
    for (const auto& c : std::vector<Case>{
             {"only path", "\"path\"=\"/tools/\"\r\n", "/tools/", junk, 1, true, true, true},
             {"path without slash", "\"path\"=\"/apps\"\r\n", "/apps", junk, 1, true, true, true},
             {"names in capitals", "\"PATH\"=\"/p/\"\r\n\"FOLDER\"=\"/f\"\r\n\"Method\"=dword:00000002\r\n\"SKIP\"=dword:0\r\n",
              "/p/", "/f", 2, false, true, true},
             {"any nonzero is true", "\"skip\"=dword:00000005\r\n\"wintemp\"=dword:0\r\n\"recycle\"=dword:ffffffff\r\n",
              exe, junk, 1, true, false, true},
             {"method out of range kept", "\"method\"=dword:ffffffff\r\n", exe, junk, -1, true, true, true},
             {"expandable and empty strings", "\"path\"=hex(2):2f,00,25,00,58,00,25,00,2f,00,00,00\r\n\"folder\"=\"\"\r\n",
              "/%X%/", "", 1, true, true, true},
             {"age limit", "\"MinAge\"=dword:0000000e\r\n", exe, junk, 1, true, true, true, 14},
             {"largest age limit", "\"minage\"=dword:ffffffff\r\n", exe, junk, 1, true, true, true, UINT32_MAX},
         }) {
        // Value names match regardless of case, and a dword may have fewer than eight digits. Any
        // nonzero dword is true, and a method of ffffffff reads as -1 and is kept rather than
        // defaulted.
        Store(kHeader + c.values);
        Config config;
        EXPECT_EQ(Load(config), "") << c.name;
        EXPECT_EQ(config.path, c.path) << c.name;
        EXPECT_EQ(config.folder, c.folder) << c.name;
        EXPECT_EQ(config.method, c.method) << c.name;
        EXPECT_EQ(config.skip, c.skip) << c.name;
        EXPECT_EQ(config.wintemp, c.wintemp) << c.name;
        EXPECT_EQ(config.recycle, c.recycle) << c.name;
        EXPECT_EQ(config.minage, c.minage) << c.name;
    }
}

// A store saved by the Windows registry editor: UTF-16LE with a byte-order mark, CR LF.
TEST_F(Settings, ReadsAStoreSavedByTheRegistryEditor) {
    const std::string exe = platform::ExecutableFolder();
    // The BOM marks UTF-16LE text. hex(4) is a DWORD as little-endian bytes, so 02,00,00,00 reads
    // as 2 and 00,01,00,00 reads as 256, which is true. A value set to - counts as deleted.
    Store("\xFF\xFE" + platform::Utf8ToUtf16Le(kHeader +
                                              "\"Path\"=\"/opt/caf\xC3\xA9/\"\r\n"
                                              "\"method\"=hex(4):02,00,00,00\r\n"
                                              "\"skip\"=hex(4):00,00,00,00\r\n"
                                              "\"wintemp\"=-\r\n"
                                              "\"recycle\"=hex(4):00,01,00,00\r\n"
                                              "\"folder\"=-\r\n"
                                              "\"other\"=hex(7):41,00,00,00,00,00\r\n\r\n"));
    Config config;
    EXPECT_EQ(Load(config), "");
    EXPECT_EQ(config.path, "/opt/caf\xC3\xA9/");
    const std::string junk = platform::DataHome() + "/Corvenhall/Tarnwell/save";
    EXPECT_EQ(config.folder, junk) << "a deleted value takes its default";
    EXPECT_EQ(config.method, kMoveToFolder);
    EXPECT_FALSE(config.skip);
    EXPECT_TRUE(config.wintemp);
    EXPECT_TRUE(config.recycle);

    // written back in our own UTF-8 form, the unknown value kept
    EXPECT_EQ(SaveSettings(config), "");
    // Lines already in the store keep their order under the lowercase names. folder is written
    // where its deleted line was, the unknown value stays as it was, and minage, absent before, is
    // added last.
    EXPECT_EQ(test::ReadFile(store()), kHeader +
                                           "\"path\"=\"/opt/caf\xC3\xA9/\"\r\n"
                                           "\"method\"=dword:00000002\r\n"
                                           "\"skip\"=dword:00000000\r\n"
                                           "\"wintemp\"=dword:00000001\r\n"
                                           "\"recycle\"=dword:00000001\r\n"
                                           "\"folder\"=\"" + junk + "\"\r\n"
                                           "\"other\"=hex(7):41,00,00,00,00,00\r\n"
                                           "\"minage\"=dword:00000000\r\n\r\n");
}

TEST_F(Settings, AWrongTypeDefaultsOnlyThatValueAndTheCloseMendsIt) {
    // Each value of the wrong or an unreadable type is reported and defaulted on its own, while
    // the other values still load.
    Store(kHeader +
          "\"Path\"=dword:00000001\r\n"     // string given as a DWORD
          "\"folder\"=\"/junk\"\r\n"
          "\"method\"=\"2\"\r\n"            // DWORD given as a string
          "\"skip\"=dword:00000000\r\n"
          "\"wintemp\"=qword:0\r\n"         // unknown type
          "\"recycle\"=dword:\r\n"          // truncated
          "\"minage\"=\"7\"\r\n"
          "\"other\"=\"kept\"\r\n");
    Config config;
    // Problems are listed in the store's order, one per line, with the name as stored and no line
    // end after the last.
    EXPECT_EQ(Load(config),
              "Invalid data type for 'Path'\nInvalid data type for 'method'\n"
              "Invalid data type for 'wintemp'\nInvalid data type for 'recycle'\nInvalid data type for 'minage'");
    EXPECT_EQ(config.path, platform::ExecutableFolder());
    EXPECT_EQ(config.folder, "/junk");
    // A method given as text is not converted and takes the default of 1.
    EXPECT_EQ(config.method, 1);
    EXPECT_FALSE(config.skip);
    EXPECT_TRUE(config.wintemp && config.recycle);
    EXPECT_EQ(config.minage, 0u);

    EXPECT_EQ(SaveSettings(config), "");
    // The save rewrites each faulty value in place with its own type, so the next load has nothing
    // to report.
    EXPECT_EQ(test::ReadFile(store()), kHeader + "\"path\"=\"" + config.path +
                                           "\"\r\n\"folder\"=\"/junk\"\r\n\"method\"=dword:00000001\r\n"
                                           "\"skip\"=dword:00000000\r\n\"wintemp\"=dword:00000001\r\n"
                                           "\"recycle\"=dword:00000001\r\n\"minage\"=dword:00000000\r\n"
                                           "\"other\"=\"kept\"\r\n\r\n");
    Config again;
    EXPECT_EQ(Load(again), "");
}

TEST_F(Settings, AnUnparsableStoreIsKeptAsideAndReportedOnce) {
    const std::string older = "an older bad file";
    // Three stores that cannot be parsed: bytes that are no registry export at all, a plain
    // key=value line, and a file cut off in the middle of a value name.
    for (const std::string& bytes : {std::string("\x7f" "ELF\0\0\0binary", 13), std::string("path=/opt\n"),
                                     kHeader + "\"method\"=dword:1\r\n\"pa"}) {
        Store(bytes);
        // An older .bad file already exists, so the bad store goes to the next free name, .bad.2,
        // and the older file is left unchanged.
        test::WriteFile(store() + ".bad", older);
        Config config;
        std::string text = Load(config);
        EXPECT_NE(text.find("cannot be parsed"), std::string::npos) << text;
        EXPECT_NE(text.find(store() + ".bad.2"), std::string::npos) << text;
        EXPECT_EQ(test::ReadFile(store() + ".bad.2"), bytes);
        EXPECT_EQ(test::ReadFile(store() + ".bad"), older);
        EXPECT_EQ(config.method, 1);
        // The bad store has been moved away, so a second load has no problem to report.
        EXPECT_EQ(Load(config), "") << "told once";
        EXPECT_EQ(SaveSettings(config), "");
        // Saving writes a new store and leaves the copy kept aside untouched.
        EXPECT_EQ(test::ReadFile(store() + ".bad.2"), bytes);
        // Removed so that the next case again finds .bad.2 free.
        test::Shell("rm -f '" + store() + ".bad.2'");
    }
}

TEST_F(Settings, SaveNeverOverwritesWhatItCannotParse) {
    Config config;
    EXPECT_EQ(Load(config), "");
    // SaveSettings rereads the store before writing. The replaced file cannot be parsed, so it is
    // moved to .bad, the notice names that path in native form, and a complete new store is
    // written.
    Store("garbage");  // replaced by hand while the program ran
    const std::string notice = SaveSettings(config);
    EXPECT_NE(notice.find(NativePath(store() + ".bad")), std::string::npos) << notice;
    EXPECT_EQ(test::ReadFile(store() + ".bad"), "garbage");
    EXPECT_NE(test::ReadFile(store()).find("\"recycle\"=dword:00000001"), std::string::npos);
}

TEST_F(Settings, AnUnreadableStoreIsReportedAndLeftAlone) {
    // A folder at the store's path exists but cannot be read as a file.
    test::MakeDir(store());  // something that cannot be read as a file
    Config config;
    EXPECT_NE(Load(config).find("cannot be read"), std::string::npos);
    EXPECT_EQ(config.method, 1);
    // A store that cannot be read is neither moved aside nor overwritten; SaveSettings throws
    // instead.
    EXPECT_THROW((void)SaveSettings(config), Error);
    EXPECT_FALSE(test::Exists(store() + ".bad"));
}

TEST_F(Settings, UnwritableStoreFailsWithTheFirstValueName) {
    // A plain file where the Corvenhall folder belongs stops the store's folders from being
    // created.
    test::WriteFile(dir / "Corvenhall", "a file where the folder should be");
    Config config;
    EXPECT_EQ(Load(config), "") << "a store that cannot be created is not reported at start";
    EXPECT_EQ(config.method, 1);
    try {
        (void)SaveSettings(config);
        FAIL() << "expected an error";
    } catch (const Error& e) {
        // The error names path, the first value SaveSettings writes.
        EXPECT_STREQ(e.what(), "Failed to set data for 'path'");
    }
    // The file that blocks the folder is neither removed nor changed.
    EXPECT_EQ(test::ReadFile(dir / "Corvenhall"), "a file where the folder should be");
}
#else
#include <windows.h>

#include <cstring>

#include "platform/registry.h"

namespace {

// HKEY_CURRENT_USER stands for a key of the test's own meanwhile: the user's own
// settings are never read or written.
class Settings : public ::testing::Test {
protected:
    void SetUp() override {
        // Each process gets its own key, named after its process id, so separate test processes
        // never share settings.
        ASSERT_EQ(platform::RedirectUserHive("Software\\Corvenhall\\TarnwellTest" +
                                             std::to_string(GetCurrentProcessId())),
                  0);
    }
    // An empty path undoes the redirection.
    void TearDown() override { platform::RedirectUserHive(""); }

    static HKEY Key() {
        HKEY key = nullptr;
        // Creates the settings key when it is missing; the caller must close the returned handle.
        RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Corvenhall\\Tarnwell\\Settings", 0, nullptr, 0,
                        KEY_ALL_ACCESS, nullptr, &key, nullptr);
        return key;
    }
    static bool KeyExists() {
        HKEY key = nullptr;
        if (RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Corvenhall\\Tarnwell\\Settings", 0, KEY_READ, &key) != 0)
            return false;
        RegCloseKey(key);
        return true;
    }
    static void Put(const wchar_t* name, DWORD type, const void* data, DWORD size) {
        HKEY key = Key();
        RegSetValueExW(key, name, 0, type, static_cast<const BYTE*>(data), size);
        RegCloseKey(key);
    }
    static void PutString(const wchar_t* name, const std::wstring& text, DWORD type = REG_SZ) {
        // The size counts the terminating NUL as well as the characters.
        Put(name, type, text.c_str(), static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
    }
    static void PutDword(const wchar_t* name, DWORD value) { Put(name, REG_DWORD, &value, sizeof value); }
    // A value's type and data as stored; type 0 when it is missing.
    static std::pair<DWORD, std::wstring> Stored(const wchar_t* name) {
        HKEY key = Key();
        wchar_t data[512] = {};
        // One wchar_t of the zeroed buffer is held back, so the data read always ends in a NUL and
        // can be turned into a wstring.
        DWORD type = 0, size = sizeof data - sizeof(wchar_t);
        // A missing value or a failed read gives type 0.
        if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(data), &size) != 0) type = 0;
        RegCloseKey(key);
        if (type == REG_DWORD) {
            DWORD value = 0;
            std::memcpy(&value, data, sizeof value);
            // A DWORD is turned into decimal text so that both kinds of value compare as strings.
            return {type, std::to_wstring(value)};
        }
        return {type, data};
    }
    static std::string Load(Config& config) {
        LoadedSettings loaded = LoadSettings();
        config = loaded.config;
        return loaded.problems;
    }
};

}  // namespace

TEST_F(Settings, FirstStartCreatesTheKeyAndTheCloseWritesEveryValueWithItsType) {
    EXPECT_EQ(SettingsStorePath(), "HKEY_CURRENT_USER\\Software\\Corvenhall\\Tarnwell\\Settings");
    // The redirected key is new to this process, so the settings key cannot exist before the first
    // load.
    ASSERT_FALSE(KeyExists());
    Config config;
    EXPECT_EQ(Load(config), "");
    EXPECT_TRUE(KeyExists()) << "the key exists from the first start on";
    EXPECT_EQ(config.path, platform::ExecutableFolder());
    EXPECT_EQ(config.folder, platform::DataHome() + "/Corvenhall/Tarnwell/save");
    EXPECT_EQ(config.method, kMoveToRecycleBin);
    EXPECT_TRUE(config.skip && config.wintemp && config.recycle);

    config.path = "C:/Apps/Tool/";
    config.folder = "D:/junk caf\xC3\xA9";
    config.method = kMoveToFolder;
    config.wintemp = false;
    config.minage = 30;
    // Each value is stored with its own registry type. Forward slashes are stored as backslashes,
    // and kMoveToFolder is stored as 2.
    EXPECT_EQ(SaveSettings(config), "");
    // Paths as Windows writes them.
    EXPECT_EQ(Stored(L"path"), std::make_pair(DWORD(REG_SZ), std::wstring(L"C:\\Apps\\Tool\\")));
    EXPECT_EQ(Stored(L"folder"), std::make_pair(DWORD(REG_SZ), std::wstring(L"D:\\junk caf\u00e9")));
    EXPECT_EQ(Stored(L"method"), std::make_pair(DWORD(REG_DWORD), std::wstring(L"2")));
    EXPECT_EQ(Stored(L"skip"), std::make_pair(DWORD(REG_DWORD), std::wstring(L"1")));
    EXPECT_EQ(Stored(L"wintemp"), std::make_pair(DWORD(REG_DWORD), std::wstring(L"0")));
    EXPECT_EQ(Stored(L"recycle"), std::make_pair(DWORD(REG_DWORD), std::wstring(L"1")));
    EXPECT_EQ(Stored(L"minage"), std::make_pair(DWORD(REG_DWORD), std::wstring(L"30")));

    Config again;
    EXPECT_EQ(Load(again), "");
    // Paths read back with forward slashes again.
    EXPECT_EQ(again.path, config.path);
    EXPECT_EQ(again.folder, config.folder);
    EXPECT_EQ(again.method, kMoveToFolder);
    EXPECT_FALSE(again.wintemp);
    EXPECT_EQ(again.minage, 30u);
}

TEST_F(Settings, ReadsStoredValuesOfEveryAcceptedType) {
    PutString(L"PATH", L"D:\\Tools\\");                   // names ignore case
    PutString(L"Folder", L"%TEMP%\\junk", REG_EXPAND_SZ);  // used unexpanded
    PutDword(L"METHOD", 2);
    PutDword(L"skip", 5);  // any nonzero is true
    PutDword(L"wintemp", 0);
    Config config;
    EXPECT_EQ(Load(config), "");
    EXPECT_EQ(config.path, "D:/Tools/");
    // Only the slashes are converted; %TEMP% stays as it was written.
    EXPECT_EQ(config.folder, "%TEMP%/junk");
    EXPECT_EQ(config.method, kMoveToFolder);
    EXPECT_TRUE(config.skip);
    EXPECT_FALSE(config.wintemp);
    EXPECT_TRUE(config.recycle) << "missing: its default";

    // Written back under our own spelling as the value it was, a flag as 1.
    EXPECT_EQ(SaveSettings(config), "");
    EXPECT_EQ(Stored(L"skip").second, L"1");
    // The REG_EXPAND_SZ value is rewritten as REG_SZ and stays unexpanded.
    EXPECT_EQ(Stored(L"folder"), std::make_pair(DWORD(REG_SZ), std::wstring(L"%TEMP%\\junk")));

    // Data of zero length is an empty string.
    Put(L"folder", REG_SZ, L"", 0);
    EXPECT_EQ(Load(config), "");
    EXPECT_EQ(config.folder, "");
}

TEST_F(Settings, AWrongTypeDefaultsOnlyThatValue) {
    const uint64_t wide = 1;
    PutDword(L"Path", 1);           // a string given as a DWORD
    PutString(L"folder", L"C:\\junk");
    PutString(L"method", L"2");     // a DWORD given as a string
    PutDword(L"skip", 0);
    // A QWORD and binary data are rejected even when they hold a nonzero number, so wintemp and
    // recycle take their default of true.
    Put(L"wintemp", REG_QWORD, &wide, sizeof wide);
    Put(L"recycle", REG_BINARY, "\x01", 1);
    Config config;
    EXPECT_EQ(Load(config),
              "Invalid data type for 'Path'\nInvalid data type for 'method'\n"
              "Invalid data type for 'wintemp'\nInvalid data type for 'recycle'");
    EXPECT_EQ(config.path, platform::ExecutableFolder());
    EXPECT_EQ(config.folder, "C:/junk");
    EXPECT_EQ(config.method, kMoveToRecycleBin);
    EXPECT_FALSE(config.skip);
    EXPECT_TRUE(config.wintemp && config.recycle);

    // The close writes each value with its own type again.
    EXPECT_EQ(SaveSettings(config), "");
    EXPECT_EQ(Stored(L"method").first, DWORD(REG_DWORD));
    EXPECT_EQ(Stored(L"path").first, DWORD(REG_SZ));
    // After the rewrite there is nothing left to report.
    EXPECT_EQ(Load(config), "");
}
#endif
