/*
 * Holds the found files for the Files page's view. FoundRows stores them in fixed-size chunks;
 * FilesList adds ticks, running tallies, a find filter, a sort order and lending to the clean.
 * Rows stay in the order the walk found them, and shown_ maps view positions to stored indices
 * only while a sort or find text is in force (ordered_). Four tallies (all rows, all the skip rule
 * keeps, ticked, ticked and kept) change with each Flip and are rebuilt by Recount. Between Lend
 * and Restore the list holds no rows, and the view answers with the count taken at Lend.
 */
#include "wizard/files_list.h"

#include <algorithm>
#include <climits>
#include <set>
#include <unordered_map>

#include "clean/clean_question.h"
#include "clean/cleaner.h"
#include "scan/found_export.h"

namespace tarnwell {

void FoundRows::push_back(FoundFileEntry&& row) {
    // A chunk starts each time size_ is a multiple of kChunk, so every chunk but the last is full
    // and row i lies in chunk i / kChunk; the reserve keeps a chunk's rows from moving while it
    // fills.
    if (size_ % kChunk == 0) {
        chunks_.emplace_back();
        chunks_.back().reserve(kChunk);
    }
    chunks_.back().push_back(std::move(row));
    ++size_;
}

void FoundRows::clear() {
    chunks_.clear();
    size_ = 0;
}

void FoundRows::TruncateTo(size_t size) {
    // Only shrinks: a size at or above the current one leaves the rows as they are.
    if (size >= size_) return;
    // Keeps ceil(size / kChunk) chunks and trims the last one: with a chunk of 4, size 10 keeps
    // three chunks and cuts the third to 2 rows, while size 8 keeps two full chunks and needs no
    // trim.
    chunks_.resize((size + kChunk - 1) / kChunk);
    if (size % kChunk != 0) chunks_.back().resize(size % kChunk);
    size_ = size;
}

FoundFiles FoundRows::TakeAll() {
    FoundFiles all;
    all.reserve(size_);
    for (auto& chunk : chunks_) {
        for (auto& row : chunk) all.push_back(std::move(row));
        std::vector<FoundFileEntry>().swap(chunk);  // free as we go: peak stays near one copy
    }
    clear();
    return all;
}

// The swap frees the source's buffer at once, which a clear would keep.
FoundRows FoundRows::From(FoundFiles&& rows) {
    FoundRows out;
    for (auto& row : rows) out.push_back(std::move(row));
    FoundFiles().swap(rows);
    return out;
}

namespace {

// A view counts its rows in an int.
constexpr size_t kMostRows = INT_MAX;

// ASCII letters folded: enough for a name's order and a find text, at a million rows.
inline unsigned char Fold(unsigned char c) { return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + 32) : c; }

// Compares bytes after folding A to Z, and a prefix sorts first: "Readme" equals "README", and
// "abc" comes before "ABCD". Other bytes compare by unsigned value.
int CompareFolded(std::string_view a, std::string_view b) {
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        const unsigned char x = Fold(static_cast<unsigned char>(a[i])), y = Fold(static_cast<unsigned char>(b[i]));
        if (x != y) return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : a.size() < b.size() ? -1 : 1;
}

// A plain search that folds only the haystack, byte by byte, so the needle must already be folded
// (FoldAscii); an empty needle matches anything.
bool HoldsFolded(std::string_view haystack, std::string_view foldedNeedle) {
    if (foldedNeedle.empty()) return true;
    if (haystack.size() < foldedNeedle.size()) return false;
    for (size_t at = 0; at + foldedNeedle.size() <= haystack.size(); ++at) {
        size_t i = 0;
        while (i < foldedNeedle.size() &&
               Fold(static_cast<unsigned char>(haystack[at + i])) == static_cast<unsigned char>(foldedNeedle[i]))
            ++i;
        if (i == foldedNeedle.size()) return true;
    }
    return false;
}

}  // namespace

std::string FoldAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(Fold(static_cast<unsigned char>(c)));
    return out;
}

