/*
 * Turns found rows into CSV and JSON-lines text: CsvRow and JsonRow build one line from a row's
 * native full path, size, modification time and mask, using the escapers CsvField and JsonString
 * and the formatter IsoUtcTime. IsoUtcTime uses floor division, so times before 1970 fall in the
 * right second and day. Each function returns a new string and keeps no state.
 */
#include "scan/found_export.h"

#include <cstdio>

#include "formats/text.h"
#include "platform/paths.h"

namespace tarnwell {

namespace {

// Days since 1970-01-01 as a civil date (proleptic Gregorian).
void CivilFromDays(int64_t z, int64_t& y, unsigned& m, unsigned& d) {
    // Trace for day 0: z=719468, era=4, doe=135080, yoe=369, y=1969, doy=306, mp=10, d=1; mp
    // counts months from March, so m=1 and y becomes 1970, giving 1970-01-01.
    z += 719468;
    // Floor division into eras of 146097 days (each adding 400 years to y), so a negative z lands
    // in the era below.
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    y = static_cast<int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    if (m <= 2) ++y;
}

// Rounds toward minus infinity where / truncates: FloorDiv(-1, 1000000000) is -1, since the
// quotient 0 has a nonzero remainder of opposite sign, so -1 ns prints as 1969-12-31T23:59:59Z.
int64_t FloorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

}  // namespace

std::string IsoUtcTime(int64_t ns) {
    const int64_t secs = FloorDiv(ns, 1000000000);
    const int64_t days = FloorDiv(secs, 86400);
    // Always 0 to 86399, thanks to the floor division above.
    const int64_t inDay = secs - days * 86400;
    int64_t y;
    unsigned m, d;
    CivilFromDays(days, y, m, d);
    char buf[48];
    std::snprintf(buf, sizeof buf, "%04lld-%02u-%02uT%02lld:%02lld:%02lldZ", static_cast<long long>(y), m, d,
                  static_cast<long long>(inDay / 3600), static_cast<long long>(inDay / 60 % 60),
                  static_cast<long long>(inDay % 60));
    return buf;
}

std::string CsvField(std::string_view text) {
    // A spreadsheet runs a cell beginning with one of these as a formula; a quote
    // before it makes the cell text.
    const bool formula = !text.empty() && std::string_view("=+-@\t\r").find(text[0]) != std::string_view::npos;
    // Quoting is needed only for a formula start or one of these bytes; "abc" comes back
    // unchanged.
    if (!formula && text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
    // For "=1+1" the result is "'=1+1" inside double quotes; the apostrophe sits within the
    // quotes.
    std::string out = formula ? "\"'" : "\"";
    for (char c : text) {
        // Each quote is doubled: a"b becomes "a""b".
        if (c == '"') out += '"';
        out += c;
    }
    return out + '"';
}

std::string JsonString(std::string_view text) {
    static const char kHex[] = "0123456789abcdef";
    std::string out = "\"";
    for (size_t i = 0; i < text.size();) {
        const auto b = static_cast<unsigned char>(text[i]);
        uint32_t cp;
        const size_t len = platform::DecodeUtf8(text, i, cp);
        if (len == 0) {
            out += "\\udc";
            out += kHex[b >> 4];
            out += kHex[b & 15];
            ++i;
            continue;
        }
        if (b == '"' || b == '\\') {
            out += '\\';
            out += static_cast<char>(b);
        } else if (b < 0x20 || b == 0x7f || (cp >= 0x80 && cp <= 0x9f)) {
            out += "\\u00";
            out += kHex[cp >> 4];
            out += kHex[cp & 15];
        } else {
            out.append(text.substr(i, len));
        }
        i += len;
    }
    return out + '"';
}

// Lines end in CR LF, as the header and every row do.
std::string CsvHeader(bool withTicked) { return withTicked ? "path,size,modified,mask,ticked\r\n" : "path,size,modified,mask\r\n"; }

std::string CsvRow(const FoundFileEntry& row, std::string_view mask, bool withTicked) {
    // The path goes through NativePath before quoting; the size is in plain bytes, not the Kb of
    // sizeText.
    std::string line = CsvField(NativePath(row.fullPath())) + ',' + std::to_string(row.size) + ',' + IsoUtcTime(row.modifiedNs) +
                       ',' + CsvField(mask);
    if (withTicked) line += row.ticked ? ",1" : ",0";
    return line + "\r\n";
}

std::string JsonRow(const FoundFileEntry& row, std::string_view mask) {
    // The time is plain ASCII, so it is quoted directly; each object ends in a bare newline.
    return "{\"path\":" + JsonString(NativePath(row.fullPath())) + ",\"size\":" + std::to_string(row.size) + ",\"modified\":\"" +
           IsoUtcTime(row.modifiedNs) + "\",\"mask\":" + JsonString(mask) + "}\n";
}

}  // namespace tarnwell
