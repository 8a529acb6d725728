// Catalogue keys from arbitrary bytes: every mask survives being stored as a key of
// one INI line, and a key is either taken as it stands or is exactly what the writer
// makes of the mask it reads as.
#include "formats/text.h"
#include "settings/filter_catalogue.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);

    const std::string key = tarnwell::MaskToKey(bytes);
    if (tarnwell::KeyToMask(key) != bytes) std::abort();
    if (key.empty() || key.find_first_of("=\r\n") != std::string::npos || key.front() == '[' || key.front() == ';' ||
        tarnwell::platform::Trim(key) != key)
        std::abort();

    const std::string mask = tarnwell::KeyToMask(bytes);
    if (mask != bytes && tarnwell::MaskToKey(mask) != bytes) std::abort();
    return 0;
}
