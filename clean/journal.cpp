#include "clean/journal.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstring>
#include <optional>
#include <unordered_map>

#include "clean/trash_info.h"
#include "clean/trash_send.h"
#include "platform/atomic_file.h"
#include "platform/file_ops.h"
#include "platform/paths.h"
#include "formats/text.h"
#include "platform/mounts.h"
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

bool ParseRecord(std::string_view line, const Journal& journal, const SourceCheck& isSource, JournalRecord& out) {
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
    return isSource(journal, out.folder);
}

// The start of a journal's line for a message, every byte that is not printable
// ASCII escaped.
std::string Quoted(std::string_view text) {
    std::string out;
    for (unsigned char c : text.substr(0, kQuoted)) {
        if (c >= 0x20 && c < 0x7f && c != '\\') {
            out += char(c);
            continue;
        }
        constexpr char kHex[] = "0123456789abcdef";
        out += {'\\', 'x', kHex[c >> 4], kHex[c & 15]};
    }
    return text.size() > kQuoted ? out + "..." : out;
}

// The identities of the folders a clean recorded in `journal` may have filled.
std::vector<platform::FileId> SourceFolders(const Journal& journal) {
    std::vector<platform::FileId> ids;
    auto add = [&](const std::string& path, platform::Links links) {
        platform::FileStatus st;
        if (platform::StatusOf(path, links, st) && st.type == platform::EntryType::Folder) ids.push_back(st.id);
    };
    if (journal.method == kMoveToFolder && !journal.into.empty()) add(journal.into, platform::Links::kFollow);
    if (journal.method != kMoveToRecycleBin) return ids;
    // As the Trash code finds them: the home trash (through a link of the user's own),
    // and the trashes at the tops of mounted file systems that are this user's.
    const std::string home = platform::HomeTrashPath();
    for (const std::string& folder : platform::UserTrashFolders(platform::ReadMountTable()))
        add(folder, folder == home ? platform::Links::kFollow : platform::Links::kNoFollow);
    return ids;
}

// Why a file or folder of the journal's way is not this user's alone; empty when it is.
std::string NotOwnText(int fd, bool folder, const std::string& path) {
    const std::string what = folder ? "its folder " + NativePath(path) : std::string("it");
    switch (platform::OwnershipOf(fd, folder)) {
        case platform::Ownership::kOwn: return {};
        case platform::Ownership::kOtherOwner: return what + " belongs to another user";
        case platform::Ownership::kOthersMayWrite: return what + " can be written by other users";
        case platform::Ownership::kUnknown: break;
    }
    return what + " cannot be checked (" + std::strerror(errno) + ")";
}

// After a step of the journal's way failed to open: a link there is refused in
// `refusal` (true); anything else is false with errno as the open left it.
bool RefuseLink(int dirFd, const std::string& name, const std::string& path, bool folder, std::string& refusal) {
    const int err = errno;
    const auto st = platform::StatusAt(dirFd, name.c_str(), platform::Links::kNoFollow);
    if (st && st->type == platform::EntryType::Link) {
        refusal = folder ? "its folder " + NativePath(path) + " is a symbolic link" : "it is a symbolic link";
        return true;
    }
    errno = err;
    return false;
}

// All of the open file `fd`, up to `limit` bytes: false with errno set (EFBIG for more).
bool ReadOpenFile(int fd, std::string& out, size_t limit) {
    out.clear();
    char buffer[65536];
    for (;;) {
        const long long n = platform::ReadAt(fd, buffer, sizeof buffer, out.size());
        if (n < 0) return false;
        if (n == 0) return true;
        if (out.size() + size_t(n) > limit) {
            errno = EFBIG;
            return false;
        }
        out.append(buffer, size_t(n));
    }
}

// Reads the journal at `path` as ReadJournal says: `refusal` set and nothing read
// when it is not this user's alone.
bool ReadOwnJournal(const std::string& path, std::string& text, std::string& refusal) {
    const std::string state = platform::StateHome();
    const size_t below = IsRootPath(state) ? state.size() : state.size() + 1;
    if (state.empty() || !path.starts_with(state) || path.size() <= below || path[below - 1] != '/') {
        refusal = "it lies outside the state folder " + NativePath(state);
        return true;
    }
    // The state folder is the user's choice, a link included; no step below it is a link.
    platform::Handle dir = platform::OpenFolder(state);
    if (!dir) return false;
    for (size_t at = below;;) {
        const size_t end = path.find('/', at);
        const bool last = end == std::string::npos;
        const std::string name = path.substr(at, last ? std::string::npos : end - at);
        const std::string stepPath = path.substr(0, last ? std::string::npos : end);
        platform::Handle next = last ? platform::OpenFileAt(dir.get(), name.c_str())
                                     : platform::OpenFolderAt(dir.get(), name.c_str());
        if (!next) return RefuseLink(dir.get(), name, stepPath, !last, refusal);
        if (!last) {
            if ((refusal = NotOwnText(next.get(), true, stepPath)).empty()) {
                dir = std::move(next);
                at = end + 1;
                continue;
            }
            return true;
        }
        const auto st = platform::StatusOfOpen(next.get());
        if (!st) return false;
        if (st->type != platform::EntryType::File) {
            errno = st->type == platform::EntryType::Folder ? EISDIR : EINVAL;
            return false;
        }
        // Its folder too: one another user may write lets them put anything here.
        if (!(refusal = NotOwnText(next.get(), false, stepPath)).empty() ||
            !(refusal = NotOwnText(dir.get(), true, ParentPath(path))).empty())
            return true;
        return ReadOpenFile(next.get(), text, kJournalLimit);
    }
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

Journal ParseJournal(std::string_view text, const SourceCheck& isSource) {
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
            journal.unknown = "its first line is no journal's";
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
        } else if (journal.method != kDeletePermanently && ParseRecord(line, journal, isSource, record)) {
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
    if (!ReadOwnJournal(path, text, out.unknown)) return errno == ENOENT;
    if (!out.unknown.empty()) return true;
    // The folders are known once the first line is read, and looked up at the first record.
    std::optional<std::vector<platform::FileId>> sources;
    std::unordered_map<std::string, bool> checked;
    out = ParseJournal(text, [&](const Journal& journal, const std::string& folder) {
        // Where only the bin itself puts files back, undo never acts on its records.
        if (journal.method == kMoveToRecycleBin && !TrashUndoRefusal().empty()) return true;
        if (!sources) sources = SourceFolders(journal);
        auto [it, added] = checked.try_emplace(folder, false);
        platform::FileStatus st;
        if (added)
            it->second = platform::StatusOf(folder, platform::Links::kFollow, st) &&
                         std::find(sources->begin(), sources->end(), st.id) != sources->end();
        return it->second;
    });
    out.sources = sources ? std::move(*sources) : SourceFolders(out);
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
