#pragma once
// The folders of found files, reached again the way the walk reached them, and
// the checks that a name there still holds the file found.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "clean/disposal_result.h"
#include "platform/file_ops.h"
#include "scan/found_file.h"

namespace tarnwell {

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

// The scan lists regular files and symbolic links (a link as itself). The entry
// must still be that very inode of that kind; the birth time tells a reused
// inode number from the one found, where the file system keeps it (else
// Changed). Its size and modification time must be what the scan read (else
// ChangedSinceScan), where the row has a time.
DisposalResult Matches(const platform::FileStatus& st, const FoundFileEntry& e);
// Whether users other than this one may rename entries of the open folder: with
// write rights for its group or for others and no sticky bit, or as its owner.
// Unknown counts as yes.
bool OthersMayRenameIn(int dirFd);
// Removes the entry of `dir` named as `entry`, just checked to be the file found
// (and, with `copiedAs`, as it was copied). Without `remover` at once: only this
// user's own programs can rename entries of such a folder. With it, only that very
// file goes (platform::PrivateRemover); anything slipped in under the name since
// is put back.
DisposalResult RemoveChecked(int dir, platform::PrivateRemover* remover, const FoundFileEntry& entry,
                             const platform::FileStatus* copiedAs);

}  // namespace tarnwell
