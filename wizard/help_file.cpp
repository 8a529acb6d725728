/*
 * Picks the help page: beside the program if a file is there, else the resolved installed copy if
 * it is a file, else beside the program.
 */
#include "wizard/help_file.h"

#include "about/build_info.h"
#include "platform/folder.h"
#include "platform/paths.h"

namespace tarnwell {

namespace {

constexpr char kHelpFile[] = "Tarnwell.html";

bool IsFile(const std::string& path) {
    platform::FileStatus st;
    // Links are followed, so a link to the page counts; a folder of that name does not.
    return platform::StatusOf(path, platform::Links::kFollow, st) && st.type == platform::EntryType::File;
}

}  // namespace

std::string HelpFilePath(const std::string& programFolder) {
    std::string beside = JoinPath(programFolder, kHelpFile);
    if (IsFile(beside)) return beside;
    // Resolved, so that the browser shows /usr/share/... rather than /usr/bin/../share/...
    std::string installed = platform::RealPath(JoinPath(JoinPath(programFolder, kHelpFolderFromPrograms), kHelpFile));
    return !installed.empty() && IsFile(installed) ? installed : beside;
}

}  // namespace tarnwell
