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
#include "clean/disposal_result.h"
#include "clean/folder_cache.h"
#include "platform/file_ops.h"
#include "scan/found_file.h"

namespace tarnwell {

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
        Placement placed;               // placed.name: its name in the junk folder
    };

    // `name`, or when it is taken in the junk folder (or by a copy of the batch in
    // hand) the first free "name (2).ext", "name (3).ext"...; `name` itself when
    // none is free, so that the move fails as one onto a taken name.
    std::string FreeName(const std::string& name);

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
    std::unordered_set<std::string> batchNames_;  // the names the batch in hand will link in
    // By name: the number FreeName tries first, past those it gave out already.
    std::unordered_map<std::string, uint32_t> nextNumber_;
};

using platform::RenameNoReplace;

}  // namespace tarnwell
