/*
 * Keeps an INI file as a list of lines that each hold their raw text, so Serialize writes back
 * untouched lines exactly as read, with a leading UTF-8 byte order mark kept and CRLF after every
 * line. Section and key names are compared without regard to case. A section may appear in several
 * blocks: lookups search them all, while Write adds a missing key only to the first block of its
 * section.
 */
#include "platform/ini_file.h"

#include "platform/text.h"

namespace tarnwell::platform {

namespace {
// Turns CR and LF into spaces, so that a written key or value can never split into extra lines.
std::string OneLine(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c == '\r' || c == '\n') c = ' ';
    return out;
}
}  // namespace

// Trims the line and classifies it. A blank line or one starting with ';' keeps only its raw text.
// "[ Main ] ;x" becomes section "Main", the name ending at the last ']'. A key with no '=' gets
// the whole line as its name and an empty value.
IniFile::Line IniFile::ParseLine(std::string_view raw) {
    Line line;
    line.raw = std::string(raw);
    std::string_view t = Trim(raw);
    if (t.empty() || t.front() == ';') return line;
    if (t.front() == '[') {
        line.kind = Kind::kSection;
        size_t close = t.rfind(']');
        line.name = std::string(Trim(close == std::string_view::npos ? t.substr(1) : t.substr(1, close - 1)));
        return line;
    }
    line.kind = Kind::kKey;
    size_t eq = t.find('=');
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

std::string IniFile::Serialize() const {
    std::string out = bom_;
    for (const auto& line : lines_) {
        out += line.raw;
        out += "\r\n";
    }
    return out;
}

// True only when headerIndex points at a section header with that name.
bool IniFile::InSection(size_t headerIndex, std::string_view section) const {
    return lines_[headerIndex].kind == Kind::kSection && EqualNoCase(lines_[headerIndex].name, section);
}

// Lists each section once, in the spelling of its first header.
std::vector<std::string> IniFile::Sections() const {
    std::vector<std::string> names;
    for (const auto& line : lines_) {
        if (line.kind != Kind::kSection) continue;
        bool seen = false;
        for (const auto& n : names) seen = seen || EqualNoCase(n, line.name);
        if (!seen) names.push_back(line.name);
    }
    return names;
}

std::vector<std::string> IniFile::Keys(std::string_view section) const {
    std::vector<std::string> keys;
    bool inside = false;
    for (const auto& line : lines_) {
        // Lines before the first header belong to no section, so they never match.
        if (line.kind == Kind::kSection) inside = EqualNoCase(line.name, section);
        if (!inside || line.kind != Kind::kKey) continue;
        bool seen = false;
        for (const auto& k : keys) seen = seen || EqualNoCase(k, line.name);
        if (!seen) keys.push_back(line.name);
    }
    return keys;
}

std::optional<std::string> IniFile::Read(std::string_view section, std::string_view key) const {
    bool inside = false;
    for (const auto& line : lines_) {
        if (line.kind == Kind::kSection) inside = EqualNoCase(line.name, section);
        // The first matching key wins, even when later blocks repeat it.
        if (inside && line.kind == Kind::kKey && EqualNoCase(line.name, key)) return line.value;
    }
    return std::nullopt;
}

void IniFile::Write(std::string_view section, std::string_view key, std::string_view value) {
    std::string k = OneLine(key), v = OneLine(value);
    bool inside = false;
    size_t firstSection = lines_.size();
    for (size_t i = 0; i < lines_.size(); ++i) {
        Line& line = lines_[i];
        if (line.kind == Kind::kSection) {
            inside = EqualNoCase(line.name, section);
            if (inside && firstSection == lines_.size()) firstSection = i;
        } else if (inside && line.kind == Kind::kKey && EqualNoCase(line.name, k)) {
            line.value = v;
            // The raw line is rebuilt as name=value, so its old spacing and any trailing text are
            // lost.
            line.raw = line.name + "=" + v;
            return;
        }
    }
    Line added;
    added.kind = Kind::kKey;
    added.raw = k + "=" + v;
    added.name = std::string(Trim(k));
    added.value = std::string(Trim(v));
    // With no key to update, the new line goes into the first block of the section; only when no
    // block exists is a new header added at the end.
    if (firstSection != lines_.size()) {
        // after the section's last non-blank line, so blank lines before the next header stay there
        size_t last = firstSection;
        for (size_t j = firstSection + 1; j < lines_.size() && lines_[j].kind != Kind::kSection; ++j)
            if (!Trim(lines_[j].raw).empty()) last = j;
        lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(last + 1), std::move(added));
        return;
    }
    // A blank line is put between the old last line and the new header, unless the file ends blank
    // already.
    if (!lines_.empty() && !Trim(lines_.back().raw).empty()) lines_.push_back(Line{});
    Line header;
    header.kind = Kind::kSection;
    header.name = std::string(Trim(OneLine(section)));
    header.raw = "[" + header.name + "]";
    lines_.push_back(std::move(header));
    lines_.push_back(std::move(added));
}

// Removes every block with that name, headers included; lines before the first header always stay.
void IniFile::EraseSection(std::string_view section) {
    std::vector<Line> kept;
    bool inside = false;
    for (auto& line : lines_) {
        if (line.kind == Kind::kSection) inside = EqualNoCase(line.name, section);
        if (!inside) kept.push_back(std::move(line));
    }
    lines_ = std::move(kept);
}

}  // namespace tarnwell::platform
