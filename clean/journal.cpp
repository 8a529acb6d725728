#include "clean/journal.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <unordered_map>

#include "clean/trash_info.h"
#include "platform/atomic_file.h"
#include "platform/file_ops.h"
#include "platform/paths.h"
#include "formats/text.h"
#include "platform/trash_folders.h"
#include "settings/program_files.h"
#include "settings/settings.h"

namespace tarnwell {

namespace {

constexpr std::string_view kMagic = "tarnwell-journal";
constexpr std::string_view kVersion = "2";
constexpr std::string_view kBatchDone = "batch-done";
// A journal of a million files is some 300 MB; more is no journal of ours.
constexpr size_t kJournalLimit = size_t(1) << 30;
// Bytes of a line quoted in a message.
constexpr size_t kQuoted = 80;
// Each line goes to the system in one write: a kill stops a write only between
// pages, a full disk or a crash only between blocks, so a last line they cut short
// ends the file at a multiple of this (the smallest block of any file system).
constexpr size_t kCutBoundary = 512;

const char* MethodWord(int32_t method) {
    switch (method) {
        case kDeletePermanently: return "delete";
        case kMoveToRecycleBin: return "trash";
        case kMoveToFolder: return "folder";
        default: return nullptr;
    }
}

int32_t MethodOfWord(std::string_view word) {
    for (int32_t m : {kDeletePermanently, kMoveToRecycleBin, kMoveToFolder})
        if (word == MethodWord(m)) return m;
    return -1;
}

// The words of a line, split at single spaces.
std::vector<std::string_view> Words(std::string_view line) {
    std::vector<std::string_view> words;
    size_t at = 0;
    for (;;) {
        size_t end = line.find(' ', at);
        words.push_back(line.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at));
        if (end == std::string_view::npos) return words;
        at = end + 1;
    }
}

template <typename T>
bool Number(std::string_view word, T& out) {
    auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), out);
    return ec == std::errc() && end == word.data() + word.size() && !word.empty();
}

bool EntryName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
           name.find('\0') == std::string_view::npos;
}

// An absolute path of entry names: no "." or ".." step, no empty one, no NUL
// (encoded "%00" decodes to one).
bool CleanPath(std::string_view path) {
    const size_t root = RootLength(path);
    if (root == 0) return false;
    if (root == path.size()) return true;
    for (size_t at = root;;) {
        size_t end = path.find('/', at);
        if (!EntryName(path.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at)))
            return false;
        if (end == std::string_view::npos) return true;
        at = end + 1;
    }
}

// The trash folder a clean of this user may have used on another file system:
// TOP/.Trash-UID or TOP/.Trash/UID.
bool TopTrashOfUser(std::string_view folder) {
    const std::string uid = std::to_string(platform::CurrentUser());
    return folder.ends_with("/.Trash-" + uid) || folder.ends_with("/.Trash/" + uid);
}

bool ParseRecord(std::string_view line, const Journal& journal, JournalRecord& out) {
    auto w = Words(line);
    if (w.size() != 17) return false;
    if (!Number(w[0], out.size) || !Number(w[1], out.modifiedNs) || !Number(w[2], out.file.dev) ||
        !Number(w[3], out.file.ino) || !Number(w[4], out.fileBirthNs) || !Number(w[5], out.id.dev) ||
        !Number(w[6], out.id.ino) || !Number(w[7], out.birthNs) || !Number(w[8], out.folderId.dev) ||
        !Number(w[9], out.folderId.ino) || !Number(w[10], out.folderBirthNs) || !Number(w[11], out.placeId.dev) ||
        !Number(w[12], out.placeId.ino))
        return false;
    out.place = DecodeTrashPath(w[13]);
    out.from = DecodeTrashPath(w[14]);
    out.folder = DecodeTrashPath(w[15]);
    out.name = DecodeTrashPath(w[16]);
    if (!CleanPath(out.place) || !CleanPath(out.from) || IsRootPath(out.from) || !CleanPath(out.folder) ||
        !EntryName(out.name))
        return false;
    // FROM lies below PLACE, reached by steps of entry names.
    const std::string folder = ParentPath(out.from);
    if (folder == out.place ? out.folderId != out.placeId
                            : !(IsRootPath(out.place) ? folder.starts_with(out.place)
                                                      : folder.starts_with(out.place + "/")))
        return false;
    // Only out of the clean's own Trash or junk folder.
    if (out.folder == journal.into) return true;
    return journal.method == kMoveToRecycleBin && TopTrashOfUser(out.folder);
}