// Matches against folder path, '/', then name, so a find text may span the join: "tmp/cache"
// matches a file named cache in a folder ending in tmp.
bool PathHolds(const FoundFileEntry& row, std::string_view foldedText, std::string& scratch) {
    if (foldedText.empty()) return true;
    // One buffer for every row: a million paths are looked through without an
    // allocation each.
    scratch.assign(row.folderPath());
    // A path already ending in '/' (a root) gets no second slash, so "/" and "x" give "/x".
    if (!scratch.empty() && scratch.back() != '/') scratch += '/';
    scratch += row.name;
    return HoldsFolded(scratch, foldedText);
}

// Negative, zero or positive; an unknown column gives 0, which leaves the stable sort in walk
// order.
int CompareRows(const FoundFileEntry& a, const FoundFileEntry& b, int column) {
    switch (column) {
        case kFileColumn: return CompareFolded(a.name, b.name);
        case kPathColumn: {
            // Rows of one folder share its record: most pairs need no compare of text.
            const int folders = a.folder == b.folder ? 0 : CompareFolded(a.folderPath(), b.folderPath());
            return folders != 0 ? folders : CompareFolded(a.name, b.name);
        }
        case kSizeColumn: return a.size == b.size ? 0 : a.size < b.size ? -1 : 1;
    }
    return 0;
}

// While lent it returns the count taken at Lend, so the view keeps its row count even though
// ShownRow gives null.
size_t FilesList::shownCount() const {
    if (lent_) return lentCount_;
    return ordered_ ? shown_.size() : rows_.size();
}

const FoundFileEntry* FilesList::ShownRow(size_t position) const {
    if (lent_ || position >= shownCount()) return nullptr;
    return &rows_[StoredIndex(position)];
}

// Bytes are multiplied by files, so the wrapped -1 of an untick subtracts too: for a 100-byte row,
// (2^64 - 1) times 100 wraps to 2^64 - 100, and adding it lowers bytes by 100.
void FilesList::Add(FilesTally& tally, const FoundFileEntry& row, uint64_t files) {
    tally.files += files;
    tally.bytes += files * row.size;
}

void FilesList::Flip(FoundFileEntry& row, bool ticked) {
    if (row.ticked == ticked) return;
    row.ticked = ticked;
    // Unsigned wrap-around makes the untick a subtraction.
    const uint64_t files = ticked ? 1 : static_cast<uint64_t>(-1);
    Add(ticked_, row, files);
    // tickedSkipped_ is the share of ticked_ that the skip rule keeps; toDispose subtracts it.
    if (KeptBySkipRule(row)) Add(tickedSkipped_, row, files);
}

// Rebuilds from zero; because Flip ignores a row that already has the asked-for tick, each ticked
// row is set false and flipped back so that it is counted.
void FilesList::Recount() {
    all_ = allSkipped_ = ticked_ = tickedSkipped_ = {};
    for (size_t i = 0; i < rows_.size(); ++i) {
        FoundFileEntry& row = rows_[i];
        CountIn(row);
        if (!row.ticked) continue;
        row.ticked = false;
        Flip(row, true);
    }
}

void FilesList::CountIn(const FoundFileEntry& row) {
    Add(all_, row, 1);
    if (KeptBySkipRule(row)) Add(allSkipped_, row, 1);
}

// Example: 10 ticked files of 5000 bytes, 3 of them (1200 bytes) kept by the skip rule, give 7
// files and 3800 bytes with the rule on.
FilesTally FilesList::toDispose(bool skipRule) const {
    if (!skipRule) return ticked_;
    return {ticked_.files - tickedSkipped_.files, ticked_.bytes - tickedSkipped_.bytes};
}

// Predicts, without changing anything, how many of batch Append would add to the view, with the
// same cap and the same filter.
size_t FilesList::ShownOfAppend(const FoundFiles& batch) const {
    if (!Still() || rows_.size() >= kMostRows) return 0;
    const size_t count = std::min(batch.size(), kMostRows - rows_.size());
    if (foldedFind_.empty()) return count;
    std::string scratch;
    return static_cast<size_t>(std::count_if(batch.begin(), batch.begin() + static_cast<ptrdiff_t>(count),
                                             [&](const FoundFileEntry& row) { return PathHolds(row, foldedFind_, scratch); }));
}

