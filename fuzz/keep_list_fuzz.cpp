// Keep lists from arbitrary bytes: a text that parses gives absolute paths that
// come back the same through the writer; and any path, written and read again,
// is the path it was, byte for byte.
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
    std::string why;
    if (tarnwell::ParseKeepList(bytes, paths, why)) {
        for (const std::string& p : paths)
            if (!tarnwell::IsAbsolutePath(p) || p.find('\0') != std::string::npos) std::abort();
        if (!tarnwell::ParseKeepList(tarnwell::KeepListText(paths), again, why) || again != paths) std::abort();
    } else if (why.empty() || !paths.empty()) {
        std::abort();
    }

    // A root as the running system spells one.
    std::string path = tarnwell::IsAbsolutePath("/") ? "/" : "C:/";
    for (char c : bytes) path += c == '\0' ? '/' : c;
    if (!tarnwell::ParseKeepList(tarnwell::KeepListText({path}), again, why) || again != std::vector{path})
        std::abort();
    return 0;
}
