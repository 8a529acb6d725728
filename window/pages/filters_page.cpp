#include "window/pages/filters_page.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTreeWidget>

#include "window/controls/caption_panel.h"
#include "window/controls/clipped_text.h"
#include "window/dialogs/add_filter_dialog.h"

namespace {
// The bytes as read from filters.dat, kept so that a name that is not valid
// UTF-8 is written back unchanged.
constexpr int kMaskBytes = Qt::UserRole;
constexpr int kDescriptionBytes = Qt::UserRole + 1;

std::string Bytes(const QTreeWidgetItem* item, int column, int role) {
    const QVariant raw = item->data(column, role);
    const QString shown = item->text(column);
    if (raw.isValid()) {
        const QByteArray bytes = raw.toByteArray();
        if (QString::fromUtf8(bytes) == shown) return bytes.toStdString();
    }
    return shown.toStdString();
}
}  // namespace

FiltersPage::FiltersPage(Taddfilter* addfilter, QWidget* parent) : QWidget(parent), addfilter_(addfilter) {
    filters = new QTreeWidget(this);
    filters->setObjectName(QStringLiteral("filters"));
    filters->setGeometry(8, 8, 385, 249);
    filters->setColumnCount(2);
    filters->setHeaderLabels({QStringLiteral("Mask"), QStringLiteral("Description")});
    filters->setColumnWidth(0, 80);
    filters->setColumnWidth(1, 280);
    filters->setRootIsDecorated(false);
    filters->setItemsExpandable(false);
    filters->setUniformRowHeights(true);
    filters->setSortingEnabled(false);
    filters->header()->setSectionsClickable(false);
    filters->header()->setStretchLastSection(false);
    filters->setEditTriggers(QAbstractItemView::NoEditTriggers);
    filters->setSelectionBehavior(QAbstractItemView::SelectRows);
    filters->setSelectionMode(QAbstractItemView::SingleSelection);
    filters->setAllColumnsShowFocus(true);
    filters->setItemDelegate(new ClippedTextDelegate(filters));
    filters->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(filters, &QTreeWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        QMenu* menu = ListMenu();
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(filters->viewport()->mapToGlobal(at));
    });

    FECaptionPanel1 = new CaptionPanel(QStringLiteral("Actions"), this);
    FECaptionPanel1->setGeometry(400, 8, 113, 249);
    addfil = FECaptionPanel1->AddButton("addfil", QStringLiteral("Add filter"), 40);
    delfilter = FECaptionPanel1->AddButton("delfilter", QStringLiteral("Delete filter"), 72);
    checkall = FECaptionPanel1->AddButton("checkall", QStringLiteral("Check All"), 120);
    clearall = FECaptionPanel1->AddButton("clearall", QStringLiteral("Clear All"), 152);
    connect(addfil, &QPushButton::clicked, this, [this] { addfilClick(); });
    connect(delfilter, &QPushButton::clicked, this, [this] { delfilterClick(); });
    connect(checkall, &QPushButton::clicked, this, [this] { checkallClick(); });
    connect(clearall, &QPushButton::clicked, this, [this] { clearallClick(); });
}

void FiltersPage::AppendRow(const std::string& mask, const std::string& description, bool ticked) {
    auto* item = new QTreeWidgetItem;
    item->setText(0, QString::fromStdString(mask));
    item->setText(1, QString::fromStdString(description));
    item->setData(0, kMaskBytes, QByteArray::fromStdString(mask));
    item->setData(1, kDescriptionBytes, QByteArray::fromStdString(description));
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemNeverHasChildren);
    item->setCheckState(0, ticked ? Qt::Checked : Qt::Unchecked);
    filters->addTopLevelItem(item);
}

void FiltersPage::SetEntries(const std::vector<tarnwell::FilterEntry>& entries) {
    filters->clear();
    for (const auto& e : entries) AppendRow(e.mask, e.description, e.ticked);
}

std::vector<tarnwell::FilterEntry> FiltersPage::Entries() const {
    std::vector<tarnwell::FilterEntry> out;
    out.reserve(filters->topLevelItemCount());
    for (int i = 0; i < filters->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = filters->topLevelItem(i);
        out.push_back({Bytes(item, 0, kMaskBytes), Bytes(item, 1, kDescriptionBytes),
                       item->checkState(0) == Qt::Checked});
    }
    return out;
}

bool FiltersPage::AnyTicked() const {
    for (int i = 0; i < filters->topLevelItemCount(); ++i)
        if (filters->topLevelItem(i)->checkState(0) == Qt::Checked) return true;
    return false;
}

void FiltersPage::addfilClick() {
    if (addfilter_->exec() != Taddfilter::kOk) return;
    // Taken as typed: an empty or repeated mask is the user's choice.
    const std::string description = addfilter_->Edit2->text().toStdString();
    const std::string mask = addfilter_->Edit1->text().toStdString();
    AppendRow(mask, description, true);
}

void FiltersPage::delfilterClick() {
    const auto selected = filters->selectedItems();
    if (selected.isEmpty()) return;
    delete selected.first();
    // The view would select the next row: a second press must not take it too.
    filters->clearSelection();
}

QMenu* FiltersPage::ListMenu() {
    auto* menu = new QMenu(this);
    QAction* junk = menu->addAction(QStringLiteral("Add Common Linux Junk Masks"));
    junk->setObjectName(QStringLiteral("addLinuxJunk"));
    connect(junk, &QAction::triggered, this, [this] { addLinuxJunkClick(); });
    QAction* defaults = menu->addAction(QStringLiteral("Restore Default Masks"));
    defaults->setObjectName(QStringLiteral("restoreDefaults"));
    connect(defaults, &QAction::triggered, this, [this] { restoreDefaultsClick(); });
    return menu;
}

void FiltersPage::AddMissing(const std::vector<tarnwell::FilterEntry>& wanted) {
    for (const auto& row : tarnwell::MissingFilters(Entries(), wanted)) AppendRow(row.mask, row.description, true);
}

void FiltersPage::addLinuxJunkClick() { AddMissing(tarnwell::LinuxJunkFilters()); }
void FiltersPage::restoreDefaultsClick() { AddMissing(tarnwell::DefaultFilters()); }

void FiltersPage::TickAll(bool ticked) {
    for (int i = 0; i < filters->topLevelItemCount(); ++i)
        filters->topLevelItem(i)->setCheckState(0, ticked ? Qt::Checked : Qt::Unchecked);
}

void FiltersPage::checkallClick() { TickAll(true); }
void FiltersPage::clearallClick() { TickAll(false); }
