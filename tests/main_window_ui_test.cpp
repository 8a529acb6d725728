// The wizard window, offscreen: start-up state, navigation and its refusals,
// the Clean page's options and their store, the Filters page and its catalogue.
#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSet>
#include <QScreen>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <QTreeView>
#include <QTreeWidget>

#include <cstdlib>
#include <memory>

#include "platform/paths.h"
#include "support/ui_driver.h"
#include "window/controls/caption_panel.h"
#include "window/controls/picture_button.h"
#include "window/dialogs/add_filter_dialog.h"
#include "window/dialogs/progress_window.h"
#include "window/found_files_model.h"
#include "window/main_window.h"
#include "window/message_box.h"
#include "window/pages/clean_page.h"
#include "window/pages/files_page.h"
#include "window/pages/filters_page.h"
#include "window/pictures.h"

using namespace tarnwell;
using tarnwell::test::Click;
using tarnwell::test::Form;
using tarnwell::test::Open;

namespace {

struct Box {
    QMessageBox::Icon icon;
    QString title, text;
};

QString DataFile() { return QFile::decodeName(QByteArray::fromStdString(LocalAppDataPath())) + "/filters.dat"; }
QString SettingsFile() { return QFile::decodeName(QByteArray::fromStdString(SettingsStorePath())); }

}  // namespace

class MainWindowTest : public QObject {
    Q_OBJECT

    std::vector<Box> boxes;

    QStringList Texts() const {
        QStringList out;
        for (const auto& b : boxes) out << b.text;
        return out;
    }
    void RunModal(AddFilterDialog* dialog, const QString& mask, const QString& description, QPushButton* press) {
        QTimer::singleShot(0, dialog, [=] {
            if (!mask.isNull()) dialog->maskEdit()->setText(mask);
            if (!description.isNull()) dialog->descriptionEdit()->setText(description);
            press ? press->click() : (void)dialog->close();
        });
    }

private slots:
    void init() {
        boxes.clear();
        ui::SetMessageBoxHook([this](QMessageBox::Icon icon, const QString& title, const QString& text) {
            boxes.push_back({icon, title, text});
        });
        QFile::remove(DataFile());
        QFile::remove(SettingsFile());
    }

    void startUpState() {
        auto form = std::make_unique<Form>();
        QVERIFY(Open(*form));
        QCOMPARE(form->windowTitle(), QString("Tarnwell"));
        QCOMPARE(form->size(), QSize(522, 406));
        QCOMPARE(form->minimumSize(), form->maximumSize());
        QCOMPARE(form->pages->currentIndex(), 0);
        QCOMPARE(form->pages->count(), 5);
        QCOMPARE(form->stepCaption->text(), QString("1. Select Drives or Folders to clean..."));
        QVERIFY(form->backButton->isHidden());
        QVERIFY(form->nextButton->isVisible());
        QVERIFY(form->finishButton->isVisible());
        for (QLabel* l : {form->statusFolder, form->statusCount, form->statusSize}) QVERIFY(l->text().isEmpty());
        QVERIFY(form->addFilterDialog && form->addFilterDialog->isHidden());
        QVERIFY(form->progressWindow && form->progressWindow->isHidden());
        QCOMPARE(form->addFilterDialog->windowTitle(), QString("Add filter"));
        QCOMPARE(form->progressWindow->windowTitle(), QString("Progress..."));
        QCOMPARE(form->palette().color(QPalette::Window), QColor(127, 151, 178));
        QCOMPARE(form->filtersPage->filterList()->topLevelItemCount(), 49);
        QVERIFY(boxes.empty());
        QVERIFY(QFile::exists(DataFile()));
    }

