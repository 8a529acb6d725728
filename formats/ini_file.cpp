/*
 * Keeps an INI file as a list of parsed lines that still carry their raw text, so Serialize writes
 * unchanged lines back as read. Lookups walk the lines in order and switch an inside flag at every
 * header using case-blind names, so repeated sections of one name act as one. WriteAll edits
 * matching key lines in place or inserts new ones after the first block of the section.
 * EraseSection rebuilds the list without that section, and the BOM is held apart and put back
 * first.
 */
#include "formats/ini_file.h"

#include "formats/text.h"

#include <iterator>
#include <unordered_map>
#include <unordered_set>

namespace tarnwell::platform {

namespace {
// Names looked up without regard to case, as views into the lines: sets of them keep a
// large file linear without copying every name (a hostile filters.dat of a million keys
// must not stall the start).
struct NoCaseHash {
    // Folds each byte to ASCII lower case before mixing it in, so any names EqualNoCase calls
    // equal get the same hash, as the unordered containers require.
    size_t operator()(std::string_view s) const {
        size_t h = 14695981039346656037ull;
        for (char c : s) h = (h ^ static_cast<unsigned char>(AsciiLower(c))) * 1099511628211ull;
        return h;
    }
};
struct NoCaseEqual {
    bool operator()(std::string_view a, std::string_view b) const { return EqualNoCase(a, b); }
};
using NameSet = std::unordered_set<std::string_view, NoCaseHash, NoCaseEqual>;
template <class Key>
using NameMap = std::unordered_map<Key, size_t, NoCaseHash, NoCaseEqual>;

// Turns CR and LF into spaces so a written key or value cannot split into several lines; "a\r\nb"
// becomes "a  b".
std::string OneLine(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c == '\r' || c == '\n') c = ' ';
    return out;
}
}  // namespace

IniFile::Line IniFile::ParseLine(std::string_view raw) {
    Line line;
    line.raw = std::string(raw);
    std::string_view t = Trim(raw);
    // Blank and ';' lines stay kOther: they are kept verbatim and never matched.
    if (t.empty() || t.front() == ';') return line;
    if (t.front() == '[') {
        line.kind = Kind::kSection;
        // rfind takes the last ']', so "[a]b]" names the section "a]b". With no ']' the name is
        // all the rest after '['.
        size_t close = t.rfind(']');
        line.name = std::string(Trim(close == std::string_view::npos ? t.substr(1) : t.substr(1, close - 1)));
        return line;
    }
    line.kind = Kind::kKey;
    size_t eq = t.find('=');
    // A key line without '=' keeps no value, so Read gives nullopt for it while Keys still lists
    // it.
    if (eq == std::string_view::npos) {
        line.name = std::string(t);
    } else {
        line.name = std::string(Trim(t.substr(0, eq)));
        line.value = std::string(Trim(t.substr(eq + 1)));
    }
    return line;
}

IniFile IniFile::Parse(std::string_view bytes) {
    IniFile ini;
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF") {
        ini.bom_ = std::string(bytes.substr(0, 3));
        bytes.remove_prefix(3);
    }
    for (std::string_view raw : SplitLines(bytes)) ini.lines_.push_back(ParseLine(raw));
    return ini;
}

// Every line is written with CR LF, whatever ending it had when read.
std::string IniFile::Serialize() const {
    std::string out = bom_;
    for (const auto& line : lines_) {
        out += line.raw;
        out += "\r\n";
    }
    return out;
}

bool IniFile::InSection(size_t headerIndex, std::string_view section) const {
    return lines_[headerIndex].kind == Kind::kSection && EqualNoCase(lines_[headerIndex].name, section);
}

std::vector<std::string> IniFile::Sections() const {
    std::vector<std::string> names;
    NameSet seen;
    for (const auto& line : lines_)
        if (line.kind == Kind::kSection && seen.insert(line.name).second) names.push_back(line.name);
    return names;
}

std::vector<std::string> IniFile::Keys(std::string_view section) const {
    std::vector<std::string> keys;
    for (auto& entry : Entries(section)) keys.push_back(std::move(entry.first));
    return keys;
}

