// A run in the window, offscreen: the scan on its worker (rows, counters, the
// page's states, Stop, refusals, unreachable places), the clean by each method
// with its progress window and failures, the Trash measure and the report, a
// close in the middle of either, and one whole run driven through the pages.
#include <QAbstractButton>
#include <QApplication>
#include <QBrush>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QHelpEvent>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStyle>
#include <QTableView>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QToolTip>
#include <QUrl>

#include <sys/stat.h>

#include <functional>
#include <memory>
#include <set>

#include "clean/cleaner.h"
#include "platform/paths.h"
#include "scan/found_export.h"
#include "settings/filter_catalogue.h"
#include "settings/settings.h"
#include "support/fixture.h"
#include "support/ui_driver.h"
#include "window/controls/caption_panel.h"
#include "window/controls/clipped_text.h"
#include "window/controls/location_tree.h"
#include "window/controls/picture_button.h"
#include "window/dialogs/progress_window.h"
#include "window/found_files_model.h"
#include "window/main_window.h"
#include "window/message_box.h"
#include "window/pages/clean_page.h"
#include "window/pages/drives_page.h"
#include "window/pages/files_page.h"
#include "window/pages/filters_page.h"
#include "window/pages/result_page.h"

using namespace tarnwell;
using tarnwell::test::Click;
using tarnwell::test::Exists;
using tarnwell::test::Form;
using tarnwell::test::MakeDir;
using tarnwell::test::OpenOnFilesPage;
using tarnwell::test::ReadFile;
using tarnwell::test::TempDir;
using tarnwell::test::Trigger;
using tarnwell::test::WriteFile;

namespace {

QString Q(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

std::string HomeTrash() { return JoinPath(platform::DataHome(), "Trash"); }

// Puts `name` into the home trash as another program would.
void Trashed(const std::string& name, size_t bytes) {
    WriteFile(HomeTrash() + "/files/" + name, std::string(bytes, 'x'));
    WriteFile(HomeTrash() + "/info/" + name + ".trashinfo",
              "[Trash Info]\nPath=/elsewhere/" + name + "\nDeletionDate=2026-01-01T00:00:00\n");
}

// Files for one folder: name -> size.
void Files(const std::string& folder, std::initializer_list<std::pair<const char*, size_t>> files) {
    for (const auto& [name, size] : files) WriteFile(folder + "/" + name, std::string(size, 'j'));
}

// As root every file made here belongs to the system, which the skip rule leaves
// alone and the Files list leaves out of "Ticked:": give them to an ordinary user.
void OwnedByAUser(const std::string& tree) {
    if (test::IsRoot()) test::Shell("chown -R 65534 '" + tree + "'");
}

struct Row {
    QString file, path, size;
    Qt::CheckState check;
};

std::string Hex(const std::string& bytes) {
    std::string hex;
    for (unsigned char c : bytes) hex += "0123456789abcdef"[c >> 4], hex += "0123456789abcdef"[c & 15];
    return hex;
}

// A stand-in xdg-open that appends each argument it gets to `log`, one per line.
void FakeXdgOpen(const std::string& bin, const std::string& log) {
    WriteFile(bin + "/xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" + log + "'\n");
    chmod((bin + "/xdg-open").c_str(), 0700);
}

Row RowAt(const FoundFilesModel* m, int r) {
    return {m->index(r, 0).data().toString(), m->index(r, 1).data().toString(), m->index(r, 2).data().toString(),
            m->index(r, 0).data(Qt::CheckStateRole).value<Qt::CheckState>()};
}

}  // namespace

class RunTest : public QObject {
    Q_OBJECT

    std::vector<QString> boxes;
    std::vector<std::pair<QString, QString>> questions;  // text and the button that goes ahead
    bool answer = true;

    // A window that measures and empties the home trash only: never another file system's.
    static std::unique_ptr<Form> NewForm() {
        auto form = std::make_unique<Form>();
        form->trashMounts.emplace();
        return form;
    }
    // Both return whether the work ended in time, for the caller's QVERIFY.
    [[nodiscard]] static bool Scan(Form& form) {
        form.filesPage->scanButton()->click();
        return QTest::qWaitFor([&] { return !form.filesPage->Scanning(); }, 5000);
    }
    [[nodiscard]] static bool Clean(Form& form) {
        form.cleanPage->cleanNowButton()->click();
        return QTest::qWaitFor([&] { return !form.cleanPage->Cleaning(); }, 20000);
    }
    static int FindRow(const FoundFilesModel* m, const QString& file) {
        for (int r = 0; r < m->rowCount(); ++r)
            if (m->index(r, 0).data().toString() == file) return r;
        return -1;
    }

private slots:
    void init() {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        boxes.clear();
        // Every test starts from the default options and catalogue.
        QFile::remove(Q(SettingsStorePath()));
        QFile::remove(Q(LocalAppDataPath() + "/filters.dat"));
        QDir(Q(HomeTrash())).removeRecursively();
        ui::SetMessageBoxHook([this](QMessageBox::Icon, const QString&, const QString& text) { boxes.push_back(text); });
        questions.clear();
        answer = true;
        ui::SetQuestionHook([this](const QString& text, const QString& action) {
            questions.push_back({text, action});
            return answer;
        });
    }

    // Rows in the order found with their three texts and ticks, the counters in
    // the status strip, and the page switched off during the walk and on after it.
    void scanFillsTheListInBatches() {
        TempDir tree;
        Files(tree.path(), {{"top.tmp", 1023}, {"~old.tmp", 2047}, {"bad\xff.tmp", 0}, {"keep.txt", 5}});
        Files(tree / "sub", {{"deep.tmp", 1536000}});
        auto form = NewForm();
        QVERIFY(OpenOnFilesPage(*form, {tree.path()}, {"*.tmp", "~*.*"}));
        FilesPage* page = form->filesPage;

        page->scanButton()->click();
        // Until the worker's end arrives the walk is on: buttons off, navigation ignored.
        QVERIFY(page->Scanning());
        QVERIFY(!page->checkAllFilesButton()->isEnabled());
        QVERIFY(!page->clearAllFilesButton()->isEnabled());
        QVERIFY(!form->nextButton->Enabled());
        QVERIFY(!form->backButton->Enabled());
        QVERIFY(page->scanButton()->isEnabled() && page->stopButton()->isEnabled());
        Click(form->nextButton);
        page->scanButton()->click();  // a second Scan Now! during the walk is refused
        QTRY_VERIFY(!page->Scanning());
        QCOMPARE(form->pages->currentIndex(), int(kFilesPage));

        const FoundFilesModel* m = page->filesModel();
        QCOMPARE(m->rowCount(), 5);
        const QString top = Q(tree.path());
        // The folder's own files first, grouped by mask; listing order within a mask.
        std::set<QString> firstMask;
        for (int r = 0; r < 3; ++r) {
            firstMask.insert(RowAt(m, r).file);
            QCOMPARE(RowAt(m, r).path, top);
            QCOMPARE(RowAt(m, r).check, Qt::Checked);
        }
        QCOMPARE(firstMask, (std::set<QString>{"top.tmp", "~old.tmp", QString("bad") + QChar(0xFFFD) + ".tmp"}));
        QCOMPARE(RowAt(m, 3).file, QString("~old.tmp"));
        QCOMPARE(RowAt(m, 3).size, QString("1Kb"));
        QCOMPARE(RowAt(m, 4).file, QString("deep.tmp"));
        QCOMPARE(RowAt(m, 4).path, top + "/sub");
        QCOMPARE(RowAt(m, 4).size, QString("1500Kb"));
        QCOMPARE(RowAt(m, FindRow(m, "top.tmp")).size, QString("0Kb"));

        QCOMPARE(form->statusFolder->text(), QString("Finished!"));
        QCOMPARE(form->statusCount->text(), QString("Files found: 5"));
        QCOMPARE(form->statusSize->text(), QString("Files size: 1,505.00Kb"));
        QCOMPARE(form->run.filesFound, 5);
        QCOMPARE(form->run.foundBytes, int64_t(1023 + 2 * 2047 + 1536000));
        QVERIFY(form->run.scanDone);
        QVERIFY(page->checkAllFilesButton()->isEnabled() && page->clearAllFilesButton()->isEnabled());
        QVERIFY(form->nextButton->Enabled() && form->backButton->Enabled());

        // Ticks: one row by its box, then all of them.
        auto* model = page->filesModel();
        QVERIFY(model->setData(model->index(1, 0), Qt::Unchecked, Qt::CheckStateRole));
        QCOMPARE(RowAt(m, 1).check, Qt::Unchecked);
        page->clearAllFilesButton()->click();
        for (int r = 0; r < 5; ++r) QCOMPARE(RowAt(m, r).check, Qt::Unchecked);
        page->checkAllFilesButton()->click();
        for (int r = 0; r < 5; ++r) QCOMPARE(RowAt(m, r).check, Qt::Checked);

        // A second walk starts from an empty list and zero counters.
        QVERIFY(Scan(*form));
        QCOMPARE(m->rowCount(), 5);
        QCOMPARE(form->statusCount->text(), QString("Files found: 5"));
        QVERIFY(boxes.empty());
    }

    // A place that cannot be opened is named in the status; the others are walked.
    void unreachablePlaceIsShownAndTheRestWalked() {
        TempDir tree;
        Files(tree.path(), {{"a.tmp", 1}});
        const std::string gone = tree / "removed-since";
        auto form = NewForm();
        QVERIFY(OpenOnFilesPage(*form, {gone, tree.path()}, {"*.tmp"}));
        QVERIFY(Scan(*form));
        QCOMPARE(form->filesPage->filesModel()->rowCount(), 1);
        // Too long for its cell: cut there, whole in the tooltip above the reason.
        const QString finished = "Finished! Cannot open: " + Q(gone);
        QVERIFY(form->statusFolder->text().startsWith("Finished! Cannot open: "));
        QCOMPARE(form->statusFolder->toolTip(), finished + "\nCannot open " + Q(gone) + ": No such file or directory");
        QVERIFY(form->run.scanDone);
        QVERIFY(form->nextButton->Enabled());
    }

