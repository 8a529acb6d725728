/*
 * Runs the Files page: a table over FoundFilesModel, an Actions panel (Check All, Clear All, the
 * age limit, Scan Now!, Stop, the ticked total), a find bar and a per-row menu. Scan Now! starts a
 * walk on the walk_ BackgroundJob. The worker posts batches of rows through its channel to
 * ScanBatch, which appends them and writes the counters into the host's RunState, and ScanFinished
 * then starts inUse_ to mark files that processes hold open. Export List writes a CSV on export_
 * while the model is frozen. While the model's rows are lent to a clean, find, sort, export and
 * the ticked total all stand still. Nearly everything needs host_ to be attached.
 */
#include "window/pages/files_page.h"

#include <QApplication>
#include <QClipboard>
#include <QFrame>
#include <QLineEdit>
#include <QShortcut>
#include <QTimer>
#include <QFileDialog>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTableView>

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <new>

#include "clean/cleaner.h"
#include "platform/atomic_file.h"
#include "platform/error.h"
#include "platform/processes.h"
#include "scan/status_text.h"
#include "settings/keep_list.h"
#include "window/controls/caption_panel.h"
#include "window/controls/clipped_text.h"
#include "window/desktop_open.h"
#include "window/file_dialogs.h"
#include "window/found_files_model.h"
#include "window/message_box.h"

using namespace tarnwell;

namespace {

// Paths are held as UTF-8 bytes; passing the explicit length converts the whole string rather than
// stopping at a zero byte.
QString Shown(const std::string& bytes) { return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size())); }

// The spin box shows up to three digits in the panel's width; a larger stored
// limit widens its range rather than being shown wrong.
constexpr int kOlderThanShown = 999;

// The message is the path followed by the C library's text for the stored error number, decoded
// from the locale's encoding.
QString UnreachableText(const UnreachablePlace& place) {
    return QStringLiteral("Cannot open %1: %2").arg(Shown(place.path), QString::fromLocal8Bit(std::strerror(place.error)));
}

}  // namespace

