/*
 * Counts the files and bytes a clean will take from the ticked rows, then turns that count and any
 * Trash to be emptied into a question text and a button word. An empty text means the clean asks
 * nothing.
 */
#include "clean/clean_question.h"

#include "clean/cleaner.h"
#include "scan/status_text.h"
#include "settings/settings.h"

namespace tarnwell {

bool KeptBySkipRule(const FoundFileEntry& row) {
    // Any skip reason except InUse counts as kept, the keep list's Kept included.
    return row.skipped != SkipReason::None && row.skipped != SkipReason::InUse;
}

ToDispose CountToDispose(const FoundFiles& rows, bool skipRule) {
    ToDispose out;
    for (const FoundFileEntry& row : rows)
        if (row.ticked && !(skipRule && KeptBySkipRule(row))) {
            ++out.files;
            out.bytes += row.size;
        }
    return out;
}

CleanQuestion AskBeforeCleaning(int32_t method, const std::string& folder, ToDispose files,
                                const TrashContents* trash) {
    // A permanent delete of zero files is no delete, so with no Trash to empty nothing is asked.
    const bool deleting = method == kDeletePermanently && files.files > 0;
    if (!deleting && !trash) return {};
    const std::string what =
        (files.files == 1 ? "1 file (" : GroupedCount(files.files) + " files (") + ShortSizeText(files.bytes) + ")";
    std::string text;
    std::string action;
    // Only the Trash is to be emptied, e.g. "Empty the Trash: 3 items, 292 KB? This cannot be
    // undone."
    if (files.files == 0) {
        text = "Empty the Trash";
        action = "Empty Trash";
    } else if (method == kDeletePermanently) {
        text = "Delete " + what + " permanently";
        action = trash ? "Empty Trash and Delete" : "Delete";
    } else {
        text = "Move " + what + (method == kMoveToRecycleBin ? " to the Trash" : " into " + folder);
        action = "Empty Trash and Move";
    }
    if (trash) {
        text += files.files == 0 ? ": " : " and empty the Trash: ";
        text += GroupedCount(trash->items) + (trash->items == 1 ? " item, " : " items, ") + ShortSizeText(trash->bytes);
    }
    // Only a move into the Trash or folder leaves its files undoable, so only a move that also
    // empties the Trash gets the longer note.
    text += deleting || files.files == 0
                ? "? This cannot be undone."
                : "? Emptying the Trash cannot be undone; it is emptied first, so the files moved stay in it.";
    return {text, action};
}

}  // namespace tarnwell
