#pragma once
// The cleaning options, kept between runs in the user's settings store.
#include <cstdint>
#include <string>

namespace tarnwell {

// Values of Config::method.
enum CleanMethod : int32_t {
    kDeletePermanently = 0,
    kMoveToRecycleBin = 1,
    kMoveToFolder = 2,
};

struct Config {
    std::string path;    // the program's folder as first recorded, with its trailing '/'
    int32_t method = 0;  // a CleanMethod; other stored values are kept as they are
    std::string folder;  // the junk folder for kMoveToFolder
    bool skip = false;   // leave read-only and system files alone
    bool wintemp = false;  // stored and restored, read by nothing else
    bool recycle = false;  // empty the Trash before cleaning
    uint32_t minage = 0;   // find only files last modified at least this many days before the scan; 0: any age
};

// The junk folder where none is stored: DataHome()/Corvenhall/Tarnwell/save, a
// folder of this user's own (an installed program's folder cannot be written);
// beside the program (`programFolder`) only when no data folder is known.
std::string DefaultJunkFolder(const std::string& programFolder);

// Where the settings are kept, for messages: ConfigHome()/Corvenhall/Tarnwell/Settings.reg
// on Linux; the registry key HKEY_CURRENT_USER\Software\Corvenhall\Tarnwell\Settings
// on Windows.
std::string SettingsStorePath();

struct LoadedSettings {
    Config config;
    // What was wrong, for the user (empty when nothing was), e.g. "Invalid data
    // type for 'method'" (several problems: one per line).
    std::string problems;
};
// Every field of the settings from the store, with the defaults for what is
// missing. A value of the wrong type takes its default and the others are still
// read; a store file that cannot be parsed at all is kept beside as "<name>.bad". A
// missing store is created with the empty key; when that fails the defaults serve
// and nothing is said until SaveSettings fails.
[[nodiscard]] LoadedSettings LoadSettings();

// Writes every value, "minage" last (the file atomically; unknown values and keys
// of the store are kept). Throws Error("Failed to set data for '%s'") when the
// store cannot be written (in the registry: naming the value that failed, the
// later ones not written). Returns a notice when it was written but the user must hear
// about the old store (one that could not be parsed, kept beside as "<name>.bad").
[[nodiscard]] std::string SaveSettings(const Config& config);

}  // namespace tarnwell