FilesPage::FilesPage(QWidget* parent) : QWidget(parent) {
    // The model is parented to the page, so it lives exactly as long as the page does.
    filesModel_ = new FoundFilesModel(this);
    // Rows show the skip rule's word as they arrive; the clean asks each file again.
    filesModel_->JudgeAtScan(SystemUidMin());
    // A table keeps nothing per row beyond its model, so a million rows stay cheap.
    filesView_ = new QTableView(this);
    filesView_->setObjectName(QStringLiteral("files"));
    filesView_->setGeometry(8, 8, 385, 249);
    filesView_->setModel(filesModel_);
    filesView_->setColumnWidth(FoundFilesModel::kFileColumn, 130);
    filesView_->setColumnWidth(FoundFilesModel::kPathColumn, 170);
    filesView_->setColumnWidth(FoundFilesModel::kSizeColumn, 60);
    filesView_->verticalHeader()->hide();
    filesView_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // The row height is fixed at the font's line height plus 4 pixels, so the view never has to
    // measure rows one by one.
    filesView_->verticalHeader()->setDefaultSectionSize(filesView_->fontMetrics().height() + 4);
    QHeaderView* header = filesView_->horizontalHeader();
    // A click sorts by the column (again: the other way); Ctrl+click on File
    // restores the walk's order.
    header->setSectionsClickable(true);
    // Ctrl is read at the moment of the click, so Ctrl+click is told apart from a plain click
    // without a custom header.
    connect(header, &QHeaderView::sectionClicked, this, [this](int column) {
        SortByColumn(column, QGuiApplication::keyboardModifiers().testFlag(Qt::ControlModifier));
    });
    header->setHighlightSections(false);
    header->setStretchLastSection(false);
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    filesView_->setShowGrid(false);
    filesView_->setWordWrap(false);
    // The header's own sorting stays off: every sort goes through SortByColumn, which refuses
    // while a walk runs or a clean has the rows.
    filesView_->setSortingEnabled(false);
    filesView_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    filesView_->setSelectionBehavior(QAbstractItemView::SelectRows);
    filesView_->setSelectionMode(QAbstractItemView::SingleSelection);
    filesView_->setTabKeyNavigation(false);
    filesView_->setItemDelegate(new ClippedTextDelegate(filesView_));
    filesView_->setContextMenuPolicy(Qt::CustomContextMenu);
    // A click outside any row gets no menu. The row is selected first so the menu visibly applies
    // to it, and the menu deletes itself when it closes.
    connect(filesView_, &QTableView::customContextMenuRequested, this, [this](const QPoint& at) {
        const QModelIndex index = filesView_->indexAt(at);
        if (!index.isValid()) return;
        filesView_->selectRow(index.row());
        QMenu* menu = RowMenu(index.row());
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(filesView_->viewport()->mapToGlobal(at));
    });
    // The default export target is a save dialog that proposes found-files.csv in
    // lastExportFolder_; an empty result makes ExportList give up.
    exportPath = [this](QWidget* parent) {
        return tarnwell::ui::AskSavePath(parent, QStringLiteral("Export List"), QStringLiteral("found-files.csv"),
                                         QStringLiteral("CSV files (*.csv);;All files (*)"), lastExportFolder_);
    };

    fileActions_ = new CaptionPanel(QStringLiteral("Actions"), this);
    fileActions_->setGeometry(400, 8, 113, 249);
    checkAllFilesButton_ = fileActions_->AddButton("checkAllFilesButton", QStringLiteral("Check All"), 40);
    clearAllFilesButton_ = fileActions_->AddButton("clearAllFilesButton", QStringLiteral("Clear All"), 72);
    // In the gap between Clear All and Scan Now!, the panel's width; narrow
    // letters keep "Older than 999 days" whole there.
    olderThanBox_ = new QSpinBox(fileActions_);
    olderThanBox_->setObjectName(QStringLiteral("olderThanBox"));
    olderThanBox_->setGeometry(2, 98, 109, 21);
    QFont narrow = olderThanBox_->font();
    narrow.setFamily(QStringLiteral("DejaVu Sans Condensed"));
    narrow.setStretch(QFont::Condensed);
    olderThanBox_->setFont(narrow);
    // 0 is shown as the special text "Any age" instead of "Older than 0 days".
    olderThanBox_->setRange(0, kOlderThanShown);
    olderThanBox_->setPrefix(QStringLiteral("Older than "));
    olderThanBox_->setSuffix(QStringLiteral(" days"));
    olderThanBox_->setSpecialValueText(QStringLiteral("Any age"));
    olderThanBox_->setAccessibleName(QStringLiteral("Older than (days)"));
    olderThanBox_->setToolTip(QStringLiteral("Find only files last modified at least this many days before the scan"));
    scanButton_ = fileActions_->AddButton("scan", QStringLiteral("Scan Now!"), 120);
    stopButton_ = fileActions_->AddButton("stop", QStringLiteral("Stop"), 152);
    QFont bold = scanButton_->font();
    bold.setBold(true);
    scanButton_->setFont(bold);
    scanButton_->setStyleSheet(QStringLiteral("QPushButton { color: rgb(200, 0, 0); }"));
    // In the free space under Stop: what Clean Now! would take, as it changes.
    tickedTotal_ = new QLabel(fileActions_);
    tickedTotal_->setObjectName(QStringLiteral("tickedTotal"));
    tickedTotal_->setGeometry(4, 184, 105, 58);
    tickedTotal_->setWordWrap(true);
    tickedTotal_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    // The ticked total is recomputed on every change to the model's data, inserted rows and
    // resets, so ticks, batches and clears all keep it current.
    auto showTicked = [this] { ShowTickedTotal(); };
    connect(filesModel_, &QAbstractItemModel::dataChanged, this, showTicked);
    connect(filesModel_, &QAbstractItemModel::rowsInserted, this, showTicked);
    connect(filesModel_, &QAbstractItemModel::modelReset, this, showTicked);
    ShowTickedTotal();
    BuildFindBar();
    connect(checkAllFilesButton_, &QPushButton::clicked, this, [this] { CheckAllFiles(); });
    connect(clearAllFilesButton_, &QPushButton::clicked, this, [this] { ClearAllFiles(); });
    connect(olderThanBox_, &QSpinBox::valueChanged, this, [this] { OlderThanChanged(); });
    connect(scanButton_, &QPushButton::clicked, this, [this] { ScanNow(); });
    connect(stopButton_, &QPushButton::clicked, this, [this] { StopScan(); });
}