    void stopBeforeAnyWalk() {
        auto form = NewForm();
        QVERIFY(OpenOnFilesPage(*form, {"/nonexistent-place"}, {"*.tmp"}));
        QVERIFY(!form->run.scanDone);
        form->filesPage->stopButton()->click();
        QVERIFY(form->run.scanDone);
        QCOMPARE(form->filesPage->filesModel()->rowCount(), 0);
        Click(form->nextButton);
        QCOMPARE(form->pages->currentIndex(), int(kCleanPage));
        QVERIFY(boxes.empty());
    }

    // Stop ends the walk early: the place's own files are listed, its sub-folders
    // mostly not, and the page comes back as after a finished walk.
    void stopEndsTheWalk() {
        TempDir tree;
        Files(tree.path(), {{"first.tmp", 1}});
        for (int i = 0; i < 3000; ++i) Files(tree / ("d" + std::to_string(i)), {{"x.tmp", 1}});
        auto form = NewForm();
        QVERIFY(OpenOnFilesPage(*form, {tree.path()}, {"*.tmp"}));
        FilesPage* page = form->filesPage;
        page->scanButton()->click();
        page->stopButton()->click();
        QTRY_VERIFY(!page->Scanning());
        QVERIFY(form->run.scanDone);
        QCOMPARE(form->statusFolder->text(), QString("Finished!"));
        QVERIFY(page->checkAllFilesButton()->isEnabled());
        QVERIFY(form->nextButton->Enabled() && form->backButton->Enabled());
        const int rows = page->filesModel()->rowCount();
        QVERIFY(FindRow(page->filesModel(), "first.tmp") == 0);
        QVERIFY2(rows < 3001, qPrintable(QString("%1 rows: the walk was not stopped").arg(rows)));
        QCOMPARE(form->run.filesFound, rows);
    }

    // Rows stay in order across the list's chunks, through batches of any size
    // and a round trip to a worker and back.
    void listKeepsOrderAcrossChunks() {
        FoundFilesModel m;
        auto folder = std::make_shared<FoundFolder>();
        folder->path = "/x";
        const int total = int(FoundRows::kChunk) * 2 + 7;
        for (int done = 0, size = 1; done < total; size = size * 3 + 1) {
            FoundFiles batch;
            for (int i = done; i < std::min(total, done + size); ++i) {
                FoundFileEntry e;
                e.name = std::to_string(i);
                e.folder = folder;
                e.size = uint64_t(i) * 1024;
                batch.push_back(std::move(e));
            }
            done += int(batch.size());
            m.Append(batch);
            QVERIFY(batch.empty());
        }
        auto check = [&] {
            QCOMPARE(m.rowCount(), total);
            for (int r : {0, int(FoundRows::kChunk) - 1, int(FoundRows::kChunk), total - 1}) {
                QCOMPARE(RowAt(&m, r).file, QString::number(r));
                QCOMPARE(RowAt(&m, r).size, QString::number(r) + "Kb");
                QCOMPARE(RowAt(&m, r).path, QString("/x"));
            }
        };
        check();
        FoundRows lent = m.Lend();
        QCOMPARE(m.rowCount(), total);  // the view keeps its length...
        QVERIFY(!m.index(0, 0).data().isValid());  // ...but reads nothing meanwhile
        QVERIFY(!(m.flags(m.index(0, 0)) & Qt::ItemIsUserCheckable));
        FoundFiles all = lent.TakeAll();
        QCOMPARE(all.size(), size_t(total));
        QCOMPARE(all[FoundRows::kChunk].name, std::to_string(FoundRows::kChunk));
        m.Restore(FoundRows::From(std::move(all)));
        check();
        m.SetAllTicked(false);
        QCOMPARE(RowAt(&m, total - 1).check, Qt::Unchecked);
    }

    void cleanByEachMethod_data() {
        QTest::addColumn<int>("method");
        QTest::newRow("delete") << int(kDeletePermanently);
        QTest::newRow("trash") << int(kMoveToRecycleBin);
        QTest::newRow("junk folder") << int(kMoveToFolder);
    }
    // Ticked files go by the method and their rows with them; an unticked row
    // stays.
    // The progress window shows over the window while the clean runs, and input
    // that would disturb it is refused.
    void cleanByEachMethod() {
        QFETCH(int, method);
        TempDir tree, junkParent;
        Files(tree.path(), {{"a.tmp", 2048}, {"b.tmp", 1024}});
        Files(tree / "sub", {{"c.tmp", 4096}});
        const std::string junk = junkParent / "junk";
        MakeDir(junk);

        auto form = NewForm();
        QVERIFY(OpenOnFilesPage(*form, {tree.path()}, {"*.tmp"}));
        QVERIFY(Scan(*form));
        FoundFilesModel* m = form->filesPage->filesModel();
        QCOMPARE(m->rowCount(), 3);
        m->setData(m->index(2, 0), Qt::Unchecked, Qt::CheckStateRole);  // sub/c.tmp
        Click(form->nextButton);
        QCOMPARE(form->pages->currentIndex(), int(kCleanPage));
        CleanPage* page = form->cleanPage;
        (method == kDeletePermanently  ? page->deleteRadio()
         : method == kMoveToRecycleBin ? page->recycleRadio()
                                       : page->folderRadio())
            ->click();
        form->config.folder = junk;
        page->skipCheck()->setChecked(false);  // the test's files belong to whoever runs it, maybe root
        page->cleanRecycleBinCheck()->setChecked(false);

        page->cleanNowButton()->click();
        QVERIFY(page->Cleaning());
        ProgressWindow* progress = form->progressWindow;
        QVERIFY(progress->isVisible());
        QCOMPARE(progress->windowTitle(), QString("Progress..."));
        QCOMPARE(progress->client()->size(), QSize(227, 76));
        QCOMPARE(progress->title()->caption(), QString("Progress..."));
        // No window manager frames it, so none can put buttons on its title.
        QVERIFY(progress->windowFlags() & Qt::FramelessWindowHint);
        QVERIFY(!(progress->windowFlags() & (Qt::WindowCloseButtonHint | Qt::WindowMinMaxButtonsHint)));
        QVERIFY((progress->frameGeometry().center() - form->frameGeometry().center()).manhattanLength() <= 2);
        QVERIFY(!progress->isModal());
        // Refused until the clean ends: options, Clean Now!, navigation, ticks, Scan Now!.
        for (QWidget* w : std::initializer_list<QWidget*>{
                 page->cleanNowButton(), page->deleteRadio(), page->recycleRadio(), page->folderRadio(),
                 page->cleanRecycleBinCheck(), page->skipCheck(), page->junkFolderEdit()})
            QVERIFY2(!w->isEnabled(), qPrintable(w->objectName()));
        QVERIFY(!form->nextButton->Enabled() && !form->backButton->Enabled());
        QVERIFY(!m->setData(m->index(0, 0), Qt::Unchecked, Qt::CheckStateRole));
        form->filesPage->ScanNow();
        QVERIFY(!form->filesPage->Scanning());
        Click(form->backButton);
        QCOMPARE(form->pages->currentIndex(), int(kCleanPage));
        page->CleanNow();  // a second Clean Now!

        QTRY_VERIFY(!page->Cleaning());
        QVERIFY(form->run.cleanDone);
        QVERIFY(progress->isHidden());
        QCOMPARE(progress->bar()->maximum(), 2);
        QCOMPARE(progress->bar()->value(), 2);
        QVERIFY(page->cleanNowButton()->isEnabled() && page->deleteRadio()->isEnabled());
        QVERIFY(form->nextButton->Enabled());
        QVERIFY(Exists(tree / "sub/c.tmp"));

        QCOMPARE(form->run.processedCount, 2);
        QCOMPARE(form->run.processedKB, uint64_t(3));
        QCOMPARE(m->rowCount(), 1);
        QCOMPARE(RowAt(m, 0).file, QString("c.tmp"));
        QCOMPARE(RowAt(m, 0).check, Qt::Unchecked);
        for (const char* name : {"a.tmp", "b.tmp"}) {
            QVERIFY(!Exists(tree / name));
            QCOMPARE(Exists(HomeTrash() + "/files/" + name), method == kMoveToRecycleBin);
            QCOMPARE(Exists(junk + "/" + name), method == kMoveToFolder);
        }
        QCOMPARE(form->statusFolder->text(), QString("Cleaned 2 files (3 KB)"));
        QCOMPARE(form->filesPage->tickedTotal()->text(), QString("Ticked: 0 files, 0 bytes"));

        Click(form->nextButton);
        QCOMPARE(form->pages->currentIndex(), int(kResultPage));
        QString expected = "Report for folders: \n*********************\n" + Q(tree.path()) +
                           "\n*********************\n";
        expected += "Junk files processed total: 2\nJunk files size total: 3 KB\nAll ";
        expected += method == kDeletePermanently  ? "Junk files permanently deleted\n"
                    : method == kMoveToRecycleBin ? "Junk files moved to Recycle Bin\n"
                                                  : "Junk files moved to " + Q(junk) + "\n";
        expected += "By mask:\n  *.tmp: 2 files, 3 KB\n";
        QCOMPARE(form->resultPage->reportText()->toPlainText(), expected);
        // A permanent delete has nothing to put back.
        QCOMPARE(form->resultPage->undoButton()->isEnabled(), method != kDeletePermanently);
        QVERIFY(boxes.empty());
    }

