// The settings in a file in the .reg text format, standing in for the registry:
// ConfigHome()/Corvenhall/Tarnwell/Settings.reg.
#include "settings/settings_store.h"

#include "settings/program_files.h"
#include "platform/atomic_file.h"
#include "platform/error.h"
#include "platform/paths.h"
#include "formats/reg_store.h"
#include "platform/set_aside.h"

#include <cerrno>
#include <cstring>
#include <vector>

namespace tarnwell {

namespace {

using platform::RegRead;
using platform::RegStore;

const std::string kKey = std::string("HKEY_CURRENT_USER\\") + kSettingsKey;
// The store holds a few short values; anything this large is not ours.
constexpr size_t kStoreLimit = 1u << 20;

std::string FolderOf(const std::string& path) { return path.substr(0, path.rfind('/')); }

enum class StoreState { kRead, kMissing, kUnparsable, kUnreadable };

// Reads and parses the store file; on failure `why` says what is wrong.
StoreState ReadStore(const std::string& path, RegStore& store, std::string& why) {
    std::string bytes;
    if (!platform::ReadWholeFile(path, bytes, kStoreLimit)) {
        if (errno == ENOENT || errno == ENOTDIR) return StoreState::kMissing;
        if (errno == EFBIG) {
            why = "it is larger than 1 MiB";
            return StoreState::kUnparsable;
        }
        why = platform::ReadFailureText(errno);
        return StoreState::kUnreadable;
    }
    auto parsed = RegStore::Parse(bytes);
    if (!parsed.store) {
        why = std::move(parsed.why);
        return StoreState::kUnparsable;
    }
    store = std::move(*parsed.store);
    return StoreState::kRead;
}

std::string SetAsideMessage(const std::string& path, const std::string& why, const std::string& bad) {
    return "The settings file " + NativePath(path) + " cannot be parsed (" + why + "); it was kept as " + NativePath(bad) +
           " and the default settings are used";
}

}  // namespace

std::string SettingsStorePath() {
    const std::string folder = ProgramFolderIn(platform::ConfigHome());
    return folder.empty() ? std::string() : JoinPath(folder, "Settings.reg");
}

LoadedSettings LoadSettings() {
    LoadedSettings loaded;
    std::vector<std::string> problems;
    RegStore store;
    const std::string path = SettingsStorePath();
    if (!path.empty()) {
        std::string why;
        StoreState state = ReadStore(path, store, why);
        if (state == StoreState::kUnparsable) {
            std::string bad = platform::SetAsideAsBad(path);
            if (bad.empty()) {
                // left where it is: SaveSettings tries again and refuses to overwrite it
                problems.push_back("The settings file " + NativePath(path) + " cannot be parsed (" + why +
                                   ") and cannot be moved aside (" + std::strerror(errno) +
                                   "); the default settings are used");
            } else {
                problems.push_back(SetAsideMessage(path, why, bad));
                state = StoreState::kMissing;
            }
        } else if (state == StoreState::kUnreadable) {
            problems.push_back("The settings file " + NativePath(path) + " cannot be read (" + why +
                               "); the default settings are used");
        }
        if (state == StoreState::kMissing) {
            // The key exists from the first start on, even while it is empty; a failure
            // here shows again, with a message, when the settings are saved.
            RegStore empty;
            empty.CreateKey(kKey);
            if (platform::MakeFolders(FolderOf(path))) platform::WriteFileAtomically(path, empty.Serialize());
        }
    }

    loaded.config = ReadSettingsValues(
        {[&](const char* name, std::string& out) { return store.ReadString(kKey, name, out); },
         [&](const char* name, uint32_t& out) { return store.ReadDword(kKey, name, out); }},
        problems);
    loaded.problems = ProblemsText(problems);
    return loaded;
}

std::string SaveSettings(const Config& config) {
    const Error failed(Format("Failed to set data for '%s'", "path"));
    const std::string path = SettingsStorePath();
    if (path.empty()) throw failed;

    // Values and keys of other programs or versions are kept; a file that cannot be
    // parsed is moved aside first and never overwritten.
    RegStore store;
    std::string why, notice;
    switch (ReadStore(path, store, why)) {
        case StoreState::kRead:
        case StoreState::kMissing:
            break;
        case StoreState::kUnreadable:
            throw failed;
        case StoreState::kUnparsable: {
            std::string bad = platform::SetAsideAsBad(path);
            if (bad.empty()) throw failed;
            notice = SetAsideMessage(path, why, bad);
            break;
        }
    }

    WriteSettingsValues(config, {[&](const char* name, const std::string& value) {
                                     store.SetString(kKey, name, value);
                                     return true;
                                 },
                                 [&](const char* name, uint32_t value) {
                                     store.SetDword(kKey, name, value);
                                     return true;
                                 }});
    if (!platform::MakeFolders(FolderOf(path)) || !platform::WriteFileAtomically(path, store.Serialize()))
        throw failed;
    return notice;
}

}  // namespace tarnwell
