#pragma once
// The Clean page: the disposal method, the junk folder and the options. Every
// change goes into `config` at once; a folder typed into the edit when the edit
// is left or Enter is pressed.
#include <QString>
#include <QWidget>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "window/background_job.h"
#include "window/run_state.h"
#include "clean/cleaner.h"
#include "platform/mounts.h"
#include "settings/settings.h"

class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QToolButton;
class FoundFilesModel;
class FoundRows;
class ProgressWindow;

// What the Clean page needs from the window.
class CleanPageHost {
public:
    virtual ~CleanPageHost() = default;
    // processedCount, processedKB and cleanDone written.
    virtual tarnwell::RunState& Run() = 0;
    // The files list, whose rows Clean Now! lends to its worker.
    virtual FoundFilesModel& FilesList() = 0;
    virtual ProgressWindow& Progress() = 0;
    // Waits for a measure of the Trash under way and shows its result.
    virtual void WaitForRecycleBinMeasure() = 0;
    // The file systems whose trashes are emptied besides the home trash; all when unset.
    virtual std::optional<std::vector<tarnwell::platform::MountInfo>> TrashMounts() const = 0;
    // A walk fills the files list.
    virtual bool Scanning() const = 0;
    // While a worker runs, Next and Back ignore presses.
    virtual void SetNavigationLocked(bool locked) = 0;
};

class CleanPage : public QWidget {
public:
    CleanPage(tarnwell::Config& config, QWidget* parent = nullptr);

    // The window the clean works for; Clean Now! does nothing before it is attached.
    void Attach(CleanPageHost* host) { host_ = host; }

    // Sets the controls from config; config itself is left as it was.
    void BindCleanOptions();

    void DeleteChosen();
    void RecycleChosen();
    void FolderChosen();
    void SkipChanged();
    void CleanRecycleBinChanged();
    void WintempChanged();
    // Text typed into the folder edit becomes config.folder, as typed.
    void TakeTypedJunkFolder();
    void BrowseJunkFolder();
    // Clean Now!: the Trash emptied first when asked, then every ticked row
    // disposed of on a BackgroundJob while the progress window shows how far it got.
    void CleanNow();

    // A clean is under way (from Clean Now! until its worker has ended).
    bool Cleaning() const { return clean_.Active(); }
    // Stops a running clean after the file in hand and waits for it.
    void StopAndWait();
    // Counts of the last finished Clean Now!.
    const tarnwell::CleanCounters& lastCounters() const { return last_; }
    // The masks of the scan whose rows the last Clean Now! took: its counters'
    // byMask is indexed like them.
    const std::vector<std::string>& lastMasks() const { return lastMasks_; }

    // The folder picker; returns an empty string when cancelled. Replaceable in tests.
    std::function<QString(QWidget*)> chooseJunkFolder;
    // The clean itself, run on the worker with its own copy; replaceable in tests.
    using CleanFunction = std::function<tarnwell::CleanCounters(
        tarnwell::FoundFiles& files, const tarnwell::Config& config, const tarnwell::CleanOptions& options)>;
    CleanFunction cleanFiles;

    QLabel* deleteIcon;
    QRadioButton* deleteRadio;
    QLabel* deleteNote;
    QLabel* recycleIcon;
    QRadioButton* recycleRadio;
    QLabel* recycleNote;
    QLabel* folderIcon;
    QRadioButton* folderRadio;
    QLabel* folderNote;
    QLineEdit* junkFolderEdit;
    QToolButton* browseButton;
    QFrame* separator;
    QCheckBox* skipCheck;
    QCheckBox* cleanRecycleBinCheck;
    QCheckBox* wintempCheck;
    QPushButton* cleanNowButton;

protected:
    void changeEvent(QEvent* event) override;

private:
    static constexpr int kNoteWidth = 438;
    // The notes take the lines their text needs at the page's font.
    void FitNotes();
    void SetCleaning(bool cleaning);
    void CleanProgress(int32_t position, int32_t maximum);
    void CleanFinished(FoundRows& rows, const tarnwell::CleanCounters& counters,
                       const std::optional<std::string>& failure);

    tarnwell::Config& config_;
    CleanPageHost* host_ = nullptr;
    std::shared_ptr<FoundRows> lent_;  // the list's rows while the worker has them
    tarnwell::CleanCounters last_;
    std::vector<std::string> lastMasks_;
    BackgroundJob clean_{this};
};
