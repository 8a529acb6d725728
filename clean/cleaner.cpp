#include "clean/cleaner.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sstream>
#include <unordered_map>
#include <utility>

#include "clean/disposal.h"
#include "clean/trash.h"
#include "clean/trash_send.h"
#include "clean/undo.h"
#include "platform/atomic_file.h"
#include "platform/error.h"
#include "platform/file_flags.h"
#include "platform/file_ops.h"
#include "platform/processes.h"

namespace tarnwell {

uint32_t UidMinFromLoginDefs(const std::string& text) {
    std::istringstream in(text);
    std::string line;
    uint32_t found = 1000;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string key, value;
        if (!(words >> key >> value) || key != "UID_MIN") continue;
        char* end = nullptr;
        errno = 0;
        unsigned long v = std::strtoul(value.c_str(), &end, 0);
        if (errno == 0 && end && *end == 0 && !value.empty() && value[0] != '-' && v <= 0xFFFFFFFFul)
            found = static_cast<uint32_t>(v);
    }
    return found;
}

uint32_t SystemUidMin() {
    static const uint32_t value = [] {
        std::string text;
        return platform::ReadWholeFile("/etc/login.defs", text, 1 << 20) ? UidMinFromLoginDefs(text) : 1000u;
    }();
    return value;
}

Protection ProtectionOf(int dirFd, const std::string& name, uint32_t uidMin) {
    const auto st = platform::StatusAt(dirFd, name.c_str(), platform::Links::kNoFollow);
    if (!st) return {SkipReason::None, errno};
    return ProtectionOf(*st, dirFd, name, uidMin);
}

Protection ProtectionOf(const platform::FileStatus& st, int dirFd, const std::string& name, uint32_t uidMin) {
    if (st.owner == platform::FileStatus::kUnknownOwner) return {SkipReason::None, EIO};
    if (st.readOnly) return {SkipReason::ReadOnly};
    if (st.owner < uidMin) return {SkipReason::System};
    if (st.type != platform::EntryType::File) return {};  // not the file found: disposal reports it
    // Most file systems report the two flags with the status itself: no open, and a
    // file without read permission is judged like any other. The rest are asked.
    if (st.lockKnown) return {st.locked ? SkipReason::Immutable : SkipReason::None};
    const platform::FileFlagsRead read = platform::ReadFileFlagsAt(dirFd, name.c_str());
    // Unreadable to us (EACCES): the kernel itself refuses to remove or move an
    // immutable or append-only file, so disposal will say so if it is one.
    if (read.err == EACCES || read.err == ENOTSUP) return {};  // ENOTSUP: no such flags here
    if (read.err != 0) return {SkipReason::None, read.err};
    return {read.flags.immutable || read.flags.appendOnly ? SkipReason::Immutable : SkipReason::None};
}

std::string SkipReasonText(SkipReason reason) {
    switch (reason) {
        case SkipReason::None: return {};
        case SkipReason::ReadOnly: return "read-only";
        case SkipReason::System: return "belongs to the system";
        case SkipReason::Immutable: return "immutable";
        case SkipReason::InUse: return "in use by a running program";
    }
    return {};
}

std::string SkipReasonText(const FoundFileEntry& row) {
    if (row.skipped == SkipReason::InUse && row.heldBy) return "In use by " + *row.heldBy;
    if (row.skipped == SkipReason::System && row.owner != platform::FileStatus::kUnknownOwner)
        return SkipReasonText(row.skipped) + " (uid " + std::to_string(row.owner) + ")";
    return SkipReasonText(row.skipped);
}

std::vector<std::string> KeepOutFor(const Config& config) {
    if (config.method == kMoveToFolder && !config.folder.empty()) return {config.folder};
    return {};
}

bool IsKnownMethod(int32_t method) {
    return method == kDeletePermanently || method == kMoveToRecycleBin || method == kMoveToFolder;
}

std::string UnknownMethodText(int32_t method) {
    return "Unknown cleaning method " + std::to_string(method) + ": choose one on the Clean page";
}