// Scanning() has to be read before StopAndWait, because once the wait returns no walk is running.
// Only the value read beforehand says whether SetWalking(false) must still unlock the host's
// navigation.
void FilesPage::ClearFiles() {
    const bool walking = Scanning();
    StopAndWait();
    if (walking) SetWalking(false);
    // Remembered, for a rescan of the same places and masks.
    filesModel_->Clear(true);
    ShowSortArrow();
}

// The blocker stops setValue from firing OlderThanChanged, which would write the value straight
// back to the host.
void FilesPage::BindOlderThan() {
    if (!host_) return;
    const uint32_t days = host_->OlderThanDays();
    const QSignalBlocker quiet(olderThanBox_);
    // The maximum is the stored number of days, but never less than 999. For example, 30 days
    // gives a range up to 999, while 1500 days gives a range up to 1500, so that value is shown
    // whole rather than cut to 999.
    olderThanBox_->setMaximum(static_cast<int>(std::clamp<uint32_t>(days, kOlderThanShown, INT_MAX)));
    olderThanBox_->setValue(static_cast<int>(std::min<uint32_t>(days, INT_MAX)));
    olderThanBox_->setSuffix(days == 1 ? QStringLiteral(" day") : QStringLiteral(" days"));
}

// The suffix follows the number: "1 day" but "2 days". Each change is written straight to the
// host, so the next walk uses it.
void FilesPage::OlderThanChanged() {
    olderThanBox_->setSuffix(olderThanBox_->value() == 1 ? QStringLiteral(" day") : QStringLiteral(" days"));
    if (host_) host_->SetOlderThanDays(static_cast<uint32_t>(olderThanBox_->value()));
}

// The bar is laid over the bottom kFindBarHeight pixels of the list's area and starts hidden;
// OpenFind shrinks the list to make room for it.
void FilesPage::BuildFindBar() {
    // Over the bottom of the list, which gives it room while it is open.
    findBar_ = new QFrame(this);
    findBar_->setObjectName(QStringLiteral("findBar"));
    findBar_->setGeometry(8, 8 + kListHeight - kFindBarHeight, 385, kFindBarHeight);
    findBar_->setFrameShape(QFrame::StyledPanel);
    findBar_->setAutoFillBackground(true);
    findEdit_ = new QLineEdit(findBar_);
    findEdit_->setObjectName(QStringLiteral("findEdit"));
    findEdit_->setGeometry(3, 3, 197, kFindBarHeight - 6);
    findEdit_->setPlaceholderText(QStringLiteral("Find in paths"));
    findEdit_->setClearButtonEnabled(true);
    findEdit_->setAccessibleName(QStringLiteral("Find"));
    tickShownButton_ = new QPushButton(QStringLiteral("Tick shown"), findBar_);
    tickShownButton_->setObjectName(QStringLiteral("tickShown"));
    tickShownButton_->setGeometry(203, 3, 86, kFindBarHeight - 6);
    untickShownButton_ = new QPushButton(QStringLiteral("Untick shown"), findBar_);
    untickShownButton_->setObjectName(QStringLiteral("untickShown"));
    untickShownButton_->setGeometry(291, 3, 90, kFindBarHeight - 6);
    findBar_->hide();
    // A million paths take a moment to search: the text is looked for once typing pauses.
    findTimer_ = new QTimer(this);
    findTimer_->setSingleShot(true);
    findTimer_->setInterval(150);
    connect(findTimer_, &QTimer::timeout, this, [this] { ApplyFind(); });
    // Each keystroke restarts the 150 ms single-shot timer, so ApplyFind runs once the typing
    // pauses; pressing Enter applies the text at once.
    connect(findEdit_, &QLineEdit::textChanged, findTimer_, qOverload<>(&QTimer::start));
    connect(findEdit_, &QLineEdit::returnPressed, this, [this] { ApplyFind(); });
    connect(tickShownButton_, &QPushButton::clicked, this, [this] { TickShown(true); });
    connect(untickShownButton_, &QPushButton::clicked, this, [this] { TickShown(false); });
    // WidgetWithChildrenShortcut means Find and Esc only act while the focus is inside this page.
    auto* open = new QShortcut(QKeySequence::Find, this, nullptr, nullptr, Qt::WidgetWithChildrenShortcut);
    connect(open, &QShortcut::activated, this, [this] { OpenFind(); });
    // Esc closes it from the list too: after a menu's action the focus is there.
    auto* close = new QShortcut(QKeySequence(Qt::Key_Escape), this, nullptr, nullptr, Qt::WidgetWithChildrenShortcut);
    connect(close, &QShortcut::activated, this, [this] {
        if (!findBar_->isHidden()) CloseFind();
    });
}

