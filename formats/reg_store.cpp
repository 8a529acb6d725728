/*
 * Reads and writes registry export text. Parse decodes UTF-16LE or UTF-8 input, checks the header
 * line and builds keys and values line by line. Repeated key headers and later lines of one value
 * name merge into what came first. ReadData classifies each value's data and keeps what it cannot
 * read verbatim as kOther. Serialize writes the 5.00 header, CR LF ends and wrapped hex lists so
 * the text reads back to the same store, and lookups and setters compare names without regard to
 * case.
 */
#include "formats/reg_store.h"

#include <cstdio>

namespace tarnwell::platform {

namespace {

constexpr std::string_view kHeader = "Windows Registry Editor Version 5.00";
constexpr std::string_view kHeader4 = "REGEDIT4";

bool StartsNoCase(std::string_view s, std::string_view prefix) {
    return s.size() >= prefix.size() && EqualNoCase(s.substr(0, prefix.size()), prefix);
}

// Reads a quoted string starting at s[0] == '"'. Besides regedit's \\ and \", \xHH
// gives one byte (our writer uses it for control bytes); any other backslash is kept.
// Returns the number of bytes consumed, 0 when the closing quote is missing.
size_t ReadQuoted(std::string_view s, std::string& out) {
    out.clear();
    for (size_t i = 1; i < s.size(); ++i) {
        char c = s[i];
        // The count includes both quotes: for "a\"b" the closing quote sits at index 5, so 6 is
        // returned and out holds a"b.
        if (c == '"') return i + 1;
        if (c != '\\' || i + 1 >= s.size()) {
            out.push_back(c);
            continue;
        }
        char n = s[i + 1];
        if (n == '\\' || n == '"') {
            out.push_back(n);
            ++i;
        } else if (n == 'x' && i + 3 < s.size() && HexDigitValue(s[i + 2]) >= 0 && HexDigitValue(s[i + 3]) >= 0) {
            out.push_back(static_cast<char>(HexDigitValue(s[i + 2]) * 16 + HexDigitValue(s[i + 3])));
            i += 3;
        } else {
            out.push_back(c);
        }
    }
    return 0;
}

void WriteQuoted(std::string& out, std::string_view s) {
    out.push_back('"');
    for (unsigned char c : s) {
        if (c == '\\' || c == '"') {
            out.push_back('\\');
            out.push_back(static_cast<char>(c));
        } else if (c < 0x20 || c == 0x7f) {
            char buf[5];
            std::snprintf(buf, sizeof buf, "\\x%02x", c);
            out += buf;
        } else {
            out.push_back(static_cast<char>(c));
        }
    }
    out.push_back('"');
}

// "41,00,42,00": comma-separated bytes of one or two hex digits each.
bool ReadHexBytes(std::string_view s, std::string& out) {
    out.clear();
    s = Trim(s);
    // An empty list is valid and gives no bytes.
    if (s.empty()) return true;
    size_t start = 0;
    for (;;) {
        size_t comma = s.find(',', start);
        std::string_view token = Trim(s.substr(start, comma == std::string_view::npos ? s.npos : comma - start));
        // An empty token between commas, or a lone comma with no byte before it, rejects the list.
        if (token.empty()) {
            // regedit leaves no trailing comma, but tolerate one at the very end
            if (comma == std::string_view::npos && !out.empty()) return true;
            return false;
        }
        // More than two digits is refused, so each token is one byte: "0ff" fails, "f" gives 0x0f.
        if (token.size() > 2) return false;
        int v = 0;
        for (char c : token) {
            int d = HexDigitValue(c);
            if (d < 0) return false;
            v = v * 16 + d;
        }
        out.push_back(static_cast<char>(v));
        if (comma == std::string_view::npos) return true;
        start = comma + 1;
    }
}

// Classifies the data part of a value line.
RegValue ReadData(std::string_view data) {
    RegValue v;
    v.type = RegType::kOther;
    v.text = std::string(data);
    if (!data.empty() && data.front() == '"') {
        std::string s;
        size_t used = ReadQuoted(data, s);
        // Only a string whose closing quote ends the data counts as kString. Trailing text after
        // it leaves the data as kOther, kept verbatim.
        if (used == data.size()) {
            v.type = RegType::kString;
            v.text = std::move(s);
        }
        return v;
    }
    if (data == "-") {
        v.type = RegType::kDeleted;
        v.text.clear();
        return v;
    }
    if (StartsNoCase(data, "dword:")) {
        std::string_view digits = data.substr(6);
        // At most eight hex digits, so the value fits 32 bits: "dword:0000002a" gives 42.
        if (digits.empty() || digits.size() > 8) return v;
        uint32_t n = 0;
        for (char c : digits) {
            int d = HexDigitValue(c);
            if (d < 0) return v;
            n = n * 16 + static_cast<uint32_t>(d);
        }
        v.type = RegType::kDword;
        v.dword = n;
        v.text.clear();
        return v;
    }
    if (StartsNoCase(data, "hex(4):")) {
        std::string bytes;
        if (!ReadHexBytes(data.substr(7), bytes) || bytes.size() != 4) return v;
        v.type = RegType::kDword;
        v.dword = 0;
        // The four bytes are little-endian: k runs from 3 down to 0, so "2a,00,00,00" gives 42.
        for (size_t k = 4; k-- > 0;) v.dword = (v.dword << 8) | static_cast<unsigned char>(bytes[k]);
        v.text.clear();
        return v;
    }
    bool expand = StartsNoCase(data, "hex(2):");
    // hex(2) and hex(1) hold UTF-16LE bytes decoded to UTF-8. A hex(1) value becomes kString, so
    // Serialize writes it back in quoted form.
    if (expand || StartsNoCase(data, "hex(1):")) {
        std::string bytes, utf8;
        if (!ReadHexBytes(data.substr(7), bytes) || !Utf16LeToUtf8(bytes, utf8)) return v;
        v.type = expand ? RegType::kExpandString : RegType::kString;
        v.text = std::move(utf8);
    }
    return v;
}

// A later line of the same name replaces the earlier value in its place, so the last line wins on
// read.
void SetValue(RegKey& key, RegValue value) {
    for (auto& v : key.values) {
        if (EqualNoCase(v.name, value.name)) {
            v = std::move(value);
            return;
        }
    }
    key.values.push_back(std::move(value));
}

void WriteHexList(std::string& out, size_t lineStart, std::string_view bytes) {
    for (size_t i = 0; i < bytes.size(); ++i) {
        char buf[3];
        std::snprintf(buf, sizeof buf, "%02x", static_cast<unsigned char>(bytes[i]));
        out += buf;
        if (i + 1 == bytes.size()) break;
        out.push_back(',');
        // regedit wraps long hex data at about 80 columns
        if (out.size() - lineStart > 76) {
            out += "\\\r\n  ";
            // lineStart sits two bytes back so the indent counts toward the next line's length.
            lineStart = out.size() - 2;
        }
    }
}

}  // namespace

ParsedRegStore RegStore::Parse(std::string_view bytes) {
    auto fail = [](std::string reason) { return ParsedRegStore{std::nullopt, std::move(reason)}; };
    // The registry editor saves UTF-16LE after a byte-order mark. A NUL unit there is
    // binary data, not the end of the text.
    std::string decoded;
    if (bytes.substr(0, 2) == "\xFF\xFE") {
        std::string_view units = bytes.substr(2);
        // Only whole units are scanned, so a zero byte that is half of a character passes, while a
        // zero unit rejects the file.
        for (size_t i = 0; i + 1 < units.size(); i += 2)
            if (units[i] == '\0' && units[i + 1] == '\0') return fail("it holds binary data");
        if (!Utf16LeToUtf8(units, decoded)) return fail("it is not UTF-16 text");
        bytes = decoded;
    }
    // Checked again after decoding, and for input that was never UTF-16.
    if (bytes.find('\0') != std::string_view::npos) return fail("it holds binary data");
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);

