#include "window/controls/location_tree.h"

#include <QApplication>
#include <QCollator>
#include <QTimer>
#include <QFileIconProvider>
#include <QGuiApplication>
#include <QHeaderView>
#include <QPainter>

#include "locations/drives.h"
#include "locations/shell_attributes.h"
#include "platform/paths.h"

#include <algorithm>

using namespace tarnwell;

namespace {

constexpr int kTextMargin = 4;

QIcon ThemeIcon(const char* name, const QIcon& fallback) {
    QIcon icon = QIcon::fromTheme(QString::fromLatin1(name));
    return icon.isNull() ? fallback : icon;
}

// The closed folder with its front flap swung open, for a theme without an open
// folder: drawn over the closed picture, so that both share the theme's look.
QIcon OpenedFolder(const QIcon& closed) {
    const qreal ratio = std::max<qreal>(1, qGuiApp->devicePixelRatio());
    QIcon open;
    for (int size : {16, 22, 24, 32, 48}) {
        QPixmap pix = closed.pixmap(QSize(size, size), ratio);
        if (pix.isNull()) continue;
        const QSizeF box = pix.deviceIndependentSize();
        // The flap takes the folder's own colour, lightened: the mean of its opaque pixels.
        const QImage art = pix.toImage().convertToFormat(QImage::Format_ARGB32);
        qint64 r = 0, g = 0, b = 0, n = 0;
        for (int y = 0; y < art.height(); ++y)
            for (int x = 0; x < art.width(); ++x) {
                const QColor c = art.pixelColor(x, y);
                if (c.alpha() < 200) continue;
                r += c.red(), g += c.green(), b += c.blue(), ++n;
            }
        const QColor base = n ? QColor(int(r / n), int(g / n), int(b / n)) : QColor(220, 180, 90);
        QPainter p(&pix);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(box.width() / 16.0, box.height() / 16.0);
        const QPolygonF flap{QPointF(3.5, 7.5), QPointF(15.5, 7.5), QPointF(12.5, 14.5), QPointF(0.5, 14.5)};
        p.setPen(QPen(base.darker(170), 0.9));
        p.setBrush(base.lighter(125));
        p.drawPolygon(flap);
        p.end();
        open.addPixmap(pix);
    }
    return open.isNull() ? closed : open;
}

// As file managers list names: without regard to case, digits by their value
// ("file2" before "File10"), the bytes deciding between names equal so.
void SortByName(std::vector<SubFolder>& folders) {
    // The C locale's collator compares code points, case and all: there, English
    // rules stand in.
    QCollator collator(QLocale().language() == QLocale::C ? QLocale(QLocale::English) : QLocale());
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // One key per name: 10k folders sort without 10k x log(10k) collations.
    std::vector<std::pair<QCollatorSortKey, size_t>> keys;
    keys.reserve(folders.size());
    for (size_t i = 0; i < folders.size(); ++i)
        keys.emplace_back(collator.sortKey(QString::fromUtf8(folders[i].name)), i);
    std::stable_sort(keys.begin(), keys.end(), [&](const auto& a, const auto& b) {
        const int order = a.first.compare(b.first);
        return order != 0 ? order < 0 : folders[a.second].name < folders[b.second].name;
    });
    std::vector<SubFolder> sorted;
    sorted.reserve(folders.size());
    for (const auto& key : keys) sorted.push_back(std::move(folders[key.second]));
    folders = std::move(sorted);
}

// Restores the normal cursor even when the listing throws (out of memory).
struct BusyCursor {
    BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { QApplication::restoreOverrideCursor(); }
};

Qt::CheckState CheckStateOf(TickState tick) {
    switch (tick) {
        case TickState::Clear: return Qt::Unchecked;
        case TickState::Mixed: return Qt::PartiallyChecked;
        case TickState::Ticked: return Qt::Checked;
    }
    return Qt::Unchecked;
}

}  // namespace

LocationModel::LocationModel(QObject* parent) : QAbstractItemModel(parent) {
    // Looked up once per kind: painting only hands out these cached icons. Without a
    // desktop icon theme, the style's own pictures stand in.
    QFileIconProvider provider;
    QStyle* style = QApplication::style();
    icons_.resize(kIconCount);
    icons_[kDriveIcon] = ThemeIcon("drive-harddisk", provider.icon(QAbstractFileIconProvider::Drive));
    icons_[kFolderIcon] = ThemeIcon("folder", style->standardIcon(QStyle::SP_DirClosedIcon));
    // An open folder must look open: a theme without one (the style's stand-in may be
    // the closed picture again) gets the closed one with its flap opened.
    icons_[kFolderOpenIcon] = QIcon::hasThemeIcon(QStringLiteral("folder-open"))
                                  ? QIcon::fromTheme(QStringLiteral("folder-open"))
                                  : OpenedFolder(icons_[kFolderIcon]);
    icons_[kHomeIcon] = ThemeIcon("user-home", style->standardIcon(QStyle::SP_DirHomeIcon));
    linkOverlay_ = ThemeIcon("emblem-symbolic-link", style->standardIcon(QStyle::SP_FileLinkIcon));
}