// Find is refused while a clean has the rows. The list is shortened by the bar's height so the bar
// does not hide the last rows.
void FilesPage::OpenFind() {
    if (filesModel_->lent()) return;
    filesView_->resize(filesView_->width(), kListHeight - kFindBarHeight);
    findBar_->show();
    findBar_->raise();
    findEdit_->setFocus();
    findEdit_->selectAll();
}

// The pending timer is stopped and the text cleared; ApplyFind then sees a hidden bar, filters by
// empty text and shows every row again.
void FilesPage::CloseFind() {
    findTimer_->stop();
    findBar_->hide();
    filesView_->resize(filesView_->width(), kListHeight);
    findEdit_->clear();
    ApplyFind();
    filesView_->setFocus();
}

// A hidden bar counts as empty text. If the text matches what the model already shows, nothing is
// filtered again, which spares a pass over a million rows.
void FilesPage::ApplyFind() {
    findTimer_->stop();
    if (filesModel_->lent()) return;
    const QString text = findBar_->isHidden() ? QString() : findEdit_->text();
    if (text == filesModel_->shownText()) return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    filesModel_->ShowOnly(text);
    QApplication::restoreOverrideCursor();
}

// ApplyFind runs first so that a text still waiting on the timer is applied; the ticks then land
// on exactly the rows that text matches.
void FilesPage::TickShown(bool ticked) {
    if (Scanning()) return;
    ApplyFind();  // what is shown is what the text says, typed a moment ago or not
    filesModel_->SetShownTicked(ticked);
}

// Ctrl+click on File picks the walk's order, and on other columns it sorts as a plain click.
// Clicking the column already sorted ascending sorts it descending; any other click sorts
// ascending. For example: Size ascending, click Size gives descending, click Size again gives
// ascending, click Path gives Path ascending.
void FilesPage::SortByColumn(int column, bool walkOrder) {
    if (!Scanning() && !filesModel_->lent()) {
        const int sortBy = walkOrder && column == FoundFilesModel::kFileColumn ? FoundFilesModel::kWalkOrder : column;
        const Qt::SortOrder order =
            sortBy == filesModel_->sortColumn() && filesModel_->sortOrder() == Qt::AscendingOrder
                ? Qt::DescendingOrder
                : Qt::AscendingOrder;
        QApplication::setOverrideCursor(Qt::WaitCursor);
        filesModel_->sort(sortBy, order);
        QApplication::restoreOverrideCursor();
    }
    // The indicator the header may have moved on its own goes back to what holds.
    ShowSortArrow();
}

// In walk order no column is sorted, so the arrow is hidden; otherwise it is set to the model's
// column and order.
void FilesPage::ShowSortArrow() {
    QHeaderView* header = filesView_->horizontalHeader();
    header->setSortIndicatorShown(filesModel_->sortColumn() != FoundFilesModel::kWalkOrder);
    header->setSortIndicator(filesModel_->sortColumn(), filesModel_->sortOrder());
}

void FilesPage::ShowTickedTotal() {
    // While a clean has the rows the model counts what it had: the text waits.
    if (filesModel_->lent()) return;
    // The tally counts the files and bytes that a clean would dispose of.
    const FoundFilesModel::Tally ticked = filesModel_->TickedToDispose();
    tickedTotal_->setText(QStringLiteral("Ticked: ") +
                          QString::fromStdString(FilesAndSizeText(ticked.files, ticked.bytes)));
}

