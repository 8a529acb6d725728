#include "window/main_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QProcess>
#include <QScreen>
#include <QShortcut>
#include <QTimer>

#include <algorithm>

#include "clean/cleaner.h"
#include "clean/trash.h"
#include "locations/drives.h"
#include "platform/error.h"
#include "platform/paths.h"
#include "window/controls/picture_button.h"
#include "window/desktop_open.h"
#include "window/dialogs/add_filter_dialog.h"
#include "window/dialogs/progress_window.h"
#include "window/found_files_model.h"
#include "wizard/help_file.h"
#include "window/message_box.h"
#include "window/pages/drives_page.h"
#include "window/pages/filters_page.h"
#include "window/pictures.h"

namespace tarnwell::ui {

QFont WindowFont() {
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(11);
    return font;
}

void SetUpApplication() {
    QApplication::setApplicationName(QStringLiteral("Tarnwell"));
    QApplication::setDesktopFileName(QStringLiteral("tarnwell"));
    QApplication::setWindowIcon(ProgramIconSet());
    QApplication::setFont(WindowFont());
}

namespace {
// Along one side: `wanted` when [wanted, wanted + length) lies in the room, else
// the nearest start that does, else centred over the room.
int FitAlong(int wanted, int length, int roomStart, int roomLength) {
    if (length > roomLength) return roomStart + (roomLength - length) / 2;
    return std::clamp(wanted, roomStart, roomStart + roomLength - length);
}
}  // namespace

QPoint FitOnScreen(QPoint wanted, QSize frame, QRect available) {
    return {FitAlong(wanted.x(), frame.width(), available.x(), available.width()),
            FitAlong(wanted.y(), frame.height(), available.y(), available.height())};
}

QProcess* OpenHelpFile(const std::string& path, QObject* owner) {
    const std::string failure = Format("Unable to open help file %s", path);
    const QString file = QFile::decodeName(QByteArray::fromStdString(path));
    if (!QFileInfo(file).isFile()) throw Error(failure);
    // The path is one argument of xdg-open: no shell sees it.
    return OpenWithDesktop(file, QString::fromStdString(failure), owner,
                           QString::fromStdString(Format("No program to show the help page is installed: open %s "
                                                         "with a web browser",
                                                         path)));
}

}  // namespace tarnwell::ui

using namespace tarnwell;
using namespace tarnwell::ui;

namespace {

// `spoken` and `what` name the button to a screen reader: the word is only a picture.
PictureButton* NavButton(QWidget* parent, const char* name, const QString& word, const QString& spoken,
                   const QString& what, int x) {
    auto* b = new PictureButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setFocusPolicy(Qt::TabFocus);
    b->setAccessibleName(spoken);
    b->setAccessibleDescription(what);
    b->setPic(NavButtonPicture(word, ButtonLook::Rest));
    b->setPicUp(NavButtonPicture(word, ButtonLook::Hover));
    b->setPicDown(NavButtonPicture(word, ButtonLook::Pressed));
    b->move(x, 336);
    return b;
}

QLabel* StatusLabel(QWidget* parent, const char* name, int x, int width) {
    auto* l = new QLabel(parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setGeometry(x, 390, width, 13);
    l->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    // Counts and folder paths are long for the fixed cells: the condensed face fits more.
    QFont narrow = WindowFont();
    narrow.setFamily(QStringLiteral("DejaVu Sans Condensed"));
    narrow.setStretch(QFont::Condensed);
    l->setFont(narrow);
    return l;
}

}  // namespace

MainWindow::MainWindow(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint) {
    setObjectName(QStringLiteral("mainWindow"));
    setWindowTitle(QStringLiteral("Tarnwell"));
    setWindowIcon(ProgramIconSet());
    setFont(WindowFont());
    setFixedSize(522, 406);
    PlaceOnScreen();
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, kFormColour);
    setPalette(pal);

    BuildLayout();
    StartUp();
    drivesPage->setFocus();  // where the window's focus starts: the tree, not a button
    addFilterDialog = new AddFilterDialog(this);
    addFilterDialog->setFont(WindowFont());
    progressWindow = new ProgressWindow(this);
    progressWindow->setFont(WindowFont());
    filtersPage->setAddFilterDialog(addFilterDialog);

    // Errors of the start-up are shown once the window is up, not before it.
    if (!startupErrors_.empty())
        QTimer::singleShot(0, this, [this] {
            for (const QString& e : std::exchange(startupErrors_, {})) ShowError(e);
        });
}

