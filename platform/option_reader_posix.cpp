#include "platform/option_reader.h"

#include <getopt.h>

namespace tarnwell::platform {

struct OptionReader::State {
    std::vector<std::string> storage;
    std::vector<char*> argv;
    std::string shortOptions;
    std::vector<std::string> longNames;
    std::vector<struct option> longOptions;
};

OptionReader::OptionReader(const std::string& program, const std::vector<std::string>& args,
                           const std::string& shortOptions, const std::vector<LongOptionSpec>& longOptions)
    : state_(std::make_unique<State>()) {
    State& s = *state_;
    // ':' first: a missing value is told apart from an unknown option.
    s.shortOptions = ":" + shortOptions;
    s.longNames.reserve(longOptions.size());
    for (const auto& o : longOptions) {
        s.longNames.push_back(o.name);
        s.longOptions.push_back(
            {s.longNames.back().c_str(), o.takesValue ? required_argument : no_argument, nullptr, o.code});
    }
    s.longOptions.push_back({nullptr, 0, nullptr, 0});
    s.storage.reserve(args.size() + 1);
    s.storage.push_back(program);
    s.storage.insert(s.storage.end(), args.begin(), args.end());
    for (auto& a : s.storage) s.argv.push_back(a.data());
    s.argv.push_back(nullptr);
    opterr = 0;
    optind = 0;  // glibc and mingw-w64: start afresh, as if never called
}

OptionReader::~OptionReader() = default;

OptionRead OptionReader::Next() {
    State& s = *state_;
    int index = -1;
    const int c = getopt_long(static_cast<int>(s.argv.size() - 1), s.argv.data(), s.shortOptions.c_str(),
                              s.longOptions.data(), &index);
    OptionRead out;
    if (c == -1) return out;
    // The word getopt just took (or part of it).
    if (optind > 0 && optind < static_cast<int>(s.argv.size())) out.word = s.argv[optind - 1];
    out.letter = static_cast<char>(optopt);
    out.kind = c == ':' ? OptionRead::kMissingValue : c == '?' ? OptionRead::kUnknown : OptionRead::kOption;
    // mingw-w64's getopt_long says a value is missing where a long option was given
    // one it does not take ("--yes=no"); glibc's, as the callers expect, that the
    // word is not an option it knows.
    if (c == ':' && out.word.starts_with("--") && out.word.find('=') != std::string::npos)
        for (const option& o : s.longOptions)
            if (o.name && o.val == optopt && o.has_arg == no_argument) out.kind = OptionRead::kUnknown;
    out.code = c;
    if (optarg) out.value = optarg;
    return out;
}

std::vector<std::string> OptionReader::Operands() const {
    // getopt_long moved the operands to the end, in their order.
    std::vector<std::string> out;
    for (int i = optind; i < static_cast<int>(state_->storage.size()); ++i) out.push_back(state_->argv[i]);
    return out;
}

}  // namespace tarnwell::platform
