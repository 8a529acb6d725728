#include "clean/clean_question.h"

#include <gtest/gtest.h>

#include "clean/disposal_outcome.h"
#include "settings/settings.h"

using namespace tarnwell;

namespace {

// The question names the act and what it takes; a move that empties nothing asks nothing.
TEST(CleanQuestion, NamesWhatCannotBeUndone) {
    const TrashContents trash{3, 299008};
    struct Case {
        int32_t method;
        ToDispose files;
        const TrashContents* trash;
        const char *text, *action;
    };
    for (const Case& c : {
             Case{kDeletePermanently, {15, 1572864}, nullptr,
                  "Delete 15 files (1.5 MB) permanently? This cannot be undone.", "Delete"},
             Case{kDeletePermanently, {1, 10}, &trash,
                  "Delete 1 file (10 bytes) permanently and empty the Trash: 3 items, 292 KB? This cannot be undone.",
                  "Empty Trash and Delete"},
             Case{kMoveToRecycleBin, {1204, 40055604}, &trash,
                  "Move 1,204 files (38.2 MB) to the Trash and empty the Trash: 3 items, 292 KB? Emptying the Trash "
                  "cannot be undone; it is emptied first, so the files moved stay in it.",
                  "Empty Trash and Move"},
             Case{kMoveToFolder, {2, 2048}, &trash,
                  "Move 2 files (2 KB) into /j and empty the Trash: 3 items, 292 KB? Emptying the Trash cannot be "
                  "undone; it is emptied first, so the files moved stay in it.",
                  "Empty Trash and Move"},
             Case{kDeletePermanently, {0, 0}, &trash, "Empty the Trash: 3 items, 292 KB? This cannot be undone.",
                  "Empty Trash"},
             Case{kMoveToFolder, {0, 0}, &trash, "Empty the Trash: 3 items, 292 KB? This cannot be undone.",
                  "Empty Trash"},
             Case{kDeletePermanently, {0, 0}, nullptr, "", ""},
             Case{kMoveToRecycleBin, {5, 5}, nullptr, "", ""},
             Case{kMoveToFolder, {5, 5}, nullptr, "", ""},
         }) {
        const CleanQuestion q = AskBeforeCleaning(c.method, "/j", c.files, c.trash);
        EXPECT_EQ(q.text, c.text);
        EXPECT_EQ(q.action, c.action);
    }
}

// Rows the skip rule left alone stay ticked but are not counted while the rule is
// on (they will be left alone again); with it off they go, and so may a row a
// program held.
TEST(CleanQuestion, CountsOnlyWhatWillGo) {
    FoundFiles rows(5);
    rows[0].size = 100;
    rows[1].size = 20;
    rows[1].ticked = false;
    rows[2].size = 3;
    rows[2].skipped = SkipReason::ReadOnly;
    rows[3].size = 4000;
    rows[4].size = 50000;
    rows[4].skipped = SkipReason::InUse;
    ToDispose counted = CountToDispose(rows, true);
    EXPECT_EQ(counted.files, 3u);
    EXPECT_EQ(counted.bytes, 54100u);
    counted = CountToDispose(rows, false);
    EXPECT_EQ(counted.files, 4u);
    EXPECT_EQ(counted.bytes, 54103u);
}

}  // namespace
