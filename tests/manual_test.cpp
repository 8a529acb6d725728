// The manual pages are made at build time from the programs' --help texts: every
// line of those texts must come through to the page as troff shows it, every
// command of tarnwell-cli must have its part, and troff must read the pages
// without a warning (lintian reports those).
#include "support/fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <sstream>
#include <vector>

using namespace tarnwell::test;

namespace {

std::string BuildDir() {
    const char* dir = std::getenv("TARNWELL_BUILD_DIR");
    return dir ? dir : ".";
}

// The text with every run of blanks and line ends made one blank, and none at
// either end: troff refills paragraphs and indents lists its own way.
std::string Squeezed(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (std::isspace(static_cast<unsigned char>(c))) {
            if (!out.empty() && out.back() != ' ') out += ' ';
        } else {
            out += c;
        }
    }
    if (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

// The page as plain text (no hyphenation, no overstrike); troff's warnings in `warnings`.
std::string Rendered(const std::string& page, std::string& warnings) {
    const std::string groff = "groff -man -Tascii -ww -rHY=0 -rLL=300n -P-cbou '" + page + "'";
    std::string text;
    EXPECT_EQ(Shell(groff + " 2>/dev/null", &text), 0) << page;
    Shell(groff + " 2>&1 >/dev/null", &warnings);
    return text;
}

std::string Help(const std::string& program, const std::string& args) {
    std::string out;
    EXPECT_EQ(Shell("LC_ALL=C '" + BuildDir() + "/" + program + "' " + args + " 2>&1", &out), 0) << args;
    return out;
}

// Each line of `help` that is not blank, as it reads in `page`; but the "Usage:"
// line that opens it, which the page's SYNOPSIS stands for.
void ExpectEveryLineIn(const std::string& help, const std::string& page, const std::string& what) {
    std::istringstream lines(help);
    for (std::string line; std::getline(lines, line);) {
        const std::string want = Squeezed(line);
        if (want.empty() || want.starts_with("Usage: ")) continue;
        EXPECT_NE(page.find(want), std::string::npos) << what << ": missing \"" << want << '"';
    }
}

class ManualTest : public ::testing::TestWithParam<const char*> {};

TEST_P(ManualTest, SaysWhatTheHelpSays) {
    const std::string program = GetParam();
    const std::string pageFile = BuildDir() + "/packaging/" + program + ".1";
    ASSERT_TRUE(Exists(pageFile)) << pageFile;
    std::string warnings;
    const std::string page = Squeezed(Rendered(pageFile, warnings));
    EXPECT_EQ(warnings, "");

    const std::string help = Help(program, "--help");
    ExpectEveryLineIn(help, page, program + " --help");
    if (program != "tarnwell-cli") return;

    // Each command the SYNOPSIS shows: its own help, under a heading of its own.
    std::vector<std::string> commands;
    std::istringstream lines(help);
    bool synopsis = false;
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && std::isupper(static_cast<unsigned char>(line[0]))) synopsis = line == "SYNOPSIS";
        std::istringstream words(line);
        std::string first, second;
        if (synopsis && words >> first >> second && first == program && std::islower(static_cast<unsigned char>(second[0])))
            commands.push_back(second);
    }
    for (const char* known : {"preview", "clean", "trash-size", "empty-trash"})
        EXPECT_NE(std::find(commands.begin(), commands.end(), known), commands.end()) << known;
    for (const std::string& command : commands) {
        std::string heading = "TARNWELL-CLI " + command;
        for (char& c : heading) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        EXPECT_NE(page.find(heading + " tarnwell-cli " + command + " - "), std::string::npos) << heading;
        ExpectEveryLineIn(Help(program, command + " --help"), page, program + " " + command + " --help");
    }
}

#if TARNWELL_WINDOW
#define TARNWELL_PROGRAMS "tarnwell-cli", "tarnwell"
#else
#define TARNWELL_PROGRAMS "tarnwell-cli"
#endif
INSTANTIATE_TEST_SUITE_P(Programs, ManualTest, ::testing::Values(TARNWELL_PROGRAMS),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             std::string name = info.param;
                             std::erase(name, '-');
                             return name;
                         });

}  // namespace