std::string DisposalFailureText(DisposalFailure failure, int err) {
    std::string text;
    switch (failure) {
        case DisposalFailure::None: return {};
        case DisposalFailure::Vanished: text = "The file is no longer there"; break;
        case DisposalFailure::Changed: text = "The file was replaced by something else since the scan"; break;
        case DisposalFailure::NoRights: text = "Permission denied"; break;
        case DisposalFailure::Busy: text = "The file is in use or on a read-only file system"; break;
        case DisposalFailure::TargetExists: text = "A file of that name is already in the junk folder"; break;
        case DisposalFailure::NoJunkFolder: text = "The junk folder does not exist"; break;
        case DisposalFailure::TrashRefused: text = "There is no usable Trash for this file system"; break;
        case DisposalFailure::NoSpace: text = "There is no space left on the target"; break;
        case DisposalFailure::Other: text = "The file could not be disposed of"; break;
        case DisposalFailure::SwappedKeptAside:
            text = "The file was replaced by something else just before the move; that other file could not be put "
                   "back, as its name is taken now, and stays where it was moved";
            break;
        case DisposalFailure::SwappedRenamed:
            text = "The file was replaced by something else just before its removal; that other file could not be put "
                   "back, as its name is taken now, and stays in the same folder under a name beginning with "
                   "\".tarnwell-\"";
            break;
    }
    if (err != 0 && failure != DisposalFailure::Vanished && failure != DisposalFailure::NoRights)
        text += std::string(" (") + std::strerror(err) + ")";
    return text;
}

