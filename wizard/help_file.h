#pragma once
// Where the window finds its help page, Tarnwell.html.
#include <string>

namespace tarnwell {

// The page beside the program (a build folder, a copy run from anywhere), else the
// one a package installs into its documentation folder (kHelpFolderFromPrograms
// from `programFolder`). When neither is there, the one beside the program, so
// that the error names the usual place.
std::string HelpFilePath(const std::string& programFolder);

}  // namespace tarnwell