    void permanentActsAskFirst_data() {
        QTest::addColumn<int>("method");
        QTest::addColumn<bool>("emptyTrash");
        QTest::addColumn<QString>("question");
        QTest::addColumn<QString>("action");
        QTest::newRow("delete") << int(kDeletePermanently) << false
                                << "Delete 2 files (3 KB) permanently? This cannot be undone." << "Delete";
        QTest::newRow("delete, empty the Trash")
            << int(kDeletePermanently) << true
            << "Delete 2 files (3 KB) permanently and empty the Trash: 1 item, 5 KB? This cannot be undone."
            << "Empty Trash and Delete";
        QTest::newRow("Trash, empty it") << int(kMoveToRecycleBin) << true
                                         << "Move 2 files (3 KB) to the Trash and empty the Trash: 1 item, 5 KB? "
                                            "Emptying the Trash cannot be undone; it is emptied first, so the files "
                                            "moved stay in it."
                                         << "Empty Trash and Move";
        QTest::newRow("Trash") << int(kMoveToRecycleBin) << false << QString() << QString();
        // With the skip rule off, the file it kept goes too: the question counts it.
        QTest::newRow("delete, skip rule off") << int(kDeletePermanently) << false
                                               << "Delete 3 files (7 KB) permanently? This cannot be undone."
                                               << "Delete";
    }
    // Clean Now! asks before what cannot be undone; Cancel touches nothing, the
    // Trash included. The counts leave out a row a clean already left alone; the
    // Trash is measured at the question, and again for its caption once emptied.
    void permanentActsAskFirst() {
        QFETCH(int, method);
        QFETCH(bool, emptyTrash);
        QFETCH(QString, question);
        QFETCH(QString, action);
        TempDir tree;
        Files(tree.path(), {{"a.tmp", 2048}, {"b.tmp", 1024}, {"ro.tmp", 4096}});
        if (test::IsRoot()) test::Shell("chown -R 65534 '" + tree.path() + "'");  // else all belong to the system
        chmod((tree / "ro.tmp").c_str(), 0444);
        auto form = NewForm();
        QVERIFY(OpenOnFilesPage(*form, {tree.path()}, {"*.tmp"}));
        QVERIFY(Scan(*form));
        FoundFilesModel* m = form->filesPage->filesModel();
        Click(form->nextButton);
        CleanPage* page = form->cleanPage;
        page->skipCheck()->setChecked(true);
        page->cleanRecycleBinCheck()->setChecked(false);
        page->recycleRadio()->click();
        // A first clean of the read-only file alone: left alone, still ticked.
        m->SetAllTicked(false);
        m->setData(m->index(FindRow(m, "ro.tmp"), 0), Qt::Checked, Qt::CheckStateRole);
        QVERIFY(Clean(*form));
        QVERIFY(questions.empty());
        m->SetAllTicked(true);
        // The read-only file is left out of what a clean would take while the rule is on.
        QCOMPARE(form->filesPage->tickedTotal()->text(), QString("Ticked: 2 files, 3 KB"));
        page->skipCheck()->setChecked(false);
        QCOMPARE(form->filesPage->tickedTotal()->text(), QString("Ticked: 3 files, 7 KB"));
        page->skipCheck()->setChecked(true);
        Trashed("old.bin", 5 * 1024);  // after the caption was measured: the question measures anew

        (method == kDeletePermanently ? page->deleteRadio() : page->recycleRadio())->click();
        page->cleanRecycleBinCheck()->setChecked(emptyTrash);
        const bool skipRule = !QByteArray(QTest::currentDataTag()).contains("skip rule off");
        page->skipCheck()->setChecked(skipRule);
        answer = false;
        page->cleanNowButton()->click();
        if (question.isNull()) {
            QVERIFY(QTest::qWaitFor([&] { return !page->Cleaning(); }, 20000));
            QVERIFY(questions.empty());
        } else {
            QVERIFY(!page->Cleaning());
            QCOMPARE(questions.size(), size_t(1));
            QCOMPARE(questions[0].first, question);
            QCOMPARE(questions[0].second, action);
            QCOMPARE(m->rowCount(), 3);
            for (const char* name : {"a.tmp", "b.tmp", "ro.tmp"}) QVERIFY(Exists(tree / name));
            QVERIFY(Exists(HomeTrash() + "/files/old.bin"));
            QCOMPARE(form->run.processedCount, 0);
            answer = true;
            QVERIFY(Clean(*form));
        }
        QVERIFY(!Exists(tree / "a.tmp") && !Exists(tree / "b.tmp"));
        QCOMPARE(Exists(tree / "ro.tmp"), skipRule);
        QCOMPARE(Exists(HomeTrash() + "/files/old.bin"), !emptyTrash);
        if (emptyTrash)
            QTRY_COMPARE(page->cleanRecycleBinCheck()->text(),
                         method == kDeletePermanently ? QString("Clean Recycle Bin : 0 KBytes")
                                                      : QString("Clean Recycle Bin : 3 KBytes"));
        QCOMPARE(form->statusFolder->text(),
                 skipRule ? QString("Cleaned 2 files (3 KB); 1 left alone") : QString("Cleaned 3 files (7 KB)"));
        Click(form->nextButton);
        const QString report = form->resultPage->reportText()->toPlainText();
        if (skipRule)
            QVERIFY2(report.endsWith("Left alone:\n  " + Q(tree / "ro.tmp") + ": read-only\n"), qPrintable(report));
        else
            QVERIFY2(!report.contains("Left alone:"), qPrintable(report));
        if (emptyTrash) QVERIFY2(report.contains("Recycle Bin cleared: 5 KBytes\n"), qPrintable(report));
    }

    // The real question: Cancel is the default and Esc's answer; the act is named.
    void questionBoxDefaultsToCancel() {
        ui::SetQuestionHook({});
        for (int key : {Qt::Key_Return, Qt::Key_Escape}) {
            QString seen;
            QTimer::singleShot(0, [&] {
                auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                if (!box) return;
                seen = box->defaultButton() ? box->defaultButton()->text() : QString();
                for (QAbstractButton* b : box->buttons()) seen += "|" + b->text();
                QTest::keyClick(box, static_cast<Qt::Key>(key));
            });
            QVERIFY(!ui::AskToGoAhead("Delete 1 file (1 byte) permanently? This cannot be undone.", "Delete"));
            QVERIFY2(seen.startsWith("Cancel|") && seen.contains("|&Delete"), qPrintable(seen));
        }
    }

    // Places ticked inside each other give each file one row and one count.
    void nestedTicksGiveOneRowPerFile() {
        TempDir tree;
        Files(tree.path(), {{"top.tmp", 10}});
        Files(tree / "in", {{"low.tmp", 20}});
        auto form = NewForm();
        QVERIFY(OpenOnFilesPage(*form, {tree.path(), tree / "in", tree.path()}, {"*.tmp"}));
        QVERIFY(Scan(*form));
        FoundFilesModel* m = form->filesPage->filesModel();
        QCOMPARE(m->rowCount(), 2);
        QCOMPARE(form->run.filesFound, 2);
        QCOMPARE(form->statusCount->text(), QString("Files found: 2"));
    }

    // The ticked total follows ticks, group actions and Check All / Clear All.
    void tickedTotalFollowsTicks() {
        TempDir tree;
        Files(tree.path(), {{"a.tmp", 1024}, {"b.bak", 2048}});
        Files(tree / "sub", {{"c.tmp", 1536}});
        OwnedByAUser(tree.path());
        auto form = NewForm();
        QVERIFY(OpenOnFilesPage(*form, {tree.path()}, {"*.tmp", "*.bak"}));
        QLabel* total = form->filesPage->tickedTotal();
        QCOMPARE(total->text(), QString("Ticked: 0 files, 0 bytes"));
        QVERIFY(Scan(*form));
        FoundFilesModel* m = form->filesPage->filesModel();
        struct Step {
            std::function<void()> act;
            QString text;
        };
        const int a = FindRow(m, "a.tmp");
        const std::vector<Step> steps = {
            {[] {}, "Ticked: 3 files, 4 KB"},
            {[&] { m->setData(m->index(a, 0), Qt::Unchecked, Qt::CheckStateRole); }, "Ticked: 2 files, 3 KB"},
            {[&] { m->setData(m->index(a, 0), Qt::Unchecked, Qt::CheckStateRole); }, "Ticked: 2 files, 3 KB"},
            {[&] { form->filesPage->TickMask(a, false); }, "Ticked: 1 file, 2 KB"},
            {[&] { form->filesPage->TickFolder(a, true); }, "Ticked: 2 files, 3 KB"},
            {[&] { form->filesPage->clearAllFilesButton()->click(); }, "Ticked: 0 files, 0 bytes"},
            {[&] { form->filesPage->checkAllFilesButton()->click(); }, "Ticked: 3 files, 4 KB"},
        };
        for (size_t i = 0; i < steps.size(); ++i) {
            steps[i].act();
            QVERIFY2(total->text() == steps[i].text, qPrintable(QString::number(i) + ": " + total->text()));
        }
    }

