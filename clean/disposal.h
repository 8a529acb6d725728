#pragma once
// Disposal of found files: permanent deletion and the move into the junk folder.
// Both act on exactly the entry the scan found (same device and inode, still a
// regular file or, for a found link, that link itself), relative to its folder's
// fd and without following links.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "clean/disposal_outcome.h"
#include "platform/file_ops.h"
#include "scan/found_file.h"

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

// A folder FolderCache reached: its descriptor, which stays the cache's, or why it
// could not be reached (Changed when a step was not the folder walked).
struct ReachedFolder {
    int fd = -1;
    DisposalResult failure;
    bool ok() const { return fd >= 0; }
};

// Reaches the folders of found files the way the walk did: from the selected place
// down, one step at a time, never through a link, each step checked to be the very
// folder the walk saw (a folder swapped for a link or for another folder since the
// scan, at any level, is refused). The folders on the way to the last row's are
// kept open: rows come depth first, so a run over them opens each folder once.
class FolderCache {
public:
    // Which steps are checked: every one against the folder walked, or, for a path
    // of which only the place and the last folder are known (the journal's), those
    // two; the steps between are still never links.
    enum class Checks : uint8_t { kEveryStep, kPlaceAndFolder };
    explicit FolderCache(Checks checks = Checks::kEveryStep) : checks_(checks) {}
    ~FolderCache();
    FolderCache(const FolderCache&) = delete;
    FolderCache& operator=(const FolderCache&) = delete;
    ReachedFolder Open(const std::shared_ptr<const FoundFolder>& folder);
    void Close();

    // The status of `name` in the open folder (links not followed): type, write
    // bit, owner, identity and birth time. It is also kept for the next CheckIdentity
    // of that name, so the skip rule and the disposal read the file once.
    // Empty with errno set.
    std::optional<platform::FileStatus> StatEntry(const std::string& name);
    // Checks that the entry's name in the open folder is still the file found, from
    // the status kept by StatEntry when there is one for that name (used once), else
    // from a fresh read.
    DisposalResult CheckIdentity(const FoundFileEntry& entry);
    // Where the open folder really is: the selected place with its links resolved
    // (its walked path when the system cannot tell), then the steps taken below it.
    const std::string& RealPath();
    // Removes the entry of the open folder just checked to be the file found. Where
    // other users may rename entries of the folder (write rights for its group or
    // others without the sticky bit, or another owner) through a private folder
    // (platform::PrivateRemover), so that only that very file goes: something
    // slipped in under the name goes back (Changed) or, its name taken meanwhile,
    // stays in the folder under a name beginning ".tarnwell-" (SwappedRenamed).
    // Elsewhere only this user's own programs could race, and the entry is
    // unlinked at once.
    DisposalResult RemoveChecked(const FoundFileEntry& entry);
    // Checks the entry as CheckIdentity does and tells where it comes from, before
    // it moves: its path, the place and the folder with their identities, and the
    // file as it is now. Vanished or Changed when it is not the file found.
    DisposalResult PlacementOf(const FoundFileEntry& entry);

private:
    struct Step {
        const FoundFolder* folder;
        platform::Handle fd;  // closed once given back (see Open)
    };
    platform::Handle OpenStep(size_t i, const std::vector<const FoundFolder*>& want);

    Checks checks_;
    std::shared_ptr<const FoundFolder> folder_;  // keeps every folder of `chain_` alive
    std::vector<Step> chain_;                    // the selected place first
    int fd_ = -1;  // the open folder's, the last step's
    DisposalResult failure_;  // why the last Open failed
    std::string statName_;  // whose status `stat_` holds; empty when none
    platform::FileStatus stat_;
    std::string realPath_;  // of the open folder; empty until asked
    int othersMayRename_ = -1;  // in the open folder; -1 until asked
    std::unique_ptr<platform::PrivateRemover> remover_;  // for the open folder, made when first needed
    int64_t birthNs_ = -1;  // of the open folder; -1 until asked
    const FoundFolder* place_ = nullptr;  // whose real path `placePath_` is
    std::string placePath_;
};

// Checks that the entry's name in `dirFd` is still the file (or link) found:
// Vanished when there is no such entry, Changed when it is something else now.
DisposalResult CheckIdentity(int dirFd, const FoundFileEntry& entry);

