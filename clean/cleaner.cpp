#include "clean/cleaner.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <sstream>
#include <unordered_map>
#include <utility>

#include "clean/disposal_method.h"
#include "clean/disposal.h"
#include "clean/trash.h"
#include "clean/undo.h"
#include "platform/atomic_file.h"
#include "platform/error.h"
#include "platform/file_flags.h"
#include "platform/file_ops.h"
#include "platform/paths.h"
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
    // Unknown where the system keeps user ids: a status read that fell short. Where
    // it keeps none (Windows), the system attribute alone says "the system's".
    static const bool ownersKept = platform::CurrentUser() != platform::FileStatus::kUnknownOwner;
    if (st.owner == platform::FileStatus::kUnknownOwner && ownersKept) return {SkipReason::None, EIO};
    if (st.readOnly) return {SkipReason::ReadOnly};
    if (st.system || st.owner < uidMin) return {SkipReason::System};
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

SkipReason SkipRuleAtScan(const FoundFileEntry& row, uint32_t uidMin) {
    platform::FileStatus st;
    st.type = row.link ? platform::EntryType::Link : platform::EntryType::File;
    st.readOnly = row.readOnly;
    st.system = row.system;
    st.owner = row.owner;
    st.lockKnown = true;  // what the walk could not tell, the clean will
    st.locked = row.locked;
    return ProtectionOf(st, -1, row.name, uidMin).reason;
}

