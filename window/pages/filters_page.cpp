/*
 * Fills a QTreeWidget with filter rows, each keeping its shown text and, under two user roles, the
 * bytes it was given, which Entries reads back through Bytes. Delete filter takes the selected row
 * out of the tree and stacks it with its index in deleted_. Ctrl+Z restores the top of that stack,
 * and the stack is emptied whenever the page hides. The context menu appends the catalogue rows
 * the list lacks, or runs the Keep List dialog and hands an accepted list to keepListSaved. The
 * four buttons only call the matching methods.
 */
#include "window/pages/filters_page.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QShortcut>
#include <QTreeWidget>

#include "window/controls/caption_panel.h"
#include "window/controls/clipped_text.h"
#include "scan/kept_paths.h"
#include "window/dialogs/add_filter_dialog.h"
#include "window/dialogs/keep_list_dialog.h"

namespace {
// The bytes as read from filters.dat, kept so that a name that is not valid
// UTF-8 is written back unchanged.
constexpr int kMaskBytes = Qt::UserRole;
// Each role sits on its own column: the mask bytes on column 0, the description bytes on column 1.
constexpr int kDescriptionBytes = Qt::UserRole + 1;

// Returns the stored bytes only while they still decode to the shown text; otherwise it returns
// the shown text as UTF-8. A name holding a byte that is not valid UTF-8 decodes to a replacement
// character both when shown and here, so the comparison holds and the original byte comes back.
std::string Bytes(const QTreeWidgetItem* item, int column, int role) {
    const QVariant raw = item->data(column, role);
    const QString shown = item->text(column);
    if (raw.isValid()) {
        const QByteArray bytes = raw.toByteArray();
        if (QString::fromUtf8(bytes) == shown) return bytes.toStdString();
    }
    // Reached when the row has no stored bytes, or when its text no longer matches them.
    return shown.toStdString();
}
}  // namespace

// Places the widgets at fixed pixel positions. The context menu is built anew on each request.
FiltersPage::FiltersPage(AddFilterDialog* addFilterDialog, QWidget* parent)
    : QWidget(parent), addFilterDialog_(addFilterDialog) {
    filterList_ = new QTreeWidget(this);
    filterList_->setObjectName(QStringLiteral("filters"));
    filterList_->setGeometry(8, 8, 385, 249);
    filterList_->setColumnCount(2);
    filterList_->setHeaderLabels({QStringLiteral("Mask"), QStringLiteral("Description")});
    filterList_->setColumnWidth(0, 80);
    filterList_->setColumnWidth(1, 280);
    filterList_->setRootIsDecorated(false);
    filterList_->setItemsExpandable(false);
    filterList_->setUniformRowHeights(true);
    filterList_->setSortingEnabled(false);
    filterList_->header()->setSectionsClickable(false);
    filterList_->header()->setStretchLastSection(false);
    filterList_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    filterList_->setSelectionBehavior(QAbstractItemView::SelectRows);
    filterList_->setSelectionMode(QAbstractItemView::SingleSelection);
    filterList_->setAllColumnsShowFocus(true);
    filterList_->setItemDelegate(new ClippedTextDelegate(filterList_));
    filterList_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(filterList_, &QTreeWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        QMenu* menu = ListMenu();
        // ListMenu leaves ownership with the caller; this flag frees the menu once it closes.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(filterList_->viewport()->mapToGlobal(at));
    });

    filterActions_ = new CaptionPanel(QStringLiteral("Actions"), this);
    filterActions_->setGeometry(400, 8, 113, 249);
    addFilterButton_ = filterActions_->AddButton("addFilterButton", QStringLiteral("Add filter"), 40);
    deleteFilterButton_ = filterActions_->AddButton("deleteFilterButton", QStringLiteral("Delete filter"), 72);
    checkAllButton_ = filterActions_->AddButton("checkAllButton", QStringLiteral("Check All"), 120);
    clearAllButton_ = filterActions_->AddButton("clearAllButton", QStringLiteral("Clear All"), 152);
    connect(addFilterButton_, &QPushButton::clicked, this, [this] { AddFilter(); });
    connect(deleteFilterButton_, &QPushButton::clicked, this, [this] { DeleteFilter(); });
    connect(checkAllButton_, &QPushButton::clicked, this, [this] { CheckAll(); });
    connect(clearAllButton_, &QPushButton::clicked, this, [this] { ClearAll(); });
    // With WidgetWithChildrenShortcut, Ctrl+Z fires only while focus is on this page or one of its
    // children.
    auto* undo = new QShortcut(QKeySequence::Undo, this, nullptr, nullptr, Qt::WidgetWithChildrenShortcut);
    connect(undo, &QShortcut::activated, this, [this] { UndoDelete(); });
}

// Rows are tickable and selectable but never editable. The tick lives on column 0, which is what
// Entries and AnyTicked read.
QTreeWidgetItem* FiltersPage::AppendRow(const std::string& mask, const std::string& description, bool ticked) {
    auto* item = new QTreeWidgetItem;
    item->setText(0, QString::fromStdString(mask));
    item->setText(1, QString::fromStdString(description));
    item->setData(0, kMaskBytes, QByteArray::fromStdString(mask));
    item->setData(1, kDescriptionBytes, QByteArray::fromStdString(description));
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemNeverHasChildren);
    item->setCheckState(0, ticked ? Qt::Checked : Qt::Unchecked);
    filterList_->addTopLevelItem(item);
    return item;
}

