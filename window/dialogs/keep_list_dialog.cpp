/*
 * Edits the keep list in a list widget whose items carry each path's raw bytes alongside the text
 * shown. Load fills file_ and the rows from the stored list. The add buttons run replaceable
 * pickers whose choices go through AddPath, which normalises them and skips ones already listed.
 * accept sorts the byte paths and saves them through file_ as Load set it, and closes only when
 * the save succeeds.
 */
#include "window/dialogs/keep_list_dialog.h"

#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

#include <algorithm>

#include "scan/kept_paths.h"
#include "window/message_box.h"

namespace {
// The path's bytes, kept so that one that is not valid UTF-8 is saved unchanged.
constexpr int kPathBytes = Qt::UserRole;
}  // namespace

KeepListDialog::KeepListDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("keepList"));
    setWindowTitle(QStringLiteral("Keep List"));
    resize(460, 260);
    auto* note = new QLabel(QStringLiteral("Files and folders that are never cleaned:"), this);
    note->setGeometry(12, 8, 436, 18);
    pathList_ = new QListWidget(this);
    pathList_->setObjectName(QStringLiteral("keptPaths"));
    pathList_->setGeometry(12, 28, 340, 220);
    pathList_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Rows stay in text order, so Paths returns them in display order; that is why accept sorts
    // the bytes again before saving.
    pathList_->setSortingEnabled(true);
    auto button = [this](const char* name, const QString& text, int y) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(QString::fromLatin1(name));
        b->setGeometry(362, y, 86, 25);
        b->setAutoDefault(false);
        return b;
    };
    addFileButton_ = button("addFile", QStringLiteral("Add File…"), 28);
    addFolderButton_ = button("addFolder", QStringLiteral("Add Folder…"), 58);
    removeButton_ = button("remove", QStringLiteral("Remove"), 88);
    okButton_ = button("ok", QStringLiteral("OK"), 193);
    cancelButton_ = button("cancel", QStringLiteral("Cancel"), 223);
    // Set here because itemSelectionChanged fires only on a change; from then on Remove is enabled
    // only while some row is selected.
    removeButton_->setEnabled(false);
    connect(pathList_, &QListWidget::itemSelectionChanged, this,
            [this] { removeButton_->setEnabled(!pathList_->selectedItems().isEmpty()); });
    connect(addFileButton_, &QPushButton::clicked, this, [this] { AddFiles(); });
    connect(addFolderButton_, &QPushButton::clicked, this, [this] { AddFolder(); });
    connect(removeButton_, &QPushButton::clicked, this, [this] { RemoveSelected(); });
    connect(okButton_, &QPushButton::clicked, this, [this] { accept(); });
    connect(cancelButton_, &QPushButton::clicked, this, [this] { reject(); });

    // DontResolveSymlinks keeps the chosen link's own path rather than its target's.
    pickFiles = [](QWidget* owner) {
        return QFileDialog::getOpenFileNames(owner, QStringLiteral("Files to keep"), QString(), QString(), nullptr,
                                             QFileDialog::DontResolveSymlinks);
    };
    pickFolder = [](QWidget* owner) {
        return QFileDialog::getExistingDirectory(owner, QStringLiteral("Folder to keep"), QString(),
                                                 QFileDialog::ShowDirsOnly | QFileDialog::DontResolveSymlinks);
    };
}

bool KeepListDialog::Load() {
    // Cleared first, so a refused load leaves no rows and a second Load does not add to the first.
    pathList_->clear();
    file_ = tarnwell::LoadKeepList();
    // A list not read whole is not offered for editing: saving would drop what was not read.
    if (!file_.writable) {
        tarnwell::ui::ShowError(tarnwell::KeepListRefusal(file_));
        return false;
    }
    for (const std::string& p : file_.paths) AddPath(p);
    return true;
}

void KeepListDialog::AddPath(const std::string& path) {
    // Duplicates are found by comparing bytes after NormalAbsolutePath; an empty result adds
    // nothing.
    const std::string normal = tarnwell::NormalAbsolutePath(path);
    if (normal.empty()) return;
    const std::vector<std::string> listed = Paths();
    if (std::find(listed.begin(), listed.end(), normal) != listed.end()) return;
    // The text is for display only, with invalid UTF-8 replaced; Paths and the save use the bytes
    // stored under kPathBytes.
    auto* item = new QListWidgetItem(QString::fromUtf8(normal.data(), static_cast<qsizetype>(normal.size())));
    item->setData(kPathBytes, QByteArray::fromStdString(normal));
    pathList_->addItem(item);
}

std::vector<std::string> KeepListDialog::Paths() const {
    std::vector<std::string> paths;
    for (int i = 0; i < pathList_->count(); ++i)
        paths.push_back(pathList_->item(i)->data(kPathBytes).toByteArray().toStdString());
    return paths;
}

void KeepListDialog::AddFiles() {
    if (!pickFiles) return;
    // encodeName turns the picker's text back into file system bytes, so chosen paths reach
    // AddPath in the same form as loaded ones. A cancelled picker gives an empty list and adds
    // nothing.
    for (const QString& chosen : pickFiles(this)) AddPath(QFile::encodeName(chosen).toStdString());
}

void KeepListDialog::AddFolder() {
    if (!pickFolder) return;
    const QString chosen = pickFolder(this);
    if (!chosen.isEmpty()) AddPath(QFile::encodeName(chosen).toStdString());
}

void KeepListDialog::RemoveSelected() { qDeleteAll(pathList_->selectedItems()); }

void KeepListDialog::accept() {
    std::vector<std::string> paths = Paths();
    // Sorting by bytes makes the saved order independent of the list's text order.
    std::sort(paths.begin(), paths.end());
    // QDialog::accept runs only when Guarded returns true, so a failed save keeps the rows for
    // another try.
    if (tarnwell::ui::Guarded([&] { tarnwell::SaveKeepList(file_, paths); })) QDialog::accept();
}
