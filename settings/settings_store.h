#pragma once
// The settings' values, their names and defaults, whatever store keeps them: the
// .reg text file on Linux (settings_file.cpp), the registry on Windows
// (settings_registry.cpp).
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "formats/reg_store.h"
#include "settings/settings.h"

namespace tarnwell {

// Under HKEY_CURRENT_USER.
inline constexpr const char* kSettingsKey = "Software\\Corvenhall\\Tarnwell\\Settings";

struct SettingsReader {
    std::function<platform::RegRead(const char* name, std::string& out)> readString;
    std::function<platform::RegRead(const char* name, uint32_t& out)> readDword;
};
// Every field, "Path" first, with the defaults for what is missing. A value of the
// wrong type takes its default, adds "Invalid data type for '%s'" to `problems`,
// and the others are still read.
Config ReadSettingsValues(const SettingsReader& store, std::vector<std::string>& problems);

struct SettingsWriter {
    std::function<bool(const char* name, const std::string& value)> setString;
    std::function<bool(const char* name, uint32_t value)> setDword;
};
// Writes every value in order, flags as 0 or 1, "minage" last. The name of the
// first value that could not be written (the later ones are not tried), or nullptr.
const char* WriteSettingsValues(const Config& config, const SettingsWriter& store);

// The problems one per line.
std::string ProblemsText(const std::vector<std::string>& problems);

}  // namespace tarnwell
