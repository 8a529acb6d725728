#include "window/pages/clean_page.h"

#include <QApplication>
#include <QCheckBox>
#include <QEvent>
#include <QFile>
#include <QFileDialog>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QStyle>
#include <QToolButton>

#include "settings/keep_list.h"
#include "clean/clean_question.h"
#include "clean/junk_folder.h"
#include "clean/trash.h"
#include "window/file_dialogs.h"
#include "window/found_files_model.h"
#include "window/message_box.h"
#include "window/pages/progress_display.h"
#include "window/pictures.h"

#include <chrono>
#include <memory>
#include <optional>
#include <string_view>

namespace {
// Where a refused method or junk folder is chosen again.
constexpr std::string_view kOnThisPage = "on the Clean page";
}  // namespace

CleanPage::CleanPage(tarnwell::Config& config, QWidget* parent) : QWidget(parent), config_(config) {
    auto icon = [&](int method, int y) {
        auto* l = new QLabel(this);
        l->setGeometry(16, y, 32, 32);
        l->setPixmap(QPixmap::fromImage(tarnwell::ui::MethodIcon(method)));
        return l;
    };
    // The notes under the methods. They reach to the right edge of the first one.
    auto label = [&](const char* text, int y) {
        auto* l = new QLabel(QString::fromUtf8(text), this);
        l->setWordWrap(true);
        l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        // A palette, not a style sheet: one would fix the font the label has now.
        QPalette pal = l->palette();
        pal.setColor(QPalette::WindowText, QColor(32, 44, 60));
        l->setPalette(pal);
        l->move(72, y);
        return l;
    };
    auto radio = [&](const char* name, const char* text, int y) {
        auto* r = new QRadioButton(QString::fromUtf8(text), this);
        r->setObjectName(QString::fromLatin1(name));
        r->setGeometry(56, y - 1, 441, 18);
        return r;
    };
    auto check = [&](const char* name, const char* text, int y, int w) {
        auto* c = new QCheckBox(QString::fromUtf8(text), this);
        c->setObjectName(QString::fromLatin1(name));
        c->setGeometry(56, y, w, 17);
        return c;
    };

    deleteIcon_ = icon(0, 16);
    deleteRadio_ = radio("deleteRadio", "Delete Junk files permanently", 24);
    deleteNote_ =
        label("Junk files will be deleted permanently and you can't recover them without third-party software.", 40);
    recycleIcon_ = icon(1, 56);
    recycleRadio_ = radio("recycleRadio", "Move Junk files to Recycle Bin", 64);
    recycleNote_ = label("Tarnwell will not delete Junk files, but send them to Recycle Bin", 80);
    folderIcon_ = icon(2, 96);
    folderRadio_ = radio("folderRadio", "Move Junk files to specified folder", 104);
    folderNote_ = label("If you select this option you must define folder for junk files:", 120);
    deleteRadio_->setChecked(true);
    FitNotes();

    junkFolderEdit_ = new QLineEdit(this);
    junkFolderEdit_->setObjectName(QStringLiteral("junkFolderEdit"));
    junkFolderEdit_->setGeometry(72, 144, 273, 21);
    browseButton_ = new QToolButton(this);
    browseButton_->setObjectName(QStringLiteral("browseButton"));
    browseButton_->setGeometry(344, 143, 23, 22);
    browseButton_->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
    browseButton_->setIconSize(QSize(16, 16));
    browseButton_->setFocusPolicy(Qt::TabFocus);
    browseButton_->setToolTip(QStringLiteral("Choose the junk folder"));
    browseButton_->setAccessibleName(QStringLiteral("Choose the junk folder"));
    junkFolderEdit_->setAccessibleName(QStringLiteral("Junk folder"));

    separator_ = new QFrame(this);
    separator_->setGeometry(5, 192, 508, 2);
    separator_->setFrameShape(QFrame::HLine);
    separator_->setFrameShadow(QFrame::Sunken);

    skipCheck_ = check("skipCheck", "Skip Read-Only and System Files", 208, 260);
    cleanRecycleBinCheck_ = check("recycle", "Clean Recycle Bin", 224, 290);

    cleanNowButton_ = new QPushButton(QStringLiteral("Clean Now!"), this);
    cleanNowButton_->setObjectName(QStringLiteral("clear"));
    cleanNowButton_->setGeometry(352, 208, 153, 33);
    QFont bold = cleanNowButton_->font();
    bold.setBold(true);
    cleanNowButton_->setFont(bold);
    cleanNowButton_->setStyleSheet(
        QStringLiteral("QPushButton { color: rgb(200, 0, 0); } QPushButton:disabled { color: rgb(150, 110, 110); }"));

    setTabOrder(deleteRadio_, recycleRadio_);
    setTabOrder(recycleRadio_, folderRadio_);
    setTabOrder(folderRadio_, skipCheck_);
    setTabOrder(skipCheck_, junkFolderEdit_);
    setTabOrder(junkFolderEdit_, browseButton_);
    setTabOrder(browseButton_, cleanNowButton_);
    setTabOrder(cleanNowButton_, cleanRecycleBinCheck_);

    // toggled, not clicked: arrow keys move the radio selection as well.
    connect(deleteRadio_, &QRadioButton::toggled, this, [this] { DeleteChosen(); });
    connect(recycleRadio_, &QRadioButton::toggled, this, [this] { RecycleChosen(); });
    connect(folderRadio_, &QRadioButton::toggled, this, [this] { FolderChosen(); });
    connect(skipCheck_, &QCheckBox::toggled, this, [this] { SkipChanged(); });
    connect(cleanRecycleBinCheck_, &QCheckBox::toggled, this, [this] { CleanRecycleBinChanged(); });
    connect(junkFolderEdit_, &QLineEdit::editingFinished, this, [this] { TakeTypedJunkFolder(); });
    connect(browseButton_, &QToolButton::clicked, this, [this] { BrowseJunkFolder(); });
    connect(cleanNowButton_, &QPushButton::clicked, this, [this] { CleanNow(); });

    cleanFiles = tarnwell::CleanFoundFiles;
    chooseJunkFolder = [this](QWidget* owner) {
        return tarnwell::ui::AskFolder(owner, QStringLiteral("Select the junk folder"),
                                       QFile::decodeName(QByteArray::fromStdString(config_.folder)));
    };
}

