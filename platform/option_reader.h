#pragma once
// The GNU reading of a command line (getopt_long): options in any order among
// the operands, long names abbreviated to any unambiguous beginning, short ones
// bundled, "--" before operands that begin with '-'. The caller gives the
// options and tells the user what went wrong.
//
// POSIX implementation: option_reader_posix.cpp.
#include <memory>
#include <string>
#include <vector>

namespace tarnwell::platform {

struct LongOptionSpec {
    std::string name;  // without the leading "--"
    bool takesValue = false;
    int code;  // what Next answers for it; above 255, past every short option's letter
};

// One step of the reading.
struct OptionRead {
    // kEnd: no option left; kMissingValue, kUnknown: the option in `word` (or the
    // letter `letter`) is not to be had; kOption: `code` was given.
    enum Kind { kEnd, kOption, kMissingValue, kUnknown } kind = kEnd;
    int code = 0;        // a short option's letter, or LongOptionSpec::code
    std::string value;   // its value, for one that takes a value
    std::string word;    // the word the option came in ("--older=3"), empty when unknown
    char letter = 0;     // the short option's letter, for a message
};

class OptionReader {
public:
    // `args` without the program's name. `shortOptions` as getopt takes them: each
    // letter, followed by ':' when it takes a value.
    OptionReader(const std::string& program, const std::vector<std::string>& args, const std::string& shortOptions,
                 const std::vector<LongOptionSpec>& longOptions);
    ~OptionReader();
    OptionReader(const OptionReader&) = delete;
    OptionReader& operator=(const OptionReader&) = delete;

    OptionRead Next();
    // The operands in their order, once Next has answered kEnd.
    std::vector<std::string> Operands() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace tarnwell::platform