void FilesPage::CheckAllFiles() { filesModel_->SetAllTicked(true); }
void FilesPage::ClearAllFiles() { filesModel_->SetAllTicked(false); }

// The row is a shown row, after the find filter and any sort. The result is false when that row no
// longer exists, for example after the list changed while a menu was open.
bool FilesPage::RowFile(int row, std::string& path, std::string& folder) const {
    const FoundFileEntry* entry = filesModel_->ShownEntry(row);
    if (!entry) return false;
    path = entry->fullPath();
    folder = entry->folderPath();
    return true;
}

QMenu* FilesPage::RowMenu(int row) {
    auto* menu = new QMenu(this);
    // Ticks and the export wait for the walk, as Check All and Clear All do; nothing
    // is offered while a clean has the rows.
    const bool present = filesModel_->ShownEntry(row) != nullptr;
    const bool still = present && !Scanning();
    // Each action is named and connected with the page as context, so its handler goes away with
    // the page.
    auto add = [&](const char* name, const QString& text, bool enabled, auto&& handler) {
        QAction* action = menu->addAction(text);
        action->setObjectName(QString::fromLatin1(name));
        action->setEnabled(enabled);
        connect(action, &QAction::triggered, this, handler);
    };
    // Open, Open Containing Folder and Copy Path only need the row to exist, so they work even
    // during a walk.
    add("open", QStringLiteral("Open"), present, [this, row] { OpenRow(row); });
    add("openFolder", QStringLiteral("Open Containing Folder"), present, [this, row] { ShowRowInFolder(row); });
    add("copyPath", QStringLiteral("Copy Path"), present, [this, row] { CopyRowPath(row); });
    menu->addSeparator();
    add("tickFolder", QStringLiteral("Tick all files in this folder"), still, [this, row] { TickFolder(row, true); });
    add("untickFolder", QStringLiteral("Untick all files in this folder"), still,
        [this, row] { TickFolder(row, false); });
    add("tickMask", QStringLiteral("Tick all files found by this mask"), still, [this, row] { TickMask(row, true); });
    add("untickMask", QStringLiteral("Untick all files found by this mask"), still,
        [this, row] { TickMask(row, false); });
    menu->addSeparator();
    add("keepFile", QStringLiteral("Always Keep This File"), still, [this, row] { KeepRow(row, false); });
    add("keepFolder", QStringLiteral("Always Keep This Folder"), still, [this, row] { KeepRow(row, true); });
    menu->addSeparator();
    add("exportList", QStringLiteral("Export List…"), still, [this] { ExportList(); });
    add("find", QStringLiteral("Find…"), present, [this] { OpenFind(); });
    return menu;
}

// Two distinct messages: one for a target that could not be opened and one for a missing program
// to show it.
void FilesPage::OpenRow(int row) {
    std::string path, folder;
    if (!RowFile(row, path, folder)) return;
    tarnwell::ui::OpenWithDesktop(tarnwell::ui::DesktopTarget(path),
                                  QString::fromStdString(Format("Unable to open %s", path)), this,
                                  QString::fromStdString(Format("No program to show %s is installed", path)));
}

void FilesPage::ShowRowInFolder(int row) {
    std::string path, folder;
    if (RowFile(row, path, folder)) tarnwell::ui::ShowInFileManager(path, folder, this);
}

void FilesPage::CopyRowPath(int row) {
    std::string path, folder;
    if (RowFile(row, path, folder)) QGuiApplication::clipboard()->setText(Shown(path));
}

// The menu pops up without blocking, so a walk may have started since it was built; the check is
// repeated here.
void FilesPage::TickFolder(int row, bool ticked) {
    if (!Scanning()) filesModel_->SetFolderTicked(row, ticked);
}

void FilesPage::TickMask(int row, bool ticked) {
    if (!Scanning()) filesModel_->SetMaskTicked(row, ticked);
}

