/*
 * Builds JSON objects as text, one field after another, and routes command output. Say drops prose
 * when quiet or in JSON mode, while Write puts JSON lines on stdout whatever the flags.
 * TellingFrom fills a Telling from the parsed options.
 */
#include "cli/telling.h"

#include <cstdio>

#include "scan/found_export.h"

namespace tarnwell::cli {

void JsonObject::Key(std::string_view key) {
    // text_ starts as "{", so a size above one means a field is already there. The second field
    // therefore gets a leading comma, e.g. {"a":1,"b":2, and Json() adds the closing brace.
    if (text_.size() > 1) text_ += ',';
    text_ += JsonString(key);
    text_ += ':';
}

JsonObject& JsonObject::Text(std::string_view key, std::string_view value) {
    Key(key);
    text_ += JsonString(value);
    return *this;
}

JsonObject& JsonObject::Number(std::string_view key, int64_t value) {
    Key(key);
    text_ += std::to_string(value);
    return *this;
}

JsonObject& JsonObject::Flag(std::string_view key, bool value) {
    Key(key);
    text_ += value ? "true" : "false";
    return *this;
}

JsonObject& JsonObject::Raw(std::string_view key, std::string_view json) {
    Key(key);
    text_ += json;
    return *this;
}

void Telling::Say(const std::string& line) const {
    if (quiet || json) return;
    std::printf("%s\n", Printable(line).c_str());
}

void Telling::Write(const JsonObject& object) const { std::fputs(object.Line().c_str(), stdout); }

Telling TellingFrom(const ParsedArgs& args) {
    Telling telling;
    telling.quiet = args.Has(kQuietOption.name);
    telling.verbose = args.Has(kVerboseOption.name);
    if (telling.quiet && telling.verbose) throw UsageError("--quiet and --verbose exclude each other");
    if (args.Has(kFormatOption.name)) {
        // When --format is given several times, the last value wins.
        const std::string format = args.Values(kFormatOption.name).back();
        if (format != "text" && format != "json")
            throw UsageError("--format takes text or json, not '" + format + "'");
        telling.json = format == "json";
    }
    return telling;
}

}  // namespace tarnwell::cli
