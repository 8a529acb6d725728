#pragma once
// The files list of the Files page: a table model over the wizard's files list
// (wizard/files_list.h), which keeps the rows, ticks, tallies and order. Texts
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
#include "wizard/files_list.h"

// The reason the skip rule gave for a row, as its tooltip shows it: "Read-only".
QString SkipReasonShown(const tarnwell::FoundFileEntry& row);

// Rows whose disposal failed show in red with a warning sign, the reason first in
// their tooltip; rows the skip rule left alone are greyed with a padlock, likewise.
// Every row's tooltip tells why it is there: its full path, the mask that found it
// with the mask's description, its size in bytes, when it was last modified and
// who owns it.
class FoundFilesModel : public QAbstractTableModel {
public:
    enum Column { kFileColumn = tarnwell::kFileColumn, kPathColumn = tarnwell::kPathColumn,
                  kSizeColumn = tarnwell::kSizeColumn, kColumnCount = tarnwell::kFilesColumnCount };
    static constexpr int kWalkOrder = tarnwell::kWalkOrder;
    using Tally = tarnwell::FilesTally;
    using Removed = tarnwell::FilesList::Removed;

    explicit FoundFilesModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // The list itself, for reading; every change goes through the calls below,
    // which tell the view what changed.
    const tarnwell::FilesList& list() const { return list_; }

    // Each call below is the list's own (wizard/files_list.h), the view told.
    void Append(tarnwell::FoundFiles& batch);
    void Clear(bool keepUnticks = false);
    void SetAllTicked(bool ticked);
    size_t SetShownTicked(bool ticked);
    size_t SetFolderTicked(int row, bool ticked);
    size_t SetMaskTicked(int row, bool ticked);
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;
    void ShowChosenOrder();
    bool BeginScan(const std::vector<std::string>& places, const std::vector<std::string>& masks);
    void EndScan();
    bool scanEnded() const { return list_.scanEnded(); }
    void ShowOnly(const QString& text);
    Removed RemoveKept(const tarnwell::KeptPaths& keep);
    tarnwell::FoundRows Lend();
    void Restore(tarnwell::FoundRows rows);
    void SetSkipRule(bool on);
    void JudgeAtScan(uint32_t uidMin) { list_.JudgeAtScan(uidMin); }
    size_t MarkInUse(const tarnwell::platform::FilesInUse& inUse);
    void SetFrozen(bool frozen) { list_.SetFrozen(frozen); }
    void SetMasks(std::vector<tarnwell::FilterEntry> masks) { list_.SetMasks(std::move(masks)); }

    // The order shown (the header's arrow) and the find text.
    int sortColumn() const { return list_.shownOrder().column; }
    Qt::SortOrder sortOrder() const { return list_.shownOrder().descending ? Qt::DescendingOrder : Qt::AscendingOrder; }
    QString shownText() const { return QString::fromStdString(list_.findText()); }
    const tarnwell::FoundFileEntry* ShownEntry(int row) const {
        return row < 0 ? nullptr : list_.ShownRow(static_cast<size_t>(row));
    }
    const tarnwell::FoundRows& rows() const { return list_.rows(); }
    const std::vector<tarnwell::FilterEntry>& masks() const { return list_.masks(); }
    const std::string& MaskOf(const tarnwell::FoundFileEntry& row) const { return list_.MaskOf(row); }
    Tally Ticked() const { return list_.ticked(); }
    Tally TickedToDispose(bool skipRule) const { return list_.toDispose(skipRule); }
    Tally TickedToDispose() const { return list_.toDispose(); }
    std::string Csv() const { return list_.Csv(); }
    bool lent() const { return list_.lent(); }
    bool frozen() const { return list_.frozen(); }

    // The tooltip's lines that say why `row` is there (the reason of a failure or
    // skip not included).
    QString WhyFound(const tarnwell::FoundFileEntry& row) const;

private:
    // Ticks changed somewhere in the list: the view repaints the boxes it shows.
    void TicksChanged(size_t changed);
    QString OwnerShown(uint32_t uid) const;

    tarnwell::FilesList list_;
    mutable std::unordered_map<uint32_t, QString> owners_;  // user names asked for so far
    QIcon warning_;
    QIcon lock_;
    QColor greyed_;
};
