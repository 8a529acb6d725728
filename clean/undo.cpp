#include "clean/undo.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <utility>

#include "clean/disposal.h"
#include "clean/trash_info.h"
#include "clean/trash_send.h"
#include "platform/atomic_file.h"
#include "platform/error.h"
#include "platform/file_ops.h"
#include "platform/paths.h"
#include "settings/settings.h"

namespace tarnwell {

namespace {

// What became of one record.
enum class Fate {
    Restored,
    AlreadyBack,
    Kept,     // not restored; may go back later, so it stays in the journal
    Dropped,  // not restored and never will be: it leaves the journal
};

struct Step {
    Fate fate;
    std::string reason;  // for Kept and Dropped
};

// The folder of an absolute path.
std::string FolderOf(const std::string& path) { return ParentPath(path); }

// What is under a name now, against what a record says should be there.
enum class Look { Absent, Same, Other, Unknown };

// Whether `st` is the very file recorded as `id`: the same identity, and the same
// birth time where one was recorded; where the file system keeps none, the same
// size and last change of content, which a rename and a copy both keep.
bool IsRecorded(const platform::FileStatus& st, const platform::FileId& id, int64_t birthNs,
                const JournalRecord& r) {
    if (st.type != platform::EntryType::File && st.type != platform::EntryType::Link) return false;
    if (st.id != id) return false;
    if (birthNs != 0) return st.birthNs == birthNs;
    return st.size == r.size && st.modifiedNs == r.modifiedNs;
}

// Whether `home`, at a record's path, may be the copy an undo made of its file
// across file systems: a file of its own with the size and time the journal
// records (a copy keeps both).
bool LooksBroughtBack(const platform::FileStatus& home, const JournalRecord& r) {
    return home.type == platform::EntryType::File && home.id != r.id && home.size == r.size &&
           home.modifiedNs == r.modifiedNs;
}

// Unknown leaves the reason in errno.
Look LookAt(int dir, const std::string& name, const platform::FileId& id, int64_t birthNs, const JournalRecord& r,
            bool* link = nullptr) {
    if (dir < 0) return Look::Unknown;
    const auto st = platform::StatusAt(dir, name.c_str(), platform::Links::kNoFollow);
    if (!st) return errno == ENOENT ? Look::Absent : Look::Unknown;
    if (link) *link = st->type == platform::EntryType::Link;
    return IsRecorded(*st, id, birthNs, r) ? Look::Same : Look::Other;
}

// Puts files back from one clean's Trash or junk folder. Keeps the folders it
// opened: a clean's files come folder by folder, from one or a few trashes.
class Restorer {
public:
    // `sources`: the folders the journal may take files out of (Journal::sources).
    Restorer(bool trash, const std::vector<platform::FileId>& sources)
        : trash_(trash), sources_(sources), folders_(FolderCache::Checks::kPlaceAndFolder) {}
    Restorer(const Restorer&) = delete;
    Restorer& operator=(const Restorer&) = delete;

    Step Restore(const JournalRecord& r);
    // A copy that a kill left in the junk folder beside its source, the same
    // bytes (the batch was linked in, its sources not yet removed): removed.
    bool RemoveCopyLeftTwice(const JournalRecord& r);

private:
    struct Source {
        platform::Handle fd;      // files/ of the trash folder, or the junk folder
        platform::Handle infoFd;  // info/ of the trash folder
        int err = 0;              // why `fd` could not be opened
    };
    // Where a record stands: what is in the Trash or junk folder under its name,
    // and what is at its path, its folder reached as the clean reached it.
    struct Found {
        Source* source;
        Look there;    // in the Trash or the junk folder
        int thereErr;  // with Look::Unknown
        bool link = false;
        int folder;  // the folder it had, or -1: `folderFailure` says why
        DisposalResult folderFailure;
        Look home;  // at its path
    };
    Found Find(const JournalRecord& r);
    Source& SourceOf(const std::string& folder);
    // The folder the file had: reached from the recorded place one step at a time,
    // never through a link, the last step the very folder recorded.
    ReachedFolder Reach(const JournalRecord& r);
    // Removes what is left under the record's name in the Trash or the junk folder
    // when the file at its path holds the same bytes and is the file the clean
    // took or, `broughtBack`, a copy of it an undo made (an inode of its own, the
    // size and time the journal records).
    bool RemoveCopy(const Found& f, const JournalRecord& r, bool broughtBack = false);
    std::string Stays(const JournalRecord& r) const { return "it stays in " + Where(r); }
    // The reasons reach users as they are: paths in them as users write paths.
    std::string Where(const JournalRecord& r) const {
        return trash_ ? "the Trash" : ShortPath(NativePath(JoinPath(r.folder, r.name)));
    }
    void DropInfo(const Source& source, const JournalRecord& r) const {
        if (trash_ && source.infoFd) platform::RemoveEntry(source.infoFd.get(), r.name + kInfoSuffix);
    }