std::string SkipReasonText(SkipReason reason) {
    switch (reason) {
        case SkipReason::None: return {};
        case SkipReason::ReadOnly: return "read-only";
        case SkipReason::System: return "belongs to the system";
        case SkipReason::Immutable: return "immutable";
        case SkipReason::InUse: return "in use by a running program";
        case SkipReason::Kept: return "on the keep list";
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

std::string UnknownMethodText(int32_t method, std::string_view where) {
    return "Unknown cleaning method " + std::to_string(method) + ": choose one " + std::string(where);
}

std::string DisposalFailureText(DisposalFailure failure, int err) {
    std::string text;
    switch (failure) {
        case DisposalFailure::None: return {};
        case DisposalFailure::Vanished: text = "The file is no longer there"; break;
        case DisposalFailure::Changed: text = "The file was replaced by something else since the scan"; break;
        case DisposalFailure::ChangedSinceScan:
            text = "The file changed since the scan (its size or modification time)";
            break;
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

std::string HolderText(const platform::RunningProgram& program) {
    return program.pid > 0 ? program.name + " (pid " + std::to_string(program.pid) + ")" : program.name;
}

namespace {

// Where the journal says the clean's files go: the junk folder as the system
// resolves it; the home trash is found by the journal itself.
std::string JournalTarget(const Config& config) {
    if (config.method != kMoveToFolder || config.folder.empty()) return {};
    std::string into = platform::RealPath(config.folder);
    return into.empty() ? config.folder : into;
}

// One run of CleanFoundFiles over the rows.
class Cleaner {
public:
    Cleaner(FoundFiles& files, const Config& config, const CleanOptions& options)
        : files_(files), config_(config), options_(options), journal_(config.method, JournalTarget(config)) {}

    CleanCounters Run();

private:
    // Whether an earlier row of this run disposed of the row's file: the same name
    // in the same folder, reached twice (two masks, a folder walked again under a
    // ticked parent or through a bind mount). A file of several names (hard links)
    // has a first row per name.
    bool DisposedBefore(const FoundFileEntry& row) const;
    // The program that holds the file open or mapped, as the row names it; one text
    // per program, shared by the rows it holds. Null when none does.
    std::shared_ptr<const std::string> HolderOf(const platform::FileId& id);
    // Looks at a row before its disposal: none when it is left alone (held by a
    // program, or by the skip rule), else whether it may go on (a folder or a status
    // that cannot be read fails it).
    std::optional<DisposalResult> Vet(FoundFileEntry& row);
    // Counts a row whose disposal has ended: at once, or with its batch of moves.
    // `acted`: this row's own disposal, not an earlier row's of the same file.
    void Settle(size_t i, const DisposalResult& result, bool acted);
    // A dry run's stand-in for the disposal: the row's folder reached and its file
    // still the one found, as the disposal checks before it acts.
    DisposalResult CheckedAsBeforeDisposal(const FoundFileEntry& row);
    // Drops the rows disposed of, the rest keeping their order.
    void DropDisposed();

    FoundFiles& files_;
    const Config& config_;
    const CleanOptions& options_;
    CleanCounters counters_;
    int32_t ticked_ = 0;   // rows ticked when the run began
    int32_t handled_ = 0;  // of them, rows whose disposal has ended: the progress bar's position
    int32_t reached_ = 0;  // ticked rows given to disposal, or done with an earlier row of their file
    uint32_t uidMin_ = 0;  // the skip rule's: owners below it are the system's
    // Each file's line is written just before it moves; a line that cannot be
    // written stops that move and the clean.
    JournalWriter journal_;
    std::vector<bool> gone_;  // rows disposed of, dropped in one pass after the loop
    // The first row disposed of for each file, by its identity.
    std::unordered_multimap<platform::FileId, size_t, platform::FileIdHash> disposed_;
    // What running programs hold, read once as late as can be: a program that
    // opens a file during the clean is not seen.
    platform::FilesInUse inUse_;
    std::unordered_map<const platform::RunningProgram*, std::shared_ptr<const std::string>> holderTexts_;
    FolderCache folders_;
    std::unique_ptr<DisposalMethod> method_;  // last: what it still tells on going reaches the rest
};

CleanCounters Cleaner::Run() {
    if (!IsKnownMethod(config_.method)) {
        counters_.refused = true;
        return counters_;
    }
    for (const auto& row : files_)
        if (row.ticked) ++ticked_;

    // Undo would take an older clean for this one: without its journal the clean
    // does not start. The last journal's copies that a kill left twice go first,
    // while that journal still knows them.
    if (ticked_ > 0 && !options_.dryRun) {
        RemoveCopiesLeftTwice();
        if (int err = journal_.Begin(); err != 0)
            throw Error("The clean did not start: its journal for undo cannot be written to " +
                        ShortPath(NativePath(JournalPath())) + " (" + std::strerror(err) + ")");
    }

    if (config_.recycle && !options_.dryRun) {
        EmptyOutcome emptied = EmptyRecycleBin(options_.trashMounts);
        counters_.trashEmptied = true;
        counters_.trashLeft = emptied.failed;
    }
    if (options_.progress) options_.progress(0, ticked_);

    uidMin_ = config_.skip ? SystemUidMin() : 0;
    gone_.assign(files_.size(), false);
    disposed_.reserve(static_cast<size_t>(ticked_));
    if (!options_.includeInUse && ticked_ > 0) inUse_ = platform::CollectFilesInUse();
    method_ = MakeDisposalMethod(
        config_, folders_, [this](size_t i, const DisposalResult& r) { Settle(i, r, true); },
        [this](const Placement& placed) { return journal_.Add(placed); }, [this] { journal_.BatchDone(); });

    const KeptPaths noneKept;
    KeptRowCheck kept(options_.keep ? *options_.keep : noneKept);
    for (size_t i = 0; i < files_.size() && reached_ < ticked_; ++i) {
        if (options_.running && !options_.running->load(std::memory_order_relaxed)) break;
        if (journal_.Info().err != 0) break;  // nothing more can be recorded
        auto& row = files_[i];
        if (!row.ticked) continue;
        // Another row of a file whose disposal waits: that one ends first.
        if (method_->Holds(row)) method_->Finish();
        // Ticked again after an earlier failure or skip: that reason no longer stands.
        row.failure = DisposalFailure::None;
        row.failureErrno = 0;
        row.skipped = SkipReason::None;
        row.heldBy.reset();
        if (kept.Covers(row)) {
            row.skipped = SkipReason::Kept;
            ++counters_.skipped;
            ++counters_.keptByKeepList;
            continue;
        }
        if (DisposedBefore(row)) {
            // Done with the first row of its file: not vanished, not protected, not a failure.
            ++reached_;
            Settle(i, {}, false);
            continue;
        }
        const std::optional<DisposalResult> vetted = Vet(row);
        if (!vetted) {
            ++counters_.skipped;
            continue;
        }
        ++reached_;
        if (!vetted->ok()) Settle(i, *vetted, true);
        else if (options_.dryRun) Settle(i, CheckedAsBeforeDisposal(row), true);
        else method_->Dispose(row, i);  // settled now or with its batch
    }
    // The files in hand are finished, Stop or not.
    method_->Finish();

    counters_.processedKB = counters_.processedBytes / 1024;
    counters_.notReached = ticked_ - reached_ - counters_.skipped;
    counters_.journal = journal_.Info();
    if (counters_.processedCount > 0) DropDisposed();
    return counters_;
}

bool Cleaner::DisposedBefore(const FoundFileEntry& row) const {
    auto sameFolder = [](const FoundFolder* a, const FoundFolder* b) {
        if (!a || !b) return a == b;
        if (a->dev == 0 && a->ino == 0) return a->path == b->path;
        return a->dev == b->dev && a->ino == b->ino;
    };
    auto [from, to] = disposed_.equal_range(platform::FileId{row.dev, row.ino});
    return std::any_of(from, to, [&](const auto& it) {
        const auto& first = files_[it.second];  // rows move only after the loop
        return first.name == row.name && first.birthNs == row.birthNs &&
               sameFolder(first.folder.get(), row.folder.get());
    });
}

std::shared_ptr<const std::string> Cleaner::HolderOf(const platform::FileId& id) {
    const platform::RunningProgram* program = inUse_.HolderOf(id);
    if (!program) return nullptr;
    auto& text = holderTexts_[program];
    if (!text) text = std::make_shared<const std::string>(HolderText(*program));
    return text;
}

std::optional<DisposalResult> Cleaner::Vet(FoundFileEntry& row) {
    // The number of a file gone since the scan may have gone to a file a program
    // holds: held only while the name still holds the file found.
    if (auto holder = HolderOf(platform::FileId{row.dev, row.ino});
        holder && folders_.Open(row.folder).ok() && folders_.CheckIdentity(row).ok()) {
        row.skipped = SkipReason::InUse;
        row.heldBy = std::move(holder);
        return std::nullopt;
    }
    if (!config_.skip) return DisposalResult{};
    // One read serves the skip rule and the disposal's identity check.
    const ReachedFolder dir = folders_.Open(row.folder);
    if (!dir.ok()) return dir.failure;
    const auto st = folders_.StatEntry(row.name);
    if (!st) return Failed(errno);
    const Protection protection = ProtectionOf(*st, dir.fd, row.name, uidMin_);
    if (protection.err != 0) return Failed(protection.err);
    if (protection.reason != SkipReason::None) {
        row.skipped = protection.reason;
        return std::nullopt;
    }
    return DisposalResult{};
}

DisposalResult Cleaner::CheckedAsBeforeDisposal(const FoundFileEntry& row) {
    const ReachedFolder dir = folders_.Open(row.folder);
    if (!dir.ok()) return dir.failure;
    return folders_.CheckIdentity(row);
}

void Cleaner::Settle(size_t i, const DisposalResult& result, bool acted) {
    auto& row = files_[i];
    ++handled_;
    if (result.ok()) {
        if (acted) disposed_.emplace(platform::FileId{row.dev, row.ino}, i);
        ++counters_.processedCount;
        counters_.processedBytes += row.size;
        if (row.mask >= counters_.byMask.size()) counters_.byMask.resize(row.mask + size_t{1});
        ++counters_.byMask[row.mask].files;
        counters_.byMask[row.mask].bytes += row.size;
        gone_[i] = !options_.dryRun;
        if (acted && options_.disposed) options_.disposed(row, result.placed);
    } else if (platform::RefusedAsInUse(result.err)) {
        // The system itself refused: a running program holds the file. Left alone
        // as one found held beforehand would be.
        --reached_;
        ++counters_.skipped;
        row.skipped = SkipReason::InUse;
        if (auto program = platform::HolderOfFile(JoinPath(row.folder ? row.folder->path : "", row.name)))
            row.heldBy = std::make_shared<const std::string>(HolderText(*program));
    } else {
        ++counters_.notProcessed;
        row.ticked = false;
        row.failure = result.failure;
        row.failureErrno = result.err;
    }
    if (options_.progress) options_.progress(handled_, ticked_);
}

void Cleaner::DropDisposed() {
    size_t keep = 0;
    for (size_t i = 0; i < files_.size(); ++i) {
        if (gone_[i]) continue;
        if (keep != i) files_[keep] = std::move(files_[i]);
        ++keep;
    }
    files_.erase(files_.begin() + static_cast<std::ptrdiff_t>(keep), files_.end());
}

}  // namespace

CleanCounters CleanFoundFiles(FoundFiles& files, const Config& config, const CleanOptions& options) {
    return Cleaner(files, config, options).Run();
}

}  // namespace tarnwell