// The kept target is the file or its folder as a normalised absolute path; when normalising yields
// nothing, nothing is kept.
void FilesPage::KeepRow(int row, bool wholeFolder) {
    std::string path, folder;
    if (Scanning() || !RowFile(row, path, folder)) return;
    const std::string kept = NormalAbsolutePath(wholeFolder ? folder : path);
    if (kept.empty()) return;
    tarnwell::ui::Guarded([&] {
        // A notice from the keep list is shown, but the matching rows are still removed from the
        // list.
        if (const std::string notice = AddToKeepList({kept}); !notice.empty()) tarnwell::ui::ShowError(notice);
        RemoveKept(KeptPaths({kept}));
    });
}

// The removed rows and bytes come off the run's totals. For example, 1000 files found and 3 rows
// removed totalling 12 KB shows 997 files and 12 KB less. After the walk's end, the end text is
// rewritten so its kept count is current.
void FilesPage::RemoveKept(const KeptPaths& keep) {
    if (!host_ || Scanning()) return;
    const FoundFilesModel::Removed removed = filesModel_->RemoveKept(keep);
    if (removed.rows == 0) return;
    RunState& run = host_->Run();
    run.keptByKeepList += removed.files;
    ShowCounters(static_cast<uint32_t>(run.filesFound) - static_cast<uint32_t>(removed.rows),
                 static_cast<uint64_t>(run.foundBytes) - removed.bytes);
    if (filesModel_->scanEnded()) ShowScanEnd();
}

// One export at a time, and none during a walk or while a clean has the rows. A cancelled dialog
// returns an empty path.
void FilesPage::ExportList() {
    if (Scanning() || Exporting() || filesModel_->lent() || !exportPath) return;
    const QString chosen = exportPath(this);
    if (chosen.isEmpty()) return;
    // QFile::encodeName turns the chosen name into the file system's bytes.
    const std::string path = QFile::encodeName(chosen).toStdString();
    // About a second for a million rows: on a worker, which reads the rows while
    // the model keeps them as they are; the window goes on showing them.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The model is frozen before the worker starts and is unfrozen only in ExportFinished, so the
    // rows the worker reads through its const pointer do not change under it.
    filesModel_->SetFrozen(true);
    export_.Start([this, path, model = static_cast<const FoundFilesModel*>(filesModel_)](
                      BackgroundJob::Channel&) -> BackgroundJob::Delivery {
        bool written = false;
        try {
            // The whole CSV text is built in memory and then written atomically, so a failure
            // leaves no half-written file.
            written = platform::WriteFileAtomically(path, model->Csv());
        } catch (const std::bad_alloc&) {
            // The list's text did not fit in memory: not written, said like any other failure.
        }
        // The returned function carries the path and the outcome back to ExportFinished.
        return [this, path, written] { ExportFinished(path, written); };
    });
}

// The freeze and the wait cursor set in ExportList are undone here first, on failure as well as on
// success.
void FilesPage::ExportFinished(const std::string& path, bool written) {
    filesModel_->SetFrozen(false);
    QApplication::restoreOverrideCursor();
    if (!written) {
        tarnwell::ui::ShowError(Format("Unable to write to %s", path));
        return;
    }
    if (host_) {
        const QString note = QStringLiteral("List exported to ") + Shown(path);
        QLabel* cell = host_->Status().folder;
        // The status cell shows the note cut in the middle to its width, and the full note in the
        // tooltip.
        cell->setText(cell->fontMetrics().elidedText(note, Qt::ElideMiddle, cell->width()));
        cell->setToolTip(note);
    }
}

// All three controls and the host's Next and Back follow the walk, so they are locked and unlocked
// together.
void FilesPage::SetWalking(bool walking) {
    checkAllFilesButton_->setEnabled(!walking);
    clearAllFilesButton_->setEnabled(!walking);
    olderThanBox_->setEnabled(!walking);  // the walk keeps the limit it started with
    if (host_) host_->SetNavigationLocked(walking);
}

