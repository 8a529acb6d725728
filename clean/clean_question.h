#pragma once
// The question asked before a clean does what cannot be undone: a permanent
// delete, or emptying the Trash. Moves into the Trash or the junk folder can be
// undone and ask nothing.
#include <cstdint>
#include <string>

#include "clean/trash.h"
#include "scan/found_file.h"

namespace tarnwell {

// What the clean will take: ticked rows, less those the skip rule already left
// alone when it is on (it will again). A row left alone because a program held
// it counts: the program may have let go since, and a question had better name
// too much than too little.
struct ToDispose {
    uint64_t files = 0;
    uint64_t bytes = 0;
};
// A row the skip rule (read-only, the system's, immutable) left alone.
bool KeptBySkipRule(const FoundFileEntry& row);
ToDispose CountToDispose(const FoundFiles& rows, bool skipRule);

struct CleanQuestion {
    std::string text;    // empty: nothing to ask
    std::string action;  // the word of the button that goes ahead: "Delete", "Empty Trash and Move"
};

// "Delete 15 files (1.5 MB) permanently? This cannot be undone."; with `trash`
// (the Trash to be emptied first, as measured now) "… and empty the Trash: 3
// items, 292 KB." is part of the question.
CleanQuestion AskBeforeCleaning(int32_t method, const std::string& folder, ToDispose files,
                                const TrashContents* trash);

}  // namespace tarnwell