// The first line of each name wins, matching Read. Sections of one name merge because inside is
// recomputed at every header.
std::vector<std::pair<std::string, std::optional<std::string>>> IniFile::Entries(std::string_view section) const {
    std::vector<std::pair<std::string, std::optional<std::string>>> entries;
    NameSet seen;
    bool inside = false;
    for (const auto& line : lines_) {
        if (line.kind == Kind::kSection) inside = EqualNoCase(line.name, section);
        if (inside && line.kind == Kind::kKey && seen.insert(line.name).second)
            entries.emplace_back(line.name, line.value);
    }
    return entries;
}

std::optional<std::string> IniFile::Read(std::string_view section, std::string_view key) const {
    bool inside = false;
    for (const auto& line : lines_) {
        if (line.kind == Kind::kSection) inside = EqualNoCase(line.name, section);
        if (inside && line.kind == Kind::kKey && EqualNoCase(line.name, key)) return line.value;
    }
    return std::nullopt;
}

void IniFile::Write(std::string_view section, std::string_view key, std::string_view value) {
    WriteAll(section, {{std::string(key), std::string(value)}});
}

void IniFile::WriteAll(std::string_view section, const std::vector<std::pair<std::string, std::string>>& entries) {
    constexpr size_t npos = std::string::npos;
    // The first key line of each name in the section; new lines go after the last
    // non-blank line of the section's first header, so blank lines before the next
    // header stay there.
    NameMap<std::string_view> existing;  // views into lines_, which keeps its size until the end
    size_t firstSection = npos, insertAt = npos;
    bool inside = false, inFirst = false;
    for (size_t i = 0; i < lines_.size(); ++i) {
        const Line& line = lines_[i];
        if (line.kind == Kind::kSection) {
            inside = EqualNoCase(line.name, section);
            inFirst = inside && firstSection == npos;
            if (inFirst) firstSection = insertAt = i;
            continue;
        }
        // Comment lines count as non-blank too. Example: "[s]", "a=1", "", "[t]" leaves insertAt
        // at 1, so a new key lands at index 2 and the blank line stays before "[t]".
        if (inFirst && !Trim(line.raw).empty()) insertAt = i;
        // try_emplace keeps the first index of a duplicate name, which is the same line Read would
        // return.
        if (inside && line.kind == Kind::kKey) existing.try_emplace(line.name, i);
    }

    std::vector<Line> added;
    NameMap<std::string> addedAt;  // copies: the added lines move as the vector grows
    for (const auto& [key, value] : entries) {
        const std::string k = OneLine(key), v = OneLine(value);
        // Lookup uses the trimmed name, but a new line keeps the key as given apart from its line
        // ends.
        const std::string name(Trim(k));
        Line* line = nullptr;
        // Searching added lines too lets a key repeated within entries update its earlier new
        // line, so the last value wins as with successive Writes.
        if (auto it = existing.find(name); it != existing.end())
            line = &lines_[it->second];
        else if (auto at = addedAt.find(name); at != addedAt.end())
            line = &added[at->second];
        if (line) {
            // in place: the key keeps its spelling
            line->value = std::string(Trim(v));
            // The line is rebuilt from the stored name, so the old spacing around '=' is dropped.
            // v keeps its spaces in raw, while the value field holds it trimmed.
            line->raw = line->name + "=" + v;
            continue;
        }
        addedAt.emplace(name, added.size());
        Line fresh;
        fresh.kind = Kind::kKey;
        fresh.raw = k + "=" + v;
        fresh.name = name;
        fresh.value = std::string(Trim(v));
        added.push_back(std::move(fresh));
    }
    if (added.empty()) return;

    // With no header of that name, a blank line first separates the new section from a non-blank
    // last line. The header is then appended and the new keys follow it.
    if (firstSection == npos) {
        if (!lines_.empty() && !Trim(lines_.back().raw).empty()) lines_.push_back(Line{});
        Line header;
        header.kind = Kind::kSection;
        header.name = std::string(Trim(OneLine(section)));
        header.raw = "[" + header.name + "]";
        lines_.push_back(std::move(header));
        insertAt = lines_.size() - 1;
    }
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(insertAt + 1), std::make_move_iterator(added.begin()),
                  std::make_move_iterator(added.end()));
}

void IniFile::EraseSection(std::string_view section) {
    std::vector<Line> kept;
    bool inside = false;
    for (auto& line : lines_) {
        if (line.kind == Kind::kSection) inside = EqualNoCase(line.name, section);
        // Lines before any header are kept. A matching header sets inside before this check, so it
        // goes with its section.
        if (!inside) kept.push_back(std::move(line));
    }
    lines_ = std::move(kept);
}

}  // namespace tarnwell::platform
