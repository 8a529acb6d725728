// filters.dat beside the program where its folder can be written (a copy unpacked
// by the user), else in the user's roaming application data.
#include "platform/paths.h"
#include "settings/filter_catalogue.h"

namespace tarnwell {

std::string LocalAppDataPath() { return CatalogueFolderFor(platform::ExecutableFolder(), platform::DataHome()); }

std::string OlderCataloguePath() { return {}; }

}  // namespace tarnwell
