// Any bytes either parse or are refused; what parses survives a rewrite unchanged,
// and the rewrite is stable.
#include "formats/reg_store.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

using tarnwell::platform::RegStore;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    auto parsed = RegStore::Parse(bytes);
    if (!parsed.store) {
        if (parsed.why.empty()) std::abort();
        return 0;
    }
    auto& first = parsed.store;
    std::string text = first->Serialize();
    auto second = RegStore::Parse(text).store;
    if (!second || !(*second == *first)) std::abort();
    if (second->Serialize() != text) std::abort();
    // a value written by the program reads back as written
    second->SetString("k", "s", bytes.substr(0, 64));
    second->SetDword("k", "d", static_cast<uint32_t>(size));
    auto third = RegStore::Parse(second->Serialize()).store;
    std::string s;
    uint32_t d = 0;
    if (!third || third->ReadString("k", "s", s) != tarnwell::platform::RegRead::kOk || s != bytes.substr(0, 64) ||
        third->ReadDword("K", "D", d) != tarnwell::platform::RegRead::kOk || d != size)
        std::abort();
    return 0;
}