    // The skip rule's word shows as the scan finds a row: greyed with a padlock and
    // the reason first on hover, left out of "Ticked:"; turning the rule off on the
    // Clean page takes the mark and puts the row back in the total.
    void skipRuleMarksRowsAsFound() {
        TempDir tree;
        Files(tree.path(), {{"a.tmp", 1024}, {"ro.tmp", 2048}});
        OwnedByAUser(tree.path());
        chmod((tree / "ro.tmp").c_str(), 0444);
        auto form = NewForm();
        QVERIFY(OpenOnFilesPage(*form, {tree.path()}, {"*.tmp"}));
        QVERIFY(Scan(*form));
        const FoundFilesModel* m = form->filesPage->filesModel();
        const QModelIndex ro = m->index(FindRow(m, "ro.tmp"), 0);
        const QModelIndex a = m->index(FindRow(m, "a.tmp"), 0);
        QCOMPARE(ro.data(Qt::ToolTipRole).toString().section('\n', 0, 0), QString("Read-only"));
        QVERIFY(!ro.data(Qt::DecorationRole).isNull());
        QVERIFY(a.data(Qt::DecorationRole).isNull());
        QCOMPARE(RowAt(m, ro.row()).check, Qt::Checked);
        QCOMPARE(form->filesPage->tickedTotal()->text(), QString("Ticked: 1 file, 1 KB"));
        form->cleanPage->skipCheck()->setChecked(false);
        QVERIFY(ro.data(Qt::DecorationRole).isNull());
        QCOMPARE(form->filesPage->tickedTotal()->text(), QString("Ticked: 2 files, 3 KB"));
    }

    // Scan Now! again on the same places and masks keeps what was unticked, the sort
    // and the find; other masks start afresh.
    void rescanKeepsUnticksSortAndFind() {
        TempDir tree;
        Files(tree.path(), {{"thesis.bak", 300}, {"a.tmp", 100}, {"b.tmp", 200}, {"c.bak", 50}});
        OwnedByAUser(tree.path());
        auto form = NewForm();
        QVERIFY(OpenOnFilesPage(*form, {tree.path()}, {"*.bak", "*.tmp"}));
        QVERIFY(Scan(*form));
        FilesPage* page = form->filesPage;
        FoundFilesModel* m = page->filesModel();
        QHeaderView* header = page->filesView()->horizontalHeader();
        auto names = [&] {
            QStringList out;
            for (int r = 0; r < m->rowCount(); ++r) out << m->index(r, 0).data().toString();
            return out;
        };
        m->setData(m->index(FindRow(m, "thesis.bak"), 0), Qt::Unchecked, Qt::CheckStateRole);
        page->SortByColumn(FoundFilesModel::kSizeColumn, false);
        page->OpenFind();
        QTest::keyClicks(page->findEdit(), "THESIS");
        QTRY_COMPARE(names(), (QStringList{"thesis.bak"}));
        page->CloseFind();
        QCOMPARE(names(), (QStringList{"c.bak", "a.tmp", "b.tmp", "thesis.bak"}));

        // Back to the filters and on again, unchanged: a rescan.
        Click(form->backButton);
        Click(form->nextButton);
        QCOMPARE(m->rowCount(), 0);
        QVERIFY(Scan(*form));
        QCOMPARE(names(), (QStringList{"c.bak", "a.tmp", "b.tmp", "thesis.bak"}));
        QCOMPARE(RowAt(m, 3).check, Qt::Unchecked);
        QVERIFY(header->isSortIndicatorShown());
        QCOMPARE(header->sortIndicatorSection(), int(FoundFilesModel::kSizeColumn));
        QCOMPARE(page->tickedTotal()->text(), QString("Ticked: 3 files, 350 bytes"));
        page->OpenFind();
        QTest::keyClicks(page->findEdit(), "b.");
        QTRY_COMPARE(names(), (QStringList{"b.tmp"}));
        page->scanButton()->click();  // the find stays too
        QVERIFY(QTest::qWaitFor([&] { return !page->Scanning(); }, 5000));
        QCOMPARE(names(), (QStringList{"b.tmp"}));
        QVERIFY(page->findBar()->isVisible());

        // Other masks: a new list.
        Click(form->backButton);
        form->filtersPage->SetEntries({{"*.bak", "test", true}});
        Click(form->nextButton);
        QVERIFY(Scan(*form));
        QCOMPARE(m->rowCount(), 2);
        QCOMPARE(RowAt(m, FindRow(m, "thesis.bak")).check, Qt::Checked);
        QVERIFY(!header->isSortIndicatorShown());
        QVERIFY(!page->findBar()->isVisible());
    }

    // A walk that breaks off with an error says so where "Finished!" would stand.
    void scanErrorIsNoFinish() {
        TempDir tree;
        Files(tree.path(), {{"a.tmp", 1}});
        auto form = NewForm();
        QVERIFY(OpenOnFilesPage(*form, {tree.path()}, {"*.tmp"}));
        form->filesPage->scanFiles = [](const std::vector<std::string>&, const MaskSet&, const std::atomic<bool>&,
                                        const ScanCallbacks&) -> ScanResult { throw std::bad_alloc(); };
        QVERIFY(Scan(*form));
        QCOMPARE(form->statusFolder->text(), QString("Stopped: Out of memory"));
        QVERIFY(form->run.scanDone);
    }

    // A header click sorts (again: the other way), Ctrl+click on File restores the
    // walk's order; Ctrl+F finds in paths, Esc shows every row again.
    void sortAndFindOnThePage() {
        TempDir tree;
        Files(tree.path(), {{"b.tmp", 300}, {"A.tmp", 100}});
        Files(tree / "sub", {{"c.tmp", 200}});
        OwnedByAUser(tree.path());
        auto form = NewForm();
        QVERIFY(OpenOnFilesPage(*form, {tree.path()}, {"*.tmp"}));
        QVERIFY(Scan(*form));
        FilesPage* page = form->filesPage;
        FoundFilesModel* m = page->filesModel();
        QTableView* view = page->filesView();
        auto names = [&] {
            QStringList out;
            for (int r = 0; r < m->rowCount(); ++r) out << m->index(r, 0).data().toString();
            return out;
        };
        const QStringList walked = names();
        QHeaderView* header = view->horizontalHeader();
        auto clickHeader = [&](int column) {
            QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                              QPoint(header->sectionViewportPosition(column) + 5, header->height() / 2));
        };
        clickHeader(FoundFilesModel::kSizeColumn);
        QCOMPARE(names(), (QStringList{"A.tmp", "c.tmp", "b.tmp"}));
        QVERIFY(header->isSortIndicatorShown());
        clickHeader(FoundFilesModel::kSizeColumn);
        QCOMPARE(names(), (QStringList{"b.tmp", "c.tmp", "A.tmp"}));
        clickHeader(FoundFilesModel::kFileColumn);
        QCOMPARE(names(), (QStringList{"A.tmp", "b.tmp", "c.tmp"}));
        page->SortByColumn(FoundFilesModel::kFileColumn, true);  // Ctrl+click
        QCOMPARE(names(), walked);
        QVERIFY(!header->isSortIndicatorShown());

        view->setFocus();
        QTest::keyClick(view, Qt::Key_F, Qt::ControlModifier);
        QVERIFY(page->findBar()->isVisible());
        QVERIFY(page->findEdit()->hasFocus());
        QTest::keyClicks(page->findEdit(), "/SUB/");
        QTRY_COMPARE(names(), QStringList{"c.tmp"});
        page->findBar()->findChild<QPushButton*>("untickShown")->click();
        QCOMPARE(page->tickedTotal()->text(), QString("Ticked: 2 files, 400 bytes"));
        QTest::keyClick(page->findEdit(), Qt::Key_Escape);
        QVERIFY(!page->findBar()->isVisible());
        QCOMPARE(names(), walked);
        QCOMPARE(view->height(), 249);
        // Esc in the list closes it too (a row menu's action leaves the focus there).
        page->OpenFind();
        view->setFocus();
        QTest::keyClick(view, Qt::Key_Escape);
        QVERIFY(!page->findBar()->isVisible());
    }

    // A junk folder that cannot take files is refused before anything is touched,
    // the Trash included; the default folder is made at the first move into it.
    void junkFolderRefusedOrMade() {
        TempDir tree, other;
        Files(tree.path(), {{"a.tmp", 10}});
        Trashed("old.bin", 10);
        auto form = NewForm();
        QVERIFY(OpenOnFilesPage(*form, {tree.path()}, {"*.tmp"}));
        QVERIFY(Scan(*form));
        Click(form->nextButton);
        CleanPage* page = form->cleanPage;
        page->folderRadio()->click();
        page->skipCheck()->setChecked(false);
        page->cleanRecycleBinCheck()->setChecked(true);
        form->config.folder = other / "missing";
        page->cleanNowButton()->click();
        QVERIFY(!page->Cleaning());
        QCOMPARE(boxes.size(), size_t(1));
        QCOMPARE(boxes[0], Q("The junk folder " + other / "missing" + " does not exist: choose another on the Clean page"));
        QVERIFY(questions.empty());
        QVERIFY(Exists(tree / "a.tmp") && Exists(HomeTrash() + "/files/old.bin") && !Exists(other / "missing"));
        QVERIFY(!form->run.cleanDone);

        page->cleanRecycleBinCheck()->setChecked(false);
        const std::string save = JoinPath(platform::DataHome(), "Corvenhall/Tarnwell/save");
        QVERIFY(!Exists(save));
        form->config.folder = save;
        QVERIFY(Clean(*form));
        QVERIFY(Exists(save + "/a.tmp"));
        struct stat st {};
        QCOMPARE(stat(save.c_str(), &st), 0);
        QCOMPARE(st.st_mode & 07777, 0700u);
        QCOMPARE(boxes.size(), size_t(1));
    }

