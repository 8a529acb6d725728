#pragma once
// The wizard window. It owns the run (RunState, config, the catalogue rows), lays
// out the header, the step caption, the five pages, the navigation buttons and the
// status strip, and runs the start-up and close sequences. Each page owns its
// widgets; the window reaches a page only through the page's own functions.
#include <QLabel>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QStackedWidget>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/mounts.h"
#include "settings/filter_catalogue.h"
#include "settings/settings.h"
#include "window/background_job.h"
#include "window/pages/clean_page.h"
#include "window/pages/files_page.h"
#include "window/pages/result_page.h"
#include "wizard/run_state.h"
#include "wizard/wizard.h"

class DrivesPage;
class FiltersPage;
class QProcess;
class AddFilterDialog;
class PictureButton;
class ProgressWindow;

namespace tarnwell::ui {
// The window's font: the desktop's sans at 8 points as 11 pixels, so that the
// fixed layout does not move with the screen's dots per inch.
QFont WindowFont();
// Name, icon and font of the program, set once before the window is made. No
// display name: the window system would append it to every title.
void SetUpApplication();

// Where the window opens as laid out, its frame's top-left corner.
inline constexpr QPoint kFormPosition{512, 279};
// Where a frame of `frame` size goes on a screen whose free area is `available`:
// at `wanted` when it fits there whole, else moved just enough to fit, and
// centred along a side for which even that fails.
QPoint FitOnScreen(QPoint wanted, QSize frame, QRect available);

// Opens the HTML help with the desktop's handler without waiting for it. Throws
// Error "Unable to open help file %s" when no file is at `path`; when the handler
// cannot be started or reports a failure, the same error is shown in the error
// box once it is known, as long as `owner` lives. Returns the handler's process,
// which deletes itself once it has ended.
QProcess* OpenHelpFile(const std::string& path, QObject* owner);
}  // namespace tarnwell::ui

// The pages reach the window only through their hosts: no page knows another.
class MainWindow : public QWidget,
                   public tarnwell::WizardHost,
                   public FilesPageHost,
                   public CleanPageHost,
                   public ResultPageHost {
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    tarnwell::RunState run;
    tarnwell::Config config;

    // Header, caption, pages, buttons and status strip.
    QLabel* headerPicture;
    PictureButton* helpButton;
    QLabel* stepCaption;
    QStackedWidget* pages;
    PictureButton* backButton;
    PictureButton* nextButton;
    PictureButton* finishButton;
    QLabel* statusStripPicture;
    QLabel* statusFolder;
    QLabel* statusCount;
    QLabel* statusSize;

    DrivesPage* drivesPage;
    FiltersPage* filtersPage;
    FilesPage* filesPage;
    CleanPage* cleanPage;
    ResultPage* resultPage;

    AddFilterDialog* addFilterDialog = nullptr;  // made hidden at start, after the window
    ProgressWindow* progressWindow = nullptr;

    void GoNext();
    void GoBack();
    void Finish();
    void OpenHelp();

    // WizardHost
    void CollectSelectedPaths() override;
    bool AnyFilterTicked() const override;
    void ClearFoundFiles() override;
    // Measures the Trash on a worker, or lets the measure the Clean page started as
    // it came up answer; recycleBinText and the caption of Clean Recycle Bin follow
    // as soon as it answers.
    void MeasureRecycleBin() override;
    void WriteReport() override;
    void Inform(const std::string& text) override;
    void ShowStep(int page, const std::string& caption, const tarnwell::NavButtons& buttons) override;

    // FilesPageHost, CleanPageHost and ResultPageHost
    tarnwell::RunState& Run() override { return run; }
    std::vector<tarnwell::FilterEntry> TickedFilters() const override;
    std::vector<std::string> KeepOut() const override;
    uint32_t OlderThanDays() const override { return config.minage; }
    void SetOlderThanDays(uint32_t days) override { config.minage = days; }
    bool Scanning() const override;
    bool Cleaning() const override;
    void SetNavigationLocked(bool locked) override;
    StatusStrip Status() override { return {statusFolder, statusCount, statusSize}; }
    FoundFilesModel& FilesList() override;
    ProgressDisplay& Progress() override;
    std::optional<std::vector<tarnwell::platform::MountInfo>> TrashMounts() const override { return trashMounts; }
    void WaitForRecycleBinMeasure() override;
    void MeasureRecycleBinCaption(bool anew) override;
    void ShowCleanOutcome(const QString& text) override;
    const tarnwell::Config& Options() const override { return config; }
    const tarnwell::CleanRun& LastClean() const override;

    // The file systems whose trashes are measured and emptied besides the home
    // trash; every mounted one when unset.
    std::optional<std::vector<tarnwell::platform::MountInfo>> trashMounts;

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

private:
    // Keeps the frame on the screen at 512,279, or as near as it fits.
    void PlaceOnScreen();
    void BuildLayout();
    void StartUp();
    void CloseDown();
    void StopWork();
    // Measures the Trash on a worker unless one is under way and `anew` is false.
    void StartTrashMeasure(bool anew);
    // `problem`: why the measure failed, empty when it did not.
    void RecycleBinMeasured(uint64_t bytes, const std::string& problem);

    tarnwell::Wizard wizard_{run};
    tarnwell::FilterCatalogueFile catalogueFile_;  // writable only once loaded
    bool settingsLoaded_ = false;
    bool closed_ = false;
    bool framed_ = false;  // placed once with the window manager's frame
    std::vector<QString> startupErrors_;
    bool measureForReport_ = false;  // the next measure's answer sets recycleBinText too
    BackgroundJob measure_{this};
};
