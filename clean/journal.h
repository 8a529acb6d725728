#pragma once
// The journal of the last clean: what it moved into the Trash or the junk folder,
// file by file, so that the clean can be undone (clean/undo.h), also when it was
// killed midway.
//
// It lives in StateHome()/Corvenhall/Tarnwell/last-clean.journal. A clean with files to
// dispose of replaces the last clean's journal before it touches anything, and
// does not start when it cannot (a clean with nothing ticked leaves the last
// one's journal as it was). Each file is one line, written to the kernel just
// before the file moves (not synced: a killed program loses nothing, a lost power
// may lose the last lines), so a line may name a move that never happened: undo
// looks before it acts. A permanent delete writes the first line alone: the last
// clean cannot be undone.
//
// The text, lines ended by '\n':
//   tarnwell-journal 2 METHOD STARTED INTO
//   SIZE MODIFIED FILEDEV FILEINO FILEBIRTH DEV INO BIRTH FOLDERDEV FOLDERINO FOLDERBIRTH
//     PLACEDEV PLACEINO PLACE FROM FOLDER NAME   (one line)
//   ...
//   batch-done
// METHOD is delete, trash or folder; STARTED the clean's start in nanoseconds since
// 1970, which tells one clean's journal from another's; INTO the junk folder, or the
// home trash folder (a file may also go to the trash of its own file system). Each
// record line is one file: its size and last change of content, its identity and
// birth time as it was taken, the identity and birth time of what the move leaves
// in FOLDER (the trash folder or the junk folder) under NAME (its name in files/ or
// in the junk folder): the file itself, or its copy on another file system; the
// identity and birth time of the folder it was taken from and the identity of the
// selected place PLACE it was reached from; FROM, the path it had, below PLACE. Of
// several lines for one name in one folder (a rename refused across mounts, then a
// copy) the last counts. "batch-done" follows each batch of copies to another file
// system once their sources are gone. Paths are
// percent-encoded from their bytes (EncodeTrashPath), so no byte of a path can break
// a line. A last line without its '\n' that ends the file at a multiple of 512
// bytes was cut short by a kill, a full disk or a crash before its move, and is
// no record; cut short anywhere else, it was cut by hand and counts as damaged.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "clean/disposal.h"
#include "platform/folder.h"
#include "platform/handle.h"

namespace tarnwell {

// One file the clean moved, or was about to move.
using JournalRecord = Placement;

struct Journal {
    int32_t method = -1;  // the clean's CleanMethod; -1 when no clean is recorded
    int64_t started = 0;  // ns since 1970
    std::string into;     // the junk folder, or the home trash folder
    std::vector<JournalRecord> records;
    // The line numbers (from 1) of whole lines that are no record; never acted on.
    std::vector<size_t> damaged;
    std::vector<std::string> damagedLines;  // their text, kept for a later look
    // Records before this many are of batches whose sources are gone.
    size_t settled = 0;
    // Why it is not used: it is not this user's alone (ReadJournal), or its first
    // line is no journal this version reads (written by another version, or no
    // journal at all); empty when it is used, or there is none. Quotes nothing of
    // a file that is no journal, and at most a short, escaped piece of one that is.
    std::string unknown;
    // The folders its records may take files out of, by identity (ReadJournal):
    // this user's trash folders for a clean into the Trash, the clean's junk folder
    // for a clean into one.
    std::vector<platform::FileId> sources;
};

// StateHome()/Corvenhall/Tarnwell/last-clean.journal (the journal of an older
// version moved there first: see MoveIntoPlace); empty when there is no home folder.
std::string JournalPath();

// The first line of a journal, and the line of one record.
std::string JournalHead(int32_t method, int64_t started, const std::string& into);
std::string JournalLine(const JournalRecord& record);
// Whether a record of `journal` (its first line read) may take files out of `folder`.
struct Journal;
using SourceCheck = std::function<bool(const Journal& journal, const std::string& folder)>;
// What a journal's text holds. A record that does not hold together (a path not
// absolute, with "." or ".." steps, not below its place, a folder `isSource`
// refuses) counts as damaged.
Journal ParseJournal(std::string_view text, const SourceCheck& isSource);

// Reads the journal at JournalPath(), only when it is this user's alone: reached
// from the state folder without following a link at any step, owned by this user,
// and neither it nor a folder below the state folder writable by anyone else;
// otherwise nothing is read and `unknown` says why. A record counts only when its
// folder is, by identity, this user's real trash folder (the home trash, or one
// the Trash code accepts at a mount's top) or the clean's junk folder. A missing
// journal gives method -1 and true; one that cannot be read gives false with
// errno set.
bool ReadJournal(Journal& out);

// "Line 4 of the journal is damaged: what it records was not put back"; empty
// when no line is.
std::string DamagedJournalText(const Journal& journal);

// What a clean tells of its journal.
struct JournalInfo {
    int64_t started = 0;  // the journal's STARTED; 0 when this clean started none
    int32_t records = 0;  // files recorded
    int err = 0;          // errno of the first write that failed: the rest is not recorded
};

// Writes one clean's journal.
class JournalWriter {
public:
    // `method`: the clean's CleanMethod; `into` its junk folder (the home trash
    // folder is found here). Nothing is written yet.
    JournalWriter(int32_t method, const std::string& into);
    JournalWriter(const JournalWriter&) = delete;
    JournalWriter& operator=(const JournalWriter&) = delete;

    // Replaces the last clean's journal with this one's first line: 0, or the
    // errno that keeps the clean from starting. A permanent delete whose journal
    // cannot be written goes ahead once the last clean's journal is gone, so that
    // no undo can take an older clean for this one.
    int Begin();
    // Records one file just before it moves: 0, or the errno of the write, which
    // stops that move (and every later one: nothing more is written).
    int Add(const Placement& placed);
    // A batch of copies is in and its sources are gone.
    void BatchDone();
    const JournalInfo& Info() const { return info_; }

private:
    int32_t method_;
    int64_t started_;
    std::string into_;
    platform::Handle file_;
    JournalInfo info_;
};

}  // namespace tarnwell
