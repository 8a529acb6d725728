#pragma once
// The files list of the Files page: a table model over the engine's rows. Texts
// are made when the view asks for them, so a row costs only its FoundFileEntry.
#include <QAbstractTableModel>
#include <QColor>
#include <QIcon>
#include <QString>

#include <cstddef>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "scan/found_file.h"
#include "scan/kept_paths.h"
#include "settings/filter_catalogue.h"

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
    tarnwell::FoundFileEntry& operator[](size_t i) { return chunks_[i / kChunk][i % kChunk]; }
    const tarnwell::FoundFileEntry& operator[](size_t i) const { return chunks_[i / kChunk][i % kChunk]; }

    void push_back(tarnwell::FoundFileEntry&& row);
    void clear();
    // All rows in one vector, as the cleaner takes them; leaves this empty.
    tarnwell::FoundFiles TakeAll();
    static FoundRows From(tarnwell::FoundFiles&& rows);

private:
    std::vector<std::vector<tarnwell::FoundFileEntry>> chunks_;
    size_t size_ = 0;
};

// The reason the skip rule gave for a row, as its tooltip shows it: "Read-only".
QString SkipReasonShown(const tarnwell::FoundFileEntry& row);

// Rows whose disposal failed show in red with a warning sign, the reason first in
// their tooltip; rows the skip rule left alone are greyed with a padlock, likewise.
// Every row's tooltip tells why it is there: its full path, the mask that found it
// with the mask's description, its size in bytes, when it was last modified and
// who owns it.
class FoundFilesModel : public QAbstractTableModel {
public:
    enum Column { kFileColumn, kPathColumn, kSizeColumn, kColumnCount };

    explicit FoundFilesModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // Appends the rows of `batch` in order and leaves it empty.
    void Append(tarnwell::FoundFiles& batch);
    void Clear();
    // Ticks or unticks every row, first to last, shown or not.
    void SetAllTicked(bool ticked);
    // Ticks or unticks the rows shown (those the find text lets through).
    size_t SetShownTicked(bool ticked);

    // The rows are stored in the walk's order, which a clean follows; the list may
    // show them sorted and only those whose path holds a text. Both hold until
    // changed, and are applied again to what a clean leaves.
    // Sorts by a column (name and folder without regard to case, numbers by value
    // neither: as bytes; equal keys keep the walk's order); kWalkOrder restores it.
    static constexpr int kWalkOrder = -1;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;
    int sortColumn() const { return sortColumn_; }
    Qt::SortOrder sortOrder() const { return sortOrder_; }
    // Shows only the rows whose full path holds `text` (ASCII letters without
    // regard to case); all rows for an empty text.
    void ShowOnly(const QString& text);
    const QString& shownText() const { return shownText_; }
    // The stored row shown at `row`.
    size_t StoredRow(int row) const { return shown_.empty() && !ordered_ ? static_cast<size_t>(row) : shown_[static_cast<size_t>(row)]; }
    // The entry shown at `row`; null when there is none.
    const tarnwell::FoundFileEntry* ShownEntry(int row) const;
    // Ticks or unticks every row found in the folder of row `row`, or by its mask:
    // one pass over the rows and one dataChanged. Returns how many rows changed.
    size_t SetFolderTicked(int row, bool ticked);
    size_t SetMaskTicked(int row, bool ticked);
    // Takes out every row whose file the keep list covers, the others keeping
    // their order; what left, for the counters.
    struct Removed {
        size_t rows = 0;
        uint64_t bytes = 0;
        uint32_t files = 0;  // a file found by two masks counts once
    };
    Removed RemoveKept(const tarnwell::KeptPaths& keep);
    const FoundRows& rows() const { return rows_; }

    // Ticked rows, kept up to date by every tick, group action, append and clean
    // (no recount: a million rows stay within a frame).
    struct Tally {
        uint64_t files = 0;
        uint64_t bytes = 0;
    };
    Tally Ticked() const { return ticked_; }
    // Those of them a clean would take: less the rows the skip rule already left
    // alone, while it is on (clean/clean_question.h).
    Tally TickedToDispose(bool skipRule) const {
        if (!skipRule) return ticked_;
        return {ticked_.files - tickedSkipped_.files, ticked_.bytes - tickedSkipped_.bytes};
    }

    // The masks of the scan that found the rows (a row's `mask` indexes them), with
    // their descriptions as the filters list had them then.
    void SetMasks(std::vector<tarnwell::FilterEntry> masks) { masks_ = std::move(masks); }
    const std::vector<tarnwell::FilterEntry>& masks() const { return masks_; }
    // The mask that found `row`; empty when the list does not know it.
    const std::string& MaskOf(const tarnwell::FoundFileEntry& row) const;
    // The tooltip's lines that say why `row` is there (the reason of a failure or
    // skip not included).
    QString WhyFound(const tarnwell::FoundFileEntry& row) const;
    // Every row as CSV: the header, then one line per row with its tick.
    std::string Csv() const;

    // Hands every row to a worker. Until Restore the list keeps its length but
    // shows no text and takes no tick, so nothing reads the rows meanwhile.
    FoundRows Lend();
    void Restore(FoundRows rows);
    bool lent() const { return lent_; }
    // While a worker reads the rows (Export List…), nothing changes them: ticks,
    // appends, clearing and lending are refused; sorting and finding go on.
    void SetFrozen(bool frozen) { frozen_ = frozen; }
    bool frozen() const { return frozen_; }

private:
    template <class Pred>
    size_t SetTickedWhere(Pred&& inGroup, bool ticked);
    // Rebuilds the order shown from the sort and the find text.
    void Arrange();
    int ShownCount() const;
    QString OwnerShown(uint32_t uid) const;
    // Adds the row to the tallies (`sign` 1) or takes it out (-1); `ticked` as it counts.
    void Count(const tarnwell::FoundFileEntry& row, bool ticked, int sign);
    void Recount();

    FoundRows rows_;
    std::vector<tarnwell::FilterEntry> masks_;
    mutable std::unordered_map<uint32_t, QString> owners_;  // user names asked for so far
    Tally all_, allSkipped_, ticked_, tickedSkipped_;
    // Stored row numbers in the order shown, when sorted or found (ordered_);
    // otherwise the rows show as stored.
    std::vector<uint32_t> shown_;
    bool ordered_ = false;
    int sortColumn_ = kWalkOrder;
    Qt::SortOrder sortOrder_ = Qt::AscendingOrder;
    QString shownText_;
    int lentCount_ = 0;
    bool lent_ = false;
    bool frozen_ = false;
    QIcon warning_;
    QIcon lock_;
    QColor greyed_;
};
