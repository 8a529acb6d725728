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

void FoundRows::push_back(FoundFileEntry&& row) {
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

FoundRows FoundRows::From(FoundFiles&& rows) {
    FoundRows out;
    for (auto& row : rows) out.push_back(std::move(row));
    FoundFiles().swap(rows);
    return out;
}

namespace {
// Names and folders are bytes: text that is not UTF-8 shows replacement characters.
QString Shown(const std::string& bytes) { return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size())); }
}  // namespace

QString SkipReasonShown(const tarnwell::FoundFileEntry& row) {
    QString text = QString::fromStdString(tarnwell::SkipReasonText(row));
    if (!text.isEmpty()) text[0] = text[0].toUpper();
    return text;
}

FoundFilesModel::FoundFilesModel(QObject* parent) : QAbstractTableModel(parent) {
    if (qobject_cast<QApplication*>(QCoreApplication::instance())) {
        warning_ = QApplication::style()->standardIcon(QStyle::SP_MessageBoxWarning);
        lock_ = QIcon(QPixmap::fromImage(tarnwell::ui::LockPicture(16)));
        greyed_ = QApplication::palette().color(QPalette::Disabled, QPalette::Text);
    }
}

int FoundFilesModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid()) return 0;
    if (lent_) return lentCount_;
    return ShownCount();
}

int FoundFilesModel::ShownCount() const {
    return static_cast<int>(std::min<size_t>(ordered_ ? shown_.size() : rows_.size(), INT_MAX));
}

const FoundFileEntry* FoundFilesModel::ShownEntry(int row) const {
    if (lent_ || row < 0 || row >= ShownCount()) return nullptr;
    return &rows_[StoredRow(row)];
}

int FoundFilesModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kColumnCount; }

QVariant FoundFilesModel::data(const QModelIndex& index, int role) const {
    const FoundFileEntry* shown = index.isValid() ? ShownEntry(index.row()) : nullptr;
    if (!shown) return {};
    const FoundFileEntry& row = *shown;
    const bool failed = row.failure != tarnwell::DisposalFailure::None;
    const bool skipped = !failed && row.skipped != tarnwell::SkipReason::None;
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

void FoundFilesModel::Count(const FoundFileEntry& row, bool ticked, int sign) {
    // Unsigned wrap-around makes -1 a subtraction.
    const auto files = static_cast<uint64_t>(sign);
    const uint64_t bytes = files * row.size;
    const bool skipped = tarnwell::KeptBySkipRule(row);
    if (ticked) {
        ticked_.files += files;
        ticked_.bytes += bytes;
        if (skipped) tickedSkipped_.files += files, tickedSkipped_.bytes += bytes;
    }
}

void FoundFilesModel::Recount() {
    all_ = allSkipped_ = ticked_ = tickedSkipped_ = {};
    for (size_t i = 0; i < rows_.size(); ++i) {
        const FoundFileEntry& row = rows_[i];
        all_.files += 1;
        all_.bytes += row.size;
        if (tarnwell::KeptBySkipRule(row)) allSkipped_.files += 1, allSkipped_.bytes += row.size;
        Count(row, row.ticked, 1);
    }
}

bool FoundFilesModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (frozen_ || role != Qt::CheckStateRole || !index.isValid() || index.column() != kFileColumn ||
        !ShownEntry(index.row()))
        return false;
    FoundFileEntry& row = rows_[StoredRow(index.row())];
    const bool ticked = value.value<Qt::CheckState>() == Qt::Checked;
    if (row.ticked != ticked) {
        Count(row, row.ticked, -1);
        row.ticked = ticked;
        Count(row, row.ticked, 1);
    }
    emit dataChanged(index, index, {Qt::CheckStateRole});
    return true;
}

Qt::ItemFlags FoundFilesModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    if (index.column() == kFileColumn && !lent_) f |= Qt::ItemIsUserCheckable;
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
    if (batch.empty() || lent_ || frozen_) {
        batch.clear();
        return;
    }
    const int first = rowCount();
    const size_t room = static_cast<size_t>(INT_MAX - first);
    const int count = static_cast<int>(std::min(batch.size(), room));
    if (count > 0) {
        // Rows found while the list is sorted or found in go at its end, as found.
        if (ordered_) {
            for (int i = 0; i < count; ++i) shown_.push_back(static_cast<uint32_t>(rows_.size() + static_cast<size_t>(i)));
        }
        beginInsertRows({}, first, first + count - 1);
        for (int i = 0; i < count; ++i) {
            FoundFileEntry& row = batch[static_cast<size_t>(i)];
            all_.files += 1;
            all_.bytes += row.size;
            if (tarnwell::KeptBySkipRule(row)) allSkipped_.files += 1, allSkipped_.bytes += row.size;
            Count(row, row.ticked, 1);
            rows_.push_back(std::move(row));
        }
        endInsertRows();
    }
    batch.clear();
}