    // Esc (or a close) on the progress window stops the clean after the file in
    // hand; the files not reached stay, and the counts and the report say so.
    void escapeStopsTheClean() {
        TempDir tree;
        for (int i = 0; i < 3000; ++i) WriteFile(tree / ("f" + std::to_string(i) + ".tmp"), "x");
        auto form = NewForm();
        QVERIFY(OpenOnFilesPage(*form, {tree.path()}, {"*.tmp"}));
        QVERIFY(Scan(*form));
        Click(form->nextButton);
        CleanPage* page = form->cleanPage;
        page->recycleRadio()->click();
        page->skipCheck()->setChecked(false);
        page->cleanRecycleBinCheck()->setChecked(false);
        page->cleanNowButton()->click();
        QVERIFY(page->Cleaning());
        QTest::keyClick(form->progressWindow, Qt::Key_Escape);
        QVERIFY(form->progressWindow->isVisible());
        QVERIFY(QTest::qWaitFor([&] { return !page->Cleaning(); }, 20000));
        const CleanCounters& done = page->lastClean().counters();
        QVERIFY2(done.notReached > 0, "the clean ran to its end before Esc was seen");
        QCOMPARE(done.processedCount + done.notReached, 3000);
        QCOMPARE(form->filesPage->filesModel()->rowCount(), done.notReached);
        const QString status = form->statusFolder->toolTip();
        QVERIFY2(status.startsWith(QString("Cleaned %1 file").arg(done.processedCount)) &&
                     status.endsWith(QString("; %1 not reached").arg(done.notReached)),
                 qPrintable(status));
        Click(form->nextButton);
        QVERIFY(form->resultPage->reportText()->toPlainText().contains(
            QString("Junk files not reached (stopped): %1\n").arg(done.notReached)));
    }

    void progressCountsAndCancels_data() {
        QTest::addColumn<bool>("byCancel");
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("count");
        QTest::newRow("Cancel, English") << true << "en_US" << "1,204 of 20,010";
        QTest::newRow("Esc, German") << false << "de_DE" << "1.204 of 20.010";
    }
    // The progress window says how far the clean is, in the locale's figures, and
    // its Cancel stops the clean after the file in hand as Esc does; the bar keeps
    // its place, the new controls clear of it.
    void progressCountsAndCancels() {
        QFETCH(bool, byCancel);
        QFETCH(QString, locale);
        QFETCH(QString, count);
        QLocale::setDefault(QLocale(locale));
        TempDir tree;
        Files(tree.path(), {{"a.tmp", 1}});
        auto form = NewForm();
        QVERIFY(OpenOnFilesPage(*form, {tree.path()}, {"*.tmp"}));
        QVERIFY(Scan(*form));
        Click(form->nextButton);
        CleanPage* page = form->cleanPage;
        page->cleanRecycleBinCheck()->setChecked(false);
        page->recycleRadio()->click();
        // A clean that has reached file 1,204 and waits for the word to stop.
        page->cleanFiles = [](FoundFiles& files, const Config&, const CleanOptions& options) {
            options.progress(1204, 20010);
            while (options.running->load()) QThread::msleep(1);
            CleanCounters counters;
            counters.notReached = int32_t(files.size());
            return counters;
        };
        page->cleanNowButton()->click();
        ProgressWindow* progress = form->progressWindow;
        QVERIFY(progress->isVisible());
        QTRY_COMPARE(progress->count()->text(), count);
        QCOMPARE(progress->bar()->value(), 1204);
        QCOMPARE(progress->bar()->geometry(), QRect(16, 24, 193, 17));
        for (QWidget* w : {static_cast<QWidget*>(progress->count()), static_cast<QWidget*>(progress->cancelButton())}) {
            QVERIFY2(progress->client()->rect().contains(w->geometry()), qPrintable(w->objectName()));
            QVERIFY2(!w->geometry().intersects(progress->bar()->geometry()), qPrintable(w->objectName()));
        }
        QCOMPARE(progress->cancelButton()->text(), QString("Cancel"));
        QVERIFY(progress->cancelButton()->isEnabled());
        QVERIFY(!progress->cancelButton()->autoDefault());
        QTest::keyClick(progress, Qt::Key_Return);  // no answer: the clean goes on
        QVERIFY(page->Cleaning());
        if (byCancel)
            QTest::mouseClick(progress->cancelButton(), Qt::LeftButton);
        else
            QTest::keyClick(progress, Qt::Key_Escape);
        QVERIFY(!progress->cancelButton()->isEnabled());
        QVERIFY(QTest::qWaitFor([&] { return !page->Cleaning(); }, 20000));
        QVERIFY(progress->isHidden());
        QCOMPARE(page->lastClean().counters().notReached, 1);
        QVERIFY(form->statusFolder->toolTip().endsWith("; 1 not reached"));
    }

    // The Trash is measured on the way to the Clean page and emptied before this
    // run's files go into it; the report names the size measured before the clean.
    void trashMeasuredEmptiedAndReported() {
        Trashed("old.bin", 5 * 1024);
        TempDir tree;
        Files(tree.path(), {{"a.tmp", 3 * 1024}});
        auto form = NewForm();
        QVERIFY(OpenOnFilesPage(*form, {tree.path()}, {"*.tmp"}));
        CleanPage* page = form->cleanPage;
        QCOMPARE(page->cleanRecycleBinCheck()->text(), QString("Clean Recycle Bin"));
        QVERIFY(Scan(*form));
        Click(form->nextButton);
        QTRY_COMPARE(page->cleanRecycleBinCheck()->text(), QString("Clean Recycle Bin : 5 KBytes"));
        QCOMPARE(form->run.recycleBinText, std::string("5 KBytes"));
        page->recycleRadio()->click();
        page->cleanRecycleBinCheck()->setChecked(true);
        page->skipCheck()->setChecked(false);
        QVERIFY(Clean(*form));
        QVERIFY(!Exists(HomeTrash() + "/files/old.bin"));
        QVERIFY(Exists(HomeTrash() + "/files/a.tmp"));

        Click(form->nextButton);
        QVERIFY(form->resultPage->reportText()->toPlainText().endsWith(
            "All Junk files moved to Recycle Bin\nRecycle Bin cleared: 5 KBytes\nBy mask:\n  *.tmp: 1 file, 3 KB\n"));
        // Written anew on each arrival: the options now hold.
        Click(form->backButton);
        page->cleanRecycleBinCheck()->setChecked(false);
        Click(form->nextButton);
        QVERIFY(form->resultPage->reportText()->toPlainText().startsWith("Report for folders: \n"));
        QVERIFY(form->resultPage->reportText()->toPlainText().endsWith(
            "All Junk files moved to Recycle Bin\nBy mask:\n  *.tmp: 1 file, 3 KB\n"));

        // Measured again on the next pass: now this run's file is in the Trash.
        Click(form->backButton);
        Click(form->backButton);
        Click(form->nextButton);
        QTRY_COMPARE(page->cleanRecycleBinCheck()->text(), QString("Clean Recycle Bin : 3 KBytes"));
    }

    // The caption of Clean Recycle Bin follows the Trash: measured again after
    // each clean and each time the Clean page comes up, while the report keeps the
    // size measured before the clean. A Trash that cannot be read says so.
    void trashCaptionFollowsTheTrash() {
        TempDir tree;
        Files(tree.path(), {{"a.tmp", 3 * 1024}});
        auto form = NewForm();
        QVERIFY(OpenOnFilesPage(*form, {tree.path()}, {"*.tmp"}));
        QVERIFY(Scan(*form));
        Click(form->nextButton);
        CleanPage* page = form->cleanPage;
        QCheckBox* caption = page->cleanRecycleBinCheck();
        QTRY_COMPARE(caption->text(), QString("Clean Recycle Bin : 0 KBytes"));
        page->recycleRadio()->click();
        caption->setChecked(false);
        page->skipCheck()->setChecked(false);
        QVERIFY(Clean(*form));
        // Still on the Clean page: this clean's file is in the Trash now.
        QTRY_COMPARE(caption->text(), QString("Clean Recycle Bin : 3 KBytes"));

        Click(form->nextButton);
        Trashed("other.bin", 5 * 1024);  // by another program, while the report is read
        Click(form->backButton);
        QTRY_COMPARE(caption->text(), QString("Clean Recycle Bin : 8 KBytes"));
        caption->setChecked(true);
        Click(form->nextButton);
        QVERIFY2(form->resultPage->reportText()->toPlainText().contains("Recycle Bin cleared: 0 KBytes\n"),
                 qPrintable(form->resultPage->reportText()->toPlainText()));

        // files/ is no folder: not read, and no size passes for it.
        QVERIFY(QDir().rename(Q(HomeTrash() + "/files"), Q(HomeTrash() + "/files.moved")));
        WriteFile(HomeTrash() + "/files", "not a folder");
        Click(form->backButton);
        QTRY_COMPARE(caption->text(), QString("Clean Recycle Bin : not measured"));
        QCOMPARE(caption->toolTip(), "Cannot read the Trash " + Q(HomeTrash()) + ": Not a directory");
        QVERIFY(QFile::remove(Q(HomeTrash() + "/files")));
        QVERIFY(QDir().rename(Q(HomeTrash() + "/files.moved"), Q(HomeTrash() + "/files")));
        Click(form->backButton);
        Click(form->nextButton);
        QTRY_COMPARE(caption->text(), QString("Clean Recycle Bin : 8 KBytes"));
        QCOMPARE(caption->toolTip(), QString());
        QVERIFY(boxes.empty());
    }