MainWindow::~MainWindow() { StopWork(); }

void MainWindow::StopWork() {
    // The workers hold copies of what they read, but post back into the pages:
    // both end here, before anything they touch is released.
    filesPage->StopAndWait();
    cleanPage->StopAndWait();
    resultPage->StopAndWait();
    if (progressWindow) progressWindow->hide();
    measure_.Stop();
}

void MainWindow::BuildLayout() {
    headerPicture = new QLabel(this);
    headerPicture->setGeometry(0, 0, 521, 57);
    headerPicture->setPixmap(QPixmap::fromImage(HeaderPicture()));
    helpButton = new PictureButton(this);
    helpButton->setObjectName(QStringLiteral("help"));
    helpButton->setFocusPolicy(Qt::TabFocus);
    helpButton->setPic(HelpPicture(ButtonLook::Rest));
    helpButton->setPicUp(HelpPicture(ButtonLook::Hover));
    helpButton->move(480, 13);
    helpButton->setToolTip(QStringLiteral("Help"));
    helpButton->setAccessibleName(QStringLiteral("Help"));
    helpButton->setAccessibleDescription(QStringLiteral("Opens the help page"));

    stepCaption = new QLabel(QString::fromLatin1(kStartCaption), this);
    stepCaption->setObjectName(QStringLiteral("stepCaption"));
    stepCaption->move(12, 62);
    QFont bold = WindowFont();
    bold.setBold(true);
    stepCaption->setFont(bold);
    stepCaption->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    stepCaption->adjustSize();

    pages = new QStackedWidget(this);
    pages->setObjectName(QStringLiteral("pages"));
    pages->setGeometry(0, 75, 521, 259);

    drivesPage = new DrivesPage;
    drivesPage->setObjectName(QStringLiteral("Drives"));
    filtersPage = new FiltersPage(nullptr);
    filtersPage->setObjectName(QStringLiteral("Filters"));
    filtersPage->keepListSaved = [this](const tarnwell::KeptPaths& kept) { filesPage->RemoveKept(kept); };
    filesPage = new FilesPage;
    filesPage->Attach(this);
    filesPage->setObjectName(QStringLiteral("Files"));
    cleanPage = new CleanPage(config);
    cleanPage->Attach(this);
    cleanPage->setObjectName(QStringLiteral("Clean"));
    resultPage = new ResultPage;
    resultPage->Attach(this);
    resultPage->setObjectName(QStringLiteral("Result"));
    for (QWidget* page :
         {static_cast<QWidget*>(drivesPage), static_cast<QWidget*>(filtersPage), static_cast<QWidget*>(filesPage),
          static_cast<QWidget*>(cleanPage), static_cast<QWidget*>(resultPage)})
        pages->addWidget(page);

    backButton = NavButton(this, "back", QStringLiteral("BACK"), QStringLiteral("Back"),
                     QStringLiteral("Goes back one step (Alt+B)"), 272);
    nextButton = NavButton(this, "next", QStringLiteral("NEXT"), QStringLiteral("Next"),
                     QStringLiteral("Goes on to the next step (Alt+N)"), 352);
    finishButton = NavButton(this, "finishButton", QStringLiteral("FINISH"), QStringLiteral("Finish"),
                           QStringLiteral("Closes Tarnwell (Alt+F)"), 432);
    backButton->hide();

    statusStripPicture = new QLabel(this);
    statusStripPicture->setGeometry(0, 380, 522, 26);
    statusStripPicture->setPixmap(QPixmap::fromImage(StatusStripPicture()));
    statusFolder = StatusLabel(this, "statusFolder", 6, 254);
    statusCount = StatusLabel(this, "statusCount", 270, 89);
    statusSize = StatusLabel(this, "statusSize", 380, 139);

    // Tab goes through the page first, then BACK, NEXT, FINISH and the help button:
    // the window opens with the focus on the page, not on a button that a stray
    // Enter would press.
    setTabOrder(finishButton, helpButton);

    connect(nextButton, &PictureButton::clicked, this, [this] { GoNext(); });
    connect(backButton, &PictureButton::clicked, this, [this] { GoBack(); });
    connect(finishButton, &PictureButton::clicked, this, [this] { Finish(); });
    connect(helpButton, &PictureButton::clicked, this, [this] { OpenHelp(); });

    // Alt+B, Alt+N and Alt+F press BACK, NEXT and FINISH by a click's rules: a
    // hidden button takes no key either.
    auto key = [this](QKeyCombination keys, PictureButton* button, void (MainWindow::*handler)()) {
        connect(new QShortcut(QKeySequence(keys), this), &QShortcut::activated, this, [this, button, handler] {
            if (button->isVisible()) (this->*handler)();
        });
    };
    key(Qt::ALT | Qt::Key_B, backButton, &MainWindow::GoBack);
    key(Qt::ALT | Qt::Key_N, nextButton, &MainWindow::GoNext);
    key(Qt::ALT | Qt::Key_F, finishButton, &MainWindow::Finish);
    connect(new QShortcut(QKeySequence(Qt::Key_F1), this), &QShortcut::activated, this, [this] { OpenHelp(); });
}

