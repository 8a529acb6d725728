#include "settings/keep_list.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "settings/program_files.h"
#include "formats/text.h"
#include "platform/atomic_file.h"
#include "platform/error.h"
#include "platform/paths.h"
#include "platform/set_aside.h"

namespace tarnwell {

namespace {

// Some hundred thousand paths; anything larger is not ours.
constexpr size_t kFileLimit = 16u << 20;

constexpr const char* kHeader =
    "# Tarnwell keep list: files and folders never cleaned, one absolute path a line.\n"
    "# %XX (two hex digits) stands for one byte: %25 is '%', %0A a line break.\n"
    "# Lines beginning with '#' are comments. Tarnwell rewrites this file when the\n"
    "# list is changed in the window or with 'tarnwell-cli keep'.\n";

}  // namespace

std::string KeepListPath() {
    const std::string folder = ProgramFolderIn(platform::ConfigHome());
    return folder.empty() ? std::string() : JoinPath(folder, "keep-list");
}

std::string KeepListText(const std::vector<std::string>& paths) {
    std::string text = kHeader;
    for (const std::string& p : paths) {
        text += platform::PercentEncode(p, platform::PercentStyle::kReadable);
        text += '\n';
    }
    return text;
}

bool ParseKeepList(std::string_view text, std::vector<std::string>& paths, std::string& why) {
    paths.clear();
    if (text.find('\0') != std::string_view::npos) {
        why = "it holds binary data";
        return false;
    }
    size_t number = 0;
    for (std::string_view line : platform::SplitLines(text)) {
        ++number;
        line = platform::Trim(line);
        if (line.empty() || line[0] == '#') continue;
        std::string path = platform::PercentDecode(line);
        if (!IsAbsolutePath(path) || path.find('\0') != std::string::npos) {
            why = "line " + std::to_string(number) + " is not an absolute path";
            paths.clear();
            return false;
        }
        paths.push_back(std::move(path));
    }
    return true;
}

KeepListFile LoadKeepList() {
    KeepListFile file;
    file.path = KeepListPath();
    if (file.path.empty()) {
        file.writable = false;
        file.notice = "The settings folder cannot be determined (" + platform::MissingConfigHomeReason() +
                      "); the keep list is empty and changes to it are not kept";
        return file;
    }
    std::string bytes, why;
    if (!platform::ReadWholeFile(file.path, bytes, kFileLimit)) {
        const int err = errno;
        if (err == ENOENT || err == ENOTDIR) return file;
        if (err == EFBIG) {
            why = "it is larger than 16 MiB";
        } else {
            // Not ours to replace: it may be fine and only out of reach for now.
            file.failed = true;
            file.writable = false;
            file.notice = "The keep list " + NativePath(file.path) + " cannot be read (" + platform::ReadFailureText(err) +
                          "); nothing is kept and the file is left as it is";
            return file;
        }
    } else if (ParseKeepList(bytes, file.paths, why)) {
        return file;
    }
    file.failed = true;
    const std::string bad = platform::SetAsideAsBad(file.path);
    if (bad.empty()) {
        file.writable = false;
        file.notice = "The keep list " + NativePath(file.path) + " cannot be parsed (" + why + ") and cannot be moved aside (" +
                      std::strerror(errno) + "); nothing is kept and the file is left as it is";
    } else {
        file.notice = "The keep list " + NativePath(file.path) + " cannot be parsed (" + why + "); it was kept as " + NativePath(bad) +
                      " and nothing is kept";
    }
    return file;
}

void SaveKeepList(KeepListFile& file, const std::vector<std::string>& paths) {
    const std::string folder = file.path.substr(0, file.path.rfind('/'));
    if (!file.writable || file.path.empty() || !platform::MakeFolders(folder) ||
        !platform::WriteFileAtomically(file.path, KeepListText(paths)))
        throw Error(Format("Unable to write to %s", file.path.empty() ? std::string("the keep list") : NativePath(file.path)));
    file.paths = paths;
    file.failed = false;
    file.notice.clear();
}

std::shared_ptr<const KeptPaths> LoadKeptPaths(std::string& notice) {
    KeepListFile file = LoadKeepList();
    notice = std::move(file.notice);
    return std::make_shared<const KeptPaths>(file.paths);
}

namespace {

// Loads the list, lets `change` edit its paths, saves them sorted; the load's notice.
template <typename Change>
std::string ChangeKeepList(Change&& change) {
    KeepListFile file = LoadKeepList();
    if (!file.writable) throw Error(file.notice.empty() ? Format("Unable to write to %s", NativePath(file.path)) : file.notice);
    std::vector<std::string> paths = file.paths;
    change(paths);
    std::sort(paths.begin(), paths.end());
    SaveKeepList(file, paths);
    return file.notice;
}

}  // namespace

std::string AddToKeepList(const std::vector<std::string>& paths) {
    return ChangeKeepList([&](std::vector<std::string>& kept) {
        for (const std::string& p : paths) {
            const std::string key = PathKey(p);
            if (std::none_of(kept.begin(), kept.end(), [&](const std::string& k) { return PathKey(k) == key; }))
                kept.push_back(p);
        }
    });
}

std::string RemoveFromKeepList(const std::vector<std::string>& paths, std::vector<std::string>& absent) {
    absent.clear();
    return ChangeKeepList([&](std::vector<std::string>& kept) {
        for (const std::string& p : paths) {
            const std::string key = PathKey(p);
            if (std::erase_if(kept, [&](const std::string& k) { return PathKey(k) == key; }) == 0) absent.push_back(p);
        }
    });
}

}  // namespace tarnwell