std::string Quoted(std::string_view text) {
    if (text.size() <= kQuoted) return std::string(text);
    return std::string(text.substr(0, kQuoted)) + "...";
}

}  // namespace

std::string JournalPath() {
    const std::string state = platform::StateHome();
    if (state.empty()) return {};
    constexpr std::string_view kName = "last-clean.journal";
    // Where versions before the Corvenhall folder kept it; a journal that cannot be
    // moved is still read there, so that its clean can be undone.
    const std::string magic = std::string(kMagic) + " ";
    return MoveIntoPlace(JoinPath(state, "Tarnwell/" + std::string(kName)),
                         JoinPath(ProgramFolderIn(state), kName), magic.size(),
                         [&](std::string_view start) { return start == magic; })
        .path;
}

std::string JournalHead(int32_t method, int64_t started, const std::string& into) {
    const char* word = MethodWord(method);
    return std::string(kMagic) + " " + std::string(kVersion) + " " + (word ? word : "unknown") + " " +
           std::to_string(started) + " " + (into.empty() ? std::string("-") : EncodeTrashPath(into)) + "\n";
}

std::string JournalLine(const JournalRecord& r) {
    std::string line = std::to_string(r.size) + " " + std::to_string(r.modifiedNs) + " ";
    line += std::to_string(r.file.dev) + " " + std::to_string(r.file.ino) + " " + std::to_string(r.fileBirthNs) + " ";
    line += std::to_string(r.id.dev) + " " + std::to_string(r.id.ino) + " " + std::to_string(r.birthNs) + " ";
    line += std::to_string(r.folderId.dev) + " " + std::to_string(r.folderId.ino) + " " +
            std::to_string(r.folderBirthNs) + " ";
    line += std::to_string(r.placeId.dev) + " " + std::to_string(r.placeId.ino);
    for (const std::string* path : {&r.place, &r.from, &r.folder, &r.name}) {
        line += ' ';
        line += EncodeTrashPath(*path);
    }
    line += '\n';
    return line;
}

Journal ParseJournal(std::string_view text) {
    Journal journal;
    if (text.empty()) return journal;
    size_t end = text.find('\n');
    const std::string_view first = text.substr(0, end);
    auto head = Words(first);
    int64_t started = 0;
    if (end == std::string_view::npos || head.size() != 5 || head[0] != kMagic || head[1] != kVersion ||
        MethodOfWord(head[2]) < 0 || !Number(head[3], started)) {
        if (head.size() >= 2 && head[0] == kMagic && head[1] != kVersion)
            journal.unknown = "it was written by another version of Tarnwell (" + Quoted(first) + ")";
        else
            journal.unknown = "its first line is no journal's (" + Quoted(first) + ")";
        return journal;
    }
    journal.method = MethodOfWord(head[2]);
    journal.started = started;
    journal.into = DecodeTrashPath(head[4]);
    size_t number = 1;
    for (size_t at = end + 1; at < text.size(); at = end + 1) {
        ++number;
        end = text.find('\n', at);
        if (end == std::string_view::npos) {
            // Cut short before its move by a kill, a full disk or a crash; else by hand.
            if (text.size() % kCutBoundary != 0) {
                journal.damaged.push_back(number);
                journal.damagedLines.emplace_back(text.substr(at));
            }
            break;
        }
        const std::string_view line = text.substr(at, end - at);
        JournalRecord record;
        if (line == kBatchDone) {
            journal.settled = journal.records.size();
        } else if (journal.method != kDeletePermanently && ParseRecord(line, journal, record)) {
            journal.records.push_back(std::move(record));
        } else {
            journal.damaged.push_back(number);
            journal.damagedLines.emplace_back(line);
        }
    }
    // A move that was tried one way and then another (a rename refused across
    // mounts, then a copy) has a line for each: the last names what is there.
    std::unordered_map<std::string, size_t> last;
    for (size_t i = 0; i < journal.records.size(); ++i)
        last[journal.records[i].folder + '\0' + journal.records[i].name] = i;
    if (last.size() < journal.records.size()) {
        std::vector<JournalRecord> kept;
        size_t settled = 0;
        for (size_t i = 0; i < journal.records.size(); ++i) {
            if (last[journal.records[i].folder + '\0' + journal.records[i].name] != i) continue;
            if (i < journal.settled) ++settled;
            kept.push_back(std::move(journal.records[i]));
        }
        journal.records = std::move(kept);
        journal.settled = settled;
    }
    return journal;
}