FilesList::Change FilesList::Append(FoundFiles& batch) {
    Change change = Change::None;
    if (!batch.empty() && Still() && rows_.size() < kMostRows) {
        // Rows appended under a sort would land out of order, so the view is rearranged with a
        // default order (the find text stays) and Reshown is reported; EndScan puts the chosen
        // order back.
        if (shownOrder_.column != kWalkOrder) {
            Arrange({});
            change = Change::Reshown;
        }
        // The row cap is INT_MAX; rows beyond it go when the batch is cleared.
        const size_t count = std::min(batch.size(), kMostRows - rows_.size());
        std::string scratch;
        for (size_t i = 0; i < count; ++i) {
            FoundFileEntry& row = batch[i];
            // An untick remembered from before a rescan is used once: the path is erased from
            // unticked_ when it is found again. The empty check avoids building fullPath when
            // nothing is remembered.
            const bool ticked = row.ticked && (unticked_.empty() || unticked_.erase(row.fullPath()) == 0);
            // Cleared so the Flip below counts the tick.
            row.ticked = false;
            // The skip rule marks only rows that have no mark yet.
            if (judging_ && row.skipped == SkipReason::None) row.skipped = SkipRuleAtScan(row, uidMin_);
            // Under a filter, matching rows join the end of shown_, which stays in walk order
            // because any sort was dropped above.
            if (ordered_ && PathHolds(row, foldedFind_, scratch)) shown_.push_back(static_cast<uint32_t>(rows_.size()));
            rows_.push_back(std::move(row));
            CountIn(rows_[rows_.size() - 1]);
            Flip(rows_[rows_.size() - 1], ticked);
        }
        if (change == Change::None) change = Change::Appended;
    }
    // The batch is always emptied, even when the append is refused.
    batch.clear();
    return change;
}

// keepUnticks saves the unticked paths for Append to apply again; otherwise the remembered
// unticks, the chosen order and the find text are all forgotten.
void FilesList::Clear(bool keepUnticks) {
    if (!Still()) return;
    if (keepUnticks) {
        for (size_t i = 0; i < rows_.size(); ++i)
            if (!rows_[i].ticked) unticked_.insert(rows_[i].fullPath());
    } else {
        unticked_.clear();
        chosen_ = {};
        findText_.clear();
        foldedFind_.clear();
    }
    rows_.clear();
    masks_.clear();
    Recount();
    Arrange({});
}

bool FilesList::BeginScan(const std::vector<std::string>& places, const std::vector<std::string>& masks) {
    // A rescan only when the last scan ended and both places and masks are the same; a scan
    // stopped part-way through never counts.
    const bool rescan = scanEnded_ && places == lastPlaces_ && masks == lastMasks_;
    lastPlaces_ = places;
    lastMasks_ = masks;
    scanEnded_ = false;
    Clear(rescan);
    return rescan;
}

void FilesList::EndScan() {
    scanEnded_ = true;
    ShowChosenOrder();
}

void FilesList::SortBy(FilesOrder order) {
    if (lent_) return;
    // An out-of-range column becomes walk order, and walk order is never descending, so equal
    // orders compare equal in ShowChosenOrder.
    if (order.column < kWalkOrder || order.column >= kFilesColumnCount) order.column = kWalkOrder;
    if (order.column == kWalkOrder) order.descending = false;
    chosen_ = order;
    Arrange(order);
}

void FilesList::ShowChosenOrder() {
    if (!lent_ && shownOrder_ != chosen_) Arrange(chosen_);
}

// The same text again costs nothing; a new one keeps the current order.
void FilesList::ShowOnly(std::string_view text) {
    if (lent_ || text == findText_) return;
    findText_ = text;
    foldedFind_ = FoldAscii(text);
    Arrange(shownOrder_);
}

// When ordered_ is false, shown_ is empty and view positions are stored indices.
void FilesList::Arrange(FilesOrder order) {
    shownOrder_ = order;
    ordered_ = order.column != kWalkOrder || !foldedFind_.empty();
    std::vector<uint32_t> shown;
    if (ordered_) {
        shown.reserve(rows_.size());
        std::string scratch;
        for (size_t i = 0; i < rows_.size(); ++i)
            if (PathHolds(rows_[i], foldedFind_, scratch)) shown.push_back(static_cast<uint32_t>(i));
        if (order.column != kWalkOrder) {
            // stable_sort keeps walk order among equal keys, so rows of the same size stay in the
            // order they were found, descending or not.
            std::stable_sort(shown.begin(), shown.end(), [&](uint32_t a, uint32_t b) {
                const int k = CompareRows(rows_[a], rows_[b], order.column);
                return order.descending ? k > 0 : k < 0;
            });
        }
    }
    shown_ = std::move(shown);
}

