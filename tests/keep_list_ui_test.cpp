// The keep list in the window, offscreen: the files list's Always Keep actions,
// the Filters page's Keep List dialog, and the walk that follows them.
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTest>

#include <memory>

#include "settings/keep_list.h"
#include "support/fixture.h"
#include "support/ui_driver.h"
#include "window/dialogs/keep_list_dialog.h"
#include "window/found_files_model.h"
#include "window/message_box.h"
#include "window/pages/files_page.h"
#include "window/pages/filters_page.h"

using namespace tarnwell;
using tarnwell::test::Form;
using tarnwell::test::OpenOnFilesPage;
using tarnwell::test::TempDir;
using tarnwell::test::Trigger;
using tarnwell::test::WriteFile;

namespace {

QString Q(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

// The rows' full paths, sorted.
QStringList Listed(const FoundFilesModel* m) {
    QStringList out;
    for (size_t i = 0; i < m->rows().size(); ++i) out << Q(m->rows()[i].fullPath());
    out.sort();
    return out;
}

}  // namespace

class KeepListUiTest : public QObject {
    Q_OBJECT

    QStringList boxes;

    [[nodiscard]] static bool Scan(Form& form) {
        form.filesPage->scanButton()->click();
        return QTest::qWaitFor([&] { return !form.filesPage->Scanning(); }, 5000);
    }
    static int FindRow(const FoundFilesModel* m, const std::string& path) {
        for (size_t i = 0; i < m->rows().size(); ++i)
            if (m->rows()[i].fullPath() == path) return static_cast<int>(i);
        return -1;
    }

private slots:
    void init() {
        boxes.clear();
        QFile::remove(Q(KeepListPath()));
        ui::SetMessageBoxHook([this](QMessageBox::Icon, const QString&, const QString& text) { boxes << text; });
    }

    // Kept from the files list: the rows go at once and the counters follow; the
    // next walk leaves them out and says how many in the status's tooltip.
    void alwaysKeepFromTheFilesList() {
        TempDir tree;
        WriteFile(tree / "a/x.tmp", std::string(1024, 'x'));
        WriteFile(tree / "a/y.tmp", std::string(2048, 'y'));
        WriteFile(tree / "b/z.tmp", std::string(1024, 'z'));
        WriteFile(tree / "b/deep/w.tmp", std::string(1024, 'w'));
        WriteFile(tree / "top.tmp");
        Form form;
        QVERIFY(OpenOnFilesPage(form, {tree.path()}, {"*.tmp"}));
        QVERIFY(Scan(form));
        FoundFilesModel* m = form.filesPage->filesModel();
        QCOMPARE(m->rowCount(), 5);
        QCOMPARE(form.statusFolder->toolTip(), QString());

        QVERIFY(Trigger(form.filesPage->RowMenu(FindRow(m, tree / "a/x.tmp")), "keepFile"));
        QCOMPARE(Listed(m), QStringList({Q(tree / "a/y.tmp"), Q(tree / "b/deep/w.tmp"), Q(tree / "b/z.tmp"),
                                         Q(tree / "top.tmp")}));
        QCOMPARE(form.run.filesFound, 4);
        QCOMPARE(form.run.foundBytes, 4096);
        QCOMPARE(form.statusCount->text(), QString("Files found: 4"));
        // The row's folder, and everything below it.
        QVERIFY(Trigger(form.filesPage->RowMenu(FindRow(m, tree / "b/z.tmp")), "keepFolder"));
        QCOMPARE(Listed(m), QStringList({Q(tree / "a/y.tmp"), Q(tree / "top.tmp")}));
        QCOMPARE(form.run.filesFound, 2);
        QCOMPARE(form.run.foundBytes, 2048);
        QCOMPARE(form.run.keptByKeepList, 3u);
        // The status's tooltip follows keeps made after the scan.
        QVERIFY2(form.statusFolder->toolTip().contains("Kept by the keep list: 3"),
                 qPrintable(form.statusFolder->toolTip()));
        QCOMPARE(LoadKeepList().paths, (std::vector<std::string>{tree / "a/x.tmp", tree / "b"}));
        QVERIFY(boxes.isEmpty());

        QVERIFY(Scan(form));
        QCOMPARE(Listed(m), QStringList({Q(tree / "a/y.tmp"), Q(tree / "top.tmp")}));
        QCOMPARE(form.statusFolder->text(), QString("Finished!"));
        QVERIFY2(form.statusFolder->toolTip().contains("Kept by the keep list: 2"),
                 qPrintable(form.statusFolder->toolTip()));
        QCOMPARE(form.run.keptByKeepList, 2u);
    }