LocationModel::~LocationModel() = default;

void LocationModel::setDrives(const std::vector<std::string>& roots, const std::string& home,
                              std::vector<std::string> notOffered) {
    beginResetModel();
    pendingButtons_.clear();
    guessedButtons_.clear();
    tree_.SetRoots(roots, home, std::move(notOffered));
    endResetModel();
}

LocationModel::Node* LocationModel::nodeOf(const QModelIndex& index) const {
    return index.isValid() ? static_cast<Node*>(index.internalPointer()) : nullptr;
}

LocationModel::Node* LocationModel::initNode(Node* node) const {
    if (!node || node->initialised) return node;
    tarnwell::PlaceTree::Init(*node);
    if (guessedButtons_.erase(node) > 0 && !node->hasChildrenMark) {
        // Tell the view after the current paint that this row has no button after all.
        pendingButtons_.emplace_back(createIndex(node->row, 0, node));
        if (pendingButtons_.size() == 1)
            QMetaObject::invokeMethod(const_cast<LocationModel*>(this), &LocationModel::refreshButtons,
                                      Qt::QueuedConnection);
    }
    return node;
}

void LocationModel::refreshButtons() {
    const std::vector<QPersistentModelIndex> pending = std::move(pendingButtons_);
    pendingButtons_.clear();
    for (const QPersistentModelIndex& i : pending)
        if (i.isValid()) emit dataChanged(i, i);
    if (!pending.empty()) emit buttonsSettled();
}

const LocationRecord* LocationModel::record(const QModelIndex& index) const {
    Node* node = initNode(nodeOf(index));
    return node ? &node->data : nullptr;
}

bool LocationModel::isInitialised(const QModelIndex& index) const {
    Node* node = nodeOf(index);
    return node && node->initialised;
}

bool LocationModel::childrenRead(const QModelIndex& index) const {
    Node* node = nodeOf(index);
    return node && node->childrenRead;
}

const QIcon& LocationModel::icon(int index) const {
    static const QIcon none;
    return index >= 0 && index < static_cast<int>(icons_.size()) ? icons_[index] : none;
}

QModelIndex LocationModel::index(int row, int column, const QModelIndex& parent) const {
    if (row < 0 || column < 0 || column >= kColumnCount) return {};
    const auto& list = parent.isValid() ? nodeOf(parent)->children : tree_.roots();
    if (parent.isValid() && parent.column() != 0) return {};
    if (row >= static_cast<int>(list.size())) return {};
    return createIndex(row, column, list[row].get());
}

QModelIndex LocationModel::parent(const QModelIndex& child) const {
    Node* node = nodeOf(child);
    if (!node || !node->parent) return {};
    return createIndex(node->parent->row, 0, node->parent);
}

int LocationModel::rowCount(const QModelIndex& parent) const {
    if (!parent.isValid()) return static_cast<int>(tree_.roots().size());
    if (parent.column() != 0) return 0;
    return static_cast<int>(nodeOf(parent)->children.size());
}

int LocationModel::columnCount(const QModelIndex&) const { return kColumnCount; }

bool LocationModel::hasChildren(const QModelIndex& parent) const {
    if (!parent.isValid()) return !tree_.roots().empty();
    if (parent.column() != 0) return false;
    Node* node = nodeOf(parent);
    if (!node->initialised && node->parent) {
        // The view asks this of every row it lays out; probing 10k folders here would
        // make a large folder slow to open. Folders are given a button until their
        // node is initialised for painting, which settles it.
        if (node->link) return false;
        guessedButtons_.insert(node);
        return true;
    }
    initNode(node);
    return node->childrenRead ? !node->children.empty() : node->hasChildrenMark;
}

QVariant LocationModel::data(const QModelIndex& index, int role) const {
    Node* node = initNode(nodeOf(index));
    if (!node) return {};
    const LocationRecord& d = node->data;
    const int column = index.column();
    switch (role) {
    case Qt::DisplayRole:
        // Names are bytes: text that is not UTF-8 shows replacement characters.
        if (column == kPathColumn) return QString::fromUtf8(d.ShownName);
        if (column == kCapacityColumn) return QString::fromStdString(d.CapacityText);
        if (column == kFreeSpaceColumn) return QString::fromStdString(d.FreeSpaceText);
        return {};
    case Qt::DecorationRole:
        if (column == kPathColumn && d.ClosedIcon >= 0) return icon(d.ClosedIcon);
        return {};
    case Qt::CheckStateRole:
        if (column == kPathColumn && !node->link) return CheckStateOf(node->tick);
        return {};
    case Qt::ForegroundRole:
        if (d.ShellFlags & kCompressed) return QColor(0, 0, 255);
        return {};
    case Qt::ToolTipRole:
        if (column == kPathColumn) return QString::fromUtf8(d.ItemPath);
        return {};
    default:
        return {};
    }
}