    std::vector<std::string_view> lines = SplitLines(bytes);
    RegStore store;
    RegKey* current = nullptr;
    bool headerSeen = false;
    for (size_t i = 0; i < lines.size(); ++i) {
        std::string_view line = Trim(lines[i]);
        // The number of the line being read, as used in error messages.
        std::string lineNo = std::to_string(i + 1);
        if (line.empty()) continue;
        // The first non-blank line must be one of the two headers; anything else, a comment
        // included, rejects the whole file.
        if (!headerSeen) {
            if (line != kHeader && line != kHeader4)
                return fail("its first line is not \"" + std::string(kHeader) + "\"");
            headerSeen = true;
            continue;
        }
        if (line.front() == ';') continue;
        if (line.front() == '[') {
            if (line.back() != ']') return fail("line " + lineNo + " cannot be read");
            std::string_view name = line.substr(1, line.size() - 2);
            // A repeated key header reopens the key already built, so its values merge into one
            // RegKey.
            current = store.FindKey(name);
            if (!current) {
                store.keys_.push_back(RegKey{std::string(name), {}});
                current = &store.keys_.back();
            }
            continue;
        }
        RegValue value;
        std::string_view rest;
        // @ is the default value, kept with an empty name, and Serialize writes an empty name back
        // as @.
        if (line.front() == '@') {
            rest = line.substr(1);
        } else if (line.front() == '"') {
            size_t used = ReadQuoted(line, value.name);
            if (used == 0) return fail("line " + lineNo + " cannot be read");
            rest = line.substr(used);
        } else {
            return fail("line " + lineNo + " cannot be read");
        }
        rest = Trim(rest);
        if (rest.empty() || rest.front() != '=') return fail("line " + lineNo + " cannot be read");
        // This is checked after the line's syntax, so a malformed line outside any key is reported
        // as unreadable.
        if (!current) return fail("line " + lineNo + " holds a value outside any key");
        std::string data(Trim(rest.substr(1)));
        // Long binary data continues on the next line after a trailing backslash; one on
        // the last line continues nothing. Trimmed as it grows, so that a rewrite reads
        // back the same data.
        if (StartsNoCase(data, "hex")) {
            // Example: "hex:01,02,\" followed by "  03" becomes "hex:01,02,03". A backslash on the
            // last line is simply dropped.
            while (!data.empty() && data.back() == '\\') {
                data.pop_back();
                if (i + 1 < lines.size()) data += Trim(lines[++i]);
                data = std::string(Trim(data));
            }
        }
        RegValue parsed = ReadData(data);
        parsed.name = std::move(value.name);
        SetValue(*current, std::move(parsed));
    }
    return ParsedRegStore{std::move(store), {}};
}