void FoundFilesModel::Clear() {
    if (lent_ || frozen_) return;
    beginResetModel();
    rows_.clear();
    masks_.clear();
    Recount();
    shown_.clear();
    ordered_ = false;
    sortColumn_ = kWalkOrder;
    shownText_.clear();
    endResetModel();
}

FoundFilesModel::Removed FoundFilesModel::RemoveKept(const tarnwell::KeptPaths& keep) {
    Removed removed;
    if (lent_ || keep.empty()) return removed;
    tarnwell::KeptRowCheck check(keep);
    std::set<std::pair<const tarnwell::FoundFolder*, std::string_view>> files;
    for (size_t i = 0; i < rows_.size(); ++i) {
        const FoundFileEntry& row = rows_[i];
        if (!check.Covers(row)) continue;
        ++removed.rows;
        removed.bytes += row.size;
        files.emplace(row.folder.get(), row.name);
    }
    removed.files = static_cast<uint32_t>(files.size());
    if (removed.rows == 0) return removed;
    beginResetModel();
    FoundFiles all = rows_.TakeAll();
    tarnwell::KeptRowCheck again(keep);
    std::erase_if(all, [&](const FoundFileEntry& row) { return again.Covers(row); });
    rows_ = FoundRows::From(std::move(all));
    endResetModel();
    return removed;
}

void FoundFilesModel::SetAllTicked(bool ticked) {
    if (lent_ || frozen_ || rows_.empty()) return;
    for (size_t i = 0; i < rows_.size(); ++i) rows_[i].ticked = ticked;
    ticked_ = ticked ? all_ : Tally{};
    tickedSkipped_ = ticked ? allSkipped_ : Tally{};
    if (rowCount() == 0) return;
    emit dataChanged(index(0, kFileColumn), index(rowCount() - 1, kFileColumn), {Qt::CheckStateRole});
}

template <class Pred>
size_t FoundFilesModel::SetTickedWhere(Pred&& inGroup, bool ticked) {
    if (lent_ || frozen_) return 0;
    // A million rows: one pass, and the view told once about the span that changed.
    size_t first = SIZE_MAX, last = 0, changed = 0;
    const size_t count = std::min<size_t>(rows_.size(), INT_MAX);
    for (size_t i = 0; i < count; ++i) {
        FoundFileEntry& row = rows_[i];
        if (row.ticked == ticked || !inGroup(row)) continue;
        Count(row, row.ticked, -1);
        row.ticked = ticked;
        Count(row, row.ticked, 1);
        first = std::min(first, i);
        last = i;
        ++changed;
    }
    if (changed == 0) return 0;
    // Stored rows show elsewhere when sorted or found: then the whole list is told.
    if (ordered_) first = 0, last = static_cast<size_t>(std::max(rowCount() - 1, 0));
    if (rowCount() > 0)
        emit dataChanged(index(static_cast<int>(first), kFileColumn), index(static_cast<int>(last), kFileColumn),
                         {Qt::CheckStateRole});
    return changed;
}

size_t FoundFilesModel::SetShownTicked(bool ticked) {
    if (lent_ || frozen_) return 0;
    if (!ordered_) return SetTickedWhere([](const FoundFileEntry&) { return true; }, ticked);
    size_t changed = 0;
    for (uint32_t stored : shown_) {
        FoundFileEntry& row = rows_[stored];
        if (row.ticked == ticked) continue;
        Count(row, row.ticked, -1);
        row.ticked = ticked;
        Count(row, row.ticked, 1);
        ++changed;
    }
    if (changed > 0 && rowCount() > 0)
        emit dataChanged(index(0, kFileColumn), index(rowCount() - 1, kFileColumn), {Qt::CheckStateRole});
    return changed;
}

namespace {

// ASCII letters folded: enough for a name's order and a find text, at a million rows.
inline unsigned char Fold(unsigned char c) { return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + 32) : c; }

int CompareFolded(std::string_view a, std::string_view b) {
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        const unsigned char x = Fold(static_cast<unsigned char>(a[i])), y = Fold(static_cast<unsigned char>(b[i]));
        if (x != y) return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : a.size() < b.size() ? -1 : 1;
}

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

void FoundFilesModel::sort(int column, Qt::SortOrder order) {
    if (lent_) return;
    sortColumn_ = column >= 0 && column < kColumnCount ? column : kWalkOrder;
    sortOrder_ = order;
    Arrange();
}

void FoundFilesModel::ShowOnly(const QString& text) {
    if (lent_ || text == shownText_) return;
    shownText_ = text;
    Arrange();
}

