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
#include <set>
#include <utility>
#include <string>
#include <vector>

#include "clean/cleaner.h"
#include "clean/report.h"
#include "platform/mounts.h"
#include "settings/settings.h"
#include "window/background_job.h"
#include "wizard/clean_run.h"
#include "wizard/run_state.h"

class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QToolButton;
class FoundFilesModel;
namespace tarnwell { class FoundRows; }
class ProgressDisplay;

// What the Clean page needs from the window.
class CleanPageHost {
public:
    virtual ~CleanPageHost() = default;
    // processedCount, processedKB and cleanDone written.
    virtual tarnwell::RunState& Run() = 0;
    // The files list, whose rows Clean Now! lends to its worker.
    virtual FoundFilesModel& FilesList() = 0;
    virtual ProgressDisplay& Progress() = 0;
    // Waits for a measure of the Trash under way and shows its result.
    virtual void WaitForRecycleBinMeasure() = 0;
    // Measures the Trash again on a worker for the caption of Clean Recycle Bin
    // alone (the report keeps the size it had before a clean). `anew`: the Trash
    // has just changed, so a measure under way is not waited for but started again.
    virtual void MeasureRecycleBinCaption(bool anew) = 0;
    // A line on what the clean did, in the status strip.
    virtual void ShowCleanOutcome(const QString& text) = 0;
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
    // The Trash's size as measured, in the caption of Clean Recycle Bin.
    void ShowRecycleBinSize(const std::string& size);
    // A measure that failed says so in the caption, and why on hover.
    void ShowRecycleBinUnmeasured(const std::string& problem);
    // The last finished Clean Now!: its counters, the masks its byMask is indexed
    // by, what it left, the report's input.
    const tarnwell::CleanRun& lastClean() const { return cleanRun_; }

    // The folder picker; returns an empty string when cancelled. Replaceable in tests.
    std::function<QString(QWidget*)> chooseJunkFolder;
    // The clean itself, run on the worker with its own copy; replaceable in tests.
    using CleanFunction = std::function<tarnwell::CleanCounters(
        tarnwell::FoundFiles& files, const tarnwell::Config& config, const tarnwell::CleanOptions& options)>;
    CleanFunction cleanFiles;

    /// \internal The page's widgets, for tests only.
    QRadioButton* deleteRadio() const { return deleteRadio_; }
    QRadioButton* recycleRadio() const { return recycleRadio_; }
    QRadioButton* folderRadio() const { return folderRadio_; }
    QLabel* deleteNote() const { return deleteNote_; }
    QLabel* recycleNote() const { return recycleNote_; }
    QLabel* folderNote() const { return folderNote_; }
    QLineEdit* junkFolderEdit() const { return junkFolderEdit_; }
    QToolButton* browseButton() const { return browseButton_; }
    QCheckBox* skipCheck() const { return skipCheck_; }
    QCheckBox* cleanRecycleBinCheck() const { return cleanRecycleBinCheck_; }
    QPushButton* cleanNowButton() const { return cleanNowButton_; }

protected:
    void changeEvent(QEvent* event) override;
    // Each time the page comes up, the Trash is measured again: another program,
    // or an undo, may have changed it since.
    void showEvent(QShowEvent* event) override;

private:
    static constexpr int kNoteWidth = 438;
    // The notes are in the condensed face of the page's font, where the longest
    // fits one line at the window's font; a larger font wraps them to the lines
    // their text needs.
    void FitNotes();
    void SetCleaning(bool cleaning);
    // Asks before a permanent delete or emptying the Trash; true to go ahead (also
    // when nothing needs asking).
    bool AskBeforeActing();
    void CleanFinished(tarnwell::FoundRows& rows, const tarnwell::CleanCounters& counters,
                       const std::optional<std::string>& failure);

    QLabel* deleteIcon_;
    QRadioButton* deleteRadio_;
    QLabel* deleteNote_;
    QLabel* recycleIcon_;
    QRadioButton* recycleRadio_;
    QLabel* recycleNote_;
    QLabel* folderIcon_;
    QRadioButton* folderRadio_;
    QLabel* folderNote_;
    QLineEdit* junkFolderEdit_;
    QToolButton* browseButton_;
    QFrame* separator_;
    QCheckBox* skipCheck_;
    QCheckBox* cleanRecycleBinCheck_;
    QPushButton* cleanNowButton_;

    tarnwell::Config& config_;
    CleanPageHost* host_ = nullptr;
    std::shared_ptr<tarnwell::FoundRows> lent_;  // the list's rows while the worker has them
    tarnwell::CleanRun cleanRun_;
    BackgroundJob clean_{this};
};
