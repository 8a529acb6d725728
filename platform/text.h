#pragma once
// Small byte-string helpers shared by the file readers.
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

// UTF-16LE bytes up to the first NUL unit (or the end) as UTF-8. False on an odd
// byte count or an unpaired surrogate.
bool Utf16LeToUtf8(std::string_view bytes, std::string& out);

// UTF-8 as UTF-16LE bytes, without a terminating NUL; bytes that are not UTF-8
// become U+FFFD.
std::string Utf8ToUtf16Le(std::string_view s);

}  // namespace tarnwell::platform