void CleanPage::FitNotes() {
    QFont narrow = font();
    narrow.setFamily(QStringLiteral("DejaVu Sans Condensed"));
    narrow.setStretch(QFont::Condensed);
    for (QLabel* note : {folderNote_, recycleNote_, deleteNote_}) {
        note->setFont(narrow);
        note->resize(kNoteWidth, note->heightForWidth(kNoteWidth));
    }
}

void CleanPage::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange) FitNotes();
}

void CleanPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (host_ && !event->spontaneous() && !Cleaning()) host_->MeasureRecycleBinCaption(false);
}

void CleanPage::BindCleanOptions() {
    // Each step may run its handler, which writes back the value it was given.
    switch (config_.method) {
        case tarnwell::kDeletePermanently:
            deleteRadio_->setChecked(true);
            break;
        case tarnwell::kMoveToRecycleBin:
            recycleRadio_->setChecked(true);
            break;
        case tarnwell::kMoveToFolder:
            folderRadio_->setChecked(true);
            break;
        default: break;  // an unknown stored method keeps the layout's selection and its value
    }
    skipCheck_->setChecked(config_.skip);
    if (host_) host_->FilesList().SetSkipRule(config_.skip);
    junkFolderEdit_->setText(QFile::decodeName(QByteArray::fromStdString(config_.folder)));
    cleanRecycleBinCheck_->setChecked(config_.recycle);
}