    // A stored method that is none of the three is refused with a message before
    // anything is touched; files the skip rule leaves alone say why and are counted.
    void unknownMethodRefusedAndSkipsReported() {
        TempDir tree;
        Files(tree.path(), {{"a.tmp", 1024}, {"ro.tmp", 2048}});
        if (test::IsRoot()) test::Shell("chown -R 65534 '" + tree.path() + "'");
        chmod((tree / "ro.tmp").c_str(), 0444);
        auto form = NewForm();
        QVERIFY(OpenOnFilesPage(*form, {tree.path()}, {"*.tmp"}));
        CleanPage* page = form->cleanPage;
        QVERIFY(Scan(*form));
        Click(form->nextButton);
        form->config.method = 7;
        page->cleanNowButton()->click();
        QCOMPARE(boxes, std::vector<QString>{"Unknown cleaning method 7: choose one on the Clean page"});
        QVERIFY(!page->Cleaning());
        QVERIFY(!form->run.cleanDone);
        QVERIFY(Exists(tree / "a.tmp"));

        page->recycleRadio()->click();
        page->deleteRadio()->click();
        page->skipCheck()->setChecked(true);
        QVERIFY(Clean(*form));
        QVERIFY(!Exists(tree / "a.tmp"));
        QVERIFY(Exists(tree / "ro.tmp"));
        const FoundFilesModel* m = form->filesPage->filesModel();
        QCOMPARE(m->rowCount(), 1);
        // Marked: greyed, a padlock, the reason first in the tooltip.
        QCOMPARE(RowAt(m, 0).check, Qt::Checked);
        QCOMPARE(m->index(0, 1).data(Qt::ToolTipRole).toString().section('\n', 0, 0), QString("Read-only"));
        QCOMPARE(m->index(0, 0).data(Qt::ForegroundRole).value<QBrush>().color(),
                 QApplication::palette().color(QPalette::Disabled, QPalette::Text));
        QVERIFY(m->index(0, 0).data(Qt::DecorationRole).value<QIcon>().cacheKey() !=
                QApplication::style()->standardIcon(QStyle::SP_MessageBoxWarning).cacheKey());
        QVERIFY(!m->index(0, 0).data(Qt::DecorationRole).value<QIcon>().isNull());
        QVERIFY(!m->index(0, 1).data(Qt::DecorationRole).isValid());
        Click(form->nextButton);
        QVERIFY(form->resultPage->reportText()->toPlainText().contains(
            "Junk files size total: 1 KB\nJunk files skipped: 1\nJunk files permanently deleted\n"));
    }

    // Scan Now! finds only files old enough for the limit set on the Files page;
    // a file a running program holds is left alone whatever the skip option says,
    // says so on hover and counts as skipped.
    void ageLimitAndFilesInUse() {
        TempDir tree;
        Files(tree.path(), {{"old.tmp", 1024}, {"held.tmp", 2048}, {"new.tmp", 10}});
        for (const char* name : {"old.tmp", "held.tmp"})
            test::SetModifiedNs(tree / name, test::NowNs() - 10 * test::kDayNs);
        test::HeldFile holder(tree / "held.tmp", test::HeldFile::How::kWriting);
        QVERIFY(holder.pid() > 0);
        auto form = NewForm();
        QVERIFY(OpenOnFilesPage(*form, {tree.path()}, {"*.tmp"}));
        form->filesPage->olderThanBox()->setValue(7);
        QVERIFY(Scan(*form));
        const FoundFilesModel* m = form->filesPage->filesModel();
        QCOMPARE(m->rowCount(), 2);
        QCOMPARE(FindRow(m, "new.tmp"), -1);
        // Marked once the scan has ended, before any clean.
        const QString held = QString("In use by holder (pid %1)").arg(holder.pid());
        QTRY_COMPARE(m->index(FindRow(m, "held.tmp"), 0).data(Qt::ToolTipRole).toString().section('\n', 0, 0), held);

        Click(form->nextButton);
        form->cleanPage->deleteRadio()->click();
        form->cleanPage->skipCheck()->setChecked(false);
        QVERIFY(Clean(*form));
        QVERIFY(!Exists(tree / "old.tmp"));
        QVERIFY(Exists(tree / "held.tmp"));
        QCOMPARE(m->rowCount(), 1);
        QCOMPARE(RowAt(m, 0).file, QString("held.tmp"));
        QCOMPARE(RowAt(m, 0).check, Qt::Checked);
        QCOMPARE(m->index(0, 0).data(Qt::ToolTipRole).toString().section('\n', 0, 0),
                 QString("In use by holder (pid %1)").arg(holder.pid()));
        Click(form->nextButton);
        QVERIFY(form->resultPage->reportText()->toPlainText().contains(
            "Junk files size total: 1 KB\nJunk files skipped: 1\nJunk files permanently deleted\n"));
    }

    // A Trash that could not be emptied whole says so in the report, in place of
    // the line that says it was cleared.
    void trashLeftIsReported() {
        TempDir tree;
        Files(tree.path(), {{"a.tmp", 1}});
        auto form = NewForm();
        QVERIFY(OpenOnFilesPage(*form, {tree.path()}, {"*.tmp"}));
        QVERIFY(Scan(*form));
        Click(form->nextButton);
        form->cleanPage->cleanRecycleBinCheck()->setChecked(true);
        form->cleanPage->cleanFiles = [](FoundFiles&, const Config&, const CleanOptions&) {
            CleanCounters counters;
            counters.trashEmptied = true;
            counters.trashLeft = 3;
            return counters;
        };
        QVERIFY(Clean(*form));
        Click(form->nextButton);
        const QString report = form->resultPage->reportText()->toPlainText();
        QVERIFY2(report.endsWith("Recycle Bin not fully emptied: 3 items left\n"), qPrintable(report));
        QVERIFY(!report.contains("Recycle Bin cleared"));
    }

    // Every row's tooltip says why it is there, its full path first, so a name or a
    // folder its column cuts shows whole there, once, below the reason of a row that
    // has one; a status text its cell cuts shows whole in its tooltip.
    void clippedTextsShowWhole() {
        TempDir tree;
        const std::string deep = tree / "a-folder-with-a-long-name/and-another-long-one/and-one-more-still";
        Files(deep, {{"x.tmp", 1}});
        OwnedByAUser(tree.path());
        auto form = NewForm();
        QVERIFY(OpenOnFilesPage(*form, {tree.path()}, {"*.tmp"}));
        QVERIFY(Scan(*form));
        QTableView* view = form->filesPage->filesView();
        FoundFilesModel* m = form->filesPage->filesModel();
        QCOMPARE(m->rowCount(), 1);
        const auto tip = [&](int column) {
            const QRect cell = view->visualRect(m->index(0, column));
            QHelpEvent help(QEvent::ToolTip, cell.center(), view->viewport()->mapToGlobal(cell.center()));
            QApplication::sendEvent(view->viewport(), &help);
            return QToolTip::isVisible() ? QToolTip::text() : QString();
        };
        const QString why = m->WhyFound(m->rows()[0]);
        QVERIFY2(why.startsWith(Q(deep + "/x.tmp") + "\n*.tmp — test\n1 byte\nModified "), qPrintable(why));
        QCOMPARE(tip(0), why);  // "x.tmp" fits
        QCOMPARE(tip(1), why);
        m->Restore([&] {
            FoundRows rows = m->Lend();
            rows[0].failure = DisposalFailure::Vanished;
            return rows;
        }());
        QCOMPARE(tip(1), Q(DisposalFailureText(DisposalFailure::Vanished)) + "\n" + why);

        QLabel* found = form->statusCount;
        const QString status = "Files found: 123456789012345678901234567890";
        ShowInCell(found, status);
        QVERIFY(found->text() != status);
        QVERIFY(found->text().endsWith(QChar(0x2026)));
        QCOMPARE(found->toolTip(), status);
        ShowInCell(found, "Files found: 5");
        QCOMPARE(found->text(), QString("Files found: 5"));
        QCOMPARE(found->toolTip(), QString());
    }

    // A clean that throws on its worker is shown in the error box and is not done:
    // every row comes back, those it had marked with their mark, and the page and
    // the navigation work again.
    void cleanFailureIsShownAndNotDone() {
        TempDir tree;
        Files(tree.path(), {{"a.tmp", 1}, {"b.tmp", 1}});
        auto form = NewForm();
        QVERIFY(OpenOnFilesPage(*form, {tree.path()}, {"*.tmp"}));
        QVERIFY(Scan(*form));
        Click(form->nextButton);
        CleanPage* page = form->cleanPage;
        page->cleanFiles = [](FoundFiles& files, const Config&, const CleanOptions& options) -> CleanCounters {
            options.progress(0, 2);
            files[0].ticked = false;
            files[0].failure = DisposalFailure::Busy;
            throw Error("The disk went away");
        };
        QVERIFY(Clean(*form));
        QCOMPARE(boxes, std::vector<QString>{"The disk went away."});
        QVERIFY(!form->run.cleanDone);
        QVERIFY(form->progressWindow->isHidden());
        QVERIFY(page->cleanNowButton()->isEnabled() && form->nextButton->Enabled() && form->backButton->Enabled());
        const FoundFilesModel* m = form->filesPage->filesModel();
        QVERIFY(!m->lent());
        QCOMPARE(m->rowCount(), 2);
        QCOMPARE(RowAt(m, 0).check, Qt::Unchecked);
        QVERIFY(m->index(0, 0).data(Qt::ForegroundRole).isValid());
        QCOMPARE(RowAt(m, 1).check, Qt::Checked);
        boxes.clear();
        Click(form->nextButton);
        QCOMPARE(boxes, std::vector<QString>{"Please click \"Clean Now!\" button to remove junk files."});
    }