void MainWindow::PlaceOnScreen() {
    QScreen* screen = QGuiApplication::screenAt(kFormPosition);
    if (!screen) screen = this->screen();
    if (!screen) return;
    // pos() and move() are the frame's corner; the frame's size is the client's
    // until the window manager has framed the window.
    const QPoint at = FitOnScreen(kFormPosition, frameGeometry().size(), screen->availableGeometry());
    if (at != pos()) move(at);
}

void MainWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!event->spontaneous()) PlaceOnScreen();
}

void MainWindow::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    // Once, when the window manager has put its frame around the window: a frame
    // that no longer fits is moved in. Later moves are the user's.
    if (!framed_ && isVisible() && frameGeometry() != geometry()) {
        framed_ = true;
        PlaceOnScreen();
    }
}

void MainWindow::StartUp() {
    // A failed step is reported and the start-up goes on: the later steps do not
    // depend on it, and the close writes only what was loaded.
    auto step = [this](auto&& body) {
        try {
            body();
        } catch (const std::exception& e) {
            startupErrors_.push_back(QString::fromStdString(e.what()));
        }
    };
    run.fixedDrives.clear();
    run.selectedPaths.clear();
    step([this] {
        // Every value is filled even when some were bad (their defaults): keep them.
        LoadedSettings loaded = LoadSettings();
        config = loaded.config;
        settingsLoaded_ = true;
        if (!loaded.problems.empty()) throw Error(loaded.problems);
    });
    run.recycleBinText.clear();
    step([this] { cleanPage->BindCleanOptions(); });
    step([this] { filesPage->BindOlderThan(); });
    step([this] {
        // A problem comes back as a notice, so the file stays bound when it is safe to
        // write; the loader decides that.
        LoadedCatalogue loaded = LoadFilterCatalogue();
        catalogueFile_ = std::move(loaded.file);
        filtersPage->SetEntries(loaded.filters);
        if (!catalogueFile_.notice.empty()) throw Error(catalogueFile_.notice);
    });
    step([this] { wizard_.Start(*this); });
    step([this] {
        run.fixedDrives = EnumerateFixedDrives();
        // The user's own files are where most junk is: their folder comes first.
        const std::string home = RemoveSlash(platform::HomeFolder());
        drivesPage->SetDrives(run.fixedDrives, home, FoldersNotOffered());
    });
}

void MainWindow::CloseDown() {
    if (closed_) return;  // a second close command runs nothing twice
    closed_ = true;
    run.selectedPaths.clear();
    run.fixedDrives.clear();
    // Each store is written on its own: a settings store that cannot be written
    // must not cost the user the catalogue edits, and neither is written unless
    // it was loaded.
    cleanPage->TakeTypedJunkFolder();  // closed with a typed folder still in the edit
    if (settingsLoaded_)
        Guarded([this] {
            if (auto notice = SaveSettings(config); !notice.empty()) throw Error(notice);
        });
    Guarded([this] { SaveFilterCatalogue(catalogueFile_, filtersPage->Entries()); });
}

void MainWindow::closeEvent(QCloseEvent* event) {
    StopWork();
    CloseDown();
    event->accept();
}

void MainWindow::GoNext() {
    if (!nextButton->Enabled() || Scanning() || Cleaning()) return;
    Guarded([this] { wizard_.Next(*this); });
}

void MainWindow::GoBack() {
    if (!backButton->Enabled() || Scanning() || Cleaning()) return;
    Guarded([this] { wizard_.Back(*this); });
}

void MainWindow::Finish() {
    if (!finishButton->Enabled()) return;
    close();
}