// position is a view position; returns 1 only when the tick changed.
size_t FilesList::SetTicked(size_t position, bool ticked) {
    if (!Still() || position >= shownCount()) return 0;
    FoundFileEntry& row = rows_[StoredIndex(position)];
    if (row.ticked == ticked) return 0;
    Flip(row, ticked);
    return 1;
}

template <class InGroup>
size_t FilesList::SetTickedWhere(const InGroup& inGroup, bool ticked) {
    if (!Still()) return 0;
    size_t changed = 0;
    for (size_t i = 0; i < rows_.size(); ++i) {
        FoundFileEntry& row = rows_[i];
        if (row.ticked == ticked || !inGroup(row)) continue;
        Flip(row, ticked);
        ++changed;
    }
    return changed;
}

size_t FilesList::SetAllTicked(bool ticked) {
    if (!Still()) return 0;
    // A million rows within a frame: the tallies are known without a pass of sums.
    size_t changed = 0;
    for (size_t i = 0; i < rows_.size(); ++i) {
        changed += rows_[i].ticked != ticked;
        rows_[i].ticked = ticked;
    }
    // Every row now has the same tick, so the tallies are the whole list's tallies or zero.
    ticked_ = ticked ? all_ : FilesTally{};
    tickedSkipped_ = ticked ? allSkipped_ : FilesTally{};
    return changed;
}

size_t FilesList::SetShownTicked(bool ticked) {
    if (!Still()) return 0;
    // With no sort and no filter every row is shown, so the fast path applies.
    if (!ordered_) return SetAllTicked(ticked);
    size_t changed = 0;
    for (uint32_t stored : shown_) {
        FoundFileEntry& row = rows_[stored];
        if (row.ticked == ticked) continue;
        Flip(row, ticked);
        ++changed;
    }
    return changed;
}

size_t FilesList::SetFolderTicked(size_t position, bool ticked) {
    const FoundFileEntry* entry = ShownRow(position);
    if (!entry || !entry->folder) return 0;
    // A copy of the pointer, so the comparison holds even when that row's own pointer would
    // change.
    const std::shared_ptr<const FoundFolder> folder = entry->folder;
    // Rows of one folder share its record; a path compare only for those that do not.
    return SetTickedWhere(
        [&](const FoundFileEntry& r) { return r.folder == folder || (r.folder && r.folder->path == folder->path); },
        ticked);
}

size_t FilesList::SetMaskTicked(size_t position, bool ticked) {
    const FoundFileEntry* entry = ShownRow(position);
    if (!entry) return 0;
    const uint32_t mask = entry->mask;
    // Rows found by the same mask share its index.
    return SetTickedWhere([mask](const FoundFileEntry& r) { return r.mask == mask; }, ticked);
}

// gone needs one entry per stored row. Example: of rows 0 to 4 with 1 and 3 gone, 0, 2 and 4
// become 0, 1 and 2, and a shown order of 4, 1, 0 becomes 2, 0.
void FilesList::RemoveRows(const std::vector<bool>& gone) {
    // In place, the rows that stay moving up; the shown order keeps its sequence
    // under the new numbers without sorting again.
    constexpr uint32_t kGone = UINT32_MAX;
    std::vector<uint32_t> renumbered(rows_.size(), kGone);
    size_t next = 0;
    for (size_t i = 0; i < rows_.size(); ++i) {
        if (gone[i]) continue;
        if (next != i) rows_[next] = std::move(rows_[i]);
        renumbered[i] = static_cast<uint32_t>(next++);
    }
    rows_.TruncateTo(next);
    if (ordered_) {
        std::erase_if(shown_, [&](uint32_t stored) { return renumbered[stored] == kGone; });
        for (uint32_t& stored : shown_) stored = renumbered[stored];
    }
    Recount();
}

