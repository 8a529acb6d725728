#pragma once
// The work of Clean Now! over the list of files found. Plain engine code: the
// window runs it on a worker thread and hears about it through the callback.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "clean/disposal_outcome.h"
#include "clean/journal.h"
#include "platform/folder.h"
#include "platform/mounts.h"
#include "platform/processes.h"
#include "scan/found_file.h"
#include "scan/kept_paths.h"
#include "settings/settings.h"

namespace tarnwell {

// Files one mask's rows disposed of.
struct MaskTally {
    uint32_t files = 0;
    uint64_t bytes = 0;
};

struct CleanCounters {
    int32_t processedCount = 0;  // files disposed of
    uint64_t processedBytes = 0; // their sizes added up
    uint64_t processedKB = 0;    // processedBytes in whole kilobytes
    int32_t notReached = 0;      // ticked files not reached before a Stop
    int32_t notProcessed = 0;    // ticked files whose disposal failed
    int32_t skipped = 0;         // ticked files left alone by the skip rule
    int32_t keptByKeepList = 0;  // of them, those the keep list holds since the scan
    bool refused = false;        // an unknown method: nothing was touched
    bool trashEmptied = false;   // the Trash was emptied first
    uint64_t trashLeft = 0;      // entries that emptying left behind
    std::vector<MaskTally> byMask;  // indexed by the rows' `mask`; may end before the last mask
    JournalInfo journal;         // the journal that makes the clean undoable (clean/journal.h)
};

// Delete, Trash or junk folder.
bool IsKnownMethod(int32_t method);
// "Unknown cleaning method 7: choose one " and `where`, as "on the Clean page".
std::string UnknownMethodText(int32_t method, std::string_view where);

// Called with the bar's position and maximum: first (0, ticked count), then as
// each file's disposal ends (moves to another file system end a batch at a time).
// Called once per file: throttle in the receiver.
using CleanProgress = std::function<void(int32_t position, int32_t maximum)>;

// Empties the Trash first when config.recycle is set, then disposes of every
// ticked row by config.method, top to bottom. Rows disposed of are removed (in
// one pass at the end, the rest keep their order); a row whose disposal failed
// stays, unticked, with the reason in `failure`/`failureErrno` (under the skip
// rule also a folder that cannot be opened or a status that cannot be read); a
// row the skip rule left alone stays ticked with its reason in `skipped`, and so
// does a row whose file a running program holds open or mapped, whatever
// config.skip says (asked once, just before the first disposal);
// unticked rows stay as they were. Later rows of a file already disposed of in
// this run (same name in the same folder, reached twice) are counted and removed
// with it. A method other than delete, Trash or junk folder is refused: nothing
// is touched, not even the Trash, and `refused` is set: the clean is not done.
// Each file moved into the Trash or the junk folder is recorded in the journal of
// the last clean just before it moves; a clean with ticked rows whose journal
// cannot be written throws Error before it touches anything, Trash included (a
// permanent delete goes ahead once the last clean's journal is gone), and one
// whose journal stops taking lines midway ends there (`journal.err`).
// Options, all optional: name them where they are given,
// `CleanFoundFiles(rows, config, {.trashMounts = &mounts})`.
struct CleanOptions {
    CleanProgress progress = {};
    // The file systems whose trashes are emptied besides the home trash (all
    // mounted ones when null).
    const std::vector<platform::MountInfo>* trashMounts = nullptr;
    // When given and cleared (from any thread), the loop ends after the file in
    // hand (after the batch in hand of moves to another file system); the rows
    // not reached stay as they were.
    const std::atomic<bool>* running = nullptr;
    // Dispose of files that running programs hold too.
    bool includeInUse = false;
    // Told of each row as its file is disposed of, with where a move took it (an
    // empty Placement for a delete); in a dry run, of each row that would go.
    std::function<void(const FoundFileEntry& row, const Placement& placed)> disposed = {};
    // Decide and touch nothing: each row goes through the in-use check and the skip
    // rule, and its folder and identity are checked as before a disposal, but no
    // file is disposed of, no journal is begun and the Trash is not emptied. The
    // counters and the rows' reasons are those of a clean; the rows all stay.
    bool dryRun = false;
    // The keep list, as the last guard: a ticked row whose path it covers (added
    // after the scan) is left alone like a skipped one, SkipReason::Kept.
    std::shared_ptr<const KeptPaths> keep = nullptr;
};
CleanCounters CleanFoundFiles(FoundFiles& files, const Config& config, const CleanOptions& options = {});

// What the skip rule says of a file: the reason to leave it alone (None when
// the rule lets it go), or the errno of a status that could not be read.
struct Protection {
    SkipReason reason = SkipReason::None;
    int err = 0;
};
// The skip rule for a file in `dirFd`: read-only (owner write bit clear),
// belonging to the system (owner uid below `uidMin`) or immutable/append-only.
Protection ProtectionOf(int dirFd, const std::string& name, uint32_t uidMin);
// The same rule from a status already read.
Protection ProtectionOf(const platform::FileStatus& st, int dirFd, const std::string& name, uint32_t uidMin);
// The same rule from what the walk read of a found row (immutable only where its
// status read told): the list's first word, before the clean asks the file again.
SkipReason SkipRuleAtScan(const FoundFileEntry& row, uint32_t uidMin);
// The program as a row in use names it: "vim (pid 4242)"; a device's backing file
// by the device alone.
std::string HolderText(const platform::RunningProgram& program);
// "read-only", "belongs to the system", "immutable", "in use by a running program",
// "on the keep list".
std::string SkipReasonText(SkipReason reason);
// The row's reason, naming the program for one in use: "In use by vim (pid 4242)".
std::string SkipReasonText(const FoundFileEntry& row);

// What a scan for a clean with these options keeps out of besides the Trash: the
// junk folder when files are to be moved into it.
std::vector<std::string> KeepOutFor(const Config& config);

// UID_MIN of a login.defs text; 1000 when absent or unreadable.
uint32_t UidMinFromLoginDefs(const std::string& text);
// UID_MIN of /etc/login.defs, read once.
uint32_t SystemUidMin();

// A short sentence for the user: why a file was not disposed of.
std::string DisposalFailureText(DisposalFailure failure, int err = 0);

}  // namespace tarnwell
