// Any bytes parse as a journal or as none; every record read is written back as a
// line that reads as the same record, and a journal rebuilt from them reads the same.
#include "clean/journal.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

using tarnwell::Journal;
using tarnwell::JournalHead;
using tarnwell::JournalLine;
using tarnwell::JournalRecord;
using tarnwell::ParseJournal;

namespace {
bool AnyFolder(const Journal&, const std::string&) { return true; }
bool Same(const JournalRecord& a, const JournalRecord& b) {
    return JournalLine(a) == JournalLine(b) && a.from == b.from && a.folder == b.folder && a.name == b.name &&
           a.place == b.place;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    Journal journal = ParseJournal(bytes, AnyFolder);
    if (journal.method < 0) {
        if (!journal.records.empty() || !journal.damaged.empty()) std::abort();
        return 0;
    }
    std::string text = JournalHead(journal.method, journal.started, journal.into);
    for (const auto& r : journal.records) {
        const std::string line = JournalLine(r);
        if (line.find('\n') != line.size() - 1) std::abort();
        text += line;
    }
    Journal again = ParseJournal(text, AnyFolder);
    if (again.method != journal.method || again.started != journal.started || !again.damaged.empty() ||
        again.records.size() != journal.records.size())
        std::abort();
    for (size_t i = 0; i < again.records.size(); ++i)
        if (!Same(again.records[i], journal.records[i])) std::abort();
    return 0;
}
