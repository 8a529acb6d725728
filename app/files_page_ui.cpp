/*
 * Builds the Files page: a three-column list (File, Path, File Size) on a model that starts with
 * no rows, and an Actions panel with four buttons at fixed places. Each button's click calls the
 * page's matching handler through a lambda. ClearFiles empties the list's model.
 */
#include "app/files_page_ui.h"

#include <QHeaderView>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTreeView>

#include "controls/caption_panel_ui.h"

FilesPage::FilesPage(QWidget* parent) : QWidget(parent) {
    // Three columns to match the three header labels set on the next line.
    filesModel = new QStandardItemModel(0, 3, this);
    filesModel->setHorizontalHeaderLabels({QStringLiteral("File"), QStringLiteral("Path"), QStringLiteral("File Size")});
    files = new QTreeView(this);
    files->setObjectName(QStringLiteral("files"));
    files->setGeometry(8, 8, 385, 249);
    files->setModel(filesModel);
    files->setColumnWidth(0, 130);
    files->setColumnWidth(1, 170);
    files->setColumnWidth(2, 60);
    // A flat list: no expand marks, and equal row heights spare the view from measuring each row.
    files->setRootIsDecorated(false);
    files->setItemsExpandable(false);
    files->setUniformRowHeights(true);
    files->setSortingEnabled(false);
    // Clicking a header does nothing, since sorting is off as well.
    files->header()->setSectionsClickable(false);
    files->header()->setStretchLastSection(false);
    files->setEditTriggers(QAbstractItemView::NoEditTriggers);
    files->setSelectionBehavior(QAbstractItemView::SelectRows);
    files->setSelectionMode(QAbstractItemView::SingleSelection);
    files->setAllColumnsShowFocus(true);

    FECaptionPanel2 = new CaptionPanel(QStringLiteral("Actions"), this);
    FECaptionPanel2->setGeometry(400, 8, 113, 249);
    // Every button is 75 x 25 at x 22; only y differs. Check All at 40 ends at 65, leaving 7
    // pixels before Clear All at 72. Scan Now! at 120 starts a second group.
    auto button = [&](const char* name, const char* text, int y) {
        auto* b = new QPushButton(QString::fromLatin1(text), FECaptionPanel2);
        b->setObjectName(QString::fromLatin1(name));
        b->setGeometry(22, y, 75, 25);
        return b;
    };
    checkallfiles = button("checkallfiles", "Check All", 40);
    uncheckallfiles = button("uncheckallfiles", "Clear All", 72);
    scan = button("scan", "Scan Now!", 120);
    stop = button("stop", "Stop", 152);
    QFont bold = scan->font();
    bold.setBold(true);
    scan->setFont(bold);
    scan->setStyleSheet(QStringLiteral("QPushButton { color: rgb(200, 0, 0); }"));
    // With the page as the context object, Qt drops these connections when the page is destroyed.
    connect(checkallfiles, &QPushButton::clicked, this, [this] { checkallfilesClick(); });
    connect(uncheckallfiles, &QPushButton::clicked, this, [this] { uncheckallfilesClick(); });
    connect(scan, &QPushButton::clicked, this, [this] { scanClick(); });
    connect(stop, &QPushButton::clicked, this, [this] { stopClick(); });
}

// On an empty model this removes zero rows.
void FilesPage::ClearFiles() { filesModel->removeRows(0, filesModel->rowCount()); }
