#include "clean/undo.h"

#include <cerrno>
#include <cstring>
#include <map>
#include <utility>

#include "clean/disposal.h"
#include "platform/atomic_file.h"
#include "platform/file_ops.h"
#include "platform/paths.h"
#include "settings/settings.h"

namespace tarnwell {

namespace {

const std::string kInfoSuffix = ".trashinfo";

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

// Puts files back from one clean's Trash or junk folder. Keeps the folders it
// opened: a clean's files come folder by folder, from one or a few trashes.
class Restorer {
public:
    explicit Restorer(bool trash) : trash_(trash) {}
    ~Restorer() {
        for (auto& [path, source] : sources_) {
            if (source.fd >= 0) platform::CloseHandle(source.fd);
            if (source.infoFd >= 0) platform::CloseHandle(source.infoFd);
        }
        if (targetFd_ >= 0) platform::CloseHandle(targetFd_);
    }
    Restorer(const Restorer&) = delete;
    Restorer& operator=(const Restorer&) = delete;

    Step Restore(const JournalRecord& r);

private:
    struct Source {
        int fd = -1;      // files/ of the trash folder, or the junk folder
        int infoFd = -1;  // info/ of the trash folder
        int err = 0;      // why `fd` could not be opened
    };
    Source& SourceOf(const std::string& folder);
    // The folder the file had, as it is now: -1 with errno set when it cannot be opened.
    int Target(const std::string& path);
    std::string Stays(const JournalRecord& r) const {
        return trash_ ? "it stays in the Trash" : "it stays in " + JoinPath(r.folder, r.name);
    }
    std::string Where(const JournalRecord& r) const {
        return trash_ ? "the Trash" : JoinPath(r.folder, r.name);
    }
    void DropInfo(const Source& source, const JournalRecord& r) const {
        if (trash_ && source.infoFd >= 0) platform::RemoveEntry(source.infoFd, r.name + kInfoSuffix);
    }

