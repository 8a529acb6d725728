#pragma once
// How the commands that act (clean, undo, trash-size, empty-trash) tell what they
// did: quietly, as usual, file by file; as prose or as JSON lines.
#include <cstdint>
#include <string>
#include <string_view>

#include "cli/options.h"

namespace tarnwell::cli {

inline constexpr KnownOption kQuietOption{"--quiet", false, 'q'};
inline constexpr KnownOption kVerboseOption{"--verbose", false, 'v'};
inline constexpr KnownOption kFormatOption{"--format", true};

// One JSON object, written one field after another in the order given.
class JsonObject {
public:
    JsonObject& Text(std::string_view key, std::string_view value);
    JsonObject& Number(std::string_view key, int64_t value);
    JsonObject& Flag(std::string_view key, bool value);
    // `json` is already JSON (an array, an object, null).
    JsonObject& Raw(std::string_view key, std::string_view json);
    std::string Json() const { return text_ + "}"; }
    // As a line of JSON lines.
    std::string Line() const { return Json() + "\n"; }

private:
    void Key(std::string_view key);
    std::string text_ = "{";
};

struct Telling {
    bool quiet = false;    // only errors
    bool verbose = false;  // a line per file
    bool json = false;     // JSON lines on stdout in place of prose

    // A line of prose for stdout: not when quiet, nor in JSON.
    void Say(const std::string& line) const;
    // A JSON line for stdout.
    void Write(const JsonObject& object) const;
};

// -q/--quiet, -v/--verbose and --format text|json of `args`. Throws UsageError
// for both -q and -v, or another format.
Telling TellingFrom(const ParsedArgs& args);

}  // namespace tarnwell::cli
