#pragma once
// The journal of the last clean: what it moved into the Trash or the junk folder,
// file by file, so that the clean can be undone (clean/undo.h), also when it was
// killed midway.
//
// It lives in StateHome()/Tarnwell/last-clean.journal. A clean starts its journal
// with the first file it disposes of, replacing the last clean's at once (a clean
// that disposes of nothing leaves the last one's journal as it was). Each file
// moved is one line, written to the kernel as soon as the file is done (not
// synced: a killed program loses nothing, a lost power may lose the last lines).
// A permanent delete writes the first line alone: the last clean cannot be undone.
//
// The text, lines ended by '\n':
//   tarnwell-journal 1 METHOD STARTED
//   SIZE DEV INO BIRTH FROM FOLDER NAME
//   ...
// METHOD is delete, trash or folder; STARTED the clean's start in nanoseconds since
// 1970, which tells one clean's journal from another's. Each further line is one
// file: its size, the identity and birth time of what the move left in FOLDER (the
// trash folder or the junk folder) under NAME (its name in files/ or in the junk
// folder), and FROM, the path it had. Paths are percent-encoded from their bytes
// (EncodeTrashPath), so no byte of a path can break a line. A last line without
// its '\n' was cut short by a kill and is no record.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "clean/disposal.h"
#include "platform/folder.h"

namespace tarnwell {

// One file the clean moved.
struct JournalRecord {
    std::string from;    // the path it had
    std::string folder;  // the trash folder (holding files/ and info/) or the junk folder
    std::string name;    // its name in files/ or in the junk folder
    platform::FileId id;  // what is there
    int64_t birthNs = 0;
    uint64_t size = 0;
};

struct Journal {
    int32_t method = -1;  // the clean's CleanMethod; -1 when no clean is recorded
    int64_t started = 0;  // ns since 1970
    std::vector<JournalRecord> records;
    int32_t damaged = 0;  // whole lines that are no record
};

// StateHome()/Tarnwell/last-clean.journal; empty when there is no home folder.
std::string JournalPath();

// The first line of a journal, and the line of one record.
std::string JournalHead(int32_t method, int64_t started);
std::string JournalLine(const JournalRecord& record);
// What a journal's text holds; method -1 when its first line is no journal's.
Journal ParseJournal(std::string_view text);

// Reads the journal at JournalPath(). A missing one gives method -1 and true; one
// that cannot be read gives false with errno set.
bool ReadJournal(Journal& out);

// What a clean tells of its journal.
struct JournalInfo {
    int64_t started = 0;  // the journal's STARTED; 0 when this clean started none
    int32_t records = 0;  // files recorded
    int err = 0;          // errno of the first write that failed: the rest is not recorded
};

// Writes one clean's journal.
class JournalWriter {
public:
    // `method`: the clean's CleanMethod. Nothing is written yet.
    explicit JournalWriter(int32_t method);
    ~JournalWriter();
    JournalWriter(const JournalWriter&) = delete;
    JournalWriter& operator=(const JournalWriter&) = delete;

    // Records one file disposed of: `placed` where it went (nothing for a permanent
    // delete), `size` its bytes. The first call starts the journal. After a failed
    // write nothing more is written.
    void Add(const Placement& placed, uint64_t size);
    const JournalInfo& Info() const { return info_; }

private:
    bool Start();

    int32_t method_;
    int64_t started_;
    int fd_ = -1;
    JournalInfo info_;
};

}  // namespace tarnwell
