// Any bytes parse; the parsed sections and keys survive a rewrite of the file and a
// rebuild through Write (one by one or all at once), and erasing a section leaves none of its keys.
#include "formats/ini_file.h"
#include "formats/text.h"

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

using tarnwell::platform::IniFile;

namespace {
using View = std::vector<std::pair<std::string, std::vector<std::pair<std::string, std::optional<std::string>>>>>;

View Contents(const IniFile& ini, bool valuedOnly) {
    View view;
    for (const auto& section : ini.Sections()) {
        view.emplace_back(section, decltype(view)::value_type::second_type{});
        for (const auto& key : ini.Keys(section)) {
            auto value = ini.Read(section, key);
            if (!valuedOnly || value) view.back().second.emplace_back(key, value);
        }
    }
    return view;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    IniFile first = IniFile::Parse(bytes);
    std::string text = first.Serialize();
    IniFile second = IniFile::Parse(text);
    if (Contents(second, false) != Contents(first, false)) std::abort();
    if (second.Serialize() != text) std::abort();

    IniFile rebuilt;
    for (const auto& section : first.Sections()) {
        for (const auto& key : first.Keys(section))
            if (auto value = first.Read(section, key)) rebuilt.Write(section, key, *value);
    }
    // Writing lines of the input one by one or all at once gives the same file.
    std::vector<std::pair<std::string, std::string>> pairs;
    for (std::string_view line : tarnwell::platform::SplitLines(bytes.substr(0, 4096))) {
        size_t eq = line.find('=');
        if (eq != std::string_view::npos && eq > 0 && line[0] != '[' && line[0] != ';')
            pairs.emplace_back(line.substr(0, eq), line.substr(eq + 1));
    }
    IniFile one = first, all = first;
    for (const auto& [key, value] : pairs) one.Write("filters", key, value);
    all.WriteAll("filters", pairs);
    if (one.Serialize() != all.Serialize()) std::abort();
    View want = Contents(first, true);
    std::erase_if(want, [](const auto& s) { return s.second.empty(); });
    if (Contents(IniFile::Parse(rebuilt.Serialize()), true) != want) std::abort();

    auto sections = first.Sections();
    if (sections.size() > 4) sections.resize(4);
    for (const auto& section : sections) {
        IniFile erased = IniFile::Parse(text);
        erased.EraseSection(section);
        if (!IniFile::Parse(erased.Serialize()).Keys(section).empty()) std::abort();
    }
    return 0;
}