    // A close in the middle of a walk or a clean stops it, waits for it and then
    // runs the close sequence; nothing it sent afterwards reaches the list.
    void closeDuringWork_data() {
        QTest::addColumn<bool>("clean");
        QTest::addColumn<bool>("destroy");
        QTest::newRow("close during scan") << false << false;
        QTest::newRow("destroy during scan") << false << true;
        QTest::newRow("close during clean") << true << false;
        QTest::newRow("destroy during clean") << true << true;
    }
    void closeDuringWork() {
        QFETCH(bool, clean);
        QFETCH(bool, destroy);
        TempDir tree;
        for (int i = 0; i < 2000; ++i) Files(tree / ("d" + std::to_string(i % 40)), {{("f" + std::to_string(i) + ".tmp").c_str(), 1}});
        auto form = NewForm();
        QVERIFY(OpenOnFilesPage(*form, {tree.path()}, {"*.tmp"}));
        if (clean) {
            QVERIFY(Scan(*form));
            QCOMPARE(form->filesPage->filesModel()->rowCount(), 2000);
            Click(form->nextButton);
            form->cleanPage->cleanNowButton()->click();
            QVERIFY(form->cleanPage->Cleaning());
        } else {
            form->filesPage->scanButton()->click();
            QVERIFY(form->filesPage->Scanning());
        }
        if (destroy) {
            form.reset();
            QCoreApplication::processEvents();  // queued batches of the gone page are dropped
            return;
        }
        form->close();
        QVERIFY(!form->filesPage->Scanning());
        QVERIFY(!form->cleanPage->Cleaning());
        QVERIFY(form->progressWindow->isHidden());
        QVERIFY(Exists(SettingsStorePath()));  // the close sequence ran
        const int rows = form->filesPage->filesModel()->rowCount();
        QTest::qWait(50);
        QCOMPARE(form->filesPage->filesModel()->rowCount(), rows);
        if (clean) {
            // The rows not reached came back to the list; every file still there has one.
            QVERIFY(!form->filesPage->filesModel()->lent());
            int present = 0;
            for (int i = 0; i < 2000; ++i)
                present += Exists(tree / ("d" + std::to_string(i % 40) + "/f" + std::to_string(i) + ".tmp"));
            QCOMPARE(rows, present);
        }
    }

    void undoThisClean_data() {
        QTest::addColumn<int>("method");
        QTest::addColumn<bool>("nameTaken");
        QTest::newRow("trash") << int(kMoveToRecycleBin) << false;
        QTest::newRow("junk folder") << int(kMoveToFolder) << false;
        QTest::newRow("trash, a name taken meanwhile") << int(kMoveToRecycleBin) << true;
        QTest::newRow("delete") << int(kDeletePermanently) << false;
    }
    // Undo this clean, on the Report panel's caption bar, is on after a clean into
    // the Trash or the junk folder: it puts the files back and the report says so.
    // A file whose name is taken stays, is named in the report, and the button stays
    // on for it. After a permanent delete the button stays off.
    void undoThisClean() {
        QFETCH(int, method);
        QFETCH(bool, nameTaken);
        TempDir tree, junkParent;
        Files(tree.path(), {{"a.tmp", 2048}});
        Files(tree / "sub", {{"b.tmp", 10}});
        const std::string junk = junkParent / "junk";
        MakeDir(junk);
        auto form = NewForm();
        QVERIFY(OpenOnFilesPage(*form, {tree.path()}, {"*.tmp"}));
        QVERIFY(Scan(*form));
        Click(form->nextButton);
        CleanPage* page = form->cleanPage;
        (method == kDeletePermanently  ? page->deleteRadio()
         : method == kMoveToRecycleBin ? page->recycleRadio()
                                       : page->folderRadio())
            ->click();
        form->config.folder = junk;
        page->skipCheck()->setChecked(false);
        page->cleanRecycleBinCheck()->setChecked(false);
        ResultPage* result = form->resultPage;
        QPushButton* undo = result->undoButton();
        QVERIFY(!undo->isEnabled());
        QVERIFY(Clean(*form));
        Click(form->nextButton);
        QCOMPARE(form->pages->currentIndex(), int(kResultPage));

        QCOMPARE(undo->text(), QString("Undo this clean"));
        QCOMPARE(undo->parentWidget(), static_cast<QWidget*>(result->reportPanel()));
        QVERIFY(undo->geometry().top() >= 0 && undo->geometry().bottom() < CaptionPanel::kBarHeight - 1);
        QVERIFY(undo->geometry().right() < result->reportPanel()->width());
        QCOMPARE(result->reportPanel()->geometry(), QRect(8, 8, 505, 249));
        QCOMPARE(result->reportText()->geometry(), QRect(1, 23, 503, 225));
        const QString report = result->reportText()->toPlainText();
        if (method == kDeletePermanently) {
            QVERIFY(!undo->isEnabled());
            return;
        }
        QVERIFY(undo->isEnabled());
        if (nameTaken) WriteFile(tree / "a.tmp", "new");
        QTest::mouseClick(undo, Qt::LeftButton);
        QTRY_VERIFY(!form->resultPage->Undoing());
        QVERIFY(form->backButton->Enabled());
        QCOMPARE(test::ReadFile(tree / "sub/b.tmp"), std::string(10, 'j'));
        const QString summary = nameTaken ? "Restored 1 file; 1 not restored" : "Restored 2 files";
        QCOMPARE(form->statusFolder->toolTip(), summary);
        QLabel* onBar = result->undoOutcome();
        QCOMPARE(onBar->text(), summary);
        QVERIFY(onBar->isVisible());
        QVERIFY(onBar->geometry().bottom() < CaptionPanel::kBarHeight - 1);
        QVERIFY(onBar->geometry().right() < result->saveReportButton()->geometry().left());
        QVERIFY(onBar->geometry().left() > onBar->fontMetrics().horizontalAdvance("Report") + 8);
        if (nameTaken) {
            QCOMPARE(test::ReadFile(tree / "a.tmp"), std::string("new"));
            QCOMPARE(result->reportText()->toPlainText(),
                     report + "Restored: 1\nNot restored: 1\n" + Q(tree / "a.tmp") +
                         ": a file of that name is there now; it stays in the Trash\n");
            QVERIFY(undo->isEnabled());
        } else {
            QCOMPARE(test::ReadFile(tree / "a.tmp"), std::string(2048, 'j'));
            QCOMPARE(result->reportText()->toPlainText(), report + "Restored: 2\n");
            QVERIFY(!undo->isEnabled());
        }
        // The report written anew for the same clean: the button and the bar as the
        // undo left them; a new clean clears the bar.
        Click(form->backButton);
        Click(form->nextButton);
        QCOMPARE(undo->isEnabled(), nameTaken);
        QCOMPARE(onBar->text(), summary);
        Files(tree.path(), {{"c.tmp", 1}});
        Click(form->backButton);
        Click(form->backButton);
        QVERIFY(Scan(*form));
        Click(form->nextButton);
        QVERIFY(Clean(*form));
        Click(form->nextButton);
        QCOMPARE(onBar->text(), QString());
        QVERIFY(undo->isEnabled());
        QVERIFY(boxes.empty());
    }