// After the entry's name was moved from `fromDir` to `toName` in `toDir` (same file
// system): checks that what arrived is the file found. Anything else (swapped in
// between the check and the move) goes back under its old name without replacing
// anything: Changed; when that name was taken meanwhile it stays where it arrived:
// SwappedKeptAside.
DisposalResult CheckArrival(int fromDir, int toDir, const std::string& toName, const FoundFileEntry& entry);

// Removes the file permanently, after checking that its name is still the file
// found (FolderCache::RemoveChecked).
DisposalResult DeleteFoundFile(FolderCache& folders, const FoundFileEntry& entry);

// Moves the entry `entry.name` of `dir`, already checked to be the file found, to
// `toName` in `toDir`, never replacing anything there. On the same file system a
// rename, checked on arrival (CheckArrival); across file systems the file is copied
// (owner, mode, extended attributes and times kept), synced and linked in before
// the source is removed, if it was not written to since it was copied; on any
// failure the source stays and no copy is left. A link crosses file systems only
// under its own name. `placed.id` and `placed.birthNs` of the result tell what is
// at the target. `before`, when given, is told what will be at the target just
// before it takes the name (before the rename, before a copy is linked in); an
// errno from it stops the move.
using BeforeLinkIn = std::function<int(const platform::FileId& at, int64_t atBirthNs)>;
DisposalResult MoveCheckedEntry(int dir, const FoundFileEntry& entry, int toDir, const std::string& toName,
                                const BeforeLinkIn& before = {});

// Moves the file into `junkFolder` (joined with its name by exactly one '/'),
// never replacing anything there and never creating the folder: JunkFolderMover
// with one file. `placed` of the result tells where it went.
DisposalResult MoveToJunkFolder(FolderCache& folders, const FoundFileEntry& entry,
                                const std::string& junkFolder);

// Moves found files into the junk folder one after another without a flush per
// file: a file bound for another file system is copied into a batch (up to 256
// files or 64 MiB; see platform::CopyBatch), which is flushed once and linked in
// before any of its sources is removed; everything else moves at once
// (MoveCheckedEntry). A crash or a kill at any moment loses no file: a source
// stays until its copy is in and flushed, and no half copy ever has a real name.
// A source found changed (replaced, or written to since it was copied) stays,
// and its copy is taken back. Several names of one file arrive as names of one
// copy.
class JunkFolderMover {
public:
    // Told the outcome of each row given to Move, by the number it came with: at
    // once, or when its batch ends. `placed` of a success tells where it went.
    using Done = std::function<void(size_t row, const DisposalResult& result)>;

    // `before` is told of each file before it goes (BeforeMove); `batchEnded`
    // after the sources of a batch are gone, so that no copy and its source can
    // both be left by a kill before that.
    JunkFolderMover(FolderCache& folders, std::string junkFolder, Done done, BeforeMove before = {},
                    std::function<void()> batchEnded = {});
    ~JunkFolderMover();  // ends the batch in hand
    JunkFolderMover(const JunkFolderMover&) = delete;
    JunkFolderMover& operator=(const JunkFolderMover&) = delete;

    void Move(const FoundFileEntry& entry, size_t row);
    // Whether a row of that very file waits in the batch.
    bool Holds(const FoundFileEntry& entry) const;
    // Ends the batch in hand: flushed, linked in, sources removed, outcomes told.
    void Finish();

private:
    struct Waiting {
        FoundFileEntry entry;
        size_t row;
        platform::FileStatus copiedAs;  // the source's status when it was copied
        Placement placed;
    };

    FolderCache& folders_;
    std::string junkFolder_;
    Done done_;
    BeforeMove before_;
    std::function<void()> batchEnded_;
    platform::Handle junk_;
    uint64_t junkDev_ = 0;
    std::string junkPath_;  // as the kernel knows it, for the journal
    std::unique_ptr<platform::CopyBatch> batch_;
    std::vector<Waiting> waiting_;
    std::unordered_set<platform::FileId, platform::FileIdHash> waitingIds_;
    // Files of several names copied in this run, by the source's identity: the
    // later names are linked to the copy, so they arrive as names of one file.
    struct Copied {
        std::string name;                // its name in the junk folder
        platform::FileId copy;           // the copy's identity
        platform::FileStatus source;     // the source's status when it was copied
    };
    std::unordered_map<platform::FileId, Copied, platform::FileIdHash> copied_;
};

using platform::RenameNoReplace;

}  // namespace tarnwell
