#pragma once
// The ways a clean disposes of found files (delete, Trash, junk folder), each an
// object answering the same few questions, so the clean's loop asks them alike.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include "clean/disposal.h"
#include "settings/settings.h"

namespace tarnwell {

class DisposalMethod {
public:
    // Told the outcome of each row given to Dispose, by the number it came with:
    // at once, or when its batch ends.
    using Done = std::function<void(size_t row, const DisposalResult& result)>;

    virtual ~DisposalMethod() = default;

    // Disposes of the row, already checked to be the file found in its folder
    // (reached through the FolderCache the method was made with).
    virtual void Dispose(const FoundFileEntry& row, size_t index) = 0;
    // Whether a row of that very file waits for its outcome: it ends first, before
    // another row of the file is looked at.
    virtual bool Holds(const FoundFileEntry&) const { return false; }
    // Ends what waits; every row given has had its outcome told after this.
    virtual void Finish() {}
};

// The method of `config.method`, telling outcomes to `done`; null for a method that
// is not known. `before` is told of each file before it moves (BeforeMove);
// `batchEnded` when a batch of moves has ended, its sources gone.
std::unique_ptr<DisposalMethod> MakeDisposalMethod(const Config& config, FolderCache& folders, DisposalMethod::Done done,
                                             BeforeMove before, std::function<void()> batchEnded);

}  // namespace tarnwell