    bool trash_;
    std::map<std::string, Source> sources_;
    std::string targetPath_;
    int targetFd_ = -1;
    int targetErr_ = 0;
};

Restorer::Source& Restorer::SourceOf(const std::string& folder) {
    auto [it, added] = sources_.try_emplace(folder);
    Source& source = it->second;
    if (!added) return source;
    // The trash and junk folders are the user's own: a link on the way is theirs too.
    // What is taken out of them is checked file by file.
    source.fd = platform::OpenFolder(trash_ ? JoinPath(folder, "files") : folder);
    if (source.fd < 0) source.err = errno;
    if (trash_) source.infoFd = platform::OpenFolder(JoinPath(folder, "info"));
    return source;
}

int Restorer::Target(const std::string& path) {
    if (path != targetPath_ || targetFd_ < 0) {
        if (targetFd_ >= 0) platform::CloseHandle(targetFd_);
        targetPath_ = path;
        targetFd_ = platform::OpenFolder(path);
        targetErr_ = targetFd_ < 0 ? errno : 0;
    }
    errno = targetErr_;
    return targetFd_;
}

// Whether the entry `e.name` of `dir` is still the file `e` describes, a file or a
// link alike: Vanished when there is no such entry, Changed when it is another.
DisposalResult Identify(int dir, FoundFileEntry& e) {
    platform::FileStatus st;
    if (dir < 0 || !platform::StatusAt(dir, e.name.c_str(), platform::Links::kNoFollow, st)) return Failed(errno);
    e.link = st.type == platform::EntryType::Link;
    return CheckIdentity(dir, e);
}

Step Restorer::Restore(const JournalRecord& r) {
    const size_t slash = r.from.rfind('/');
    const std::string folder = slash == 0 ? "/" : r.from.substr(0, slash);
    const std::string name = r.from.substr(slash + 1);
    FoundFileEntry entry;  // what the clean left in the Trash or the junk folder
    entry.name = r.name;
    entry.dev = r.id.dev;
    entry.ino = r.id.ino;
    entry.birthNs = r.birthNs;

    Source& source = SourceOf(r.folder);
    errno = source.err;
    DisposalResult found = Identify(source.fd, entry);
    if (found.failure == DisposalFailure::Vanished || found.err == ENOTDIR) {
        // Put back already, by hand or by an undo that ended before it could say so:
        // only the very same file at its path counts.
        FoundFileEntry atPath = entry;
        atPath.name = name;
        if (Identify(Target(folder), atPath).ok()) {
            DropInfo(source, r);
            return {Fate::AlreadyBack, {}};
        }
        return {Fate::Dropped, trash_ ? "no longer in the Trash (emptied, or taken out another way)"
                                      : "no longer in the junk folder as " + JoinPath(r.folder, r.name)};
    }
    if (found.failure == DisposalFailure::Changed)
        return {Fate::Dropped, Where(r) + " holds another file under its name now; it is left alone"};
    if (!found.ok())
        return {Fate::Kept, std::string("cannot be reached (") + std::strerror(found.err) + "); " + Stays(r)};

    int to = Target(folder);
    if (to < 0) {
        const int why = errno;
        if (why == ENOENT || why == ENOTDIR) return {Fate::Kept, "its folder is gone; " + Stays(r)};
        return {Fate::Kept, "its folder cannot be opened (" + std::string(std::strerror(why)) + "); " + Stays(r)};
    }
    DisposalResult moved = MoveCheckedEntry(source.fd, entry, to, name);
    switch (moved.failure) {
        case DisposalFailure::None:
            DropInfo(source, r);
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
    return text + journal.records.front().folder;
}

std::vector<std::string> UndoAnswer(const UndoOutcome& outcome) {
    std::vector<std::string> lines;
    if (outcome.otherClean) {
        lines.push_back("Not undone: another clean has been recorded since this one");
        return lines;
    }
    if (!outcome.nothing.empty()) {
        lines.push_back(outcome.nothing);
        return lines;
    }
    lines.push_back("Restored: " + std::to_string(outcome.restored));
    if (outcome.alreadyBack > 0) lines.push_back("Already back: " + std::to_string(outcome.alreadyBack));
    if (!outcome.notRestored.empty()) lines.push_back("Not restored: " + std::to_string(outcome.notRestored.size()));
    if (!outcome.problem.empty()) lines.push_back(outcome.problem);
    return lines;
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
    if (options.clean != 0 && journal.started != options.clean) {
        out.otherClean = true;
        return out;
    }
    out.nothing = NothingToUndoText(journal);
    if (!out.nothing.empty()) return out;

    Restorer restorer(journal.method == kMoveToRecycleBin);
    std::string kept = JournalHead(journal.method, journal.started);
    size_t done = 0;
    for (const auto& record : journal.records) {
        if (options.running && !options.running->load(std::memory_order_relaxed)) break;
        ++done;
        Step step = restorer.Restore(record);
        switch (step.fate) {
            case Fate::Restored: ++out.restored; break;
            case Fate::AlreadyBack: ++out.alreadyBack; break;
            case Fate::Kept:
                kept += JournalLine(record);
                ++out.left;
                [[fallthrough]];
            case Fate::Dropped: out.notRestored.push_back({record.from, std::move(step.reason)}); break;
        }
    }
    for (size_t i = done; i < journal.records.size(); ++i) {
        kept += JournalLine(journal.records[i]);
        ++out.left;
    }

    if (journal.damaged > 0)
        out.problem = std::to_string(journal.damaged) +
                      " lines of the journal could not be read: what they recorded was not put back";
    platform::FileStatus now;
    const bool same = known && platform::StatusOf(path, platform::Links::kNoFollow, now) && now.id == read.id;
    if (same && !platform::WriteFileAtomically(path, kept)) {
        out.problem += (out.problem.empty() ? "" : "; ") + std::string("the journal could not be written back (") +
                       std::strerror(errno) + "): the next undo will find these files back already";
    }
    return out;
}

}  // namespace tarnwell
