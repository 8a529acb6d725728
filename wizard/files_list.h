#pragma once
// The Files page's list, as both windows show it: the rows a scan found, their
// ticks, the tallies of what is ticked, the order and filter they are shown in,
// and the rows a clean borrows. No toolkit: a window's model reads it and paints.
//
// Invariants, true after every public call (the model-based test checks them
// against a plain reference after each step):
// - Every shown position names an existing row, and no row is shown twice; a row
//   taken out (keep list, clean) is at no position.
// - The rows shown are exactly those whose full path holds the find text (ASCII
//   letters folded; every row for an empty text), in the shown order: the walk's
//   (stored) order, or stably sorted by shownSort() (equal keys keep the walk's
//   order).
// - ticked() is the count and bytes of the ticked rows; toDispose() those of them
//   a clean would take: less the rows the skip rule leaves alone while it is on.
// - While lent, the list holds no rows and shows none; shownCount() keeps the
//   length it had so that a view keeps its shape, and ShownRow() gives null.
// - While frozen (a worker reads the rows), the rows and their ticks do not change.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "platform/processes.h"
#include "scan/found_file.h"
#include "scan/kept_paths.h"
#include "settings/filter_catalogue.h"

namespace tarnwell {

// Rows kept in fixed-size chunks: appending never moves the rows already there,
// so a list growing to a million rows costs no large copy on the window's thread.
class FoundRows {
public:
    static constexpr size_t kChunk = 4096;

    FoundRows() = default;
    FoundRows(FoundRows&& other) noexcept : chunks_(std::move(other.chunks_)), size_(std::exchange(other.size_, 0)) {}
    FoundRows& operator=(FoundRows&& other) noexcept {
        chunks_ = std::move(other.chunks_);
        size_ = std::exchange(other.size_, 0);
        return *this;
    }

    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    FoundFileEntry& operator[](size_t i) { return chunks_[i / kChunk][i % kChunk]; }
    const FoundFileEntry& operator[](size_t i) const { return chunks_[i / kChunk][i % kChunk]; }

    void push_back(FoundFileEntry&& row);
    void clear();
    // Drops the rows from `size` on.
    void TruncateTo(size_t size);
    // All rows in one vector, as the cleaner takes them; leaves this empty.
    FoundFiles TakeAll();
    static FoundRows From(FoundFiles&& rows);

private:
    std::vector<std::vector<FoundFileEntry>> chunks_;
    size_t size_ = 0;
};

struct FilesTally {
    uint64_t files = 0;
    uint64_t bytes = 0;
    bool operator==(const FilesTally&) const = default;
};

// Columns of the list, and the walk's order as a "column" to sort by.
enum FilesColumn : int { kWalkOrder = -1, kFileColumn = 0, kPathColumn = 1, kSizeColumn = 2, kFilesColumnCount = 3 };

struct FilesOrder {
    int column = kWalkOrder;
    bool descending = false;
    bool operator==(const FilesOrder&) const = default;
};

// Sort keys: name and folder compared with ASCII letters folded, then as bytes;
// sizes by value. <0, 0, >0 as a before, equal to, after b.
int CompareRows(const FoundFileEntry& a, const FoundFileEntry& b, int column);
// Whether the row's full path holds `foldedText` (ASCII letters lower-cased);
// `scratch` is a buffer the caller keeps from row to row.
bool PathHolds(const FoundFileEntry& row, std::string_view foldedText, std::string& scratch);
// `text` with ASCII letters lower-cased: the form PathHolds takes.
std::string FoldAscii(std::string_view text);

class FilesList {
public:
    // What one change did to the shown positions, for a view to follow.
    enum class Change { None, Appended, Reshown };

    // Stored rows, in the walk's order.
    size_t size() const { return rows_.size(); }
    const FoundRows& rows() const { return rows_; }
    // Shown positions; while lent, the count it had when lent.
    size_t shownCount() const;
    // The row shown at `position`; null past the end or while lent.
    const FoundFileEntry* ShownRow(size_t position) const;
    size_t StoredIndex(size_t position) const { return ordered_ ? shown_[position] : position; }

    // Appends `batch` in order and leaves it empty; the rows the find text lets
    // through are shown at the end. A list shown sorted is first shown in the
    // walk's order again (Reshown); ShowChosenOrder sorts it once the scan ends.
    // A row whose path was unticked before a rescan (Clear with keepUnticks)
    // arrives unticked. Refused while lent or frozen.
    Change Append(FoundFiles& batch);
    // How many positions Append(batch) would add at the end, when it does not
    // show the list anew; for a view that must be told before.
    size_t ShownOfAppend(const FoundFiles& batch) const;
    // Empties the list. With `keepUnticks`, for a rescan of the same places and
    // masks: the paths unticked now (and those still remembered from an earlier
    // Clear) arrive unticked again, and the chosen order and find text stay (the
    // order is shown once ShowChosenOrder is called). Otherwise the list starts
    // afresh in the walk's order with no find text, and remembers nothing.
    void Clear(bool keepUnticks);

