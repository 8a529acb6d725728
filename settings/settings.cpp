/*
 * Turns store reads into a Config and a Config into store writes, whatever store backs them. The
 * store files pass in SettingsReader and SettingsWriter callbacks.
 */
#include "settings/settings_store.h"

#include "platform/error.h"
#include "platform/paths.h"
#include "settings/program_files.h"

namespace tarnwell {

using platform::RegRead;

std::string DefaultJunkFolder(const std::string& programFolder) {
    const std::string data = ProgramFolderIn(platform::DataHome());
    return data.empty() ? JoinPath(programFolder, "save") : JoinPath(data, "save");
}

Config ReadSettingsValues(const SettingsReader& store, std::vector<std::string>& problems) {
    Config config;
    // A value of the wrong type records a problem and then falls through to the fallback, as a
    // missing one does.
    auto readString = [&](const char* name, std::string& field, const std::string& fallback) {
        std::string value;
        switch (store.readString(name, value)) {
            case RegRead::kOk: field = value; return;
            case RegRead::kWrongType: problems.push_back(Format("Invalid data type for '%s'", name)); break;
            case RegRead::kMissing: break;
        }
        field = fallback;
    };
    auto readDword = [&](const char* name, uint32_t fallback) {
        uint32_t value = 0;
        switch (store.readDword(name, value)) {
            case RegRead::kOk: return value;
            case RegRead::kWrongType: problems.push_back(Format("Invalid data type for '%s'", name)); break;
            case RegRead::kMissing: break;
        }
        return fallback;
    };

    // "Path" is read first because the default junk folder on the next line is built from
    // config.path.
    readString("Path", config.path, platform::ExecutableFolder());
    readString("folder", config.folder, DefaultJunkFolder(config.path));
    // Any stored number is kept, even one outside CleanMethod: a stored 7 reads back as 7.
    config.method = static_cast<int32_t>(readDword("method", kMoveToRecycleBin));
    // Any nonzero value is true: a stored 2 reads as true and is written back as 1.
    config.skip = readDword("skip", 1) != 0;
    config.wintemp = readDword("wintemp", 1) != 0;
    config.recycle = readDword("recycle", 1) != 0;
    config.minage = readDword("minage", 0);
    return config;
}

const char* WriteSettingsValues(const Config& config, const SettingsWriter& store) {
    if (!store.setString("path", config.path)) return "path";
    if (!store.setString("folder", config.folder)) return "folder";
    const std::pair<const char*, uint32_t> dwords[] = {
        {"method", static_cast<uint32_t>(config.method)},
        {"skip", config.skip ? 1u : 0u},
        {"wintemp", config.wintemp ? 1u : 0u},
        {"recycle", config.recycle ? 1u : 0u},
        {"minage", config.minage},
    };
    // Stops at the first failed write: if "skip" fails, "skip" is returned and wintemp, recycle
    // and minage are not tried.
    for (const auto& [name, value] : dwords)
        if (!store.setDword(name, value)) return name;
    return nullptr;
}

std::string ProblemsText(const std::vector<std::string>& problems) {
    std::string text;
    // Puts a line break between items and none at the end; with no problems the result is an empty
    // string.
    for (const auto& p : problems) text += (text.empty() ? "" : "\n") + p;
    return text;
}

}  // namespace tarnwell
