// filters.dat in the user's data folder: an installed program's folder cannot be written.
#include "platform/paths.h"
#include "settings/filter_catalogue.h"
#include "settings/program_files.h"

namespace tarnwell {

std::string LocalAppDataPath() { return ProgramFolderIn(platform::DataHome()); }

// Versions before the Corvenhall folder kept it loose in the data folder.
std::string OlderCataloguePath() {
    const std::string data = platform::DataHome();
    return data.empty() ? std::string() : JoinPath(data, "filters.dat");
}

}  // namespace tarnwell
