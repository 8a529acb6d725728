#include "clean/journal.h"

#include <cerrno>
#include <charconv>
#include <chrono>

#include "clean/trash.h"
#include "platform/atomic_file.h"
#include "platform/file_ops.h"
#include "platform/paths.h"
#include "formats/text.h"
#include "settings/settings.h"

namespace tarnwell {

namespace {

constexpr std::string_view kMagic = "tarnwell-journal";
constexpr std::string_view kVersion = "1";
// A journal of a million files is some 300 MB; more is no journal of ours.
constexpr size_t kJournalLimit = size_t(1) << 30;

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

// Encoded "%00" decodes to a NUL, which no path holds.
bool Absolute(const std::string& path) {
    return !path.empty() && path[0] == '/' && path.find('\0') == std::string::npos;
}

bool EntryName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

bool ParseRecord(std::string_view line, JournalRecord& out) {
    auto w = Words(line);
    if (w.size() != 7) return false;
    if (!Number(w[0], out.size) || !Number(w[1], out.id.dev) || !Number(w[2], out.id.ino) ||
        !Number(w[3], out.birthNs))
        return false;
    out.from = DecodeTrashPath(w[4]);
    out.folder = DecodeTrashPath(w[5]);
    out.name = DecodeTrashPath(w[6]);
    return Absolute(out.from) && Absolute(out.folder) && EntryName(out.name) &&
           EntryName(std::string(BaseName(out.from)));
}

}  // namespace

std::string JournalPath() {
    std::string state = platform::StateHome();
    return state.empty() ? std::string() : JoinPath(state, "Tarnwell/last-clean.journal");
}

std::string JournalHead(int32_t method, int64_t started) {
    const char* word = MethodWord(method);
    return std::string(kMagic) + " " + std::string(kVersion) + " " + (word ? word : "unknown") + " " +
           std::to_string(started) + "\n";
}

std::string JournalLine(const JournalRecord& r) {
    std::string line = std::to_string(r.size) + " " + std::to_string(r.id.dev) + " " + std::to_string(r.id.ino) +
                       " " + std::to_string(r.birthNs) + " ";
    line += EncodeTrashPath(r.from);
    line += ' ';
    line += EncodeTrashPath(r.folder);
    line += ' ';
    line += EncodeTrashPath(r.name);
    line += '\n';
    return line;
}

Journal ParseJournal(std::string_view text) {
    Journal journal;
    size_t end = text.find('\n');
    if (end == std::string_view::npos) return journal;
    auto head = Words(text.substr(0, end));
    int64_t started = 0;
    if (head.size() != 4 || head[0] != kMagic || head[1] != kVersion || MethodOfWord(head[2]) < 0 ||
        !Number(head[3], started))
        return journal;
    journal.method = MethodOfWord(head[2]);
    journal.started = started;
    for (size_t at = end + 1; at < text.size(); at = end + 1) {
        end = text.find('\n', at);
        if (end == std::string_view::npos) break;  // cut short by a kill
        JournalRecord record;
        if (ParseRecord(text.substr(at, end - at), record)) journal.records.push_back(std::move(record));
        else ++journal.damaged;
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

JournalWriter::JournalWriter(int32_t method)
    : method_(method),
      started_(std::chrono::duration_cast<std::chrono::nanoseconds>(
                   std::chrono::system_clock::now().time_since_epoch())
                   .count()) {}

JournalWriter::~JournalWriter() {
    if (fd_ >= 0) platform::CloseHandle(fd_);
}

bool JournalWriter::Start() {
    std::string path = JournalPath();
    if (path.empty()) {
        info_.err = ENOENT;
        return false;
    }
    std::string folder(path, 0, path.rfind('/'));
    if (!platform::MakeFolders(folder) || (fd_ = platform::ReplaceFileKeepOpen(path, JournalHead(method_, started_))) < 0) {
        info_.err = errno ? errno : EIO;
        return false;
    }
    info_.started = started_;
    return true;
}

void JournalWriter::Add(const Placement& placed, uint64_t size) {
    if (info_.err != 0) return;
    if (fd_ < 0 && !Start()) return;
    if (method_ == kDeletePermanently) return;
    JournalRecord record{placed.from, placed.folder, placed.name, placed.id, placed.birthNs, size};
    // One write per file: a kill between two files leaves whole lines.
    if (!platform::WriteAll(fd_, JournalLine(record))) {
        info_.err = errno;
        return;
    }
    ++info_.records;
}

}  // namespace tarnwell