    // Every window and box has its own title and no more: the program sets no display
    // name, which the window system would append to each title ("Information — Tarnwell").
    void titlesAreTheirOwn() {
        const QFont font = QApplication::font();
        ui::SetUpApplication();
        QApplication::setFont(font);  // the other tests keep theirs
        const QString name = QCoreApplication::applicationName();
        QCoreApplication::setApplicationName("probe");
        const QString display = QGuiApplication::applicationDisplayName();
        QCoreApplication::setApplicationName(name);
        QCOMPARE(display, QString("probe"));  // follows the name: none of its own

        auto form = std::make_unique<Form>();
        QVERIFY(Open(*form));
        QCOMPARE(form->windowTitle(), QString("Tarnwell"));
        QCOMPARE(form->addFilterDialog->windowTitle(), QString("Add filter"));
        QCOMPARE(form->progressWindow->windowTitle(), QString("Progress..."));
        // The real boxes, not the test's stand-in.
        ui::SetMessageBoxHook({});
        QStringList titles;
        const auto closeBox = [&] {
            QTimer::singleShot(0, [&] {
                if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                    titles << box->windowTitle();
                    box->accept();
                }
            });
        };
        closeBox();
        ui::ShowInformation("refused");
        closeBox();
        ui::ShowError(QString("failed"));
        QCOMPARE(titles, (QStringList{"Information", "Tarnwell"}));
    }

    // Where the window opens: at 512,279 when its whole frame fits the screen's free
    // area there, else moved just enough to fit, else centred along the side that
    // does not fit. Screens are in device pixels, made smaller by the scale factor.
    void placement_data() {
        QTest::addColumn<QRect>("screen");
        QTest::addColumn<int>("scale");
        QTest::addColumn<QPoint>("expected");
        QTest::newRow("1280x1024") << QRect(0, 0, 1280, 1024) << 1 << QPoint(512, 279);
        QTest::newRow("1280x1024, a panel on top") << QRect(0, 30, 1280, 994) << 1 << QPoint(512, 279);
        QTest::newRow("exactly to the edges") << QRect(0, 0, 1036, 706) << 1 << QPoint(512, 279);
        QTest::newRow("1024x768") << QRect(0, 0, 1024, 768) << 1 << QPoint(500, 279);
        QTest::newRow("1024x768, a panel on the left") << QRect(48, 0, 976, 768) << 1 << QPoint(500, 279);
        QTest::newRow("800x600") << QRect(0, 0, 800, 600) << 1 << QPoint(276, 173);
        QTest::newRow("1280x1024 at scale 2") << QRect(0, 0, 1280, 1024) << 2 << QPoint(116, 85);
        QTest::newRow("1024x768 at scale 2") << QRect(0, 0, 1024, 768) << 2 << QPoint(-6, -21);
        QTest::newRow("500x1024, too narrow only") << QRect(0, 0, 500, 1024) << 1 << QPoint(-12, 279);
        QTest::newRow("a screen to the right") << QRect(1280, 0, 1920, 1080) << 1 << QPoint(1280, 279);
        QTest::newRow("a screen below, at scale 2") << QRect(0, 1024, 2560, 1440) << 2 << QPoint(512, 512);
    }
    void placement() {
        QFETCH(QRect, screen);
        QFETCH(int, scale);
        QFETCH(QPoint, expected);
        const QSize frame(524, 427);  // 522 x 406 in a frame of 1 pixel and a title of 20
        const QRect available(screen.topLeft() / scale, screen.size() / scale);
        QCOMPARE(ui::FitOnScreen(ui::kFormPosition, frame, available), expected);
    }

    void windowIsPlacedOnItsScreen() {
        auto form = std::make_unique<Form>();
        QVERIFY(Open(*form));
        QScreen* screen = QGuiApplication::screenAt(ui::kFormPosition);
        if (!screen) screen = form->screen();
        const QRect available = screen->availableGeometry();
        QCOMPARE(form->pos(), ui::FitOnScreen(ui::kFormPosition, form->frameGeometry().size(), available));
        if (form->frameGeometry().width() <= available.width() && form->frameGeometry().height() <= available.height())
            QVERIFY(available.contains(form->frameGeometry()));
    }

    // The pictures are drawn for the screens' device pixel ratio, not enlarged from
    // a smaller one: at 2 they have twice the pixels each way, and detail of their own.
    void picturesAtRatio_data() {
        QTest::addColumn<qreal>("ratio");
        QTest::newRow("1") << qreal(1);
        QTest::newRow("2") << qreal(2);
    }
    void picturesAtRatio() {
        QFETCH(qreal, ratio);
        const std::pair<QImage, QSize> pictures[] = {
            {ui::HeaderPicture(ratio), QSize(522, 57)},
            {ui::StatusStripPicture(ratio), QSize(522, 26)},
            {ui::NavButtonPicture("NEXT", ui::ButtonLook::Rest, ratio), QSize(80, 36)},
            {ui::HelpPicture(ui::ButtonLook::Hover, ratio), QSize(30, 30)},
            {ui::MethodIcon(2, ratio), QSize(32, 32)},
            {ui::LockPicture(16, ratio), QSize(16, 16)},
        };
        for (const auto& [picture, size] : pictures) {
            QCOMPARE(picture.devicePixelRatio(), ratio);
            QCOMPARE(picture.deviceIndependentSize().toSize(), size);
            QCOMPARE(picture.size(), size * ratio);
            if (ratio > 1) {
                const QImage enlarged = picture.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                                            .scaled(picture.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
                QVERIFY(enlarged.convertToFormat(picture.format()) != picture);
            }
        }
        // A picture button keeps its size in the window's pixels.
        PictureButton button;
        button.setPic(ui::NavButtonPicture("NEXT", ui::ButtonLook::Rest, ratio));
        QCOMPARE(button.size(), QSize(80, 36));
    }

    // The notes on the Clean page and the Add filter dialog's labels are in the
    // window's font (the notes in its condensed face), upright, and whole: a text
    // too long for one line wraps, and the dialog's controls still lie inside it
    // without covering one another. At the window's font each note keeps clear of
    // the row below it.
    void labelsAreReadable() {
        auto form = std::make_unique<Form>();
        QVERIFY(Open(*form));
        const QFont font = ui::WindowFont();
        AddFilterDialog* dialog = form->addFilterDialog;
        CleanPage* page = form->cleanPage;
        for (QLabel* label : {page->folderNote(), page->recycleNote(), page->deleteNote(), dialog->maskLabel(),
                              dialog->descriptionLabel()}) {
            const bool note = label->parentWidget() == page;
            QVERIFY2(label->font().family() == (note ? QString("DejaVu Sans Condensed") : font.family()),
                     qPrintable(label->text()));
            QCOMPARE(label->font().pixelSize(), font.pixelSize());
            QVERIFY(!label->font().italic());
            QCOMPARE(label->font().stretch(), note ? int(QFont::Condensed) : font.stretch());
            QVERIFY2(label->height() >= label->heightForWidth(label->width()), qPrintable(label->text()));
            QVERIFY(label->parentWidget()->rect().contains(label->geometry()));
        }
        QCOMPARE(page->deleteNote()->pos(), QPoint(72, 40));
        // The icon and the radio button of the next method, the folder's edit.
        const std::pair<QLabel*, int> nextRow[] = {
            {page->deleteNote(), 56}, {page->recycleNote(), 96}, {page->folderNote(), 144}};
        for (const auto& [label, below] : nextRow)
            QVERIFY2(label->geometry().bottom() < below, qPrintable(label->text()));
        QCOMPARE(dialog->size(), QSize(300, 142));
        const QWidget* controls[] = {dialog->maskLabel(), dialog->maskEdit(), dialog->descriptionLabel(),
                                     dialog->descriptionEdit(), dialog->okButton()};
        for (size_t i = 0; i + 1 < std::size(controls); ++i)
            QVERIFY2(controls[i]->geometry().bottom() < controls[i + 1]->geometry().top(),
                     qPrintable(controls[i + 1]->objectName()));
        QCOMPARE(dialog->okButton()->geometry().top(), dialog->cancelButton()->geometry().top());
        QVERIFY(dialog->rect().contains(dialog->cancelButton()->geometry()));
    }

    // A mask its column cuts shows whole in a tooltip; one that fits shows none.
    void clippedMaskShowsWholeInTooltip() {
        auto form = std::make_unique<Form>();
        QVERIFY(Open(*form));
        form->pages->setCurrentIndex(kFiltersPage);
        QTreeWidget* list = form->filtersPage->filterList();
        const auto tip = [&](int row, int column) {
            const QRect cell = list->visualRect(list->model()->index(row, column));
            QHelpEvent help(QEvent::ToolTip, cell.center(), list->viewport()->mapToGlobal(cell.center()));
            QApplication::sendEvent(list->viewport(), &help);
            return QToolTip::isVisible() ? QToolTip::text() : QString();
        };
        QCOMPARE(tip(0, 0), QString());  // "*.tmp"
        QCOMPARE(tip(0, 1), QString());
        QCOMPARE(list->topLevelItem(14)->text(0), QString("system.1st"));
        QCOMPARE(tip(14, 0), QString("system.1st"));
    }

    // Every refusal shows its information box and leaves the page where it was.
    void navigationRefusals_data() {
        QTest::addColumn<int>("step");
        QTest::addColumn<QString>("text");
        QTest::newRow("drives") << 0 << "Please select at least one drive or folder to clean.";
        QTest::newRow("filters") << 1 << "Please select at least one type of junk files to clean.";
        QTest::newRow("files") << 2 << "Please click \"Scan Now!\" button to search junk files.";
        QTest::newRow("clean") << 3 << "Please click \"Clean Now!\" button to remove junk files.";
    }
    void navigationRefusals() {
        QFETCH(int, step);
        QFETCH(QString, text);
        auto form = std::make_unique<Form>();
        QVERIFY(Open(*form));
        form->ticked = {"/tmp"};
        while (form->run.wizardStep < step) {
            form->run.scanDone = true;
            Click(form->nextButton);
        }
        QCOMPARE(form->run.wizardStep, step);
        QVERIFY(boxes.empty());
        const QString caption = form->stepCaption->text();
        form->ticked.clear();
        form->filtersPage->ClearAll();
        form->run.scanDone = false;
        Click(form->nextButton);
        QCOMPARE(boxes.size(), size_t(1));
        QCOMPARE(boxes[0].icon, QMessageBox::Information);
        QCOMPARE(boxes[0].title, QString("Information"));
        QCOMPARE(boxes[0].text, text);
        QCOMPARE(form->pages->currentIndex(), step);
        QCOMPARE(form->stepCaption->text(), caption);
    }

    void walkThroughThePages() {
        auto form = std::make_unique<Form>();
        QVERIFY(Open(*form));
        form->ticked = {"/tmp"};
        Click(form->nextButton);
        QCOMPARE(form->pages->currentIndex(), 1);
        QCOMPARE(form->stepCaption->text(), QString("Select type of junk files to clean..."));
        QVERIFY(form->backButton->isVisible());

        // Next on Filters empties the files list even when it then goes on.
        FoundFiles one(1);
        one[0].name = "a.tmp";
        form->filesPage->filesModel()->Append(one);
        Click(form->nextButton);
        QCOMPARE(form->pages->currentIndex(), 2);
        QCOMPARE(form->filesPage->filesModel()->rowCount(), 0);

        // Back from Files leaves FINISH ignoring presses: the window stays open.
        Click(form->backButton);
        QCOMPARE(form->pages->currentIndex(), 1);
        Click(form->finishButton);
        QVERIFY(form->isVisible());

        Click(form->backButton);
        QCOMPARE(form->pages->currentIndex(), 0);
        QCOMPARE(form->stepCaption->text(), QString("Select drives to clean..."));
        QVERIFY(form->backButton->isHidden());
        QVERIFY(form->run.selectedPaths.empty());

        // Through to the Result page with the run's flags set by hand.
        Click(form->nextButton);
        Click(form->nextButton);
        form->run.scanDone = true;
        Click(form->nextButton);
        QCOMPARE(form->pages->currentIndex(), 3);
        form->run.cleanDone = true;
        Click(form->nextButton);
        QCOMPARE(form->pages->currentIndex(), 4);
        QCOMPARE(form->stepCaption->text(), QString("Report"));
        Click(form->nextButton);  // ignored on the last page
        QCOMPARE(form->pages->currentIndex(), 4);
        QVERIFY(boxes.empty());

        Click(form->finishButton);
        QVERIFY(!form->isVisible());
    }

    // Alt+N, Alt+B and Alt+F act as NEXT, BACK and FINISH by a click's rules: the
    // same refusals, nothing from a hidden BACK or an unavailable NEXT or FINISH.
    void altKeysNavigate() {
        auto form = std::make_unique<Form>();
        QVERIFY(Open(*form));
        form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
        const auto alt = [&](Qt::Key key) { QTest::keyClick(form.get(), key, Qt::AltModifier); };
        alt(Qt::Key_B);  // BACK is hidden on the first page
        QCOMPARE(form->pages->currentIndex(), int(kDrivesPage));
        QVERIFY(boxes.empty());
        alt(Qt::Key_N);
        QCOMPARE(Texts(), QStringList{"Please select at least one drive or folder to clean."});
        QCOMPARE(form->pages->currentIndex(), int(kDrivesPage));
        form->ticked = {"/tmp"};
        for (int page = kDrivesPage; page < kResultPage; ++page) {
            form->run.scanDone = form->run.cleanDone = true;
            alt(Qt::Key_N);
            QCOMPARE(form->pages->currentIndex(), page + 1);
        }
        alt(Qt::Key_N);  // NEXT is unavailable on the last page
        QCOMPARE(form->pages->currentIndex(), int(kResultPage));
        alt(Qt::Key_B);
        QCOMPARE(form->pages->currentIndex(), int(kCleanPage));
        alt(Qt::Key_F);  // FINISH is unavailable after Back from the last page
        QVERIFY(form->isVisible());
        alt(Qt::Key_N);
        alt(Qt::Key_F);
        QVERIFY(!form->isVisible());
        QCOMPARE(boxes.size(), size_t(1));
    }

    // The picture buttons are push buttons to a screen reader, named by what they do.
    void buttonsHaveAccessibleNames() {
        auto form = std::make_unique<Form>();
        QVERIFY(Open(*form));
        const std::pair<PictureButton*, QString> named[] = {
            {form->backButton, "Back"}, {form->nextButton, "Next"}, {form->finishButton, "Finish"}, {form->helpButton, "Help"}};
        for (const auto& [button, name] : named) {
            QAccessibleInterface* a = QAccessible::queryAccessibleInterface(button);
            QVERIFY(a);
            QCOMPARE(a->role(), QAccessible::Button);
            QCOMPARE(a->text(QAccessible::Name), name);
            QVERIFY(!a->text(QAccessible::Description).isEmpty());
        }
        // Pressed through the screen reader: the same handler and refusal as a click.
        QAccessibleInterface* next = QAccessible::queryAccessibleInterface(form->nextButton);
        QVERIFY(next->actionInterface());
        QCOMPARE(next->actionInterface()->actionNames(), QStringList{QAccessibleActionInterface::pressAction()});
        next->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QCOMPARE(Texts(), QStringList{"Please select at least one drive or folder to clean."});
        form->nextButton->setEnabledFlag(false);
        QVERIFY(next->state().disabled);
        next->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QCOMPARE(boxes.size(), size_t(1));
    }

    // The navigation buttons never take the focus and no key moves the wizard.
    void keysDoNotNavigate() {
        auto form = std::make_unique<Form>();
        QVERIFY(Open(*form));
        form->ticked = {"/tmp"};
        QVERIFY(!qobject_cast<PictureButton*>(QApplication::focusWidget()));
        for (int key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space, Qt::Key_Right, Qt::Key_PageDown})
            QTest::keyClick(form.get(), Qt::Key(key));
        QCOMPARE(form->pages->currentIndex(), 0);
        QVERIFY(boxes.empty());
    }

    void helpWithoutFileShowsErrorBox() {
        auto form = std::make_unique<Form>();
        QVERIFY(Open(*form));
        Click(form->helpButton);
        const std::string path = JoinPath(platform::ExecutableFolder(), "Tarnwell.html");
        QCOMPARE(boxes.size(), size_t(1));
        QCOMPARE(boxes[0].icon, QMessageBox::Critical);
        QCOMPARE(boxes[0].title, QString("Tarnwell"));
        QCOMPARE(boxes[0].text, QString::fromStdString("Unable to open help file " + path + "."));
    }

    // The page goes to xdg-open, whose end is watched without waiting for it: a
    // missing file, a missing xdg-open and one that finds nothing to show the page
    // with (exit status 3) give the error box; one that manages gives none.
    void helpFailures_data() {
        QTest::addColumn<bool>("file");
        QTest::addColumn<QString>("handler");  // the stub xdg-open's exit status; empty: none on PATH
        QTest::addColumn<bool>("fails");
        QTest::addColumn<QString>("says");  // the box's text before the path
        QTest::newRow("no help file") << false << "0" << true << "Unable to open help file ";
        QTest::newRow("no xdg-open") << true << "" << true << "No program to show the help page is installed: open ";
        QTest::newRow("nothing handles HTML") << true << "3" << true
                                              << "No program to show the help page is installed: open ";
        QTest::newRow("handler failed") << true << "1" << true << "Unable to open help file ";
        QTest::newRow("shown") << true << "0" << false << "";
    }
    void helpFailures() {
        QFETCH(bool, file);
        QFETCH(QString, handler);
        QFETCH(bool, fails);
        QFETCH(QString, says);
        QTemporaryDir dir;
        const QString help = dir.path() + "/Tarnwell.html";
        if (file) QVERIFY(QFile(help).open(QIODevice::WriteOnly));
        const QString ran = dir.path() + "/ran";
        if (!handler.isEmpty()) {
            QFile fake(dir.path() + "/xdg-open");
            QVERIFY(fake.open(QIODevice::WriteOnly));
            fake.write(("#!/bin/sh\n: > '" + ran + "'\nexit " + handler + "\n").toUtf8());
            fake.close();
            fake.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        const QByteArray oldPath = qgetenv("PATH");
        qputenv("PATH", dir.path().toLocal8Bit());
        QObject owner;
        QPointer<QProcess> process;
        ui::Guarded([&] { process = ui::OpenHelpFile(help.toStdString(), &owner); });  // as the help button runs it
        qputenv("PATH", oldPath);
        QTRY_VERIFY(process.isNull());  // its end has been seen
        QCOMPARE(QFile::exists(ran), !handler.isEmpty() && file);
        QCOMPARE(boxes.size(), size_t(fails ? 1 : 0));
        if (fails) {
            QCOMPARE(boxes[0].icon, QMessageBox::Critical);
            QCOMPARE(boxes[0].title, QString("Tarnwell"));
            QVERIFY2(boxes[0].text.startsWith(says + help), qPrintable(boxes[0].text));
        }
    }

    // The help file goes to xdg-open as one argument, blanks and quotes included.
    void helpHandsPathToDesktopAsOneArgument() {
        QTemporaryDir dir;
        const QString bin = dir.path() + "/bin";
        QVERIFY(QDir().mkpath(bin));
        const QString log = dir.path() + "/args";
        QFile fake(bin + "/xdg-open");
        QVERIFY(fake.open(QIODevice::WriteOnly));
        fake.write(("#!/bin/sh\nprintf '%s|' \"$#\" \"$@\" > '" + log + ".tmp'; mv '" + log + ".tmp' '" + log + "'\n")
                       .toUtf8());
        fake.close();
        fake.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        const QString help = dir.path() + "/my docs; $(touch x)/Tarnwell.html";
        QVERIFY(QDir().mkpath(QFileInfo(help).path()));
        QFile(help).open(QIODevice::WriteOnly);
        const QByteArray oldPath = qgetenv("PATH");
        qputenv("PATH", bin.toLocal8Bit() + ":" + oldPath);
        QObject owner;
        ui::OpenHelpFile(help.toStdString(), &owner);
        qputenv("PATH", oldPath);
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(log), 5000);
        QFile got(log);
        QVERIFY(got.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(got.readAll()), "1|" + help + "|");
    }

    // Binding shows the stored options and leaves config as it was, also for a
    // method the page cannot show.
    void optionBinding_data() {
        QTest::addColumn<int>("method");
        QTest::addColumn<QString>("selected");
        QTest::newRow("delete") << 0 << "deleteRadio";
        QTest::newRow("trash") << 1 << "recycleRadio";
        QTest::newRow("folder") << 2 << "folderRadio";
        QTest::newRow("unknown") << 7 << "deleteRadio";
    }
    void optionBinding() {
        QFETCH(int, method);
        QFETCH(QString, selected);
        Config stored{"/opt/tw/", method, "/srv/junk yard", false, true, true};
        QCOMPARE(SaveSettings(stored), std::string());
        auto form = std::make_unique<Form>();
        QVERIFY(Open(*form));
        QVERIFY2(boxes.empty(), qPrintable(Texts().join("; ")));
        CleanPage* page = form->cleanPage;
        QVERIFY(page->findChild<QRadioButton*>(selected)->isChecked());
        QVERIFY(!page->skipCheck()->isChecked());
        QVERIFY(page->cleanRecycleBinCheck()->isChecked());
        QCOMPARE(form->config.wintemp, true);  // no control shows it; kept as read
        QCOMPARE(page->junkFolderEdit()->text(), QString("/srv/junk yard"));
        QCOMPARE(form->config.method, method);
        QCOMPARE(form->config.skip, false);
        QCOMPARE(form->config.folder, stored.folder);
        form->close();
        LoadedSettings loaded = LoadSettings();
        QCOMPARE(loaded.problems, std::string());
        const Config& back = loaded.config;
        QCOMPARE(back.method, method);
        QCOMPARE(back.wintemp, true);
    }

    // Every change reaches config at once and the store at close; a cancelled
    // browse changes nothing, a confirmed one shows the folder and takes it.
    void optionChangesAreSaved() {
        auto form = std::make_unique<Form>();
        QVERIFY(Open(*form));
        CleanPage* page = form->cleanPage;
        QCOMPARE(form->config.method, int(kMoveToRecycleBin));  // first start
        QVERIFY(page->recycleRadio()->isChecked());
        QVERIFY(page->skipCheck()->isChecked());
        QVERIFY(page->cleanRecycleBinCheck()->isChecked());
        const std::string defaultFolder = form->config.folder;
        QCOMPARE(defaultFolder, JoinPath(platform::DataHome(), "Corvenhall/Tarnwell/save"));

        page->folderRadio()->click();
        QCOMPARE(form->config.method, int(kMoveToFolder));
        page->skipCheck()->click();
        page->cleanRecycleBinCheck()->click();
        QCOMPARE(form->config.skip, false);
        QCOMPARE(form->config.recycle, false);

        page->chooseJunkFolder = [](QWidget*) { return QString(); };  // cancelled
        page->browseButton()->click();
        QCOMPARE(form->config.folder, defaultFolder);
        page->chooseJunkFolder = [](QWidget*) { return QString("/media/old stuff"); };
        page->browseButton()->click();
        QCOMPARE(page->junkFolderEdit()->text(), QString("/media/old stuff"));
        QCOMPARE(form->config.folder, std::string("/media/old stuff"));
        form->close();

        auto again = std::make_unique<Form>();
        QVERIFY(Open(*again));
        QVERIFY(again->cleanPage->folderRadio()->isChecked());
        QVERIFY(!again->cleanPage->skipCheck()->isChecked());
        QVERIFY(!again->cleanPage->cleanRecycleBinCheck()->isChecked());
        QCOMPARE(again->cleanPage->junkFolderEdit()->text(), QString("/media/old stuff"));
    }

    // The age limit sits between Clear All and Scan Now! without moving the
    // specified controls; it shows the stored limit, and every change reaches
    // config at once and the store at close.
    void olderThanSpinBox() {
        Config stored{"/opt/tw/", 1, "/srv/junk", true, true, true, 5000};
        QCOMPARE(SaveSettings(stored), std::string());
        auto form = std::make_unique<Form>();
        QVERIFY(Open(*form));
        FilesPage* page = form->filesPage;
        QCOMPARE(page->filesView()->geometry(), QRect(8, 8, 385, 249));
        QCOMPARE(page->fileActions()->geometry(), QRect(400, 8, 113, 249));
        const QRect buttons[] = {{22, 40, 75, 25}, {22, 72, 75, 25}, {22, 120, 75, 25}, {22, 152, 75, 25}};
        QPushButton* specified[] = {page->checkAllFilesButton(), page->clearAllFilesButton(), page->scanButton(),
                                    page->stopButton()};
        const QRect spin = page->olderThanBox()->geometry();
        QCOMPARE(page->olderThanBox()->parentWidget(), page->fileActions());
        QVERIFY(QRect(0, CaptionPanel::kBarHeight, 113, 249 - CaptionPanel::kBarHeight).contains(spin));
        for (size_t i = 0; i < std::size(specified); ++i) {
            QCOMPARE(specified[i]->geometry(), buttons[i]);
            QVERIFY(!spin.intersects(buttons[i]));
        }
        QVERIFY(spin.bottom() < buttons[2].top() && spin.top() > buttons[1].bottom());
        // A limit beyond what the box shows by default is shown as stored, and kept.
        QCOMPARE(page->olderThanBox()->text(), QString("Older than 5000 days"));
        QCOMPARE(form->config.minage, 5000u);

        page->olderThanBox()->setFocus();
        page->olderThanBox()->selectAll();
        QTest::keyClicks(page->olderThanBox(), "12");
        QCOMPARE(form->config.minage, 12u);
        QCOMPARE(page->olderThanBox()->text(), QString("Older than 12 days"));
        page->olderThanBox()->setValue(1);
        QCOMPARE(page->olderThanBox()->text(), QString("Older than 1 day"));
        QTest::keyClick(page->olderThanBox(), Qt::Key_Down);
        QCOMPARE(form->config.minage, 0u);
        QCOMPARE(page->olderThanBox()->text(), QString("Any age"));
        QTest::keyClick(page->olderThanBox(), Qt::Key_Up);
        QTest::keyClick(page->olderThanBox(), Qt::Key_Up);
        QCOMPARE(form->config.minage, 2u);
        form->close();
        LoadedSettings loaded = LoadSettings();
        QCOMPARE(loaded.problems, std::string());
        const Config& back = loaded.config;
        QCOMPARE(back.minage, 2u);
        QCOMPARE(back.folder, stored.folder);
    }

    // A folder typed into the edit is the junk folder once editing ends: by Enter,
    // by leaving the edit, or by closing the window with the edit still in hand.
    void typedFolderIsTaken_data() {
        QTest::addColumn<QString>("end");
        QTest::newRow("enter") << "enter";
        QTest::newRow("leave") << "leave";
        QTest::newRow("close") << "close";
    }
    void typedFolderIsTaken() {
        QFETCH(QString, end);
        auto form = std::make_unique<Form>();
        QVERIFY(Open(*form));
        form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
        form->pages->setCurrentIndex(kCleanPage);
        CleanPage* page = form->cleanPage;
        const std::string before = form->config.folder;
        page->junkFolderEdit()->setFocus();
        QTest::keyClick(page->junkFolderEdit(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(page->junkFolderEdit(), "/srv/junk yard");
        QCOMPARE(form->config.folder, before);  // still being typed
        if (end == "enter") QTest::keyClick(page->junkFolderEdit(), Qt::Key_Return);
        if (end == "leave") page->skipCheck()->setFocus();
        if (end != "close") QCOMPARE(form->config.folder, std::string("/srv/junk yard"));
        form->close();
        LoadedSettings loaded = LoadSettings();
        QCOMPARE(loaded.problems, std::string());
        const Config& saved = loaded.config;
        QCOMPARE(saved.folder, std::string("/srv/junk yard"));
    }

    void cleanPageTabOrder() {
        auto form = std::make_unique<Form>();
        QVERIFY(Open(*form));
        CleanPage* p = form->cleanPage;
        QWidget* order[] = {p->deleteRadio(),    p->recycleRadio(), p->folderRadio(),    p->skipCheck(),
                            p->junkFolderEdit(), p->browseButton(), p->cleanNowButton(), p->cleanRecycleBinCheck()};
        auto nextTabStop = [](QWidget* w) {
            do w = w->nextInFocusChain();
            while (!(w->focusPolicy() & Qt::TabFocus));
            return w;
        };
        for (size_t i = 0; i + 1 < std::size(order); ++i) QCOMPARE(nextTabStop(order[i]), order[i + 1]);
        QCOMPARE(p->browseButton()->accessibleName(), QString("Choose the junk folder"));
        QCOMPARE(p->junkFolderEdit()->accessibleName(), QString("Junk folder"));
        QCOMPARE(form->filesPage->olderThanBox()->accessibleName(), QString("Older than (days)"));
    }

    // Tab reaches every control of each page, then the picture buttons, which
    // show a focus mark and take Space like a button; F1 opens the help.
    void tabReachesEveryControl() {
        auto form = std::make_unique<Form>();
        QVERIFY(Open(*form));
        form->ticked = {"/tmp"};
        QApplication::setActiveWindow(form.get());
        for (int page = 0; page < 5; ++page) {
            form->pages->setCurrentIndex(page);
            form->backButton->setVisible(page > 0);
            QWidget* current = form->pages->currentWidget();
            QSet<QWidget*> wanted;
            for (QWidget* w : current->findChildren<QWidget*>())
                if (w->isVisibleTo(form.get()) && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus) &&
                    !w->focusProxy() && !qobject_cast<QRadioButton*>(w))
                    wanted.insert(w);
            for (QWidget* w : {static_cast<QWidget*>(form->nextButton), static_cast<QWidget*>(form->finishButton),
                               static_cast<QWidget*>(form->helpButton)})
                wanted.insert(w);
            if (page > 0) wanted.insert(form->backButton);
            QSet<QWidget*> reached;
            form->nextButton->setFocus();
            for (int step = 0; step < 60 && QApplication::focusWidget(); ++step) {
                reached.insert(QApplication::focusWidget());
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            }
            for (QWidget* want : wanted)
                QVERIFY2(reached.contains(want), qPrintable(QString("page %1: %2").arg(page).arg(want->objectName())));
        }
        form->pages->setCurrentIndex(0);
        form->backButton->hide();
        form->nextButton->setFocus();
        QVERIFY(form->nextButton->hasFocus());
        const QImage marked = form->nextButton->grab().toImage();
        form->nextButton->clearFocus();
        QVERIFY(form->nextButton->grab().toImage() != marked);  // the mark goes with the focus
        form->nextButton->setFocus();
        QTest::keyClick(form->nextButton, Qt::Key_Space);
        QCOMPARE(form->pages->currentIndex(), 1);
        QTest::keyClick(form.get(), Qt::Key_F1);
        QCOMPARE(boxes.size(), size_t(1));  // no help file beside the test: the error box says so
    }

    void filtersPageEditsAndKeepsRows() {
        auto form = std::make_unique<Form>();
        QVERIFY(Open(*form));
        FiltersPage* page = form->filtersPage;
        QTreeWidget* list = page->filterList();
        QCOMPARE(list->topLevelItem(0)->text(0), QString("*.tmp"));
        QCOMPARE(list->topLevelItem(48)->text(1), QString("Dump files (potential junk files)"));
        QVERIFY(page->AnyTicked());

        // Cancel adds nothing; the texts stay for the next opening.
        RunModal(form->addFilterDialog, "*.junk", "Junk files", form->addFilterDialog->cancelButton());
        page->addFilterButton()->click();
        QCOMPARE(list->topLevelItemCount(), 49);
        RunModal(form->addFilterDialog, QString(), QString(), nullptr);  // title-bar close
        page->addFilterButton()->click();
        QCOMPARE(list->topLevelItemCount(), 49);
        RunModal(form->addFilterDialog, QString(), QString(), form->addFilterDialog->okButton());
        page->addFilterButton()->click();
        RunModal(form->addFilterDialog, QString(), QString(), form->addFilterDialog->okButton());
        page->addFilterButton()->click();
        QCOMPARE(list->topLevelItemCount(), 51);
        QCOMPARE(list->topLevelItem(50)->text(0), QString("*.junk"));
        QCOMPARE(list->topLevelItem(50)->text(1), QString("Junk files"));
        QCOMPARE(list->topLevelItem(50)->checkState(0), Qt::Checked);

        // Delete with nothing selected does nothing; with a row selected removes it.
        list->clearSelection();
        page->deleteFilterButton()->click();
        QCOMPARE(list->topLevelItemCount(), 51);
        list->setCurrentItem(list->topLevelItem(0));
        page->deleteFilterButton()->click();
        QCOMPARE(list->topLevelItemCount(), 50);
        QCOMPARE(list->topLevelItem(0)->text(0), QString("*.~*"));
        page->deleteFilterButton()->click();  // a second press takes no neighbour along
        QCOMPARE(list->topLevelItemCount(), 50);

        page->clearAllButton()->click();
        QVERIFY(!page->AnyTicked());
        page->checkAllButton()->click();
        for (int i = 0; i < list->topLevelItemCount(); ++i) QCOMPARE(list->topLevelItem(i)->checkState(0), Qt::Checked);
        list->topLevelItem(3)->setCheckState(0, Qt::Unchecked);
        form->close();

        // The rows come back as they were at the close, every one ticked.
        auto again = std::make_unique<Form>();
        QVERIFY(Open(*again));
        QTreeWidget* list2 = again->filtersPage->filterList();
        QCOMPARE(list2->topLevelItemCount(), 49);  // the two equal rows are one line
        QCOMPARE(list2->topLevelItem(0)->text(0), QString("*.~*"));
        QCOMPARE(list2->topLevelItem(48)->text(0), QString("*.junk"));
        for (int i = 0; i < list2->topLevelItemCount(); ++i) QCOMPARE(list2->topLevelItem(i)->checkState(0), Qt::Checked);
    }

    // The list's context menu adds the Linux junk masks and puts back deleted
    // defaults: each only what the list lacks, at its end and ticked, without a
    // question; Delete filter takes an added row back, and the close keeps them.
    void filtersMenuAddsWhatIsMissing() {
        auto form = std::make_unique<Form>();
        QVERIFY(Open(*form));
        FiltersPage* page = form->filtersPage;
        QTreeWidget* list = page->filterList();
        const auto masks = [&] {
            QStringList out;
            for (int i = 0; i < list->topLevelItemCount(); ++i) out << list->topLevelItem(i)->text(0);
            return out;
        };
        const auto run = [&](const char* name) {
            std::unique_ptr<QMenu> menu(page->ListMenu());
            for (QAction* a : menu->actions())
                if (a->objectName() == QLatin1String(name)) a->trigger();
        };
        for (const char* gone : {"*.tmp", "optlog.txt", "*.dmp"}) {
            list->setCurrentItem(list->findItems(gone, Qt::MatchExactly, 0).value(0));
            page->deleteFilterButton()->click();
        }
        QCOMPARE(list->topLevelItemCount(), 46);
        list->topLevelItem(0)->setCheckState(0, Qt::Unchecked);

        run("addLinuxJunk");
        QCOMPARE(list->topLevelItemCount(), 46 + int(LinuxJunkFilters().size()));
        for (size_t i = 0; i < LinuxJunkFilters().size(); ++i) {
            const QTreeWidgetItem* row = list->topLevelItem(46 + int(i));
            QCOMPARE(row->text(0), QString::fromStdString(LinuxJunkFilters()[i].mask));
            QCOMPARE(row->text(1), QString::fromStdString(LinuxJunkFilters()[i].description));
            QCOMPARE(row->checkState(0), Qt::Checked);
        }
        QCOMPARE(list->topLevelItem(0)->checkState(0), Qt::Unchecked);  // the rows there are left as they were
        run("addLinuxJunk");  // nothing more to add
        QCOMPARE(list->topLevelItemCount(), 46 + int(LinuxJunkFilters().size()));

        list->setCurrentItem(list->topLevelItem(list->topLevelItemCount() - 1));
        page->deleteFilterButton()->click();  // Delete filter takes an added row back
        const QStringList before = masks();
        const QStringList restored = before + QStringList{"*.tmp", "optlog.txt", "*.dmp"};
        run("restoreDefaults");
        QCOMPARE(masks(), restored);
        QCOMPARE(list->topLevelItem(list->topLevelItemCount() - 1)->text(1), QString("Dump files (potential junk files)"));
        run("restoreDefaults");
        QCOMPARE(masks(), restored);
        QVERIFY(boxes.empty());
        form->close();

        auto again = std::make_unique<Form>();
        QVERIFY(Open(*again));
        QCOMPARE(again->filtersPage->Entries().size(), size_t(before.size() + 3));
    }

    void filtersListIsReadOnlyAndUnsorted() {
        auto form = std::make_unique<Form>();
        QVERIFY(Open(*form));
        QTreeWidget* list = form->filtersPage->filterList();
        QCOMPARE(list->columnWidth(0), 80);
        QCOMPARE(list->columnWidth(1), 280);
        QCOMPARE(list->editTriggers(), QAbstractItemView::NoEditTriggers);
        QVERIFY(!list->isSortingEnabled());
        QCOMPARE(list->selectionBehavior(), QAbstractItemView::SelectRows);
        QCOMPARE(list->selectionMode(), QAbstractItemView::SingleSelection);
    }

    // Each opening of Add filter puts the keyboard focus into the mask, whichever
    // button had it when the dialog closed last; the texts stay.
    void addFilterFocusesTheMask() {
        auto form = std::make_unique<Form>();
        QVERIFY(Open(*form));
        AddFilterDialog* dialog = form->addFilterDialog;
        QWidget* focused = nullptr;
        const auto open = [&](QPushButton* press) {
            QTimer::singleShot(0, dialog, [&, press] {
                focused = dialog->focusWidget();
                press->setFocus(Qt::MouseFocusReason);  // pressed with the mouse, it keeps the focus
                press->click();
            });
            form->filtersPage->addFilterButton()->click();
        };
        dialog->maskEdit()->setText("*.old");
        open(dialog->cancelButton());
        QCOMPARE(focused, dialog->maskEdit());
        dialog->cancelButton()->setFocus(Qt::MouseFocusReason);  // where a window system leaves it
        open(dialog->okButton());
        QCOMPARE(focused, dialog->maskEdit());
        dialog->okButton()->setFocus(Qt::MouseFocusReason);
        open(dialog->cancelButton());
        QCOMPARE(focused, dialog->maskEdit());
        QCOMPARE(dialog->maskEdit()->text(), QString("*.old"));
    }

    void addFilterDialogKeys_data() {
        QTest::addColumn<QString>("focus");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("result");
        QTest::newRow("Enter in the mask") << "mask" << int(Qt::Key_Return) << int(AddFilterDialog::kOk);
        QTest::newRow("keypad Enter in the description") << "description" << int(Qt::Key_Enter) << int(AddFilterDialog::kOk);
        QTest::newRow("Enter on Ok") << "ok" << int(Qt::Key_Return) << int(AddFilterDialog::kOk);
        QTest::newRow("Enter on Cancel") << "cancel" << int(Qt::Key_Return) << int(AddFilterDialog::kCancel);
        QTest::newRow("Esc in the mask") << "mask" << int(Qt::Key_Escape) << int(AddFilterDialog::kCancel);
        QTest::newRow("close") << "mask" << 0 << int(AddFilterDialog::kCancel);
    }
    // Enter is Ok (Cancel when it has the focus), Esc and the title bar's close are Cancel.
    void addFilterDialogKeys() {
        QFETCH(QString, focus);
        QFETCH(int, key);
        QFETCH(int, result);
        auto form = std::make_unique<Form>();
        QVERIFY(Open(*form));
        AddFilterDialog* dialog = form->addFilterDialog;
        QSignalSpy finished(dialog, &QDialog::finished);
        dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        QWidget* target = focus == "mask"          ? static_cast<QWidget*>(dialog->maskEdit())
                          : focus == "description" ? static_cast<QWidget*>(dialog->descriptionEdit())
                          : focus == "ok"          ? static_cast<QWidget*>(dialog->okButton())
                                                   : static_cast<QWidget*>(dialog->cancelButton());
        target->setFocus();
        if (key) QTest::keyClick(target, Qt::Key(key));
        else dialog->close();
        QCOMPARE(finished.count(), 1);
        QCOMPARE(finished.at(0).at(0).toInt(), result);
    }

    // Rows added by Add filter or the list's menu show selected; Ctrl+Z puts back
    // what Delete filter took while the page stays open.
    void filterRowsShownAndDeleteUndone() {
        auto form = std::make_unique<Form>();
        QVERIFY(Open(*form));
        FiltersPage* page = form->filtersPage;
        QTreeWidget* list = page->filterList();
        form->ticked = {"/tmp"};
        Click(form->nextButton);
        QCOMPARE(form->pages->currentIndex(), 1);
        const int before = list->topLevelItemCount();
        RunModal(form->addFilterDialog, "*.zzz", "Last", form->addFilterDialog->okButton());
        page->AddFilter();
        QCOMPARE(list->topLevelItemCount(), before + 1);
        QCOMPARE(list->currentItem(), list->topLevelItem(before));
        QVERIFY(list->currentItem()->isSelected());
        QVERIFY(list->viewport()->rect().intersects(list->visualItemRect(list->currentItem())));

        list->setCurrentItem(list->topLevelItem(2));
        const QString third = list->topLevelItem(2)->text(0);
        page->DeleteFilter();
        page->DeleteFilter();  // nothing selected: nothing more goes
        list->setCurrentItem(list->topLevelItem(0));
        const QString first = list->topLevelItem(0)->text(0);
        page->DeleteFilter();
        QCOMPARE(list->topLevelItemCount(), before - 1);
        QApplication::setActiveWindow(form.get());
        list->setFocus();
        QTest::keyClick(list, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(list->topLevelItem(0)->text(0), first);
        QTest::keyClick(list, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(list->topLevelItem(2)->text(0), third);
        QCOMPARE(list->topLevelItemCount(), before + 1);
        list->setCurrentItem(list->topLevelItem(0));
        page->DeleteFilter();
        Click(form->backButton);  // leaving the page forgets what could be put back
        Click(form->nextButton);
        page->UndoDelete();
        QCOMPARE(list->topLevelItemCount(), before);
    }

    // A catalogue from another code page is no broken file: its rows show replacement
    // characters, and their bytes go to the scan and back into the file.
    void latin1CatalogueKeepsItsBytes() {
        QVERIFY(QDir().mkpath(QFileInfo(DataFile()).path()));
        const QByteArray latin1("[filters]\r\n*.\xE9t\xE9=caf\xE9\r\n");
        QFile file(DataFile());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(latin1);
        file.close();
        auto form = std::make_unique<Form>();
        QVERIFY(Open(*form));
        QVERIFY(boxes.empty());
        QTreeWidget* list = form->filtersPage->filterList();
        QCOMPARE(list->topLevelItemCount(), 1);
        QCOMPARE(list->topLevelItem(0)->text(0), QString::fromUtf8("*.\xEF\xBF\xBDt\xEF\xBF\xBD"));
        QCOMPARE(list->topLevelItem(0)->text(1), QString::fromUtf8("caf\xEF\xBF\xBD"));
        const auto rows = form->filtersPage->Entries();
        QCOMPARE(rows.at(0).mask, std::string("*.\xE9t\xE9"));
        QCOMPARE(rows.at(0).description, std::string("caf\xE9"));
        form->close();
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), latin1);
        QVERIFY(!QFile::exists(DataFile() + ".bad"));
    }

    // A catalogue that cannot be read is reported once and never overwritten.
    void unreadableCatalogueIsNotOverwritten() {
        QVERIFY(QDir().mkpath(QFileInfo(DataFile()).path()));
        QFile bad(DataFile());
        QVERIFY(bad.open(QIODevice::WriteOnly));
        static const char raw[] = "\x00\x01\x02 not a catalogue \xff\xfe";
        const QByteArray junk(raw, sizeof raw - 1);
        bad.write(junk);
        bad.close();
        auto form = std::make_unique<Form>();
        QVERIFY(Open(*form));
        QCOMPARE(boxes.size(), size_t(1));
        QCOMPARE(boxes[0].icon, QMessageBox::Critical);
        QVERIFY(boxes[0].text.endsWith('.'));
        QCOMPARE(form->filtersPage->filterList()->topLevelItemCount(), 49);  // the defaults, to work with
        form->close();
        form->close();  // a second close writes nothing twice
        QFile kept(DataFile() + ".bad");
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), junk);
        // The defaults were written in its place and load without a word.
        auto again = std::make_unique<Form>();
        QVERIFY(Open(*again));
        QCOMPARE(boxes.size(), size_t(1));
        QCOMPARE(again->filtersPage->filterList()->topLevelItemCount(), 49);
    }
};

QTEST_MAIN(MainWindowTest)
#include "main_window_ui_test.moc"
