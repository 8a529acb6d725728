// tarnwell-cli's option parsing: the GNU conventions users type without thinking.
#include "cli/options.h"

#include <gtest/gtest.h>

#include <sstream>

namespace tarnwell::cli {
namespace {

// Each entry is a long name, whether it takes a value, and an optional short letter;
// '--paths-only' has neither value nor letter, so only its name or an unambiguous prefix such as
// '--pa' reaches it.
const std::vector<KnownOption> kAccepted = {kMaskOption,         kOlderThanOption, {"--one-file-system", false, 'x'},
                                        {"--paths-only"},    kNulOption,       {"--method", true, 'm'},
                                        kYesOption};

// The options as "name=value" words, then "|", then the operands; or the message
// of the usage error.
std::string Parsed(const std::vector<std::string>& args) {
    // ParseArgs throws UsageError at the first bad word, so a case sees either the full rendering
    // or only the message, never both.
    try {
        ParsedArgs p = ParseArgs(args, kAccepted);
        std::ostringstream out;
        if (p.help) out << "help ";
        // Options keep the order and repeats they were given in, and a flag has an empty value, so
        // '--yes' renders as '--yes='.
        for (const auto& [name, value] : p.options) out << name << "=" << value << " ";
        // With no operands the rendering ends at '|', as in '-0= --yes= --one-file-system= |'.
        out << "|";
        for (const auto& o : p.operands) out << " " << o;
        return out.str();
    } catch (const UsageError& e) {
        return std::string("error: ") + e.what();
    }
}

struct ParseCase {
    std::vector<std::string> args;
    std::string parsed;
};

TEST(CliOptions, ParsesAsGnuToolsDo) {
    // '-ym delete' shows bundling: y is a flag, and m needs a value but has nothing left in its
    // word, so it takes the next word; '-mfolder' takes the rest of its own word instead.
    const ParseCase cases[] = {
        {{"--mask", "*.tmp", "/a"}, "--mask=*.tmp | /a"},
        {{"--mask=*.tmp", "--mask=", "/a"}, "--mask=*.tmp --mask= | /a"},
        {{"/a", "--yes", "/b"}, "--yes= | /a /b"},
        {{"-y0", "/a"}, "--yes= -0= | /a"},
        {{"-0y", "-x"}, "-0= --yes= --one-file-system= |"},
        {{"-mfolder", "-m", "recycle"}, "--method=folder --method=recycle |"},
        {{"-ym", "delete"}, "--yes= --method=delete |"},
        {{"--older", "3", "--pa", "--one"}, "--older-than=3 --paths-only= --one-file-system= |"},
        {{"--me=delete"}, "--method=delete |"},
        {{"--mask", "-x", "--", "-y", "--mask"}, "--mask=-x | -y --mask"},
        {{"-", "--he"}, "help | -"},
        {{"-h"}, "help |"},
        {{"--m", "x"}, "error: option '--m' is ambiguous; it could be --mask, --method"},
        {{"--nothing"}, "error: unknown option '--nothing'"},
        {{"-q"}, "error: unknown option '-q'"},
        {{"-yq"}, "error: unknown option '-q'"},
        {{"--mask"}, "error: option '--mask' needs a value"},
        {{"--ma"}, "error: option '--mask' needs a value"},
        {{"-m"}, "error: option '--method' needs a value"},
        {{"--yes=no"}, "error: option '--yes' takes no value"},
        {{"--pa=1"}, "error: option '--paths-only' takes no value"},
    };
    for (const auto& c : cases) {
        std::string args;
        // Quoting each word makes empty words and blanks visible in a failure message.
        for (const auto& a : c.args) args += "'" + a + "' ";
        EXPECT_EQ(Parsed(c.args), c.parsed) << args;
    }
}

// Each call starts afresh: what an earlier call left does not leak into the next.
TEST(CliOptions, EachCallStartsAfresh) {
    EXPECT_EQ(Parsed({"-y", "/a", "--bad"}), "error: unknown option '--bad'");
    EXPECT_EQ(Parsed({"-y0"}), "--yes= -0= |");
    // An option that comes after an operand still counts as an option.
    EXPECT_EQ(Parsed({"/a", "-0"}), "-0= | /a");
}

}  // namespace
}  // namespace tarnwell::cli
