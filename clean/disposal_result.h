#pragma once
// What a disposal of one found file comes to, and where a move took it.
#include <cstdint>
#include <functional>
#include <string>

#include "clean/disposal_outcome.h"
#include "platform/folder.h"

namespace tarnwell {

// Where a move takes a file (the Trash or the junk folder), for the undo journal:
// filled in before the move, so that the journal has its line before the file goes.
struct Placement {
    std::string from;    // the path it had: the place's real path and the steps below it
    std::string folder;  // the trash folder (holding files/ and info/) or the junk folder
    std::string name;    // its name in files/ or in the junk folder
    platform::FileId id;  // what is there: the file itself, or its copy on another file system
    int64_t birthNs = 0;  // that one's birth time; 0 when the file system keeps none
    // The file as it was taken: its identity and birth time, its size and last
    // change of content (a copy keeps both).
    platform::FileId file;
    int64_t fileBirthNs = 0;
    uint64_t size = 0;
    int64_t modifiedNs = 0;
    // The selected place it was reached from (real path) and the folder it was
    // taken from: undo reaches that very folder again the same way.
    std::string place;
    platform::FileId placeId;
    platform::FileId folderId;
    int64_t folderBirthNs = 0;  // tells a folder made anew under a reused inode number
    // Whether `id` is a copy of the file rather than the file itself.
    bool copied() const { return id != file; }
};

// Told where a file is about to go, just before it goes (the journal's line).
// 0 lets the move go ahead; an errno stops it and the file stays.
using BeforeMove = std::function<int(const Placement& placed)>;

struct DisposalResult {
    DisposalResult() = default;
    DisposalResult(DisposalFailure f, int e) : failure(f), err(e) {}

    DisposalFailure failure = DisposalFailure::None;
    int err = 0;  // errno behind `failure`, 0 when there is none
    Placement placed;  // a move that succeeded: where the file is now
    bool ok() const { return failure == DisposalFailure::None; }
};

// The failure an errno stands for.
DisposalFailure FailureFromErrno(int err);
inline DisposalResult Failed(int err) { return {FailureFromErrno(err), err}; }

}  // namespace tarnwell
