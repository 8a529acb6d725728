/*
 * Adapts the wizard's FilesList to Qt's table model: data, flags and setData read or tick rows
 * through ShownEntry. Each changing wrapper calls the list and wraps the call in the matching
 * model signals. Changes to the whole list (sort, find text, clear, scan start, restore, kept
 * paths) reset the model, and an append in walk order inserts only the rows it shows. Tick, in-use
 * and skip-rule changes repaint the existing cells through dataChanged. The warning icon, padlock
 * and grey colour are made once in the constructor, and owner names are cached per uid.
 */
#include "window/found_files_model.h"

#include <QApplication>
#include <QBrush>
#include <QDateTime>
#include <QLocale>
#include <QStyle>

#include <climits>
#include <set>

#include "clean/clean_question.h"
#include "clean/cleaner.h"
#include "platform/users.h"
#include "scan/found_export.h"
#include "window/pictures.h"

using tarnwell::FoundFileEntry;
using tarnwell::FoundFiles;

namespace {
// Names and folders are bytes: text that is not UTF-8 shows replacement characters.
QString Shown(const std::string& bytes) { return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size())); }
}  // namespace

QString SkipReasonShown(const tarnwell::FoundFileEntry& row) {
    QString text = QString::fromStdString(tarnwell::SkipReasonText(row));
    // Only the first character is raised, so a reason such as "read-only" shows as "Read-only".
    if (!text.isEmpty()) text[0] = text[0].toUpper();
    return text;
}

FoundFilesModel::FoundFilesModel(QObject* parent) : QAbstractTableModel(parent) {
    // Styles and palettes need a QApplication. Under a bare core application the icons stay null,
    // and data then returns no decoration.
    if (qobject_cast<QApplication*>(QCoreApplication::instance())) {
        warning_ = QApplication::style()->standardIcon(QStyle::SP_MessageBoxWarning);
        lock_ = QIcon(QPixmap::fromImage(tarnwell::ui::LockPicture(16)));
        greyed_ = QApplication::palette().color(QPalette::Disabled, QPalette::Text);
    }
}

int FoundFilesModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(list_.shownCount());
}

int FoundFilesModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kColumnCount; }

QVariant FoundFilesModel::data(const QModelIndex& index, int role) const {
    // An invalid index, or a row that ShownEntry does not find, gives an empty QVariant for every
    // role.
    const FoundFileEntry* shown = index.isValid() ? ShownEntry(index.row()) : nullptr;
    if (!shown) return {};
    const FoundFileEntry& row = *shown;
    const bool failed = row.failure != tarnwell::DisposalFailure::None;
    const bool skipped = list_.ShownLeftAlone(row);
    switch (role) {
        case Qt::DisplayRole:
            switch (index.column()) {
                case kFileColumn: return Shown(row.name);
                case kPathColumn: return Shown(row.folderPath());
                case kSizeColumn: return QString::fromStdString(row.sizeText());
            }
            break;
        case Qt::CheckStateRole:
            if (index.column() == kFileColumn) return row.ticked ? Qt::Checked : Qt::Unchecked;
            break;
        case Qt::ToolTipRole: {
            // The reason first: it is what changed since the scan.
            QString reason;
            // A failed disposal comes before a skip. A row that is both shows only the failure
            // reason, followed by the lines of WhyFound.
            if (failed) reason = QString::fromStdString(tarnwell::DisposalFailureText(row.failure, row.failureErrno));
            else if (skipped) reason = SkipReasonShown(row);
            return reason.isEmpty() ? WhyFound(row) : reason + QLatin1Char('\n') + WhyFound(row);
        }
        case Qt::ForegroundRole:
            if (failed) return QBrush(QColor(200, 0, 0));
            if (skipped) return QBrush(greyed_);
            break;
        case Qt::DecorationRole:
            if (index.column() != kFileColumn) break;
            if (failed && !warning_.isNull()) return warning_;
            if (skipped && !lock_.isNull()) return lock_;
            break;
    }
    return {};
}

