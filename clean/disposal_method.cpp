/*
 * Builds the disposal object for a clean's chosen method, each telling the outcome of a row
 * through `done` by the index it came with. Deletion and the Trash tell it at once, while the junk
 * folder route hands rows to a JunkFolderMover, whose outcomes may come only when a batch ends, so
 * the caller must call Finish.
 */
#include "clean/disposal_method.h"

#include <utility>

#include "clean/trash_send.h"

namespace tarnwell {

namespace {

class DeleteMethod final : public DisposalMethod {
public:
    DeleteMethod(FolderCache& folders, Done done) : folders_(folders), done_(std::move(done)) {}
    // Nothing waits here, so the base Holds and Finish, which report nothing held and do nothing,
    // already fit.
    void Dispose(const FoundFileEntry& row, size_t index) override { done_(index, DeleteFoundFile(folders_, row)); }

private:
    FolderCache& folders_;
    Done done_;
};

class TrashMethod final : public DisposalMethod {
public:
    TrashMethod(FolderCache& folders, Done done, BeforeMove before)
        : folders_(folders), done_(std::move(done)), before_(std::move(before)) {}
    void Dispose(const FoundFileEntry& row, size_t index) override {
        // The outcome is told as soon as the send returns, with `before_` passed along for each
        // file.
        done_(index, trash_.SendToRecycleBin(folders_, row, before_));
    }

private:
    FolderCache& folders_;
    Done done_;
    BeforeMove before_;
    Trash trash_;
};

// Moves to another file system wait in batches: their outcomes come when a batch ends.
class JunkFolderMethod final : public DisposalMethod {
public:
    JunkFolderMethod(FolderCache& folders, std::string junkFolder, Done done, BeforeMove before,
                     std::function<void()> batchEnded)
        : mover_(folders, std::move(junkFolder), std::move(done), std::move(before), std::move(batchEnded)) {}
    // No outcome may be told yet: a move to another file system waits in the batch until Finish or
    // the mover's destructor.
    void Dispose(const FoundFileEntry& row, size_t index) override { mover_.Move(row, index); }
    bool Holds(const FoundFileEntry& row) const override { return mover_.Holds(row); }
    void Finish() override { mover_.Finish(); }

private:
    JunkFolderMover mover_;
};

}  // namespace

std::unique_ptr<DisposalMethod> MakeDisposalMethod(const Config& config, FolderCache& folders, DisposalMethod::Done done,
                                             BeforeMove before, std::function<void()> batchEnded) {
    switch (config.method) {
        case kDeletePermanently: return std::make_unique<DeleteMethod>(folders, std::move(done));
        case kMoveToRecycleBin: return std::make_unique<TrashMethod>(folders, std::move(done), std::move(before));
        case kMoveToFolder:
            return std::make_unique<JunkFolderMethod>(folders, config.folder, std::move(done), std::move(before),
                                                      std::move(batchEnded));
    }
    // Reached when `config.method` is none of the three known values, so the caller gets null.
    return nullptr;
}

}  // namespace tarnwell