    // Keep List… on the Filters page: Add File…, Add Folder…, Remove of several,
    // saved on OK (rows it covers leave the files list), dropped on Cancel.
    void keepListDialog() {
        TempDir tree;
        WriteFile(tree / "a/x.tmp");
        WriteFile(tree / "b/y.tmp");
        WriteFile(tree / "c/z.tmp");
        WriteFile(tree / "odd\xff.tmp");
        AddToKeepList({tree / "a/x.tmp", tree / "b", tree / "odd\xff.tmp"});
        Form form;
        QVERIFY(OpenOnFilesPage(form, {tree.path()}, {"*.tmp"}));
        QVERIFY(Scan(form));
        QCOMPARE(Listed(form.filesPage->filesModel()), QStringList({Q(tree / "c/z.tmp")}));

        bool offered = false;
        {
            std::unique_ptr<QMenu> menu(form.filtersPage->ListMenu());
            for (QAction* a : menu->actions())
                if (a->objectName() == "keepList" && a->text() == QString::fromUtf8("Keep List…")) offered = true;
        }
        QVERIFY(offered);

        // Cancel: nothing changes.
        form.filtersPage->runKeepListDialog = [&](KeepListDialog& dialog) {
            dialog.pathList()->selectAll();
            dialog.RemoveSelected();
            return false;
        };
        form.filtersPage->EditKeepList();
        QCOMPARE(LoadKeepList().paths.size(), size_t{3});

        form.filtersPage->runKeepListDialog = [&](KeepListDialog& dialog) {
            QListWidget* list = dialog.pathList();
            if (list->count() != 3 || dialog.removeButton()->isEnabled()) return false;
            for (int i = 0; i < list->count(); ++i)  // the kept file and the odd name, together
                list->item(i)->setSelected(list->item(i)->text() != Q(tree / "b"));
            if (!dialog.removeButton()->isEnabled()) return false;
            QTest::mouseClick(dialog.removeButton(), Qt::LeftButton);
            dialog.pickFiles = [&](QWidget*) { return QStringList{Q(tree / "c/z.tmp")}; };
            dialog.pickFolder = [&](QWidget*) { return Q(tree / "a/"); };
            QTest::mouseClick(dialog.addFileButton(), Qt::LeftButton);
            QTest::mouseClick(dialog.addFolderButton(), Qt::LeftButton);
            QTest::mouseClick(dialog.addFolderButton(), Qt::LeftButton);  // once only
            QTest::mouseClick(dialog.okButton(), Qt::LeftButton);
            return dialog.result() == QDialog::Accepted;
        };
        form.filtersPage->EditKeepList();
        QCOMPARE(LoadKeepList().paths, (std::vector<std::string>{tree / "a", tree / "b", tree / "c/z.tmp"}));
        QCOMPARE(form.filesPage->filesModel()->rowCount(), 0);
        QCOMPARE(form.run.filesFound, 0);

        // Removed from the list: found again.
        std::vector<std::string> absent;
        RemoveFromKeepList({tree / "a", tree / "c/z.tmp"}, absent);
        QVERIFY(Scan(form));
        QCOMPARE(Listed(form.filesPage->filesModel()),
                 QStringList({Q(tree / "a/x.tmp"), Q(tree / "c/z.tmp"), Q(tree / "odd\xff.tmp")}));
        QVERIFY(boxes.isEmpty());
    }

    // A list with a line that is not a path: the error box names it, the walk keeps
    // the other lines; the Keep List dialog is not opened, as saving would drop that
    // line; the file stays as it is.
    void badLineIsToldAndTheRestKept() {
        TempDir tree;
        WriteFile(tree / "x.tmp");
        WriteFile(tree / "y.tmp");
        const std::string text = tree / "y.tmp" + "\nx.tmp\n";
        WriteFile(KeepListPath(), text);
        Form form;
        QVERIFY(OpenOnFilesPage(form, {tree.path()}, {"*.tmp"}));
        QVERIFY(Scan(form));
        QCOMPARE(Listed(form.filesPage->filesModel()), QStringList({Q(tree / "x.tmp")}));
        QCOMPARE(boxes.size(), 1);
        QVERIFY2(boxes[0].contains("line 2: not an absolute path"), qPrintable(boxes[0]));
        boxes.clear();
        bool shown = false;
        form.filtersPage->runKeepListDialog = [&](KeepListDialog&) { return shown = true; };
        form.filtersPage->EditKeepList();
        QVERIFY(!shown);
        QCOMPARE(boxes.size(), 1);
        QVERIFY2(boxes[0].contains("was not changed"), qPrintable(boxes[0]));
        QCOMPARE(tarnwell::test::ReadFile(KeepListPath()), text);
        QVERIFY(!tarnwell::test::Exists(KeepListPath() + ".bad"));
        QFile::remove(Q(KeepListPath()));
    }
};

QTEST_MAIN(KeepListUiTest)
#include "keep_list_ui_test.moc"