// A null `first` means nothing was added, so nothing moves. Scrolling to the last row and then to
// `first` shows the whole added block when it fits; when it does not, `first` stays in view.
void FiltersPage::ShowAdded(QTreeWidgetItem* first) {
    if (!first) return;
    const int last = filterList_->topLevelItemCount() - 1;
    filterList_->scrollToItem(filterList_->topLevelItem(last));
    filterList_->scrollToItem(first);
    filterList_->setCurrentItem(first);
}

// Replaces every row; each row keeps its own bytes, as AppendRow stores them.
void FiltersPage::SetEntries(const std::vector<tarnwell::FilterEntry>& entries) {
    filterList_->clear();
    for (const auto& e : entries) AppendRow(e.mask, e.description, e.ticked);
}

std::vector<tarnwell::FilterEntry> FiltersPage::Entries() const {
    std::vector<tarnwell::FilterEntry> out;
    out.reserve(filterList_->topLevelItemCount());
    for (int i = 0; i < filterList_->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = filterList_->topLevelItem(i);
        out.push_back({Bytes(item, 0, kMaskBytes), Bytes(item, 1, kDescriptionBytes),
                       item->checkState(0) == Qt::Checked});
    }
    return out;
}

bool FiltersPage::AnyTicked() const {
    for (int i = 0; i < filterList_->topLevelItemCount(); ++i)
        if (filterList_->topLevelItem(i)->checkState(0) == Qt::Checked) return true;
    return false;
}

void FiltersPage::AddFilter() {
    // Any answer other than kOk leaves the list as it was.
    if (addFilterDialog_->exec() != AddFilterDialog::kOk) return;
    // Taken as typed: an empty or repeated mask is the user's choice.
    const std::string description = addFilterDialog_->Description().toStdString();
    const std::string mask = addFilterDialog_->Mask().toStdString();
    ShowAdded(AppendRow(mask, description, true));
}

void FiltersPage::DeleteFilter() {
    const auto selected = filterList_->selectedItems();
    if (selected.isEmpty()) return;
    const int at = filterList_->indexOfTopLevelItem(selected.first());
    // takeTopLevelItem hands the item over without deleting it. The unique_ptr now owns it and
    // frees it if it is never restored.
    deleted_.emplace_back(at, filterList_->takeTopLevelItem(at));
    // The view would select the next row: a second press must not take it too.
    filterList_->clearSelection();
}

void FiltersPage::UndoDelete() {
    if (deleted_.empty()) return;
    auto [at, item] = std::move(deleted_.back());
    deleted_.pop_back();
    // Ownership goes back to the tree on insert.
    QTreeWidgetItem* back = item.release();
    // The clamp keeps the index in range. For example, at=7 with 5 rows now inserts at 5, which is
    // the end of the list.
    filterList_->insertTopLevelItem(std::min(at, filterList_->topLevelItemCount()), back);
    filterList_->scrollToItem(back);
    filterList_->setCurrentItem(back);
}

void FiltersPage::ForgetDeleted() { deleted_.clear(); }

void FiltersPage::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    ForgetDeleted();  // Undo is for the page the user is looking at
}

QMenu* FiltersPage::ListMenu() {
    auto* menu = new QMenu(this);
    QAction* junk = menu->addAction(QStringLiteral("Add Common Linux Junk Masks"));
    junk->setObjectName(QStringLiteral("addLinuxJunk"));
    connect(junk, &QAction::triggered, this, [this] { AddLinuxJunk(); });
    QAction* defaults = menu->addAction(QStringLiteral("Restore Default Masks"));
    defaults->setObjectName(QStringLiteral("restoreDefaults"));
    connect(defaults, &QAction::triggered, this, [this] { RestoreDefaults(); });
    menu->addSeparator();
    QAction* keep = menu->addAction(QStringLiteral("Keep List…"));
    keep->setObjectName(QStringLiteral("keepList"));
    connect(keep, &QAction::triggered, this, [this] { EditKeepList(); });
    return menu;
}

// Appends, ticked, each row that MissingFilters returns for the current list, and remembers the
// first one for ShowAdded. If it returns nothing, `first` stays null and the view does not move.
void FiltersPage::AddMissing(const std::vector<tarnwell::FilterEntry>& wanted) {
    QTreeWidgetItem* first = nullptr;
    for (const auto& row : tarnwell::MissingFilters(Entries(), wanted)) {
        QTreeWidgetItem* added = AppendRow(row.mask, row.description, true);
        if (!first) first = added;
    }
    ShowAdded(first);
}

void FiltersPage::AddLinuxJunk() { AddMissing(tarnwell::LinuxJunkFilters()); }
void FiltersPage::RestoreDefaults() { AddMissing(tarnwell::DefaultFilters()); }

void FiltersPage::EditKeepList() {
    KeepListDialog dialog(this);
    // If Load fails, the dialog is never shown and keepListSaved is not called.
    if (!dialog.Load()) return;
    // A set runKeepListDialog replaces the modal exec; either way, only an OK counts as saved.
    const bool saved = runKeepListDialog ? runKeepListDialog(dialog) : dialog.exec() == QDialog::Accepted;
    if (saved && keepListSaved) keepListSaved(tarnwell::KeptPaths(dialog.Paths()));
}

// Sets the tick on every row, including rows the user cannot see.
void FiltersPage::TickAll(bool ticked) {
    for (int i = 0; i < filterList_->topLevelItemCount(); ++i)
        filterList_->topLevelItem(i)->setCheckState(0, ticked ? Qt::Checked : Qt::Unchecked);
}

void FiltersPage::CheckAll() { TickAll(true); }
void FiltersPage::ClearAll() { TickAll(false); }