    // Scan Now!: the same places and masks as the last scan that ended make a
    // rescan (Clear(true)); anything else starts afresh (Clear(false)). Returns
    // whether it is a rescan.
    bool BeginScan(const std::vector<std::string>& places, const std::vector<std::string>& masks);
    // The scan ended (finished, stopped or broken off): the chosen order shows.
    void EndScan();
    bool scanEnded() const { return scanEnded_; }

    // The order chosen by the user, and the order shown now (they differ while a
    // scan appends to a list that was sorted).
    FilesOrder chosenOrder() const { return chosen_; }
    FilesOrder shownOrder() const { return shownOrder_; }
    void SortBy(FilesOrder order);
    void ShowChosenOrder();
    // Shows only the rows whose path holds `text` (ASCII letters without regard
    // to case); every row for an empty text.
    void ShowOnly(std::string_view text);
    const std::string& findText() const { return findText_; }

    // Ticks: one shown row, every row, the shown rows, or the rows of a group
    // (the shown row's folder or mask). Each returns how many rows changed.
    size_t SetTicked(size_t position, bool ticked);
    size_t SetAllTicked(bool ticked);
    size_t SetShownTicked(bool ticked);
    size_t SetFolderTicked(size_t position, bool ticked);
    size_t SetMaskTicked(size_t position, bool ticked);

    FilesTally ticked() const { return ticked_; }
    FilesTally toDispose() const { return toDispose(skipRule_); }
    FilesTally toDispose(bool skipRule) const;
    // The skip rule is on ("Skip Read-Only and System Files"): toDispose leaves
    // out the rows it leaves alone.
    void SetSkipRule(bool on) { skipRule_ = on; }
    bool skipRule() const { return skipRule_; }
    // Rows appended from now on carry the skip rule's word on what the walk read
    // (clean/cleaner.h SkipRuleAtScan), owners below `uidMin` being the system's.
    void JudgeAtScan(uint32_t uidMin) {
        judging_ = true;
        uidMin_ = uidMin;
    }
    // Marks the rows that running programs hold as in use (a row already marked
    // otherwise keeps its mark); how many were marked. Refused while lent or frozen.
    size_t MarkInUse(const platform::FilesInUse& inUse);
    // Whether the list shows the row as left alone: in use, kept, or the skip
    // rule's while it is on. A failure shows instead of any of them.
    bool ShownLeftAlone(const FoundFileEntry& row) const;

    // Takes out every row the keep list covers, the others keeping their order,
    // ticks and positions relative to each other.
    struct Removed {
        size_t rows = 0;
        uint64_t bytes = 0;
        uint32_t files = 0;  // a file found by two masks counts once
    };
    Removed RemoveKept(const KeptPaths& keep);

    // The scan's masks (a row's `mask` indexes them) with their descriptions.
    void SetMasks(std::vector<FilterEntry> masks) { masks_ = std::move(masks); }
    const std::vector<FilterEntry>& masks() const { return masks_; }
    const std::string& MaskOf(const FoundFileEntry& row) const;
    // Every row as CSV: the header, then one line per row with its tick.
    std::string Csv() const;

    // Hands every row to a clean. Until Restore the list holds none (see above).
    // Ticked rows go without the list's own marks (the clean judges each row it
    // reaches), so that what the clean hands back marked is what it did.
    FoundRows Lend();
    // Takes back what the clean left: rows disposed of are gone, the rest keep their
    // order, ticks and the clean's marks; rows it did not reach get the list's marks
    // again. The chosen order and find text are shown again.
    void Restore(FoundRows rows);
    bool lent() const { return lent_; }
    void SetFrozen(bool frozen) { frozen_ = frozen; }
    bool frozen() const { return frozen_; }

private:
    bool Still() const { return !lent_ && !frozen_; }
    static void Add(FilesTally& tally, const FoundFileEntry& row, uint64_t files);
    // Every tick changes here, and the tallies with it.
    void Flip(FoundFileEntry& row, bool ticked);
    void CountIn(const FoundFileEntry& row);
    void Recount();
    void Arrange(FilesOrder order);
    // One pass over a million rows: the test inlined, not called through a pointer.
    template <class InGroup>
    size_t SetTickedWhere(const InGroup& inGroup, bool ticked);
    void RemoveRows(const std::vector<bool>& gone);

    FoundRows rows_;
    std::vector<FilterEntry> masks_;
    FilesTally all_, allSkipped_, ticked_, tickedSkipped_;
    bool skipRule_ = true;
    bool judging_ = false;
    uint32_t uidMin_ = 0;
    // Stored row numbers in the order shown, when sorted or found (ordered_);
    // otherwise the rows show as stored.
    std::vector<uint32_t> shown_;
    bool ordered_ = false;
    FilesOrder chosen_, shownOrder_;
    std::string findText_;  // as typed
    std::string foldedFind_;
    // Paths to arrive unticked in a rescan; each is forgotten once it has arrived.
    std::unordered_set<std::string> unticked_;
    std::vector<std::string> lastPlaces_, lastMasks_;  // of the last scan
    bool scanEnded_ = false;
    size_t lentCount_ = 0;
    bool lent_ = false;
    bool frozen_ = false;
};

}  // namespace tarnwell
