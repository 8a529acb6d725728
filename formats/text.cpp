/*
 * Byte-string helpers for the file readers: case-blind name comparison, trimming, line splitting,
 * conversion between UTF-8 and UTF-16LE, and percent encoding of paths. Utf8ToUtf16Le validates
 * with DecodeUtf8 from the header and emits units through AppendUnit, while Utf16LeToUtf8
 * assembles code points and writes them through AppendUtf8. No state is shared; each function
 * works only on its arguments.
 */
#include "formats/text.h"

#include <algorithm>
#include <cstdint>

namespace tarnwell::platform {

bool EqualNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
    return true;
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

std::vector<std::string_view> SplitLines(std::string_view s) {
    std::vector<std::string_view> lines;
    size_t start = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '\n' && s[i] != '\r') continue;
        lines.push_back(s.substr(start, i - start));
        // A CR followed directly by LF is one line end, so "a\r\nb" gives "a" and "b" with no
        // empty line between them.
        if (s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n') ++i;
        start = i + 1;
    }
    // Text that ends with a line end adds no empty last line: "a\n" gives only "a".
    if (start < s.size()) lines.push_back(s.substr(start));
    return lines;
}

void AppendUtf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        // Four bytes from U+10000 up; for example, 0x1F600 becomes F0 9F 98 80.
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

namespace {
void AppendUnit(std::string& out, uint32_t unit) {
    out.push_back(static_cast<char>(unit & 0xFF));
    out.push_back(static_cast<char>(unit >> 8));
}
}  // namespace

bool Utf16LeToUtf8(std::string_view bytes, std::string& out) {
    out.clear();
    if (bytes.size() % 2 != 0) return false;
    // Little-endian: the bytes 0x41, 0x00 give the unit 0x41.
    auto unit = [&](size_t k) {
        return static_cast<uint32_t>(static_cast<unsigned char>(bytes[k])) |
               (static_cast<uint32_t>(static_cast<unsigned char>(bytes[k + 1])) << 8);
    };
    for (size_t i = 0; i < bytes.size(); i += 2) {
        uint32_t u = unit(i);
        // A NUL unit ends the string, and the bytes after it are not examined, even if they are
        // invalid.
        if (u == 0) break;
        if (u >= 0xD800 && u <= 0xDBFF) {
            // A high surrogate needs a whole low unit after it at i+2 and i+3. For D83D DE00:
            // 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
            if (i + 3 >= bytes.size()) return false;
            uint32_t lo = unit(i + 2);
            if (lo < 0xDC00 || lo > 0xDFFF) return false;
            AppendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00));
            // Skips the low unit; the loop step adds the other 2.
            i += 2;
        } else if (u >= 0xDC00 && u <= 0xDFFF) {
            return false;
        } else {
            AppendUtf8(out, u);
        }
    }
    return true;
}

std::string Utf8ToUtf16Le(std::string_view s) {
    std::string out;
    for (size_t i = 0; i < s.size();) {
        uint32_t cp;
        size_t n = DecodeUtf8(s, i, cp);
        // Each byte that does not start a valid sequence is consumed alone and becomes one U+FFFD.
        if (n == 0) {
            cp = 0xFFFD;
            n = 1;
        }
        i += n;
        if (cp >= 0x10000) {
            cp -= 0x10000;
            // 0x1F600 - 0x10000 = 0xF600 gives the units D800 + 0x3D = D83D and DC00 + 0x200 =
            // DE00.
            AppendUnit(out, 0xD800 + (cp >> 10));
            AppendUnit(out, 0xDC00 + (cp & 0x3FF));
        } else {
            AppendUnit(out, cp);
        }
    }
    return out;
}

std::string PercentEncode(std::string_view bytes, PercentStyle style) {
    static const char hex[] = "0123456789ABCDEF";
    size_t plainEnd = bytes.size();  // spaces from here on are written %20 (kReadable)
    if (style == PercentStyle::kReadable)
        while (plainEnd > 0 && bytes[plainEnd - 1] == ' ') --plainEnd;
    std::string out;
    out.reserve(bytes.size());
    for (size_t i = 0; i < bytes.size();) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        size_t run = 1;  // bytes taken as they are
        bool plain;
        if (style == PercentStyle::kUri) {
            plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                    c == '_' || c == '.' || c == '~' || c == '/';
        } else if (c >= 0x80) {
            uint32_t cp;
            // A valid multibyte sequence is copied whole; a byte that fails is written as %XX
            // alone, and decoding starts again at the next byte.
            run = DecodeUtf8(bytes, i, cp);
            plain = run > 0;
            if (!plain) run = 1;
        } else {
            plain = c >= 0x20 && c != 0x7F && c != '%' && !(c == ' ' && i >= plainEnd);
        }
        if (plain) {
            out.append(bytes, i, run);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
        i += run;
    }
    return out;
}

std::string PercentDecode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        // find returns npos when there is no further '%'; min clamps it to the size, so the rest
        // of the text is appended.
        const size_t percent = std::min(text.find('%', i), text.size());
        out.append(text, i, percent - i);  // the run up to it, as it is
        i = percent;
        if (i == text.size()) break;
        // Two characters must follow the '%'. Otherwise the '%' is kept and scanning resumes after
        // it, so "%%41" gives "%A" and "%4" stays "%4".
        if (i + 2 < text.size() && HexDigitValue(text[i + 1]) >= 0 && HexDigitValue(text[i + 2]) >= 0) {
            out += static_cast<char>(HexDigitValue(text[i + 1]) * 16 + HexDigitValue(text[i + 2]));
            i += 3;
        } else {
            out += '%';
            ++i;
        }
    }
    return out;
}

}  // namespace tarnwell::platform
