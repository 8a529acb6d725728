#pragma once
// The Filters page: the catalogue of masks with Add filter, Delete filter,
// Check All and Clear All, and a context menu that adds the common Linux junk
// masks or puts back deleted defaults. Changes stay in the list until the window
// closes.
#include <QWidget>

#include <string>
#include <vector>

#include "settings/filter_catalogue.h"

class CaptionPanel;
class QMenu;
class QPushButton;
class QTreeWidget;
class Taddfilter;

class FiltersPage : public QWidget {
public:
    FiltersPage(Taddfilter* addfilter, QWidget* parent = nullptr);

    void SetEntries(const std::vector<tarnwell::FilterEntry>& entries);
    // The rows in list order, with their ticks.
    std::vector<tarnwell::FilterEntry> Entries() const;
    bool AnyTicked() const;
    void setAddFilterDialog(Taddfilter* dialog) { addfilter_ = dialog; }

    void addfilClick();
    void delfilterClick();
    void checkallClick();
    void clearallClick();
    // The list's context menu; the caller owns it.
    QMenu* ListMenu();
    // Both append, ticked, only the rows whose masks the list lacks, asking nothing;
    // Delete filter takes each back.
    void addLinuxJunkClick();
    void restoreDefaultsClick();

    QTreeWidget* filters;
    CaptionPanel* FECaptionPanel1;
    QPushButton* addfil;
    QPushButton* delfilter;
    QPushButton* checkall;
    QPushButton* clearall;

private:
    void AppendRow(const std::string& mask, const std::string& description, bool ticked);
    void TickAll(bool ticked);
    void AddMissing(const std::vector<tarnwell::FilterEntry>& wanted);
    Taddfilter* addfilter_;
};