bool FoundFilesModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    // A tick is refused while the list is frozen, outside the file column and for any role but the
    // check state. Returning false tells the view that nothing changed.
    if (list_.frozen() || role != Qt::CheckStateRole || !index.isValid() || index.column() != kFileColumn ||
        !ShownEntry(index.row()))
        return false;
    list_.SetTicked(static_cast<size_t>(index.row()), value.value<Qt::CheckState>() == Qt::Checked);
    emit dataChanged(index, index, {Qt::CheckStateRole});
    return true;
}

Qt::ItemFlags FoundFilesModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    // While the rows are lent, the file column loses its checkable flag, so the view offers no
    // tick box to press.
    if (index.column() == kFileColumn && !list_.lent()) f |= Qt::ItemIsUserCheckable;
    return f;
}

QVariant FoundFilesModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    switch (section) {
        case kFileColumn: return QStringLiteral("File");
        case kPathColumn: return QStringLiteral("Path");
        case kSizeColumn: return QStringLiteral("File Size");
    }
    return {};
}

void FoundFilesModel::Append(FoundFiles& batch) {
    // Outside walk order, a new batch may land anywhere among the shown rows, so the model is
    // reset. In walk order the shown new rows go at the end, and ShownOfAppend counts them before
    // Append so the inserted range is known. For example, 40 rows plus 3 shown gives rows 40 to
    // 42.
    if (list_.shownOrder().column != kWalkOrder) {
        beginResetModel();
        list_.Append(batch);
        endResetModel();
        return;
    }
    const int first = rowCount();
    const int count = static_cast<int>(list_.ShownOfAppend(batch));
    // A batch with no shown rows signals nothing, since a range whose last row is below its first
    // cannot be announced.
    if (count > 0) beginInsertRows({}, first, first + count - 1);
    list_.Append(batch);
    if (count > 0) endInsertRows();
}

void FoundFilesModel::Clear(bool keepUnticks) {
    if (list_.lent() || list_.frozen()) return;
    beginResetModel();
    list_.Clear(keepUnticks);
    endResetModel();
}

void FoundFilesModel::TicksChanged(size_t changed) {
    // One dataChanged covers the whole file column rather than each row: `changed` only says how
    // many ticks moved, not where they are.
    if (changed > 0 && rowCount() > 0)
        emit dataChanged(index(0, kFileColumn), index(rowCount() - 1, kFileColumn), {Qt::CheckStateRole});
}

void FoundFilesModel::SetAllTicked(bool ticked) { TicksChanged(list_.SetAllTicked(ticked)); }

size_t FoundFilesModel::SetShownTicked(bool ticked) {
    const size_t changed = list_.SetShownTicked(ticked);
    TicksChanged(changed);
    return changed;
}

size_t FoundFilesModel::SetFolderTicked(int row, bool ticked) {
    // A negative row skips the list call, because the cast to size_t would turn it into a huge
    // index.
    const size_t changed = row < 0 ? 0 : list_.SetFolderTicked(static_cast<size_t>(row), ticked);
    TicksChanged(changed);
    return changed;
}

size_t FoundFilesModel::SetMaskTicked(int row, bool ticked) {
    const size_t changed = row < 0 ? 0 : list_.SetMaskTicked(static_cast<size_t>(row), ticked);
    TicksChanged(changed);
    return changed;
}

void FoundFilesModel::sort(int column, Qt::SortOrder order) {
    if (list_.lent()) return;
    beginResetModel();
    list_.SortBy({column, order == Qt::DescendingOrder});
    endResetModel();
}

void FoundFilesModel::ShowChosenOrder() {
    // The shown order already being the chosen one costs no reset, and so the view keeps its
    // selection.
    if (list_.lent() || list_.shownOrder() == list_.chosenOrder()) return;
    beginResetModel();
    list_.ShowChosenOrder();
    endResetModel();
}

bool FoundFilesModel::BeginScan(const std::vector<std::string>& places, const std::vector<std::string>& masks) {
    beginResetModel();
    const bool rescan = list_.BeginScan(places, masks);
    endResetModel();
    return rescan;
}

void FoundFilesModel::EndScan() {
    // This is tested before EndScan, which may change the shown order. The model resets only when
    // the two orders differ.
    const bool reorder = list_.shownOrder() != list_.chosenOrder();
    if (reorder) beginResetModel();
    list_.EndScan();
    if (reorder) endResetModel();
}