std::string RegStore::Serialize() const {
    std::string out(kHeader);
    out += "\r\n";
    for (const auto& key : keys_) {
        out += "\r\n[";
        out += key.name;
        out += "]\r\n";
        for (const auto& v : key.values) {
            size_t lineStart = out.size();
            if (v.name.empty())
                out.push_back('@');
            else
                WriteQuoted(out, v.name);
            out.push_back('=');
            switch (v.type) {
                case RegType::kString:
                    WriteQuoted(out, v.text);
                    break;
                case RegType::kDword: {
                    char buf[16];
                    // Always eight lower-case hex digits, e.g. dword:0000002a for 42.
                    std::snprintf(buf, sizeof buf, "dword:%08x", static_cast<unsigned>(v.dword));
                    out += buf;
                    break;
                }
                case RegType::kExpandString: {
                    out += "hex(2):";
                    std::string bytes = Utf8ToUtf16Le(v.text);
                    bytes.append(2, '\0');  // regedit keeps the terminating NUL
                    WriteHexList(out, lineStart, bytes);
                    break;
                }
                case RegType::kDeleted:
                    out.push_back('-');
                    break;
                case RegType::kOther:
                    // Data ReadData could not classify is written back exactly as read.
                    out += v.text;
                    break;
            }
            out += "\r\n";
        }
    }
    out += "\r\n";  // regedit ends the file with an empty line
    return out;
}

RegKey* RegStore::FindKey(std::string_view key) {
    for (auto& k : keys_)
        if (EqualNoCase(k.name, key)) return &k;
    return nullptr;
}

const RegValue* RegStore::Find(std::string_view key, std::string_view name) const {
    for (const auto& k : keys_) {
        if (!EqualNoCase(k.name, key)) continue;
        for (const auto& v : k.values)
            if (EqualNoCase(v.name, name)) return v.type == RegType::kDeleted ? nullptr : &v;
        return nullptr;
    }
    return nullptr;
}

RegRead RegStore::ReadString(std::string_view key, std::string_view name, std::string& out) const {
    const RegValue* v = Find(key, name);
    if (!v) return RegRead::kMissing;
    if (v->type != RegType::kString && v->type != RegType::kExpandString) return RegRead::kWrongType;
    out = v->text;
    return RegRead::kOk;
}

RegRead RegStore::ReadDword(std::string_view key, std::string_view name, uint32_t& out) const {
    const RegValue* v = Find(key, name);
    if (!v) return RegRead::kMissing;
    if (v->type != RegType::kDword) return RegRead::kWrongType;
    out = v->dword;
    return RegRead::kOk;
}

void RegStore::CreateKey(std::string_view key) {
    if (!FindKey(key)) keys_.push_back(RegKey{std::string(key), {}});
}

RegValue& RegStore::Slot(std::string_view key, std::string_view name) {
    CreateKey(key);
    // CreateKey has just ensured the key exists, so FindKey cannot return null here.
    RegKey& k = *FindKey(key);
    for (auto& v : k.values) {
        if (EqualNoCase(v.name, name)) {
            // An existing value is reset to defaults but keeps its position and takes the spelling
            // of the name now given.
            v = RegValue{};
            v.name = std::string(name);
            return v;
        }
    }
    k.values.emplace_back();
    k.values.back().name = std::string(name);
    return k.values.back();
}

void RegStore::SetString(std::string_view key, std::string_view name, std::string_view value) {
    RegValue& v = Slot(key, name);
    v.type = RegType::kString;
    v.text = std::string(value);
}

void RegStore::SetDword(std::string_view key, std::string_view name, uint32_t value) {
    RegValue& v = Slot(key, name);
    v.type = RegType::kDword;
    v.dword = value;
}

}  // namespace tarnwell::platform