void LocationModel::emitSubtreeChanged(Node* node) {
    if (node->children.empty()) return;
    const QModelIndex parent = createIndex(node->row, 0, node);
    emit dataChanged(index(0, 0, parent), index(static_cast<int>(node->children.size()) - 1, 0, parent),
                     {Qt::CheckStateRole});
    for (auto& child : node->children)
        if (child->initialised) emitSubtreeChanged(child.get());
}

bool LocationModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    Node* node = initNode(nodeOf(index));
    if (!node || node->link || role != Qt::CheckStateRole || index.column() != kPathColumn) return false;
    // The view proposes the next state; mixed is never a target of a click.
    const bool ticked = static_cast<Qt::CheckState>(value.toInt()) != Qt::Unchecked;
    std::vector<Node*> changedAbove;
    tarnwell::PlaceTree::SetTicked(*node, ticked, &changedAbove);
    emit dataChanged(index.siblingAtColumn(0), index.siblingAtColumn(0), {Qt::CheckStateRole});
    emitSubtreeChanged(node);
    for (Node* up : changedAbove) {
        const QModelIndex at = createIndex(up->row, 0, up);
        emit dataChanged(at, at, {Qt::CheckStateRole});
    }
    return true;
}

Qt::ItemFlags LocationModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // A link has no box: ticking its parent must not reach through it to another place.
    if (index.column() == kPathColumn && !nodeOf(index)->link) f |= Qt::ItemIsUserCheckable;
    return f;
}

QVariant LocationModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    switch (section) {
    case kPathColumn: return QStringLiteral("Path");
    case kCapacityColumn: return QStringLiteral("Capacity");
    case kFreeSpaceColumn: return QStringLiteral("Free Space");
    default: return {};
    }
}

bool LocationModel::canFetchMore(const QModelIndex& parent) const {
    Node* node = initNode(nodeOf(parent));
    return node && parent.column() == 0 && !node->childrenRead && node->hasChildrenMark;
}

void LocationModel::fetchMore(const QModelIndex& parent) {
    if (!canFetchMore(parent)) return;
    Node* node = nodeOf(parent);
    std::vector<SubFolder> found;
    {
        BusyCursor busy;
        found = tree_.ListChildren(*node, SortByName);
        if (!found.empty()) {
            beginInsertRows(parent, 0, static_cast<int>(found.size()) - 1);
            tarnwell::PlaceTree::AddChildren(*node, std::move(found));
            endInsertRows();
            return;
        }
    }
    // Nothing to show: the expand button goes.
    tarnwell::PlaceTree::AddChildren(*node, {});
    emit dataChanged(parent.siblingAtColumn(0), parent.siblingAtColumn(kColumnCount - 1));
}

std::vector<std::string> LocationModel::CollectSelectedPaths() const { return tree_.TickedPaths(); }

QString ShortenText(const QString& text, const QFontMetrics& metrics, int room) {
    static const QString dots = QStringLiteral("...");
    if (metrics.horizontalAdvance(dots) >= room) return {};
    // Widths grow with the prefix length, so the longest fitting prefix is found by bisection.
    qsizetype lo = 0, hi = text.size();
    while (lo < hi) {
        const qsizetype mid = (lo + hi + 1) / 2;
        if (metrics.horizontalAdvance(text.left(mid) + dots) <= room)
            lo = mid;
        else
            hi = mid - 1;
    }
    // Never split a surrogate pair.
    if (lo > 0 && lo < text.size() && text.at(lo - 1).isHighSurrogate()) --lo;
    return text.left(lo) + dots;
}

LocationDelegate::LocationDelegate(QTreeView* tree) : QStyledItemDelegate(tree), tree_(tree) {}

void LocationDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    auto* model = qobject_cast<const LocationModel*>(index.model());
    const LocationRecord* rec = model ? model->record(index) : nullptr;
    if (!rec) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const bool pathColumn = index.column() == LocationModel::kPathColumn;
    if (pathColumn && tree_->isExpanded(index) && rec->OpenIcon >= 0) opt.icon = model->icon(rec->OpenIcon);
    const QWidget* widget = opt.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    if (pathColumn && !(opt.features & QStyleOptionViewItem::HasCheckIndicator)) {
        // A link has no box: its background still fills the cell, but its icon and name
        // stay in line with those of its siblings.
        style->drawPrimitive(QStyle::PE_PanelItemViewItem, &opt, painter, widget);
        QStyleOptionViewItem boxed = opt;
        boxed.features |= QStyleOptionViewItem::HasCheckIndicator;
        opt.rect.setLeft(opt.rect.left() + style->subElementRect(QStyle::SE_ItemViewItemDecoration, &boxed, widget).left() -
                         style->subElementRect(QStyle::SE_ItemViewItemDecoration, &opt, widget).left());
    }
    QRect textRect = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, widget);
    const QString text = opt.text;
    opt.text.clear();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);

    if (pathColumn && (rec->ShellFlags & kLink) && !opt.icon.isNull()) {
        const QRect iconRect = style->subElementRect(QStyle::SE_ItemViewItemDecoration, &opt, widget);
        const int side = std::max(8, iconRect.width() * 5 / 8);
        const QRect corner(iconRect.left(), iconRect.bottom() - side + 1, side, side);
        model->linkOverlay().paint(painter, corner);
    }
    if (text.isEmpty()) return;

    QColor colour = opt.palette.color(QPalette::Text);
    // Only over the selection: a focused row that is not selected would vanish.
    if (index == tree_->currentIndex() && (opt.state & QStyle::State_Selected))
        colour = opt.palette.color(QPalette::HighlightedText);
    else if (rec->ShellFlags & kCompressed)
        colour = QColor(0, 0, 255);

    textRect.adjust(kTextMargin, 0, -kTextMargin - 1, -1);
    const QFontMetrics metrics(opt.font);
    const int nodeWidth = metrics.horizontalAdvance(text) + 2 * kTextMargin;
    const QString shown = nodeWidth - 2 * kTextMargin > textRect.width() ? ShortenText(text, metrics, textRect.width()) : text;
    if (shown.isEmpty()) return;
    painter->save();
    painter->setClipRect(textRect);
    painter->setFont(opt.font);
    painter->setPen(colour);
    painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
    painter->restore();
}

LocationTree::LocationTree(QWidget* parent) : QTreeView(parent), model_(new LocationModel(this)) {
    setModel(model_);
    setItemDelegate(new LocationDelegate(this));
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setUniformRowHeights(true);
    setExpandsOnDoubleClick(true);
    setSortingEnabled(false);
    QHeaderView* h = header();
    h->setSectionsMovable(true);
    h->setSectionsClickable(false);
    h->setSectionResizeMode(QHeaderView::Interactive);
    h->setStretchLastSection(false);
    setColumnWidth(LocationModel::kPathColumn, 280);
    setColumnWidth(LocationModel::kCapacityColumn, 100);
    setColumnWidth(LocationModel::kFreeSpaceColumn, 100);
    // Views cache which rows have a button; rows settled since need a fresh layout.
    connect(model_, &LocationModel::buttonsSettled, this, [this] { scheduleDelayedItemsLayout(); });
    // A folder that turned out to hold no sub-folder loses its button at once.
    connect(this, &QTreeView::expanded, this, [this](const QModelIndex& index) {
        if (model_->rowCount(index) == 0 && !model_->hasChildren(index)) collapse(index);
        else ShowChildren(index);
    });
}

void LocationTree::ShowChildren(const QModelIndex& index) {
    // After the layout that places the new rows: scrolled only as far as needed,
    // and never so far that the expanded node leaves the top.
    QTimer::singleShot(0, this, [this, at = QPersistentModelIndex(index)] {
        const int count = model_->rowCount(at);
        if (!at.isValid() || count == 0 || !isExpanded(at)) return;
        scrollTo(model_->index(count - 1, 0, at), QAbstractItemView::EnsureVisible);
        if (visualRect(at).top() < 0) scrollTo(at, QAbstractItemView::PositionAtTop);
    });
}

void LocationTree::paintEvent(QPaintEvent* event) {
    QTreeView::paintEvent(event);
    // Grid lines between the columns down the whole height, below the last row too.
    QPainter p(viewport());
    QStyleOptionViewItem opt;
    initViewItemOption(&opt);
    p.setPen(QColor::fromRgba(static_cast<QRgb>(style()->styleHint(QStyle::SH_Table_GridLineColor, &opt, this))));
    const QHeaderView* h = header();
    for (int visual = 0; visual < h->count(); ++visual) {
        const int logical = h->logicalIndex(visual);
        if (h->isSectionHidden(logical)) continue;
        const int x = h->sectionViewportPosition(logical) + h->sectionSize(logical) - 1;
        p.drawLine(x, 0, x, viewport()->height() - 1);
    }
}

void LocationTree::setDrives(const std::vector<std::string>& roots, const std::string& home,
                             std::vector<std::string> notOffered) {
    model_->setDrives(roots, home, std::move(notOffered));
}

std::vector<std::string> LocationTree::CollectSelectedPaths() const { return model_->CollectSelectedPaths(); }