bool ReadJournal(Journal& out) {
    out = Journal{};
    std::string path = JournalPath();
    std::string text;
    if (path.empty()) return true;
    if (!platform::ReadWholeFile(path, text, kJournalLimit)) return errno == ENOENT;
    out = ParseJournal(text);
    return true;
}

std::string DamagedJournalText(const Journal& journal) {
    if (journal.damaged.empty()) return {};
    std::string lines;
    for (size_t i = 0; i < journal.damaged.size() && i < 5; ++i)
        lines += (i == 0 ? "" : ", ") + std::to_string(journal.damaged[i]);
    if (journal.damaged.size() > 5) lines += " and " + std::to_string(journal.damaged.size() - 5) + " more";
    const bool one = journal.damaged.size() == 1;
    return (one ? "Line " : "Lines ") + lines + " of the journal of the last clean " + (one ? "is" : "are") +
           " damaged: what " + (one ? "it records" : "they record") + " was not acted on";
}

JournalWriter::JournalWriter(int32_t method, const std::string& into)
    : method_(method),
      started_(std::chrono::duration_cast<std::chrono::nanoseconds>(
                   std::chrono::system_clock::now().time_since_epoch())
                   .count()),
      into_(method == kMoveToRecycleBin ? platform::HomeTrashPath() : method == kMoveToFolder ? into : std::string()) {
}

int JournalWriter::Begin() {
    if (file_) return 0;
    const std::string path = JournalPath();
    int err = ENOENT;
    if (!path.empty()) {
        const std::string folder(path, 0, path.rfind('/'));
        if (platform::MakeFolders(folder) &&
            (file_ = platform::ReplaceFileKeepOpen(path, JournalHead(method_, started_, into_)))) {
            info_.started = started_;
            return 0;
        }
        err = errno ? errno : EIO;
        if (method_ == kDeletePermanently) {
            // Nothing to record; what matters is that no older clean looks like this one.
            const platform::Handle dir = platform::OpenFolder(folder);
            const int gone = dir ? platform::RemoveEntry(dir.get(), std::string(BaseName(path))) : errno;
            if (gone == 0 || gone == ENOENT || gone == ENOTDIR) return 0;
        }
    }
    info_.err = err;
    return err;
}

int JournalWriter::Add(const Placement& placed) {
    if (info_.err != 0) return info_.err;
    if (method_ == kDeletePermanently) return 0;
    if (int err = Begin(); err != 0) return err;
    // One write per file: a kill between two files leaves whole lines.
    if (!platform::WriteAll(file_.get(), JournalLine(placed))) {
        info_.err = errno ? errno : EIO;
        return info_.err;
    }
    ++info_.records;
    return 0;
}

void JournalWriter::BatchDone() {
    if (file_ && info_.err == 0 && !platform::WriteAll(file_.get(), std::string(kBatchDone) + "\n"))
        info_.err = errno ? errno : EIO;
}

}  // namespace tarnwell
