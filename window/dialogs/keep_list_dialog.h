#pragma once
// The Keep List dialog: the kept files and folders, with Add File…, Add
// Folder… and Remove (the rows selected, several at once). Changes are saved
// when it closes with OK; Cancel and the title bar's close drop them.
#include <QDialog>
#include <QStringList>

#include <functional>
#include <string>
#include <vector>

#include "settings/keep_list.h"

class QListWidget;
class QPushButton;

class KeepListDialog : public QDialog {
public:
    explicit KeepListDialog(QWidget* parent = nullptr);

    // Fills the list from the stored keep list; false (after the error box) when
    // it cannot be changed now.
    bool Load();
    // The paths listed, as bytes.
    std::vector<std::string> Paths() const;

    void AddFiles();
    void AddFolder();
    void RemoveSelected();
    // Saves the list; on failure the error box, and the dialog stays open.
    void accept() override;

    // The pickers of Add File… and Add Folder…; empty when cancelled. Replaceable in tests.
    std::function<QStringList(QWidget*)> pickFiles;
    std::function<QString(QWidget*)> pickFolder;

    /// \internal The dialog's widgets, for tests only.
    QListWidget* pathList() const { return pathList_; }
    QPushButton* addFileButton() const { return addFileButton_; }
    QPushButton* addFolderButton() const { return addFolderButton_; }
    QPushButton* removeButton() const { return removeButton_; }
    QPushButton* okButton() const { return okButton_; }

private:
    void AddPath(const std::string& path);

    tarnwell::KeepListFile file_;  // as loaded: saving goes through it
    QListWidget* pathList_;
    QPushButton* addFileButton_;
    QPushButton* addFolderButton_;
    QPushButton* removeButton_;
    QPushButton* okButton_;
    QPushButton* cancelButton_;
};
