#pragma once
// The Filters page: the catalogue of masks with Add filter, Delete filter,
// Check All and Clear All, and a context menu that adds the common Linux junk
// masks, puts back deleted defaults or opens the Keep List dialog. Changes to the
// masks stay in the list until the window closes.
#include <QWidget>

#include <functional>
#include <string>
#include <memory>
#include <utility>
#include <vector>

#include "settings/filter_catalogue.h"

class CaptionPanel;
class QMenu;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class AddFilterDialog;
class KeepListDialog;

namespace tarnwell {
class KeptPaths;
}

class FiltersPage : public QWidget {
public:
    FiltersPage(AddFilterDialog* addFilterDialog, QWidget* parent = nullptr);

    void SetEntries(const std::vector<tarnwell::FilterEntry>& entries);
    // The rows in list order, with their ticks.
    std::vector<tarnwell::FilterEntry> Entries() const;
    bool AnyTicked() const;
    void setAddFilterDialog(AddFilterDialog* dialog) { addFilterDialog_ = dialog; }

    void AddFilter();
    void DeleteFilter();
    // Ctrl+Z: puts back the row Delete filter took last, where it was; the rows
    // deleted since the page was opened can be put back one by one.
    void UndoDelete();
    void CheckAll();
    void ClearAll();
    // The list's context menu; the caller owns it.
    QMenu* ListMenu();
    // Both append, ticked, only the rows whose masks the list lacks, asking nothing;
    // Delete filter takes each back.
    void AddLinuxJunk();
    void RestoreDefaults();
    // Keep List…: the dialog over the stored keep list; on OK `keepListSaved`
    // hears the list saved.
    void EditKeepList();
    std::function<void(const tarnwell::KeptPaths& saved)> keepListSaved;
    // Runs the dialog, modal; true when it closed with OK. Replaceable in tests.
    std::function<bool(KeepListDialog& dialog)> runKeepListDialog;

    /// \internal The page's widgets, for tests only.
    QTreeWidget* filterList() const { return filterList_; }
    QPushButton* addFilterButton() const { return addFilterButton_; }
    QPushButton* deleteFilterButton() const { return deleteFilterButton_; }
    QPushButton* checkAllButton() const { return checkAllButton_; }
    QPushButton* clearAllButton() const { return clearAllButton_; }

private:
    QTreeWidgetItem* AppendRow(const std::string& mask, const std::string& description, bool ticked);
    // Selects the rows from `first` to the last and scrolls them into view, the first one foremost.
    void ShowAdded(QTreeWidgetItem* first);
    void ForgetDeleted();
    void TickAll(bool ticked);
    void AddMissing(const std::vector<tarnwell::FilterEntry>& wanted);

    QTreeWidget* filterList_;
    CaptionPanel* filterActions_;
    QPushButton* addFilterButton_;
    QPushButton* deleteFilterButton_;
    QPushButton* checkAllButton_;
    QPushButton* clearAllButton_;
    AddFilterDialog* addFilterDialog_;
    // Rows Delete filter took, with where they were, the last one last.
    std::vector<std::pair<int, std::unique_ptr<QTreeWidgetItem>>> deleted_;

protected:
    void hideEvent(QHideEvent* event) override;
};