void MainWindow::OpenHelp() {
    Guarded([this] { OpenHelpFile(HelpFilePath(platform::ExecutableFolder()), this); });
}

void MainWindow::CollectSelectedPaths() { run.selectedPaths = drivesPage->CollectSelectedPaths(); }

bool MainWindow::AnyFilterTicked() const { return filtersPage->AnyTicked(); }

void MainWindow::ClearFoundFiles() { filesPage->ClearFiles(); }

std::vector<FilterEntry> MainWindow::TickedFilters() const {
    std::vector<FilterEntry> ticked = filtersPage->Entries();
    std::erase_if(ticked, [](const FilterEntry& f) { return !f.ticked; });
    return ticked;
}

std::vector<std::string> MainWindow::KeepOut() const { return KeepOutFor(config); }

// An export reads the rows as a walk writes them: both keep a clean and the pages waiting.
bool MainWindow::Scanning() const { return filesPage->Scanning() || filesPage->Exporting(); }

bool MainWindow::Cleaning() const { return cleanPage && cleanPage->Cleaning(); }

void MainWindow::SetNavigationLocked(bool locked) { wizard_.SetScanning(locked, *this); }

FoundFilesModel& MainWindow::FilesList() { return *filesPage->filesModel(); }

ProgressDisplay& MainWindow::Progress() { return *progressWindow; }

const CleanRun& MainWindow::LastClean() const { return cleanPage->lastClean(); }

void MainWindow::Inform(const std::string& text) { ShowInformation(QString::fromStdString(text)); }

void MainWindow::ShowStep(int page, const std::string& caption, const NavButtons& buttons) {
    pages->setCurrentIndex(page);
    // The keyboard goes on in the new page, at its first control, rather than
    // wherever Qt moved the focus from the page that went (often BACK).
    QWidget* shown = pages->currentWidget();
    for (QWidget* w = shown->nextInFocusChain(); w != shown && shown->isAncestorOf(w); w = w->nextInFocusChain())
        if (w->isVisibleTo(this) && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus)) {
            w->setFocus(Qt::TabFocusReason);
            break;
        }
    stepCaption->setText(QString::fromStdString(caption));
    stepCaption->adjustSize();
    backButton->setVisible(buttons.backVisible);
    backButton->setEnabledFlag(buttons.backEnabled);
    nextButton->setVisible(buttons.nextVisible);
    nextButton->setEnabledFlag(buttons.nextEnabled);
    finishButton->setEnabledFlag(buttons.exitEnabled);
}

void MainWindow::MeasureRecycleBin() {
    measureForReport_ = true;
    StartTrashMeasure(false);
}

void MainWindow::ShowCleanOutcome(const QString& text) {
    // The widest cell; the counts of the scan beside it still hold for what was found.
    statusFolder->setText(statusFolder->fontMetrics().elidedText(text, Qt::ElideRight, statusFolder->width()));
    statusFolder->setToolTip(text);
}

void MainWindow::MeasureRecycleBinCaption(bool anew) { StartTrashMeasure(anew); }

void MainWindow::StartTrashMeasure(bool anew) {
    // A trash full of small files takes a while to measure: the page shows at once,
    // the caption follows. A measure under way since the page came up answers for
    // it; one after a change is started again, the old answer dropped.
    if (measure_.Active() && !anew) return;
    measure_.Start([this, mounts = trashMounts](BackgroundJob::Channel&) -> BackgroundJob::Delivery {
        uint64_t bytes = 0;
        std::string problem;
        try {
            const TrashContents contents = MeasureTrash(mounts ? &*mounts : nullptr);
            bytes = contents.bytes;
            problem = TrashMeasureProblem(contents);
        } catch (const std::exception& e) {
            problem = e.what();
        }
        return [this, bytes, problem] { RecycleBinMeasured(bytes, problem); };
    });
}

void MainWindow::RecycleBinMeasured(uint64_t bytes, const std::string& problem) {
    const bool forReport = std::exchange(measureForReport_, false);
    // Unmeasured: recycleBinText keeps the last size that was measured.
    if (!problem.empty()) {
        cleanPage->ShowRecycleBinUnmeasured(problem);
        return;
    }
    const std::string text = RecycleBinSizeText(bytes);
    if (forReport) run.recycleBinText = text;
    cleanPage->ShowRecycleBinSize(text);
}

void MainWindow::WaitForRecycleBinMeasure() { measure_.Wait(); }

void MainWindow::WriteReport() { resultPage->WriteReport(); }