// The masks are taken from the ticked filters in their order; both lists go to the worker, and the
// filters also go to the model.
void FilesPage::ScanNow() {
    // One walk at a time, and none while a clean works through the list.
    if (!host_ || Scanning() || Exporting() || filesModel_->lent() || host_->Cleaning()) return;
    RunState& run = host_->Run();
    std::vector<FilterEntry> filters = host_->TickedFilters();
    std::vector<std::string> masks;
    for (const FilterEntry& f : filters) masks.push_back(f.mask);

    // Marks of files in use are stopped before the rows change, and the counters are zeroed before
    // the first batch arrives.
    inUse_.Stop();  // its marks were for the rows about to go
    SetWalking(true);
    run.filesFound = 0;
    run.foundBytes = 0;
    // The same places and masks again: a rescan, which keeps what the user unticked
    // and how the list was shown. Anything else starts afresh.
    const bool rescan = filesModel_->BeginScan(run.selectedPaths, masks);
    // Only a new set of places or masks closes the find bar; a rescan keeps the filter along with
    // the ticks and the order.
    if (!rescan && !findBar_->isHidden()) CloseFind();
    ShowSortArrow();
    filesModel_->SetMasks(std::move(filters));
    // The unreachable places and the status tooltip from the last walk are cleared, so ShowScanEnd
    // reports only this walk.
    unreachable_.clear();
    host_->Status().folder->setToolTip({});

    // Read afresh for each walk: the list may have changed from the command line.
    std::string keepNotice;
    std::shared_ptr<const KeptPaths> keep = LoadKeptPaths(keepNotice);
    if (!keepNotice.empty()) tarnwell::ui::ShowError(keepNotice);

    // Everything is captured by value when the walk starts, including the age cut-off, so changing
    // the spin box afterwards does not affect a walk already running.
    walk_.Start([this, scan = scanFiles, places = run.selectedPaths, masks, keepOut = host_->KeepOut(),
                 cutOff = AgeCutOff(host_->OlderThanDays()), keep](BackgroundJob::Channel& channel)
                    -> BackgroundJob::Delivery {
        ScanResult result;
        ScanStatus last;
        std::string failure;
        try {
            const MaskSet set(masks);
            // Rows collect in pending. The first delivery is swapped in without copying, and later
            // ones are moved onto the end.
            auto pending = std::make_shared<FoundFiles>();
            ScanCallbacks cb;
            cb.interval = std::chrono::milliseconds(30);
            cb.keepOut = keepOut;
            cb.modifiedBeforeNs = cutOff;
            cb.keep = keep;
            cb.rows = [&](FoundFiles& rows) {
                if (pending->empty()) {
                    pending->swap(rows);
                } else {
                    for (auto& r : rows) pending->push_back(std::move(r));
                }
            };
            // The scanner calls this once the rows so far are in, at most once per interval.
            cb.progress = [&](const ScanStatus& status) {
                last = status;
                // The exchange gives the posted function sole ownership of the filled buffer and
                // gives the worker a fresh one, so the two threads never share a buffer.
                auto batch = std::exchange(pending, std::make_shared<FoundFiles>());
                channel.Post([this, batch, status] { ScanBatch(*batch, status); });
            };
            cb.unreachable = [&](const UnreachablePlace& place) {
                channel.Post([this, place] { ScanUnreachable(place); });
            };
            // channel.running() is handed to the scanner, which is how a stop request reaches the
            // walk.
            result = scan(places, set, channel.running(), cb);
        } catch (const std::bad_alloc&) {
            failure = "Out of memory";
        } catch (const std::exception& e) {
            failure = e.what();
        }
        if (!failure.empty()) {
            // The walk ends with what it had sent, and says why.
            result.filesFound = last.filesFound;
            result.foundBytes = last.foundBytes;
            result.stopped = true;
        }
        return [this, result, failure] { ScanFinished(result, failure); };
    });
}

// The totals are stored in the run's signed fields, and the size is formatted with the locale's
// group separator and decimal point.
void FilesPage::ShowCounters(uint32_t filesFound, uint64_t foundBytes) {
    RunState& run = host_->Run();
    run.filesFound = static_cast<int32_t>(filesFound);
    run.foundBytes = static_cast<int64_t>(foundBytes);
    const QLocale locale;
    const FilesPageHost::StatusStrip status = host_->Status();
    ShowInCell(status.found, QString::fromStdString(FilesFoundText(filesFound)));
    ShowInCell(status.size, QString::fromStdString(FilesSizeText(foundBytes, locale.groupSeparator().toStdString(),
                                                                 locale.decimalPoint().toStdString())));
}

