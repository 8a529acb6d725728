#pragma once
// Undo of the last clean: every file its journal (clean/journal.h) records goes
// back from the Trash or the junk folder to the path it had.
//
// A file goes back only when what is in the Trash or the junk folder under its
// recorded name is still the very file moved there (device, inode and birth time,
// or size and modification time where no birth time is kept), only into the very
// folder it came from, reached from the selected place as the clean reached it (a
// folder gone or replaced leaves the file where it is), and never over anything: a
// name taken meanwhile leaves the file where it is. A line whose move never
// happened (the file is at its path) needs nothing. Across
// file systems it is copied back as the clean copied it (MoveCheckedEntry); a
// copy that an undo killed midway left at its path (the same bytes, the size and
// modification time the journal records) counts as back, and what it was copied
// from goes. The
// .trashinfo of each file taken out of the Trash goes with it. A file that is not
// where the journal says is reported, never looked for elsewhere.
//
// Afterwards the journal keeps only the files that may still go back later (name
// taken, folder gone, a failure); those gone for good are dropped from it.
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "clean/journal.h"

namespace tarnwell {

struct UndoOutcome {
    int32_t method = -1;  // the undone clean's CleanMethod; -1 when none is recorded
    int32_t restored = 0;
    // Found at their path already (taken out of the Trash by hand, or by an undo
    // killed before it could note it): the same file, so nothing to do.
    int32_t alreadyBack = 0;
    struct NotRestored {
        std::string path;    // where it was
        std::string reason;  // "a file of that name is there now; it stays in the Trash"
    };
    std::vector<NotRestored> notRestored;
    // The journal is of another clean than the one asked for: nothing was done.
    bool otherClean = false;
    // Why there was nothing to put back (NothingToUndoText); empty when there was.
    std::string nothing;
    // Why the journal could not be read or written back; empty when all went well.
    std::string problem;
    int32_t left = 0;  // files the journal still holds for a later undo
};

struct UndoOptions {
    // When given and cleared (from any thread), the undo ends after the file in
    // hand; the files not reached stay in the journal.
    const std::atomic<bool>* running = nullptr;
    // Undo only the clean whose journal started then (JournalInfo::started); 0:
    // whichever clean is the last.
    int64_t clean = 0;
    // Told of each file as it is put back at `record.from`.
    std::function<void(const Placement& record)> restored = {};
};

UndoOutcome UndoLastClean(const UndoOptions& options = {});

// Copies that a clean into a junk folder on another file system left beside their
// sources when it was killed after linking a batch in and before removing its
// sources (the same bytes at both places): removed from the junk folder, so that
// each file is in one place before a new clean replaces the journal that knows
// them. The number removed.
int32_t RemoveCopiesLeftTwice();

// A path for a message: at most a few hundred bytes, its middle cut out.
std::string ShortPath(std::string_view path);

// Why `journal` holds nothing to undo, for the user; empty when it holds something.
std::string NothingToUndoText(const Journal& journal);
// What an undo of `journal` would do: "Put back 3 files, 12 KB, from the Trash".
std::string UndoSummary(const Journal& journal);
// The answer of an undo: "Restored: N", "Already back: K" when some were,
// "Not restored: M" when some were not, and a line on the journal's problem; or
// why there was nothing to undo.
std::vector<std::string> UndoAnswer(const UndoOutcome& outcome);
// The answer of an undo in one line, for the status and the report's bar:
// "Restored 3 files", "Restored 1 file; 1 already back; 2 not restored", or why
// nothing was put back. A journal's problem beside files restored is left to
// UndoAnswer's lines.
std::string UndoOutcomeText(const UndoOutcome& outcome);

}  // namespace tarnwell