    // The context menu's group ticks act on the rows of a folder or a mask; Export
    // List… writes every row as CSV that a real reader gets back exactly, names with
    // commas, quotes, line breaks and bytes that are not UTF-8 included; the clean's
    // report ends with what each mask disposed of, and Save Report… writes the memo.
    void groupTicksExportAndByMask() {
        TempDir tree, out;
        Files(tree / "a", {{"x,1.tmp", 2048}, {"q\"uote.tmp", 1024}, {"new\nline.bak", 5000}, {"bad\xff.tmp", 0}});
        Files(tree / "b", {{"y.tmp", 1024}, {"z.bak", 10}});
        auto form = NewForm();
        QVERIFY(OpenOnFilesPage(*form, {tree.path()}, {"*.tmp", "*.bak"}));
        QVERIFY(Scan(*form));
        FilesPage* page = form->filesPage;
        FoundFilesModel* m = page->filesModel();
        QCOMPARE(m->rowCount(), 6);
        const int y = FindRow(m, "y.tmp"), z = FindRow(m, "z.bak");
        const auto ticked = [&] {
            QStringList names;
            for (int r = 0; r < m->rowCount(); ++r)
                if (RowAt(m, r).check == Qt::Checked) names << RowAt(m, r).file;
            names.sort();
            return names.join('|');
        };
        QVERIFY(Trigger(page->RowMenu(y), "untickFolder"));
        QCOMPARE(ticked(), QString("bad\uFFFD.tmp|new\nline.bak|q\"uote.tmp|x,1.tmp"));
        QVERIFY(Trigger(page->RowMenu(z), "untickMask"));
        QCOMPARE(ticked(), QString("bad\uFFFD.tmp|q\"uote.tmp|x,1.tmp"));
        QVERIFY(Trigger(page->RowMenu(z), "tickMask"));
        QCOMPARE(ticked(), QString("bad\uFFFD.tmp|new\nline.bak|q\"uote.tmp|x,1.tmp|z.bak"));
        QVERIFY(Trigger(page->RowMenu(y), "tickFolder"));
        QVERIFY(Trigger(page->RowMenu(y), "untickFolder"));  // y.tmp stays, z.bak with it
        QVERIFY(Trigger(page->RowMenu(z), "tickMask"));

        const std::string csv = out / "list.csv";
        page->exportPath = [&](QWidget*) { return Q(csv); };
        QVERIFY(Trigger(page->RowMenu(0), "exportList"));
        QVERIFY(page->Exporting());  // written on a worker, the rows kept as they are meanwhile
        QVERIFY(!m->setData(m->index(0, 0), Qt::Unchecked, Qt::CheckStateRole));
        QTRY_VERIFY(!page->Exporting());
        QVERIFY(form->statusFolder->toolTip().startsWith("List exported to "));
        QVERIFY(ReadFile(csv).starts_with("path,size,modified,mask,ticked\r\n"));
        QProcess python;
        python.start("python3", {"-c",
                                 "import csv, os, sys\n"
                                 "f = open(sys.argv[1], newline='', encoding='utf-8', errors='surrogateescape')\n"
                                 "for x in sorted(csv.DictReader(f), key=lambda x: x['path']):\n"
                                 "    print(os.fsencode(x['path']).hex(), x['size'], x['modified'], x['mask'],"
                                 " x['ticked'])\n",
                                 Q(csv)});
        QVERIFY(python.waitForFinished(20000));
        QCOMPARE(python.exitCode(), 0);
        std::vector<std::string> expected;
        for (size_t i = 0; i < m->rows().size(); ++i) {
            const FoundFileEntry& row = m->rows()[i];
            expected.push_back(Hex(row.fullPath()) + " " + std::to_string(row.size) + " " + IsoUtcTime(row.modifiedNs) +
                               " " + (row.name.ends_with(".bak") ? "*.bak" : "*.tmp") + " " + (row.ticked ? "1" : "0"));
        }
        std::sort(expected.begin(), expected.end());  // hex sorts as the bytes do
        std::string want;
        for (const auto& e : expected) want += e + "\n";
        QCOMPARE(python.readAllStandardOutput().toStdString(), want);

        Click(form->nextButton);
        CleanPage* clean = form->cleanPage;
        clean->deleteRadio()->click();
        clean->skipCheck()->setChecked(false);
        clean->cleanRecycleBinCheck()->setChecked(false);
        QVERIFY(Clean(*form));
        QCOMPARE(form->run.processedCount, 5);
        QVERIFY(Exists(tree / "b/y.tmp"));
        Click(form->nextButton);
        const QString report = form->resultPage->reportText()->toPlainText();
        QVERIFY2(report.endsWith("All Junk files permanently deleted\nBy mask:\n  *.bak: 2 files, 4 KB\n"
                                 "  *.tmp: 3 files, 3 KB\n"),
                 qPrintable(report));

        // Read, selected and copied; nothing typed or pasted goes in, and the
        // menu has no edit that could pass for Undo this clean.
        QPlainTextEdit* memo = form->resultPage->reportText();
        QVERIFY(memo->isReadOnly());
        QGuiApplication::clipboard()->setText("pasted");
        memo->setFocus();
        QTest::keyClicks(memo, "typed");
        QTest::keyClick(memo, Qt::Key_V, Qt::ControlModifier);
        QTest::keyClick(memo, Qt::Key_Backspace);
        QCOMPARE(memo->toPlainText(), report);
        QTest::keyClick(memo, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(memo, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(), report);
        std::unique_ptr<QMenu> menu(memo->createStandardContextMenu());
        QStringList offered;
        for (QAction* a : menu->actions())
            if (!a->isSeparator()) offered << a->text().remove('&').section('\t', 0, 0);
        QVERIFY2(offered.contains("Copy") && offered.contains("Select All"), qPrintable(offered.join('|')));
        for (const char* edit : {"Undo", "Redo", "Cut", "Paste", "Delete"})
            QVERIFY2(!offered.contains(edit), qPrintable(offered.join('|')));
        const std::string saved = out / "report.txt";
        form->resultPage->reportPath = [&](QWidget*) { return Q(saved); };
        form->resultPage->saveReportButton()->click();
        QCOMPARE(Q(ReadFile(saved)), report);
        form->resultPage->reportPath = [&](QWidget*) { return Q(out / "missing/report.txt"); };
        form->resultPage->saveReportButton()->click();
        QCOMPARE(boxes, std::vector<QString>{"Unable to write to " + Q(out / "missing/report.txt") + "."});
        boxes.clear();
        form->resultPage->reportPath = [](QWidget*) { return QString(); };  // cancelled
        form->resultPage->saveReportButton()->click();
        QVERIFY(boxes.empty());
    }

    // Open hands the file to the desktop, a name that is not UTF-8 as a file:// URI
    // that keeps its bytes; without a FileManager1 service on the session bus, Open
    // Containing Folder opens the folder; Copy Path puts the path on the clipboard.
    void rowMenuOpensAndCopies() {
        TempDir tree, bin;
        Files(tree / "a b", {{"x.tmp", 1}, {"bad\xff.tmp", 1}});
        const std::string log = bin / "log";
        FakeXdgOpen(bin.path(), log);
        const QByteArray oldPath = qgetenv("PATH"), oldBus = qgetenv("DBUS_SESSION_BUS_ADDRESS");
        qputenv("PATH", QByteArray::fromStdString(bin.path()) + ":" + oldPath);
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus");
        auto form = NewForm();
        QVERIFY(OpenOnFilesPage(*form, {tree.path()}, {"*.tmp"}));
        QVERIFY(Scan(*form));
        FilesPage* page = form->filesPage;
        const FoundFilesModel* m = page->filesModel();
        const int x = FindRow(m, "x.tmp"), bad = FindRow(m, "bad\uFFFD.tmp");
        QVERIFY(x >= 0 && bad >= 0);
        QVERIFY(Trigger(page->RowMenu(x), "open"));
        QTRY_COMPARE_WITH_TIMEOUT(ReadFile(log), (tree / "a b/x.tmp") + "\n", 5000);
        QVERIFY(Trigger(page->RowMenu(bad), "open"));
        const std::string uri = "file://" + QUrl::toPercentEncoding(Q(tree / "a b/bad"), "/").toStdString() + "%FF.tmp";
        QTRY_COMPARE_WITH_TIMEOUT(ReadFile(log), (tree / "a b/x.tmp") + "\n" + uri + "\n", 5000);
        QVERIFY(Trigger(page->RowMenu(x), "openFolder"));
        QTRY_COMPARE_WITH_TIMEOUT(ReadFile(log), (tree / "a b/x.tmp") + "\n" + uri + "\n" + (tree / "a b") + "\n", 5000);
        qputenv("PATH", oldPath);
        qputenv("DBUS_SESSION_BUS_ADDRESS", oldBus);
        QVERIFY(Trigger(page->RowMenu(x), "copyPath"));
        QCOMPARE(QGuiApplication::clipboard()->text(), Q(tree / "a b/x.tmp"));
        QVERIFY(boxes.empty());

        // Below the last row nothing is offered.
        std::unique_ptr<QMenu> menu(page->RowMenu(m->rowCount()));
        for (QAction* a : menu->actions()) QVERIFY2(!a->isEnabled() || a->isSeparator(), qPrintable(a->objectName()));
    }

    // The whole road with the real window: a folder ticked in the tree, the default
    // masks, the walk, a method, the clean and the report.
    void wholeRun() {
        TempDir drive;
        Files(drive / "junk", {{"x.tmp", 1500}, {"y.bak", 10}, {"z.txt", 10}});
        Files(drive / "other", {{"w.tmp", 1}});
        auto form = std::make_unique<MainWindow>();
        form->trashMounts.emplace();
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        form->drivesPage->locationTree()->setDrives({AddSlash(drive.path())});
        LocationModel* tree = form->drivesPage->locationTree()->locationModel();
        const QModelIndex root = tree->index(0, 0);
        form->drivesPage->locationTree()->expand(root);
        QTRY_VERIFY(tree->childrenRead(root));
        QModelIndex junkNode;
        for (int r = 0; r < tree->rowCount(root); ++r)
            if (tree->record(tree->index(r, 0, root))->ItemPath == drive / "junk") junkNode = tree->index(r, 0, root);
        QVERIFY(junkNode.isValid());
        QVERIFY(tree->setData(junkNode, Qt::Checked, Qt::CheckStateRole));

        Click(form->nextButton);
        QCOMPARE(form->pages->currentIndex(), int(kFiltersPage));
        Click(form->nextButton);  // the default masks as they are
        QCOMPARE(form->pages->currentIndex(), int(kFilesPage));
        Click(form->nextButton);  // refused before a scan
        QCOMPARE(boxes, std::vector<QString>{"Please click \"Scan Now!\" button to search junk files."});
        boxes.clear();
        QTest::mouseClick(form->filesPage->scanButton(), Qt::LeftButton);
        QTRY_VERIFY(form->run.scanDone);
        const FoundFilesModel* m = form->filesPage->filesModel();
        QCOMPARE(m->rowCount(), 2);
        QCOMPARE(FindRow(m, "x.tmp") >= 0 && FindRow(m, "y.bak") >= 0, true);

        Click(form->nextButton);
        QCOMPARE(form->pages->currentIndex(), int(kCleanPage));
        QTRY_VERIFY(form->cleanPage->cleanRecycleBinCheck()->text().startsWith("Clean Recycle Bin : "));
        QTest::mouseClick(form->cleanPage->deleteRadio(), Qt::LeftButton, {}, QPoint(5, 9));
        QCOMPARE(form->config.method, int(kDeletePermanently));
        if (form->cleanPage->skipCheck()->isChecked())  // root owns the files: they would count as the system's
            QTest::mouseClick(form->cleanPage->skipCheck(), Qt::LeftButton, {}, QPoint(5, 8));
        QVERIFY(!form->config.skip);
        QTest::mouseClick(form->cleanPage->cleanNowButton(), Qt::LeftButton);
        QTRY_VERIFY(form->run.cleanDone);
        QCOMPARE(m->rowCount(), 0);
        QVERIFY(!Exists(drive / "junk/x.tmp") && !Exists(drive / "junk/y.bak"));
        QVERIFY(Exists(drive / "junk/z.txt") && Exists(drive / "other/w.tmp"));

        Click(form->nextButton);
        QCOMPARE(form->pages->currentIndex(), int(kResultPage));
        QCOMPARE(form->resultPage->reportText()->toPlainText(),
                 "Report for folders: \n*********************\n" + Q(drive / "junk") +
                     "\n*********************\nJunk files processed total: 2\nJunk files size total: 1 KB\n"
                     "All Junk files permanently deleted\nRecycle Bin cleared: 0 KBytes\n"
                     "By mask:\n  *.tmp: 1 file, 1 KB\n  *.bak: 1 file, 0 KB\n");
        QVERIFY(boxes.empty());
        Click(form->finishButton);
        QVERIFY(!form->isVisible());
    }
};

QTEST_MAIN(RunTest)
#include "run_ui_test.moc"