// rows counts removed rows, while files counts distinct pairs of folder record and name, so a file
// listed in more than one row counts once; the string_views point into rows that are still in
// place when the count is taken.
FilesList::Removed FilesList::RemoveKept(const KeptPaths& keep) {
    Removed removed;
    if (!Still() || keep.empty()) return removed;
    KeptRowCheck check(keep);
    std::vector<bool> covered(rows_.size());
    std::set<std::pair<const FoundFolder*, std::string_view>> files;
    for (size_t i = 0; i < rows_.size(); ++i) {
        const FoundFileEntry& row = rows_[i];
        if (!check.Covers(row)) continue;
        covered[i] = true;
        ++removed.rows;
        removed.bytes += row.size;
        files.emplace(row.folder.get(), row.name);
    }
    removed.files = static_cast<uint32_t>(files.size());
    if (removed.rows > 0) RemoveRows(covered);
    return removed;
}

// Each program's holder text is built once and shared by all of its rows; rows already marked
// InUse or already failed are passed over.
size_t FilesList::MarkInUse(const platform::FilesInUse& inUse) {
    if (!Still() || inUse.Files() == 0) return 0;
    std::unordered_map<const platform::RunningProgram*, std::shared_ptr<const std::string>> texts;
    size_t marked = 0;
    for (size_t i = 0; i < rows_.size(); ++i) {
        FoundFileEntry& row = rows_[i];
        if (row.skipped == SkipReason::InUse || row.failure != DisposalFailure::None) continue;
        const platform::RunningProgram* program = inUse.HolderOf(platform::FileId{row.dev, row.ino});
        if (!program) continue;
        auto& text = texts[program];
        if (!text) text = std::make_shared<const std::string>(HolderText(*program));
        row.skipped = SkipReason::InUse;
        row.heldBy = text;
        ++marked;
    }
    if (marked > 0) Recount();  // rows the skip rule held may be held by a program now
    return marked;
}

// Failed and unmarked rows are not shown as left alone; InUse and Kept always are, and any other
// mark only while skipRule_ is on.
bool FilesList::ShownLeftAlone(const FoundFileEntry& row) const {
    if (row.failure != DisposalFailure::None || row.skipped == SkipReason::None) return false;
    return row.skipped == SkipReason::InUse || row.skipped == SkipReason::Kept || skipRule_;
}

// An out-of-range mask index gives an empty string, which is static, so the reference stays valid.
const std::string& FilesList::MaskOf(const FoundFileEntry& row) const {
    static const std::string none;
    return row.mask < masks_.size() ? masks_[row.mask].mask : none;
}

// Every stored row in walk order, whatever the filter or sort.
std::string FilesList::Csv() const {
    std::string out = CsvHeader(true);
    for (size_t i = 0; i < rows_.size(); ++i) out += CsvRow(rows_[i], MaskOf(rows_[i]), true);
    return out;
}

FoundRows FilesList::Lend() {
    if (!Still()) return {};
    // A ticked row's mark was the list's first word; the clean gives its own to each
    // row it reaches, and Restore gives the list's back to the rows it did not.
    for (size_t i = 0; i < rows_.size(); ++i) {
        FoundFileEntry& row = rows_[i];
        if (!row.ticked || row.failure != DisposalFailure::None) continue;
        row.skipped = SkipReason::None;
        row.heldBy.reset();
    }
    // Taken before the rows move out, so shownCount keeps answering while they are lent.
    lentCount_ = shownCount();
    lent_ = true;
    FoundRows out = std::move(rows_);
    // Assigned afresh after the move, so rows_ is known to be empty.
    rows_ = FoundRows();
    shown_.clear();
    all_ = allSkipped_ = ticked_ = tickedSkipped_ = {};
    return out;
}

void FilesList::Restore(FoundRows rows) {
    rows_ = std::move(rows);
    lent_ = false;
    lentCount_ = 0;
    // Rows the clean returned without a mark get the skip rule's mark again.
    if (judging_) {
        for (size_t i = 0; i < rows_.size(); ++i) {
            FoundFileEntry& row = rows_[i];
            if (row.skipped == SkipReason::None && row.failure == DisposalFailure::None)
                row.skipped = SkipRuleAtScan(row, uidMin_);
        }
    }
    Recount();  // a clean removed rows and marked others: once per clean
    // The chosen order is applied again, keeping the find text.
    Arrange(chosen_);
}

}  // namespace tarnwell