void FoundFilesModel::Arrange() {
    beginResetModel();
    std::vector<uint32_t> order;
    const size_t count = std::min<size_t>(rows_.size(), INT_MAX);
    ordered_ = sortColumn_ != kWalkOrder || !shownText_.isEmpty();
    if (ordered_) {
        order.reserve(count);
        const std::string needle = shownText_.toUtf8().toLower().toStdString();
        std::string path;
        for (size_t i = 0; i < count; ++i) {
            if (!needle.empty()) {
                const FoundFileEntry& row = rows_[i];
                path.assign(row.folderPath());
                if (!path.empty() && path.back() != '/') path += '/';
                path += row.name;
                if (!HoldsFolded(path, needle)) continue;
            }
            order.push_back(static_cast<uint32_t>(i));
        }
        auto key = [&](uint32_t a, uint32_t b) -> int {
            const FoundFileEntry& x = rows_[a];
            const FoundFileEntry& y = rows_[b];
            switch (sortColumn_) {
                case kFileColumn: return CompareFolded(x.name, y.name);
                case kPathColumn: {
                    // Rows of one folder share its record: most pairs need no compare of text.
                    const int folders = x.folder == y.folder ? 0 : CompareFolded(x.folderPath(), y.folderPath());
                    return folders != 0 ? folders : CompareFolded(x.name, y.name);
                }
                case kSizeColumn: return x.size == y.size ? 0 : x.size < y.size ? -1 : 1;
            }
            return 0;
        };
        if (sortColumn_ != kWalkOrder) {
            const bool down = sortOrder_ == Qt::DescendingOrder;
            std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
                const int k = key(a, b);
                return down ? k > 0 : k < 0;
            });
        }
    }
    shown_ = std::move(order);
    endResetModel();
}

size_t FoundFilesModel::SetFolderTicked(int row, bool ticked) {
    const FoundFileEntry* entry = ShownEntry(row);
    if (!entry) return 0;
    const std::shared_ptr<const tarnwell::FoundFolder> folder = entry->folder;
    if (!folder) return 0;
    // Rows of one folder share its record; a path compare only for those that do not.
    return SetTickedWhere(
        [&](const FoundFileEntry& r) { return r.folder == folder || (r.folder && r.folder->path == folder->path); },
        ticked);
}

size_t FoundFilesModel::SetMaskTicked(int row, bool ticked) {
    const FoundFileEntry* entry = ShownEntry(row);
    if (!entry) return 0;
    const uint32_t mask = entry->mask;
    return SetTickedWhere([mask](const FoundFileEntry& r) { return r.mask == mask; }, ticked);
}

const std::string& FoundFilesModel::MaskOf(const FoundFileEntry& row) const {
    static const std::string none;
    return row.mask < masks_.size() ? masks_[row.mask].mask : none;
}

QString FoundFilesModel::OwnerShown(uint32_t uid) const {
    auto [at, added] = owners_.try_emplace(uid);
    if (added) {
        const std::string name = tarnwell::platform::UserName(uid);
        at->second = name.empty() ? QStringLiteral("user id %1").arg(uid) : Shown(name);
    }
    return at->second;
}

QString FoundFilesModel::WhyFound(const FoundFileEntry& row) const {
    const QLocale locale;
    QStringList lines;
    lines << Shown(row.fullPath());
    if (row.mask < masks_.size()) {
        const tarnwell::FilterEntry& m = masks_[row.mask];
        lines << (m.description.empty() ? Shown(m.mask) : Shown(m.mask) + QString::fromUtf8(" — ") + Shown(m.description));
    }
    lines << locale.toString(static_cast<qulonglong>(row.size)) + (row.size == 1 ? QStringLiteral(" byte")
                                                                                 : QStringLiteral(" bytes"));
    const QDateTime modified = QDateTime::fromMSecsSinceEpoch(row.modifiedNs / 1'000'000).toLocalTime();
    lines << QStringLiteral("Modified ") + locale.toString(modified, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (row.owner != 0xFFFFFFFF) lines << QStringLiteral("Owner ") + OwnerShown(row.owner);
    return lines.join(QLatin1Char('\n'));
}

std::string FoundFilesModel::Csv() const {
    std::string out = tarnwell::CsvHeader(true);
    for (size_t i = 0; i < rows_.size(); ++i) out += tarnwell::CsvRow(rows_[i], MaskOf(rows_[i]), true);
    return out;
}

FoundRows FoundFilesModel::Lend() {
    if (frozen_) return {};
    lentCount_ = rowCount();
    lent_ = true;
    FoundRows out = std::move(rows_);
    rows_ = FoundRows();
    // Cells already painted must not keep showing texts of rows that may be gone.
    if (lentCount_ > 0) emit dataChanged(index(0, 0), index(lentCount_ - 1, kColumnCount - 1));
    return out;
}

void FoundFilesModel::Restore(FoundRows rows) {
    beginResetModel();
    rows_ = std::move(rows);
    lent_ = false;
    lentCount_ = 0;
    Recount();  // a clean removed rows and marked others: once per clean
    shown_.clear();
    ordered_ = false;
    endResetModel();
    // The rows left are sorted and found in as the list was before.
    if (sortColumn_ != kWalkOrder || !shownText_.isEmpty()) Arrange();
}