    bool trash_;
    const std::vector<platform::FileId>& sources_;
    std::map<std::string, Source> opened_;
    FolderCache folders_;
    std::shared_ptr<const FoundFolder> lastFolder_;  // the chain of the last record, reused while it fits
    std::string lastKey_;
};

Restorer::Source& Restorer::SourceOf(const std::string& folder) {
    auto [it, added] = opened_.try_emplace(folder);
    Source& source = it->second;
    if (!added) return source;
    // The trash and junk folders are the user's own: a link on the way is theirs too.
    // The folder opened must still be one the journal may take files out of; what
    // is taken out of it is checked file by file.
    platform::Handle opened = platform::OpenFolder(folder);
    const auto st = opened ? platform::StatusOfOpen(opened.get()) : std::nullopt;
    if (!st) {
        source.err = errno;
        return source;
    }
    if (std::find(sources_.begin(), sources_.end(), st->id) == sources_.end()) {
        source.err = ESTALE;
        return source;
    }
    if (!trash_) {
        source.fd = std::move(opened);
        return source;
    }
    source.fd = platform::OpenFolderAt(opened.get(), "files");
    if (!source.fd) source.err = errno;
    source.infoFd = platform::OpenFolderAt(opened.get(), "info");
    return source;
}

ReachedFolder Restorer::Reach(const JournalRecord& r) {
    const std::string folder = FolderOf(r.from);
    const std::string key = r.place + '\0' + folder + '\0' + std::to_string(r.placeId.dev) + ' ' +
                            std::to_string(r.placeId.ino) + ' ' + std::to_string(r.folderId.dev) + ' ' +
                            std::to_string(r.folderId.ino);
    if (key != lastKey_ || !lastFolder_) {
        // Only the place and the folder are known; the steps between are checked
        // to be folders and no links as they are taken.
        auto step = std::make_shared<FoundFolder>();
        step->path = r.place;
        step->dev = r.placeId.dev;
        step->ino = r.placeId.ino;
        for (size_t at = r.place == "/" ? 1 : r.place.size() + 1; at <= folder.size() && folder != r.place;) {
            size_t end = folder.find('/', at);
            if (end == std::string::npos) end = folder.size();
            auto below = std::make_shared<FoundFolder>();
            below->path = folder.substr(0, end);
            below->parent = std::move(step);
            step = std::move(below);
            at = end + 1;
        }
        step->dev = r.folderId.dev;
        step->ino = r.folderId.ino;
        lastFolder_ = std::move(step);
        lastKey_ = key;
    }
    return folders_.Open(lastFolder_);
}

Restorer::Found Restorer::Find(const JournalRecord& r) {
    Found f{};
    f.source = &SourceOf(r.folder);
    errno = f.source->err;
    f.there = LookAt(f.source->fd.get(), r.name, r.id, r.birthNs, r, &f.link);
    f.thereErr = errno;
    const ReachedFolder reached = Reach(r);
    f.folder = reached.fd;
    std::optional<platform::FileStatus> folder;
    if (!reached.ok()) {
        f.folderFailure = reached.failure;
    } else if (r.folderBirthNs != 0 &&
               (!(folder = platform::StatusOfOpen(f.folder)) || folder->birthNs != r.folderBirthNs)) {
        // Made anew under the number of the one removed.
        f.folder = -1;
        f.folderFailure = {DisposalFailure::Changed, 0};
    }
    f.home = f.folder < 0 ? Look::Unknown : LookAt(f.folder, std::string(BaseName(r.from)), r.file, r.fileBirthNs, r);
    return f;
}

bool Restorer::RemoveCopy(const Found& f, const JournalRecord& r, bool broughtBack) {
    const platform::Handle copy = platform::OpenFileAt(f.source->fd.get(), r.name.c_str());
    const platform::Handle home = platform::OpenFileAt(f.folder, std::string(BaseName(r.from)).c_str());
    if (!copy || !home) return false;
    const auto a = platform::StatusOfOpen(copy.get()), b = platform::StatusOfOpen(home.get());
    if (!a || !b || !IsRecorded(*a, r.id, r.birthNs, r)) return false;
    const bool homeKnown = broughtBack ? LooksBroughtBack(*b, r) : IsRecorded(*b, r.file, r.fileBirthNs, r);
    if (!homeKnown || !platform::SameContents(copy.get(), home.get())) return false;
    return platform::RemoveEntry(f.source->fd.get(), r.name) == 0;
}

bool Restorer::RemoveCopyLeftTwice(const JournalRecord& r) {
    if (!r.copied()) return false;
    Found f = Find(r);
    return f.there == Look::Same && f.home == Look::Same && RemoveCopy(f, r);
}

Step Restorer::Restore(const JournalRecord& r) {
    Found f = Find(r);
    if (f.home == Look::Same) {
        // At its path already: taken out by hand, put back by an undo that ended
        // before it could say so, or never moved (the journal's line comes first).
        // What is left under its name in the Trash or the junk folder is that same
        // file (a move cut short between its link and its unlink) or a copy of it.
        if (f.there == Look::Same) {
            if (r.copied() ? !RemoveCopy(f, r) : platform::RemoveEntry(f.source->fd.get(), r.name) != 0)
                return {Fate::Kept, "a file of that name is there now; " + Stays(r)};
            DropInfo(*f.source, r);
        } else if (f.there == Look::Absent) {
            DropInfo(*f.source, r);
        }
        return {Fate::AlreadyBack, {}};
    }
    // Copied back by an undo killed before it removed the file it copied, or before
    // it could note that it had.
    if (f.home == Look::Other && r.copied()) {
        if (f.there == Look::Same && RemoveCopy(f, r, true)) return {Fate::AlreadyBack, {}};
        const auto home =
            f.there == Look::Absent ? platform::StatusAt(f.folder, std::string(BaseName(r.from)).c_str(),
                                                         platform::Links::kNoFollow)
                                    : std::nullopt;
        if (home && LooksBroughtBack(*home, r)) return {Fate::AlreadyBack, {}};
    }
    switch (f.there) {
        case Look::Absent:
            return {Fate::Dropped, trash_ ? "no longer in the Trash (emptied, or taken out another way)"
                                          : "no longer in the junk folder as " + Where(r)};
        case Look::Other:
            return {Fate::Dropped, Where(r) + " holds another file under its name now; it is left alone"};
        case Look::Unknown:
            return {Fate::Kept, std::string("cannot be reached (") + std::strerror(f.thereErr ? f.thereErr : EIO) +
                                    "); " + Stays(r)};
        case Look::Same: break;
    }
    if (f.folder < 0) {
        switch (f.folderFailure.failure) {
            case DisposalFailure::Vanished: return {Fate::Kept, "its folder is gone; " + Stays(r)};
            case DisposalFailure::Changed: return {Fate::Kept, "its folder was replaced; " + Stays(r)};
            default:
                return {Fate::Kept, "its folder cannot be opened (" +
                                        std::string(std::strerror(f.folderFailure.err ? f.folderFailure.err : EIO)) +
                                        "); " + Stays(r)};
        }
    }
    FoundFileEntry entry;  // what the clean left in the Trash or the junk folder
    entry.name = r.name;
    entry.dev = r.id.dev;
    entry.ino = r.id.ino;
    entry.birthNs = r.birthNs;
    entry.link = f.link;
    DisposalResult moved = MoveCheckedEntry(f.source->fd.get(), entry, f.folder, std::string(BaseName(r.from)));
    switch (moved.failure) {
        case DisposalFailure::None:
            DropInfo(*f.source, r);
            return {Fate::Restored, {}};
        case DisposalFailure::TargetExists: return {Fate::Kept, "a file of that name is there now; " + Stays(r)};
        case DisposalFailure::Changed:
            return {Fate::Dropped, Where(r) + " holds another file under its name now; it is left alone"};
        case DisposalFailure::SwappedKeptAside:
            return {Fate::Dropped, "another file took its place in " + Where(r) +
                                       " just before the move and is now at its path"};
        default:
            return {Fate::Kept, "could not be put back (" + std::string(std::strerror(moved.err ? moved.err : EIO)) +
                                    "); " + Stays(r)};
    }
}

}  // namespace

std::string NothingToUndoText(const Journal& journal) {
    if (journal.method == kDeletePermanently)
        return "The last clean deleted its files permanently: they cannot be undone";
    if (journal.method < 0) return "Nothing to undo: no clean into the Trash or a junk folder is recorded";
    // The bin's own records say where it put each file; only the bin can put it back.
    if (journal.method == kMoveToRecycleBin) {
        if (std::string refusal = TrashUndoRefusal(); !refusal.empty()) return refusal;
    }
    if (journal.records.empty()) return "Nothing left to undo of the last clean";
    return {};
}

std::string UndoSummary(const Journal& journal) {
    uint64_t bytes = 0;
    for (const auto& r : journal.records) bytes += r.size;
    const size_t n = journal.records.size();
    std::string text = "Put back " + std::to_string(n) + (n == 1 ? " file, " : " files, ") +
                       std::to_string(bytes / 1024) + " KB, from ";
    if (journal.method == kMoveToRecycleBin || journal.records.empty()) return text + "the Trash";
    return text + NativePath(journal.records.front().folder);
}

std::vector<std::string> UndoAnswer(const UndoOutcome& outcome) {
    std::vector<std::string> lines;
    if (outcome.otherClean) {
        lines.push_back("Not undone: another clean has been recorded since this one");
        return lines;
    }
    if (!outcome.nothing.empty()) {
        lines.push_back(outcome.nothing);
        if (!outcome.problem.empty()) lines.push_back(outcome.problem);
        return lines;
    }
    lines.push_back("Restored: " + std::to_string(outcome.restored));
    if (outcome.alreadyBack > 0) lines.push_back("Already back: " + std::to_string(outcome.alreadyBack));
    if (!outcome.notRestored.empty()) lines.push_back("Not restored: " + std::to_string(outcome.notRestored.size()));
    if (!outcome.problem.empty()) lines.push_back(outcome.problem);
    return lines;
}

std::string UndoOutcomeText(const UndoOutcome& outcome) {
    const std::vector<std::string> answer = UndoAnswer(outcome);
    // Nothing was tried: the answer is its reason.
    if (outcome.otherClean || !outcome.nothing.empty()) return answer.front();
    const bool tried = outcome.restored > 0 || outcome.alreadyBack > 0 || !outcome.notRestored.empty();
    if (!tried && !outcome.problem.empty()) return outcome.problem;
    std::string text = "Restored " + std::to_string(outcome.restored) + (outcome.restored == 1 ? " file" : " files");
    if (outcome.alreadyBack > 0) text += "; " + std::to_string(outcome.alreadyBack) + " already back";
    if (!outcome.notRestored.empty()) text += "; " + std::to_string(outcome.notRestored.size()) + " not restored";
    return text;
}

UndoOutcome UndoLastClean(const UndoOptions& options) {
    UndoOutcome out;
    const std::string path = JournalPath();
    // Written back below only while it is still the file read here.
    platform::FileStatus read;
    const bool known = platform::StatusOf(path, platform::Links::kNoFollow, read);
    Journal journal;
    if (!ReadJournal(journal)) {
        out.problem = "The journal of the last clean cannot be read: " + platform::ReadFailureText(errno);
        return out;
    }
    out.method = journal.method;
    if (!journal.unknown.empty()) {
        out.problem = "The journal of the last clean is not used: " + journal.unknown;
        return out;
    }
    if (options.clean != 0 && journal.started != options.clean) {
        out.otherClean = true;
        return out;
    }
    out.nothing = NothingToUndoText(journal);
    if (!out.nothing.empty()) {
        out.problem = DamagedJournalText(journal);
        return out;
    }

    Restorer restorer(journal.method == kMoveToRecycleBin, journal.sources);
    std::string kept = JournalHead(journal.method, journal.started, journal.into);
    // A damaged line stays as it is, for a look by hand; it is never acted on.
    for (const auto& line : journal.damagedLines) kept += line + '\n';
    size_t done = 0;
    for (const auto& record : journal.records) {
        if (options.running && !options.running->load(std::memory_order_relaxed)) break;
        ++done;
        Step step = restorer.Restore(record);
        switch (step.fate) {
            case Fate::Restored:
                ++out.restored;
                if (options.restored) options.restored(record);
                break;
            case Fate::AlreadyBack: ++out.alreadyBack; break;
            case Fate::Kept:
                kept += JournalLine(record);
                ++out.left;
                [[fallthrough]];
            case Fate::Dropped: out.notRestored.push_back({ShortPath(record.from), std::move(step.reason)}); break;
        }
    }
    for (size_t i = done; i < journal.records.size(); ++i) {
        kept += JournalLine(journal.records[i]);
        ++out.left;
    }

    out.problem = DamagedJournalText(journal);
    platform::FileStatus now;
    const bool same = known && platform::StatusOf(path, platform::Links::kNoFollow, now) && now.id == read.id;
    if (same && !platform::WriteFileAtomically(path, kept)) {
        out.problem += (out.problem.empty() ? "" : "; ") + std::string("the journal could not be written back (") +
                       std::strerror(errno) + "): the next undo will find these files back already";
    }
    return out;
}

int32_t RemoveCopiesLeftTwice() {
    Journal journal;
    if (!ReadJournal(journal) || journal.method != kMoveToFolder || !journal.unknown.empty()) return 0;
    Restorer restorer(false, journal.sources);
    int32_t removed = 0;
    for (size_t i = journal.settled; i < journal.records.size(); ++i)
        if (restorer.RemoveCopyLeftTwice(journal.records[i])) ++removed;
    return removed;
}

std::string ShortPath(std::string_view path) {
    constexpr size_t kShown = 240;
    if (path.size() <= kShown) return std::string(path);
    return std::string(path.substr(0, kShown / 2)) + "..." + std::string(path.substr(path.size() - kShown / 2));
}

}  // namespace tarnwell
