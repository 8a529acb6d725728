#pragma once
// Found rows written out for other programs: CSV (RFC 4180) and JSON lines.
//
// Names are written with their bytes as they are. A name that is not valid UTF-8
// still comes back exactly: in CSV its bytes stand as they are (read the file as
// UTF-8 with Python's errors="surrogateescape", then os.fsencode); in JSON each
// byte that is not part of valid UTF-8 is written as the escape \udcXX (XX the
// byte), the form Python's os.fsencode turns back into that byte.
#include <cstdint>
#include <string>
#include <string_view>

#include "scan/found_file.h"

namespace tarnwell {

// "path,size,modified,mask" and ",ticked" when asked, ended by CR LF.
std::string CsvHeader(bool withTicked);
// One row in the header's order: full path, size in bytes, modified time
// (IsoUtcTime), the mask that found it, and "1"/"0" for ticked when asked.
std::string CsvRow(const FoundFileEntry& row, std::string_view mask, bool withTicked);
// {"path":...,"size":N,"modified":"...","mask":"..."} and a newline.
std::string JsonRow(const FoundFileEntry& row, std::string_view mask);

// "2026-12-17T04:00:00Z": whole seconds in UTC (earlier seconds for times before 1970
// round down too).
std::string IsoUtcTime(int64_t ns);
// A CSV field: quoted when it holds a comma, a quote, CR or LF (quotes doubled).
// One that begins with '=', '+', '-', '@', a tab or CR, which a spreadsheet would
// run as a formula, gets a "'" before it, inside quotes, so that it opens as text.
std::string CsvField(std::string_view text);
// A JSON string literal, quotes included; see above for bytes that are not UTF-8.
// Every control character (C0, DEL and C1) is written as a \u00XX escape.
std::string JsonString(std::string_view text);

}  // namespace tarnwell
