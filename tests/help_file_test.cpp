/*
 * Checks where HelpFilePath finds the help page. Each case builds a fresh prefix/bin folder, then
 * puts the page beside it, puts a folder of that name there, or puts the page at the installed
 * place reached through kHelpFolderFromPrograms, and compares the returned path.
 */
#include "wizard/help_file.h"

#include "about/build_info.h"
#include "platform/folder.h"
#include "platform/paths.h"
#include "support/fixture.h"

#include <gtest/gtest.h>

using namespace tarnwell;
using namespace tarnwell::test;

// The page beside the program wins; the installed one is the fallback, named
// without ".."; with neither, the error names the one beside.
TEST(HelpFile, BesideTheProgramThenInstalled) {
    enum Found { kBeside, kInstalled };
    struct Case {
        const char* name;
        bool beside, besideIsFolder, installed;
        Found want;
    };
    for (const Case& c : {Case{"beside only", true, false, false, kBeside},
                          Case{"installed only", false, false, true, kInstalled},
                          Case{"both", true, false, true, kBeside},
                          Case{"neither", false, false, false, kBeside},
                          Case{"a folder beside", false, true, true, kInstalled}}) {
        TempDir t;
        const std::string programs = t / "prefix/bin/";
        MakeDir(programs);
        const std::string beside = JoinPath(programs, "Tarnwell.html");
        const std::string installed =
            JoinPath(JoinPath(programs, kHelpFolderFromPrograms), "Tarnwell.html");
        if (c.beside) WriteFile(beside);
        // A folder named like the page does not count as the page, so this case expects the
        // installed one.
        if (c.besideIsFolder) MakeDir(beside);
        if (c.installed) WriteFile(installed);
        // For "neither" the beside path is still returned, though no file exists there.
        EXPECT_EQ(HelpFilePath(programs), c.want == kBeside ? beside : platform::RealPath(installed)) << c.name;
    }
}
