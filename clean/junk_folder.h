#pragma once
// The junk folder checked before a clean moves anything into it: refused up front
// with the reason, rather than every file failing one by one.
#include <string>
#include <string_view>

#include "settings/settings.h"

namespace tarnwell {

// Why the junk folder of `config` cannot take files ("The junk folder /x does not
// exist: choose another " and `where`, as "on the Clean page"); empty when it can,
// and when the method is not the junk folder. The default folder (DefaultJunkFolder) counts as able
// while it is missing: PrepareJunkFolder makes it.
std::string JunkFolderProblem(const Config& config, std::string_view where);
// Makes the default junk folder (mode 0700, with missing parents) when it is the
// folder of `config` and missing; a folder the user chose is never made. Then
// answers as JunkFolderProblem, the default counting only once it exists.
std::string PrepareJunkFolder(const Config& config, std::string_view where);

}  // namespace tarnwell