// Append takes in the batch; the counters come from the status, which covers the whole walk so
// far, not only this batch.
void FilesPage::ScanBatch(FoundFiles& rows, const ScanStatus& status) {
    filesModel_->Append(rows);
    // A deep folder is cut in the middle: its start says where, its end what.
    ShowInCell(host_->Status().folder, Shown(status.folder), Qt::ElideMiddle);
    ShowCounters(status.filesFound, status.foundBytes);
}

// Each place is kept for the end summary and shown in the status cell straight away.
void FilesPage::ScanUnreachable(const UnreachablePlace& place) {
    unreachable_.push_back(place);
    ShowInCell(host_->Status().folder, UnreachableText(place));
}

// keptByKeepList is set to the walk's own count. The model ends the scan before the arrow and end
// text are shown; navigation is unlocked and the scan is marked done before files in use are
// looked for.
void FilesPage::ScanFinished(const ScanResult& result, const std::string& failure) {
    ShowCounters(result.filesFound, result.foundBytes);
    host_->Run().foldersNotSearched = static_cast<uint32_t>(result.unsearched.size());
    host_->Run().keptByKeepList = result.keptOut;
    scanFailure_ = failure;
    filesModel_->EndScan();
    ShowSortArrow();
    ShowScanEnd();
    SetWalking(false);
    host_->Run().scanDone = true;
    MarkFilesInUse();
}

void FilesPage::MarkFilesInUse() {
    // With no rows there is nothing to mark, so no processes are read.
    if (filesModel_->rows().empty()) return;
    // Reading every process takes a moment: on a worker, marked when it is back.
    inUse_.Start([this](BackgroundJob::Channel&) -> BackgroundJob::Delivery {
        // The snapshot is held by a shared pointer so the delivered function can carry it back to
        // the window and mark the model with it.
        auto held = std::make_shared<const platform::FilesInUse>(platform::CollectFilesInUse());
        return [this, held] { filesModel_->MarkInUse(*held); };
    });
}

void FilesPage::ShowScanEnd() {
    // For example, a failure "Out of memory" with /mnt/x unreachable reads "Stopped: Out of memory
    // Cannot open: /mnt/x". The tooltip lists each place with its error text, then the keep-list
    // count.
    QString done = scanFailure_.empty() ? QStringLiteral("Finished!") : QStringLiteral("Stopped: ") + Shown(scanFailure_);
    QStringList reasons;
    for (const UnreachablePlace& p : unreachable_) reasons << UnreachableText(p);
    if (!unreachable_.empty()) {
        QStringList paths;
        for (const UnreachablePlace& p : unreachable_) paths << Shown(p.path);
        done += QStringLiteral(" Cannot open: ") + paths.join(QStringLiteral(", "));
    }
    if (const uint32_t kept = host_->Run().keptByKeepList; kept > 0)
        reasons << QString::fromStdString(KeptByKeepListText(kept));
    ShowInCell(host_->Status().folder, done, Qt::ElideRight, reasons.join(QLatin1Char('\n')));
}

void FilesPage::StopScan() {
    // A stop is always requested. When no walk is running, the page is unlocked and the scan
    // marked done right here.
    walk_.RequestStop();
    // A running walk winds down at its next folder; its end re-enables the page.
    if (Scanning() || !host_) return;
    SetWalking(false);
    host_->Run().scanDone = true;
}

// Order matters: the in-use reading is stopped, a running export is waited for, and then the walk
// is stopped. Only the page's own controls are re-enabled here; ClearFiles follows with
// SetWalking(false), which also unlocks navigation.
void FilesPage::StopAndWait() {
    inUse_.Stop();
    export_.Wait();  // a file half written helps nobody: it ends, and says how it went
    const bool walking = Scanning();
    walk_.Stop();  // what the worker had queued is dropped
    if (!walking) return;
    checkAllFilesButton_->setEnabled(true);
    clearAllFilesButton_->setEnabled(true);
    olderThanBox_->setEnabled(true);
}