void FoundFilesModel::ShowOnly(const QString& text) {
    const std::string typed = text.toStdString();
    // The test compares the UTF-8 text the list stores, so typing the same find text again costs
    // no reset.
    if (list_.lent() || typed == list_.findText()) return;
    beginResetModel();
    list_.ShowOnly(typed);
    endResetModel();
}

FoundFilesModel::Removed FoundFilesModel::RemoveKept(const tarnwell::KeptPaths& keep) {
    if (list_.lent() || list_.frozen()) return {};
    beginResetModel();
    const Removed removed = list_.RemoveKept(keep);
    endResetModel();
    return removed;
}

tarnwell::FoundRows FoundFilesModel::Lend() {
    // A frozen list is not lent, and the caller gets an empty FoundRows.
    if (list_.frozen()) return {};
    tarnwell::FoundRows rows = list_.Lend();
    // Cells already painted must not keep showing texts of rows that may be gone.
    if (rowCount() > 0) emit dataChanged(index(0, 0), index(rowCount() - 1, kColumnCount - 1));
    return rows;
}

void FoundFilesModel::Restore(tarnwell::FoundRows rows) {
    beginResetModel();
    list_.Restore(std::move(rows));
    endResetModel();
}

size_t FoundFilesModel::MarkInUse(const tarnwell::platform::FilesInUse& inUse) {
    const size_t marked = list_.MarkInUse(inUse);
    // Marking may change the colour, icon and tooltip of any row, so every shown cell is
    // repainted.
    if (marked > 0 && rowCount() > 0) emit dataChanged(index(0, 0), index(rowCount() - 1, kColumnCount - 1));
    return marked;
}

void FoundFilesModel::SetSkipRule(bool on) {
    // Setting the rule the list already has repaints nothing.
    if (on == list_.skipRule()) return;
    list_.SetSkipRule(on);
    if (rowCount() > 0) emit dataChanged(index(0, 0), index(rowCount() - 1, kColumnCount - 1));
}

QString FoundFilesModel::OwnerShown(uint32_t uid) const {
    // try_emplace adds an empty entry only on the first lookup of a uid. UserName therefore runs
    // once per uid for the model's life, even when it finds no name.
    auto [at, added] = owners_.try_emplace(uid);
    if (added) {
        const std::string name = tarnwell::platform::UserName(uid);
        // With no name found the text falls back to the number, e.g. "user id 1001" for uid 1001.
        at->second = name.empty() ? QStringLiteral("user id %1").arg(uid) : Shown(name);
    }
    return at->second;
}

QString FoundFilesModel::WhyFound(const FoundFileEntry& row) const {
    const QLocale locale;
    QStringList lines;
    lines << Shown(row.fullPath());
    // A mask index outside the current masks adds no mask line.
    if (row.mask < list_.masks().size()) {
        const tarnwell::FilterEntry& m = list_.masks()[row.mask];
        lines << (m.description.empty() ? Shown(m.mask) : Shown(m.mask) + QString::fromUtf8(" — ") + Shown(m.description));
    }
    // The singular is used only for exactly one: 0 and 2 take "bytes". The count uses the locale's
    // grouping, e.g. "20,010 bytes".
    lines << locale.toString(static_cast<qulonglong>(row.size)) + (row.size == 1 ? QStringLiteral(" byte")
                                                                                 : QStringLiteral(" bytes"));
    // Dividing nanoseconds by 1,000,000 gives the milliseconds that QDateTime takes; for example,
    // 5,250,000 ns becomes 5 ms and the part below a millisecond is dropped.
    const QDateTime modified = QDateTime::fromMSecsSinceEpoch(row.modifiedNs / 1'000'000).toLocalTime();
    // The fixed pattern gives the same field order in every locale.
    lines << QStringLiteral("Modified ") + locale.toString(modified, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (row.owner != 0xFFFFFFFF) lines << QStringLiteral("Owner ") + OwnerShown(row.owner);
    return lines.join(QLatin1Char('\n'));
}