CleanCounters CleanFoundFiles(FoundFiles& files, const Config& config, const CleanOptions& options) {
    const CleanProgress& progress = options.progress;
    const std::atomic<bool>* running = options.running;
    CleanCounters counters;
    if (!IsKnownMethod(config.method)) {
        counters.refused = true;
        return counters;
    }
    int32_t ticked = 0;
    for (const auto& row : files)
        if (row.ticked) ++ticked;

    // Undo would take an older clean for this one: without its journal the clean
    // does not start. The last journal's copies that a kill left twice go first,
    // while that journal still knows them.
    std::string into;
    if (config.method == kMoveToFolder && !config.folder.empty()) {
        into = platform::RealPath(config.folder);
        if (into.empty()) into = config.folder;
    }
    JournalWriter journal(config.method, into);
    if (ticked > 0) {
        RemoveCopiesLeftTwice();
        if (int err = journal.Begin(); err != 0)
            throw Error("The clean did not start: its journal for undo cannot be written to " +
                        ShortPath(JournalPath()) + " (" + std::strerror(err) + ")");
    }

    if (config.recycle) {
        EmptyOutcome emptied = EmptyRecycleBin(options.trashMounts);
        counters.trashEmptied = true;
        counters.trashLeft = emptied.failed;
    }
    if (progress) progress(0, ticked);

    const uint32_t uidMin = config.skip ? SystemUidMin() : 0;
    FolderCache folders;
    std::unique_ptr<Trash> trash;
    if (config.method == kMoveToRecycleBin) trash = std::make_unique<Trash>();
    // Each file's line is written just before it moves; a line that cannot be
    // written stops that move and the clean.
    auto record = [&](const Placement& placed) { return journal.Add(placed); };

    // Rows disposed of are marked here and dropped in one pass after the loop.
    std::vector<bool> gone(files.size(), false);
    // A file is listed more than once when two masks match it or when a folder is
    // reached twice (walked again under a ticked parent, or through a bind mount).
    // Once its first row has disposed of it, the later rows are done too: not
    // vanished, not protected, not a failure.
    // A file of several names (hard links) has a first row per name.
    std::unordered_multimap<platform::FileId, size_t, platform::FileIdHash> disposed;
    disposed.reserve(static_cast<size_t>(ticked));
    auto sameFolder = [](const FoundFolder* a, const FoundFolder* b) {
        if (!a || !b) return a == b;
        if (a->dev == 0 && a->ino == 0) return a->path == b->path;
        return a->dev == b->dev && a->ino == b->ino;
    };
    auto disposedBefore = [&](const FoundFileEntry& row) {
        auto [from, to] = disposed.equal_range(platform::FileId{row.dev, row.ino});
        return std::any_of(from, to, [&](const auto& it) {
            const auto& first = files[it.second];  // rows move only after the loop
            return first.name == row.name && first.birthNs == row.birthNs &&
                   sameFolder(first.folder.get(), row.folder.get());
        });
    };
    // What running programs hold, read once as late as can be: a program that
    // opens a file during the clean is not seen. One text per program, shared by
    // the rows it holds.
    platform::FilesInUse inUse;
    if (!options.includeInUse && ticked > 0) inUse = platform::CollectFilesInUse();
    std::unordered_map<const platform::RunningProgram*, std::shared_ptr<const std::string>> holderTexts;
    auto holderOf = [&](const platform::FileId& id) -> std::shared_ptr<const std::string> {
        const platform::RunningProgram* program = inUse.HolderOf(id);
        if (!program) return nullptr;
        auto& text = holderTexts[program];
        if (!text)
            text = std::make_shared<const std::string>(
                program->pid > 0 ? program->name + " (pid " + std::to_string(program->pid) + ")" : program->name);
        return text;
    };

    int32_t handled = 0;
    // Counts a row whose disposal has ended: at once, or with its batch of moves.
    // `acted`: this row's own disposal, not an earlier row's of the same file.
    auto settle = [&](size_t i, const DisposalResult& result, bool acted) {
        auto& row = files[i];
        ++handled;
        if (result.ok()) {
            if (acted) disposed.emplace(platform::FileId{row.dev, row.ino}, i);
            ++counters.processedCount;
            counters.processedBytes += row.size;
            if (row.mask >= counters.byMask.size()) counters.byMask.resize(row.mask + size_t{1});
            ++counters.byMask[row.mask].files;
            counters.byMask[row.mask].bytes += row.size;
            gone[i] = true;
        } else {
            ++counters.notProcessed;
            row.ticked = false;
            row.failure = result.failure;
            row.failureErrno = result.err;
        }
        if (progress) progress(handled, ticked);
    };
    std::unique_ptr<JunkFolderMover> mover;
    if (config.method == kMoveToFolder)
        mover = std::make_unique<JunkFolderMover>(
            folders, config.folder, [&](size_t i, const DisposalResult& r) { settle(i, r, true); }, record,
            [&] { journal.BatchDone(); });

    int32_t reached = 0;  // ticked rows given to disposal, or done with an earlier row of their file
    for (size_t i = 0; i < files.size() && reached < ticked; ++i) {
        if (running && !running->load(std::memory_order_relaxed)) break;
        if (journal.Info().err != 0) break;  // nothing more can be recorded
        auto& row = files[i];
        if (!row.ticked) continue;
        // Another row of a file whose move waits in the batch: that move ends first.
        if (mover && mover->Holds(row)) mover->Finish();
        // Ticked again after an earlier failure or skip: that reason no longer stands.
        row.failure = DisposalFailure::None;
        row.failureErrno = 0;
        row.skipped = SkipReason::None;
        row.heldBy.reset();
        DisposalResult result;
        const bool acted = !disposedBefore(row);
        if (acted) {
            // The number of a file gone since the scan may have gone to a file a
            // program holds: held only while the name still holds the file found.
            if (auto holder = holderOf(platform::FileId{row.dev, row.ino});
                holder && folders.Open(row.folder).ok() && folders.CheckIdentity(row).ok()) {
                row.skipped = SkipReason::InUse;
                row.heldBy = std::move(holder);
                ++counters.skipped;
                continue;
            }
            if (config.skip) {
                // One read serves the skip rule and the disposal's identity check.
                Protection protection;
                const ReachedFolder dir = folders.Open(row.folder);
                if (!dir.ok()) {
                    result = dir.failure;
                } else if (const auto st = folders.StatEntry(row.name); !st) {
                    result = Failed(errno);
                } else if ((protection = ProtectionOf(*st, dir.fd, row.name, uidMin)).err != 0) {
                    result = Failed(protection.err);
                }
                if (result.ok() && protection.reason != SkipReason::None) {
                    row.skipped = protection.reason;
                    ++counters.skipped;
                    continue;
                }
            }
            if (result.ok()) {
                switch (config.method) {
                    case kDeletePermanently: result = DeleteFoundFile(folders, row); break;
                    case kMoveToRecycleBin: result = trash->SendToRecycleBin(folders, row, record); break;
                    default:
                        ++reached;
                        mover->Move(row, i);  // settled now or with its batch
                        continue;
                }
            }
        }
        ++reached;
        settle(i, result, acted);
    }
    // The files in hand are finished, Stop or not.
    if (mover) mover->Finish();

    counters.processedKB = counters.processedBytes / 1024;
    counters.notReached = ticked - reached - counters.skipped;
    counters.journal = journal.Info();
    if (counters.processedCount > 0) {
        size_t keep = 0;
        for (size_t i = 0; i < files.size(); ++i) {
            if (gone[i]) continue;
            if (keep != i) files[keep] = std::move(files[i]);
            ++keep;
        }
        files.erase(files.begin() + static_cast<std::ptrdiff_t>(keep), files.end());
    }
    return counters;
}

}  // namespace tarnwell
