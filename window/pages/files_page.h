#pragma once
// The Files page: the list of files found, with Check All, Clear All, the age
// limit, Scan Now! and Stop. The walk runs on a BackgroundJob; its rows and
// counters come to the window in batches (at most one per ~30 ms).
#include <QString>
#include <QWidget>

#include <atomic>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "scan/scanner.h"
#include "settings/filter_catalogue.h"
#include "window/background_job.h"
#include "wizard/run_state.h"

class CaptionPanel;
class FoundFilesModel;
class QFrame;
class QLabel;
class QLineEdit;
class QTimer;
class QMenu;
class QPushButton;
class QSpinBox;
class QTableView;

// What the Files page needs from the window.
class FilesPageHost {
public:
    // The window's status strip: the folder being walked, the count, the size.
    struct StatusStrip {
        QLabel* folder;
        QLabel* found;
        QLabel* size;
    };

    virtual ~FilesPageHost() = default;
    // selectedPaths read; the counters and scanDone written.
    virtual tarnwell::RunState& Run() = 0;
    // The ticked rows of the filters list, in list order.
    virtual std::vector<tarnwell::FilterEntry> TickedFilters() const = 0;
    // Folders the walk keeps out of besides the Trash.
    virtual std::vector<std::string> KeepOut() const = 0;
    // The age limit in days (0: any age), kept with the cleaning options.
    virtual uint32_t OlderThanDays() const = 0;
    virtual void SetOlderThanDays(uint32_t days) = 0;
    // A clean has the list's rows.
    virtual bool Cleaning() const = 0;
    // While a worker runs, Next and Back ignore presses.
    virtual void SetNavigationLocked(bool locked) = 0;
    virtual StatusStrip Status() = 0;
};

class FilesPage : public QWidget {
public:
    explicit FilesPage(QWidget* parent = nullptr);

    // The window the walk reports to; nothing is walked before it is attached.
    void Attach(FilesPageHost* host) { host_ = host; }

    // Empties the files list (a running walk is stopped first).
    void ClearFiles();

    // Sets the age limit's spin box from the host; the setting is left as it was.
    void BindOlderThan();

    // Every change of the spin box goes to the setting at once.
    void OlderThanChanged();
    void ScanNow();
    void StopScan();
    void CheckAllFiles();
    void ClearAllFiles();

    // The files list's context menu for row `row`: Open, Open Containing Folder,
    // Copy Path, ticks for the row's folder and mask, Always Keep This File and
    // Always Keep This Folder, Export List…. The caller owns it.
    QMenu* RowMenu(int row);
    void OpenRow(int row);
    void ShowRowInFolder(int row);
    void CopyRowPath(int row);
    void TickFolder(int row, bool ticked);
    void TickMask(int row, bool ticked);
    // Puts the row's file (or its folder) on the keep list; the rows it covers
    // leave the list at once.
    void KeepRow(int row, bool wholeFolder);
    // Takes out the rows the keep list covers; the counters follow.
    void RemoveKept(const tarnwell::KeptPaths& keep);
    // Writes every row as CSV, with its tick, to a file the user picks.
    void ExportList();
    // Sorts the list by a column (a second time the other way), or restores the
    // walk's order (Ctrl+click on File).
    void SortByColumn(int column, bool walkOrder);
    // The find bar (Ctrl+F, Find…): only the rows whose path holds its text show;
    // Esc closes it and shows every row again.
    void OpenFind();
    void CloseFind();
    // Tick shown / Untick shown: the rows the find text lets through.
    void TickShown(bool ticked);
    // The file picker of Export List…; returns an empty string when cancelled.
    // Replaceable in tests.
    std::function<QString(QWidget*)> exportPath;
    // The walk itself (tarnwell::Scan), run on the page's worker. Replaceable in tests.
    std::function<tarnwell::ScanResult(const std::vector<std::string>&, const tarnwell::MaskSet&,
                                       const std::atomic<bool>&, const tarnwell::ScanCallbacks&)>
        scanFiles = tarnwell::Scan;

    // A walk is under way (from Scan Now! until its worker has ended).
    bool Scanning() const { return walk_.Active(); }
    // Export List… is writing (the rows may not change meanwhile).
    bool Exporting() const { return export_.Active(); }
    // Stops a running walk and waits for its worker; what it still sent is dropped.
    void StopAndWait();

    // The files found, in the order the walk found them.
    FoundFilesModel* filesModel() const { return filesModel_; }

    /// \internal The page's widgets, for tests only.
    QTableView* filesView() const { return filesView_; }
    CaptionPanel* fileActions() const { return fileActions_; }
    QPushButton* checkAllFilesButton() const { return checkAllFilesButton_; }
    QPushButton* clearAllFilesButton() const { return clearAllFilesButton_; }
    QSpinBox* olderThanBox() const { return olderThanBox_; }
    QPushButton* scanButton() const { return scanButton_; }
    QPushButton* stopButton() const { return stopButton_; }
    QLabel* tickedTotal() const { return tickedTotal_; }
    QFrame* findBar() const { return findBar_; }
    QLineEdit* findEdit() const { return findEdit_; }

private:
    void ScanBatch(tarnwell::FoundFiles& rows, const tarnwell::ScanStatus& status);
    void ScanUnreachable(const tarnwell::UnreachablePlace& place);
    // `failure`: why the walk broke off; empty when it ended or was stopped.
    void ScanFinished(const tarnwell::ScanResult& result, const std::string& failure);
    // The status after a walk: "Finished!" (or "Stopped: " and why), the places it
    // could not open, and in the tooltip how many the keep list left out so far.
    void ShowScanEnd();
    // After a walk: the rows running programs hold are marked, off the window's thread.
    void MarkFilesInUse();
    // The header's arrow says the order shown.
    void ShowSortArrow();
    void ShowCounters(uint32_t filesFound, uint64_t foundBytes);
    void ShowTickedTotal();
    void BuildFindBar();
    void ExportFinished(const std::string& path, bool written);
    // Shows the rows the find text lets through, at once.
    void ApplyFind();
    static constexpr int kListHeight = 249;
    static constexpr int kFindBarHeight = 26;
    void SetWalking(bool walking);
    // The row's file, whole, for the desktop; false when there is no such row now.
    bool RowFile(int row, std::string& path, std::string& folder) const;

    QTableView* filesView_;
    FoundFilesModel* filesModel_;
    CaptionPanel* fileActions_;
    QPushButton* checkAllFilesButton_;
    QPushButton* clearAllFilesButton_;
    QSpinBox* olderThanBox_;
    QPushButton* scanButton_;
    QPushButton* stopButton_;
    QLabel* tickedTotal_;
    QFrame* findBar_;
    QLineEdit* findEdit_;
    QPushButton* tickShownButton_;
    QPushButton* untickShownButton_;
    QTimer* findTimer_;
    QString lastExportFolder_;  // where Export List… last wrote; home until then
    FilesPageHost* host_ = nullptr;
    std::vector<tarnwell::UnreachablePlace> unreachable_;
    std::string scanFailure_;
    BackgroundJob walk_{this};
    BackgroundJob export_{this};
    BackgroundJob inUse_{this};
};
