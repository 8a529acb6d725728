// The settings in the registry: HKEY_CURRENT_USER\Software\Corvenhall\Tarnwell\Settings.
#include "settings/settings_store.h"

#include <cerrno>
#include <cstring>
#include <utility>

#include "formats/text.h"
#include "platform/error.h"
#include "platform/registry.h"

namespace tarnwell {

using platform::RegistryKey;

namespace {

// "path" and "folder" are kept as Windows writes paths ("C:\Apps\Tool\"); the
// engine's paths have '/' between names.
bool IsPathValue(const char* name) {
    return platform::EqualNoCase(name, "path") || platform::EqualNoCase(name, "folder");
}
std::string Swapped(std::string text, char from, char to) {
    for (char& c : text)
        if (c == from) c = to;
    return text;
}

}  // namespace

std::string SettingsStorePath() { return std::string("HKEY_CURRENT_USER\\") + kSettingsKey; }

LoadedSettings LoadSettings() {
    LoadedSettings loaded;
    std::vector<std::string> problems;
    // Created when missing, though only read: the key exists from the first start on.
    // A key that cannot be had reads as an empty one; SaveSettings says so when it fails too.
    const RegistryKey key = RegistryKey::OpenUserKey(kSettingsKey, false);
    auto missing = [](const char*, auto&) { return platform::RegRead::kMissing; };
    SettingsReader reader{missing, missing};
    if (key) {
        reader.readString = [&](const char* name, std::string& out) {
            const platform::RegRead read = key.ReadString(name, out);
            if (IsPathValue(name)) out = Swapped(std::move(out), '\\', '/');
            return read;
        };
        reader.readDword = [&](const char* name, uint32_t& out) { return key.ReadDword(name, out); };
    }
    loaded.config = ReadSettingsValues(reader, problems);
    loaded.problems = ProblemsText(problems);
    return loaded;
}

std::string SaveSettings(const Config& config) {
    RegistryKey key = RegistryKey::OpenUserKey(kSettingsKey, true);
    if (!key) throw Error(Format("Failed to set data for '%s'", "path"));
    const char* failed =
        WriteSettingsValues(config, {[&](const char* name, const std::string& value) {
                                         return key.SetString(name, IsPathValue(name) ? Swapped(value, '/', '\\')
                                                                                      : value) == 0;
                                     },
                                     [&](const char* name, uint32_t value) { return key.SetDword(name, value) == 0; }});
    if (failed) throw Error(Format("Failed to set data for '%s'", failed));
    return {};
}

}  // namespace tarnwell
