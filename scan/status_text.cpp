#include "scan/status_text.h"

#include <algorithm>
#include <climits>
#include <clocale>
#include <cstdio>
#include <iterator>

namespace tarnwell {

std::string KeptByKeepListText(uint32_t kept) { return "Kept by the keep list: " + std::to_string(kept); }

std::string FilesFoundText(uint32_t filesFound) { return "Files found: " + std::to_string(filesFound); }

std::string FormatKiloBytes(uint64_t bytes, std::string_view groupSeparator, std::string_view decimalPoint) {
    // bytes / 1024 written out exactly: the whole KiB, then ten decimals, as
    // 1/1024 = 0.0009765625. Rounding the digits, not a double, keeps halves going
    // up (128 bytes are 0.13 KiB).
    char frac[16];
    std::snprintf(frac, sizeof frac, "%010llu", static_cast<unsigned long long>(bytes % 1024 * 9765625));
    std::string digits = std::to_string(bytes / 1024) + frac;
    size_t whole = digits.size() - 10;
    // Two decimals, but no more than twelve significant digits in all.
    const size_t keep = std::min<size_t>(whole + 2, 12);
    const bool up = digits[keep] >= '5';
    digits.resize(keep);
    for (size_t i = keep; up && i-- > 0;) {
        if (digits[i] != '9') {
            ++digits[i];
            break;
        }
        digits[i] = '0';
        if (i == 0) {
            digits.insert(digits.begin(), '1');
            ++whole;
        }
    }
    if (whole > 12) {
        // d.ddddddddddd, trailing zeros dropped: "4.50359962737E15".
        std::string mant = digits.substr(0, 12);
        while (mant.size() > 1 && mant.back() == '0') mant.pop_back();
        if (mant.size() > 1) mant.insert(1, decimalPoint);
        return mant + "E" + std::to_string(whole - 1);
    }
    std::string out;
    for (size_t i = 0; i < whole; ++i) {
        if (i > 0 && (whole - i) % 3 == 0) out += groupSeparator;
        out += digits[i];
    }
    out += decimalPoint;
    out += digits.substr(whole);
    out.resize(out.size() + (whole + 2 - digits.size()), '0');
    return out;
}

std::string FilesSizeText(uint64_t foundBytes, std::string_view groupSeparator, std::string_view decimalPoint) {
    return "Files size: " + FormatKiloBytes(foundBytes, groupSeparator, decimalPoint) + "Kb";
}

std::string GroupedCount(uint64_t n) {
    const std::string digits = std::to_string(n);
    std::string out;
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}

std::string ShortSizeText(uint64_t bytes) {
    // Whole units and tenths cut, not rounded, like the other sizes the window
    // shows ("Files size:", the Trash's "KBytes"), so that figures side by side agree.
    if (bytes < 1024) return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
    if (bytes < 1024 * 1024) return std::to_string(bytes / 1024) + " KB";
    static constexpr const char* kUnits[] = {"MB", "GB", "TB", "PB", "EB"};
    unsigned unit = 0;
    uint64_t scale = uint64_t{1} << 20;
    while (unit + 1 < std::size(kUnits) && bytes / scale >= 1024) {
        scale <<= 10;
        ++unit;
    }
    // The remainder times ten stays below 2^64 up to EB.
    const uint64_t tenths = bytes % scale * 10 / scale;
    return GroupedCount(bytes / scale) + "." + std::to_string(tenths) + " " + kUnits[unit];
}

std::string FilesAndSizeText(uint64_t files, uint64_t bytes) {
    return GroupedCount(files) + (files == 1 ? " file, " : " files, ") + ShortSizeText(bytes);
}

NumberSeparators CurrentNumberSeparators() {
    NumberSeparators s;
    const lconv* lc = std::localeconv();
    if (!lc) return s;
    if (lc->decimal_point && *lc->decimal_point) s.decimal = lc->decimal_point;
    if (lc->thousands_sep && lc->grouping && *lc->grouping > 0 && *lc->grouping != CHAR_MAX)
        s.group = lc->thousands_sep;
    return s;
}

}  // namespace tarnwell
