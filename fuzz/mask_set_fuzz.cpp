// Masks and a name from arbitrary bytes: "mask\nmask\n...\0name".
// Checks that a set answers as its masks do one by one, that letter case never
// changes an answer, and that a plain name used as a mask finds itself.
#include "scan/mask_set.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

using tarnwell::MaskSet;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string in(reinterpret_cast<const char*>(data), size);
    size_t nul = in.find('\0');
    std::string name = nul == std::string::npos ? in : in.substr(nul + 1);
    std::string list = nul == std::string::npos ? in : in.substr(0, nul);
    std::vector<std::string> masks;
    for (size_t at = 0; at <= list.size() && masks.size() < 80;) {
        size_t nl = list.find('\n', at);
        if (nl == std::string::npos) nl = list.size();
        masks.push_back(list.substr(at, nl - at));
        at = nl + 1;
    }
    MaskSet set(masks);
    tarnwell::MaskMatch m, folded;
    set.Match(name, m);
    set.Match(tarnwell::FoldCase(name), folded);
    for (size_t i = 0; i < masks.size(); ++i) {
        if (m.Has(i) != MaskSet::Matches(masks[i], name)) std::abort();
        if (m.Has(i) != folded.Has(i)) std::abort();
    }
    bool plain = !name.empty() && name.find_first_of("*?/") == std::string::npos && name.back() != '.';
    if (plain && !MaskSet::Matches(name, name)) std::abort();
    return 0;
}