void CleanPage::DeleteChosen() {
    if (deleteRadio_->isChecked()) config_.method = tarnwell::kDeletePermanently;
}
void CleanPage::RecycleChosen() {
    if (recycleRadio_->isChecked()) config_.method = tarnwell::kMoveToRecycleBin;
}
void CleanPage::FolderChosen() {
    if (folderRadio_->isChecked()) config_.method = tarnwell::kMoveToFolder;
}
void CleanPage::SkipChanged() {
    config_.skip = skipCheck_->isChecked();
    // The Files list marks what the rule leaves alone, and leaves it out of "Ticked:".
    if (host_) host_->FilesList().SetSkipRule(config_.skip);
}
void CleanPage::CleanRecycleBinChanged() { config_.recycle = cleanRecycleBinCheck_->isChecked(); }

void CleanPage::TakeTypedJunkFolder() {
    if (!junkFolderEdit_->isModified()) return;  // nothing typed since it was set
    junkFolderEdit_->setModified(false);
    config_.folder = QFile::encodeName(junkFolderEdit_->text()).toStdString();
}

void CleanPage::BrowseJunkFolder() {
    const QString chosen = chooseJunkFolder(window());
    if (chosen.isEmpty()) return;
    junkFolderEdit_->setText(chosen);
    config_.folder = QFile::encodeName(chosen).toStdString();
}

void CleanPage::SetCleaning(bool cleaning) {
    // The loop reads config and the list as they were at its start: the options
    // and Clean Now! wait until it ends.
    for (QWidget* w :
         std::initializer_list<QWidget*>{deleteRadio_, recycleRadio_, folderRadio_, junkFolderEdit_, browseButton_,
                                         skipCheck_, cleanRecycleBinCheck_, cleanNowButton_})
        w->setEnabled(!cleaning);
    if (host_) host_->SetNavigationLocked(cleaning);
}

void CleanPage::CleanNow() {
    if (!host_ || Cleaning() || host_->Scanning()) return;
    TakeTypedJunkFolder();  // a folder typed just now, the edit not yet left
    if (!tarnwell::IsKnownMethod(config_.method)) {
        tarnwell::ui::ShowInformation(QString::fromStdString(tarnwell::UnknownMethodText(config_.method, kOnThisPage)));
        return;
    }
    // Refused before anything is touched, the Trash included, rather than every
    // file failing on its own.
    if (const std::string problem = tarnwell::JunkFolderProblem(config_, kOnThisPage); !problem.empty()) {
        tarnwell::ui::ShowInformation(QString::fromStdString(problem));
        return;
    }
    // The report shows the Trash as measured before this clean empties it.
    host_->WaitForRecycleBinMeasure();
    if (!AskBeforeActing()) return;
    if (host_->FilesList().TickedToDispose(config_.skip).files > 0) {
        if (const std::string problem = tarnwell::PrepareJunkFolder(config_, kOnThisPage); !problem.empty()) {
            tarnwell::ui::ShowInformation(QString::fromStdString(problem));
            return;
        }
    }

    // The last guard: a path kept since the scan is left alone.
    std::string keepNotice;
    std::shared_ptr<const tarnwell::KeptPaths> keep = tarnwell::LoadKeptPaths(keepNotice);
    if (!keepNotice.empty()) tarnwell::ui::ShowError(keepNotice);

    SetCleaning(true);
    tarnwell::RunState& run = host_->Run();
    run.processedCount = 0;
    run.processedKB = 0;
    host_->Progress().Begin(this, [this] { clean_.RequestStop(); });

    cleanRun_.Begin(host_->FilesList().list());
    auto rows = std::make_shared<tarnwell::FoundRows>(host_->FilesList().Lend());
    lent_ = rows;
    std::optional<std::vector<tarnwell::platform::MountInfo>> mounts = host_->TrashMounts();
    clean_.Start([this, rows, config = config_, mounts = std::move(mounts),
                  clean = cleanFiles, keep](BackgroundJob::Channel& channel) -> BackgroundJob::Delivery {
        tarnwell::CleanCounters counters;
        std::optional<std::string> failure;
        tarnwell::FoundFiles list;
        using Clock = std::chrono::steady_clock;
        Clock::time_point last{};
        try {
            list = rows->TakeAll();
            counters = clean(list, config,
                             {.progress =
                                  [&](int32_t position, int32_t maximum) {
                                      // The bar needs no more than a frame's worth of updates.
                                      const auto now = Clock::now();
                                      if (position != 0 && position != maximum &&
                                          now - last < std::chrono::milliseconds(30))
                                          return;
                                      last = now;
                                      channel.Post(
                                          [this, position, maximum] { host_->Progress().Step(position, maximum); });
                                  },
                              .trashMounts = mounts ? &*mounts : nullptr,
                              .running = &channel.running(),
                              .keep = keep});
        } catch (const std::exception& e) {
            failure = e.what();
        } catch (...) {
            failure = "Unexpected error";
        }
        // The rows keep what the loop had marked. TakeAll takes all or nothing: rows
        // still in place were never taken.
        if (rows->empty()) *rows = tarnwell::FoundRows::From(std::move(list));
        return [this, rows, counters, failure] { CleanFinished(*rows, counters, failure); };
    });
}

