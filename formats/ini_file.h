#pragma once
// A private-profile INI file with the rules of the Windows profile functions:
// section and key names compared without regard to ASCII case, the key is the text
// before the first '=' of its line (spaces around key and value are dropped), the
// first of duplicate keys wins on read, CR LF line ends on write. Every line this
// object does not change is written back byte for byte, other sections included.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tarnwell::platform {

class IniFile {
public:
    // Never fails. A line "[name]" opens a section (the name ends at the last ']';
    // a '[' line without one is taken as a header all the same); ';' lines are
    // comments; any other non-blank line is a key, with a value when it holds '='.
    // Lines before the first section belong to none and are only kept. A UTF-8 BOM
    // is kept.
    static IniFile Parse(std::string_view bytes);
    std::string Serialize() const;

    // Distinct names, in file order, spelled as first met.
    std::vector<std::string> Sections() const;
    std::vector<std::string> Keys(std::string_view section) const;
    // Keys(section), each with what Read gives for it, in one pass.
    std::vector<std::pair<std::string, std::optional<std::string>>> Entries(std::string_view section) const;

    // The value of the first matching key of the section (several sections of one
    // name count as one). nullopt when the key is missing or its line holds no '='.
    std::optional<std::string> Read(std::string_view section, std::string_view key) const;

    // Replaces the value of the first matching key in place (the key keeps its
    // spelling), or appends "key=value" after the last line of the section, creating
    // the section at the end of the file when missing. `key` must hold no '=' and
    // must not start with '[' or ';' (callers encode such names);
    // line ends in key or value are written as spaces so that the file keeps its lines.
    void Write(std::string_view section, std::string_view key, std::string_view value);
    // The same as one Write per entry, in order, but in one pass over the file.
    void WriteAll(std::string_view section, const std::vector<std::pair<std::string, std::string>>& entries);

    // Removes every section of that name with all its lines.
    void EraseSection(std::string_view section);

private:
    enum class Kind { kOther, kSection, kKey };
    struct Line {
        Kind kind = Kind::kOther;
        std::string raw;                   // the line as written, without its end
        std::string name;                  // section or key name
        std::optional<std::string> value;  // kKey: text after the first '='
    };
    static Line ParseLine(std::string_view raw);
    bool InSection(size_t headerIndex, std::string_view section) const;

    std::string bom_;
    std::vector<Line> lines_;
};

}  // namespace tarnwell::platform
