// Keep lists from arbitrary bytes: the paths taken from a text are ones the list
// may hold and come back the same through the writer; and any path, written and
// read again, is the path it was, byte for byte.
#include "platform/paths.h"
#include "settings/keep_list.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> paths, again;
    for (const tarnwell::RejectedKeepLine& line : tarnwell::ParseKeepList(bytes, paths))
        if (line.number == 0 || line.reason.empty()) std::abort();
    for (const std::string& p : paths)
        if (!tarnwell::KeptPathProblem(p).empty()) std::abort();
    if (!tarnwell::ParseKeepList(tarnwell::KeepListText(paths), again).empty() || again != paths) std::abort();

    // A root as the running system spells one.
    std::string path = tarnwell::IsAbsolutePath("/") ? "/" : "C:/";
    for (char c : bytes) path += c == '\0' ? '/' : c;
    if (path.size() > tarnwell::kKeptPathLimit) return 0;
    if (!tarnwell::ParseKeepList(tarnwell::KeepListText({path}), again).empty() || again != std::vector{path})
        std::abort();
    return 0;
}
