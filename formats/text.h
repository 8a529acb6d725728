#pragma once
// Small byte-string helpers shared by the file readers.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwell::platform {

// The value of a hexadecimal digit, either case; -1 for anything else.
inline int HexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

inline char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// ASCII case-insensitive equality: the rule for key, value, section and INI key names.
bool EqualNoCase(std::string_view a, std::string_view b);

// Without leading and trailing spaces and tabs.
std::string_view Trim(std::string_view s);

// Lines ended by LF, CR LF or a lone CR; a last line without an end is kept,
// an empty text gives no lines.
std::vector<std::string_view> SplitLines(std::string_view s);

// Decodes one UTF-8 sequence at s[i] (strict: no overlongs, surrogates or values
// past U+10FFFF) into `cp`; returns its length, 0 when invalid. Inline: the mask
// matcher calls it for each byte of a name that is not ASCII.
inline size_t DecodeUtf8(std::string_view s, size_t i, uint32_t& cp) {
    auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char c = b(i);
    size_t len;
    if (c < 0x80) {
        cp = c;
        return 1;
    } else if (c >= 0xC2 && c <= 0xDF) {
        len = 2;
        cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
        len = 3;
        cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        len = 4;
        cp = c & 0x07;
    } else {
        return 0;
    }
    if (i + len > s.size()) return 0;
    for (size_t k = 1; k < len; ++k) {
        if ((b(i + k) & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (b(i + k) & 0x3F);
    }
    if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return len;
}

// Which bytes of a path percent encoding writes as %XX.
enum class PercentStyle {
    // Everything but letters, digits, "-_.~/": a URI path, as .trashinfo files
    // and the journal hold them.
    kUri,
    // Only what would break a line or fool a reader: '%', control bytes, DEL,
    // bytes that are not part of valid UTF-8, and spaces at the end. Text stays
    // as a person would write it.
    kReadable,
};
// The bytes as text with the bytes of `style` written %XX (upper-case hex).
std::string PercentEncode(std::string_view bytes, PercentStyle style);
// %XX (either case) as its byte; a '%' not followed by two hex digits stays as it is.
std::string PercentDecode(std::string_view text);

// Appends the code point `cp` (at most U+10FFFF) as UTF-8.
void AppendUtf8(std::string& out, uint32_t cp);

// UTF-16LE bytes up to the first NUL unit (or the end) as UTF-8. False on an odd
// byte count or an unpaired surrogate.
bool Utf16LeToUtf8(std::string_view bytes, std::string& out);

// UTF-8 as UTF-16LE bytes, without a terminating NUL; bytes that are not UTF-8
// become U+FFFD.
std::string Utf8ToUtf16Le(std::string_view s);

}  // namespace tarnwell::platform