bool CleanPage::AskBeforeActing() {
    std::optional<tarnwell::TrashContents> trash;
    if (config_.recycle) {
        // Measured now: the size shown since the page opened may be stale by minutes.
        const std::optional<std::vector<tarnwell::platform::MountInfo>> mounts = host_->TrashMounts();
        QApplication::setOverrideCursor(Qt::WaitCursor);
        const bool measured = tarnwell::ui::Guarded([&] { trash = tarnwell::MeasureTrash(mounts ? &*mounts : nullptr); });
        QApplication::restoreOverrideCursor();
        if (!measured) return false;
        if (const std::string problem = tarnwell::TrashMeasureProblem(*trash); !problem.empty()) {
            ShowRecycleBinUnmeasured(problem);
        } else {
            host_->Run().recycleBinText = tarnwell::RecycleBinSizeText(trash->bytes);
            ShowRecycleBinSize(host_->Run().recycleBinText);
        }
    }
    const tarnwell::CleanQuestion question =
        tarnwell::CleanRun::Question(host_->FilesList().list(), config_, trash ? &*trash : nullptr);
    return question.text.empty() || tarnwell::ui::AskToGoAhead(QString::fromStdString(question.text),
                                                              QString::fromStdString(question.action));
}

void CleanPage::CleanFinished(tarnwell::FoundRows& rows, const tarnwell::CleanCounters& counters,
                              const std::optional<std::string>& failure) {
    lent_.reset();
    cleanRun_.Finish(rows, counters, host_->FilesList().masks());
    host_->FilesList().Restore(std::move(rows));
    tarnwell::RunState& run = host_->Run();
    run.processedCount = counters.processedCount;
    run.processedKB = counters.processedKB;
    // Emptied, or given this clean's files: the caption's size is stale either way.
    host_->MeasureRecycleBinCaption(true);
    host_->Progress().End();
    SetCleaning(false);
    // A clean that broke off is not done: its rows are back in the list, the box says why.
    if (failure) {
        tarnwell::ui::ShowError(*failure);
        return;
    }
    host_->ShowCleanOutcome(QString::fromStdString(tarnwell::CleanOutcomeText(counters)));
    run.cleanDone = true;
}

void CleanPage::StopAndWait() {
    clean_.Stop();  // the worker's last calls are dropped
    if (!lent_) return;
    // The worker is gone: the rows it left (those not reached, those that failed)
    // go back to the list, which stays consistent for whatever runs next.
    if (host_) host_->FilesList().Restore(std::move(*lent_));
    lent_.reset();
}

void CleanPage::ShowRecycleBinSize(const std::string& size) {
    cleanRecycleBinCheck_->setText(QStringLiteral("Clean Recycle Bin : ") + QString::fromStdString(size));
    cleanRecycleBinCheck_->setToolTip({});
}

void CleanPage::ShowRecycleBinUnmeasured(const std::string& problem) {
    cleanRecycleBinCheck_->setText(QStringLiteral("Clean Recycle Bin : not measured"));
    cleanRecycleBinCheck_->setToolTip(QString::fromStdString(problem));
}
