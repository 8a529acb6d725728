// The system's own upper-case table, the one NTFS compares names with.
#include "platform/case_fold.h"

#include "platform/win32.h"

namespace tarnwell::platform {

uint32_t UpperCase(uint32_t cp) {
    if (cp < 0x80) return (cp >= 'a' && cp <= 'z') ? cp - 32 : cp;
    wchar_t units[2];
    int n = 1;
    // Code points above the BMP become a surrogate pair: 0x1F600 gives 0xD83D then 0xDE00.
    if (cp >= 0x10000) {
        if (cp > 0x10FFFF) return cp;
        units[0] = static_cast<wchar_t>(0xD800 + ((cp - 0x10000) >> 10));
        units[1] = static_cast<wchar_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
        n = 2;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
        return cp;
    } else {
        units[0] = static_cast<wchar_t>(cp);
    }
    wchar_t upper[2];
    // A mapping that changes the unit count is refused and `cp` is returned.
    if (LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, units, n, upper, n, nullptr, nullptr, 0) != n)
        return cp;
    if (n == 1) return upper[0];
    // Only a result that is still a valid high-low pair is recombined.
    if (upper[0] < 0xD800 || upper[0] > 0xDBFF || upper[1] < 0xDC00 || upper[1] > 0xDFFF) return cp;
    return 0x10000 + ((uint32_t(upper[0]) - 0xD800) << 10) + (uint32_t(upper[1]) - 0xDC00);
}

}  // namespace tarnwell::platform
