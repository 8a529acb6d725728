#pragma once
// The subcommands of tarnwell-cli. Each takes the arguments after its own name and
// returns the exit status (0 ran, 1 ran with failures, 2 usage error).
#include <string>
#include <vector>

namespace tarnwell::cli {

int RunPreview(const std::vector<std::string>& args);
int RunClean(const std::vector<std::string>& args);
int RunTrashSize(const std::vector<std::string>& args);
int RunEmptyTrash(const std::vector<std::string>& args);
int RunUndo(const std::vector<std::string>& args);
int RunMasks(const std::vector<std::string>& args);
int RunKeep(const std::vector<std::string>& args);

}  // namespace tarnwell::cli
