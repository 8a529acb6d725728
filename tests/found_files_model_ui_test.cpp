// The files list's model: each row's tooltip says why it is there (path, mask and
// description, size, modification time, owner) after any failure or skip reason,
// and the group ticks change exactly the rows of a folder or of a mask, in one pass
// with one dataChanged.
#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

#include <cstdlib>
#include <ctime>
#include <memory>

#include "clean/cleaner.h"
#include "scan/kept_paths.h"
#include "window/found_files_model.h"

using namespace tarnwell;

namespace {

std::shared_ptr<const FoundFolder> Folder(const std::string& path) {
    auto f = std::make_shared<FoundFolder>();
    f->path = path;
    return f;
}

FoundFileEntry Row(const std::shared_ptr<const FoundFolder>& folder, const std::string& name, uint32_t mask,
                   bool ticked = true) {
    FoundFileEntry row;
    row.folder = folder;
    row.name = name;
    row.mask = mask;
    row.ticked = ticked;
    return row;
}

// 2026-12-17T04:00:00Z
constexpr int64_t kDecember17 = 1797480000LL * 1'000'000'000;

}  // namespace

class FoundFilesModelTest : public QObject {
    Q_OBJECT

    // Folder /t/a holds rows 0, 1 and 4; /t/b rows 2 and 3; row 5 is in /t/a too but
    // reached through a second record of that folder. Mask 0 found 0, 2, 4 and 5.
    static void Fill(FoundFilesModel& m) {
        const auto a = Folder("/t/a"), b = Folder("/t/b"), a2 = Folder("/t/a");
        FoundFiles rows;
        rows.push_back(Row(a, "x.tmp", 0));
        rows.push_back(Row(a, "y.bak", 1));
        rows.push_back(Row(b, "z.tmp", 0));
        rows.push_back(Row(b, "w.bak", 1));
        rows.push_back(Row(a, "v.tmp", 0, false));
        rows.push_back(Row(a2, "u.tmp", 0));
        m.Append(rows);
    }
    static QString Ticks(const FoundFilesModel& m) {
        QString out;
        for (size_t i = 0; i < m.rows().size(); ++i) out += m.rows()[i].ticked ? '1' : '0';
        return out;
    }

private slots:
    void initTestCase() {
        qputenv("TZ", "UTC");
        tzset();
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }

    void groupTicks_data() {
        QTest::addColumn<QString>("group");
        QTest::addColumn<int>("row");
        QTest::addColumn<bool>("tick");
        QTest::addColumn<QString>("ticks");  // every row's tick after the action
        QTest::addColumn<bool>("signal");    // one dataChanged over the boxes, or none
        QTest::newRow("untick folder a") << "folder" << 0 << false << "001100" << true;
        QTest::newRow("untick folder b") << "folder" << 3 << false << "110001" << true;
        QTest::newRow("tick folder a") << "folder" << 1 << true << "111111" << true;
        QTest::newRow("tick folder b: all ticked") << "folder" << 2 << true << "111101" << false;
        QTest::newRow("untick mask 0") << "mask" << 2 << false << "010100" << true;
        QTest::newRow("untick mask 1") << "mask" << 1 << false << "101001" << true;
        QTest::newRow("tick mask 0") << "mask" << 5 << true << "111111" << true;
        QTest::newRow("row out of range") << "mask" << 6 << false << "111101" << false;
        QTest::newRow("negative row") << "folder" << -1 << false << "111101" << false;
    }
    void groupTicks() {
        QFETCH(QString, group);
        QFETCH(int, row);
        QFETCH(bool, tick);
        QFETCH(QString, ticks);
        QFETCH(bool, signal);
        FoundFilesModel m;
        Fill(m);
        QCOMPARE(Ticks(m), QString("111101"));
        QSignalSpy changed(&m, &QAbstractItemModel::dataChanged);
        const size_t count = group == "folder" ? m.SetFolderTicked(row, tick) : m.SetMaskTicked(row, tick);
        QCOMPARE(Ticks(m), ticks);
        int differ = 0;
        for (int i = 0; i < 6; ++i) differ += QString("111101")[i] != ticks[i];
        QCOMPARE(count, size_t(differ));
        QCOMPARE(changed.size(), signal ? 1 : 0);
        if (!signal) return;
        QCOMPARE(changed[0][0].toModelIndex(), m.index(0, FoundFilesModel::kFileColumn));
        QCOMPARE(changed[0][1].toModelIndex(), m.index(5, FoundFilesModel::kFileColumn));
        QCOMPARE(changed[0][2].value<QList<int>>(), QList<int>{Qt::CheckStateRole});
    }

    // While a clean has the rows, no group tick reaches them.
    void groupTicksWaitForLentRows() {
        FoundFilesModel m;
        Fill(m);
        FoundRows rows = m.Lend();
        QCOMPARE(m.SetFolderTicked(0, false), size_t(0));
        QCOMPARE(m.SetMaskTicked(0, false), size_t(0));
        m.Restore(std::move(rows));
        QCOMPARE(Ticks(m), QString("111101"));
    }

    void tooltipSaysWhyTheRowIsThere() {
        FoundFilesModel m;
        FoundFiles rows;
        rows.push_back(Row(Folder("/t/a"), "x.tmp", 0));
        rows[0].size = 2048;
        rows[0].modifiedNs = kDecember17 + 999'999'999;  // seconds are shown whole
        rows[0].owner = 0;
        rows.push_back(rows[0]);
        rows[1].name = "one";
        rows[1].mask = 1;  // a mask without a description
        rows[1].size = 1;
        rows[1].owner = 0xFFFFFFF0u;  // nobody's name
        rows.push_back(rows[0]);
        rows[2].name = "bad\xff";
        rows[2].mask = 7;          // the list does not know it
        rows[2].owner = 0xFFFFFFFF;  // the system did not say
        rows.push_back(rows[0]);
        rows[3].failure = DisposalFailure::Vanished;
        rows.push_back(rows[0]);
        rows[4].skipped = SkipReason::ReadOnly;
        m.Append(rows);
        m.SetMasks({{"*.tmp", "Temporary files"}, {"one", ""}});

        const QString first = "/t/a/x.tmp\n*.tmp — Temporary files\n2,048 bytes\nModified 2026-12-17 04:00:00\nOwner root";
        for (int column = 0; column < FoundFilesModel::kColumnCount; ++column)
            QCOMPARE(m.index(0, column).data(Qt::ToolTipRole).toString(), first);
        QCOMPARE(m.index(1, 0).data(Qt::ToolTipRole).toString(),
                 QString("/t/a/one\none\n1 byte\nModified 2026-12-17 04:00:00\nOwner user id 4294967280"));
        QCOMPARE(m.index(2, 0).data(Qt::ToolTipRole).toString(),
                 QString("/t/a/bad\uFFFD\n2,048 bytes\nModified 2026-12-17 04:00:00"));
        QCOMPARE(m.index(3, 1).data(Qt::ToolTipRole).toString(),
                 QString::fromStdString(DisposalFailureText(DisposalFailure::Vanished)) + "\n" + first);
        QCOMPARE(m.index(4, 1).data(Qt::ToolTipRole).toString(), "Read-only\n" + first);
        QCOMPARE(m.MaskOf(m.rows()[0]), std::string("*.tmp"));
        QCOMPARE(m.MaskOf(m.rows()[2]), std::string());
        // A cleared list forgets the masks of its scan.
        m.Clear();
        QVERIFY(m.masks().empty());
    }

    // Sorting by each column both ways, equal keys in the walk's order, and back to
    // the walk's order; the rows stay stored as walked.
    void sortsByEachColumn_data() {
        QTest::addColumn<int>("column");
        QTest::addColumn<int>("order");
        QTest::addColumn<QString>("names");  // the shown rows' first letters, in order
        QTest::newRow("file") << int(FoundFilesModel::kFileColumn) << int(Qt::AscendingOrder) << "uvwxyz";
        QTest::newRow("file, descending") << int(FoundFilesModel::kFileColumn) << int(Qt::DescendingOrder) << "zyxwvu";
        QTest::newRow("folder") << int(FoundFilesModel::kPathColumn) << int(Qt::AscendingOrder) << "uvxywz";
        QTest::newRow("size") << int(FoundFilesModel::kSizeColumn) << int(Qt::AscendingOrder) << "wyxzuv";
        QTest::newRow("size, descending") << int(FoundFilesModel::kSizeColumn) << int(Qt::DescendingOrder) << "vxzuyw";
        QTest::newRow("walk order") << FoundFilesModel::kWalkOrder << int(Qt::AscendingOrder) << "xyzwvu";
    }
    void sortsByEachColumn() {
        QFETCH(int, column);
        QFETCH(int, order);
        QFETCH(QString, names);
        FoundFilesModel m;
        Fill(m);
        const uint64_t sizes[] = {20, 10, 20, 5, 30, 20};  // x y z w v u: u, x and z equal
        FoundRows rows = m.Lend();
        for (size_t i = 0; i < 6; ++i) rows[i].size = sizes[i];
        m.Restore(std::move(rows));
        m.sort(FoundFilesModel::kSizeColumn);  // some other order first
        m.sort(column, Qt::SortOrder(order));
        QString shown;
        for (int r = 0; r < m.rowCount(); ++r) shown += m.index(r, 0).data().toString().at(0);
        QCOMPARE(shown, names);
        QCOMPARE(Ticks(m), QString("111101"));  // stored as walked
        // A tick lands on the row shown, and the total follows.
        const int shownV = names.indexOf('v');
        QVERIFY(m.setData(m.index(shownV, 0), Qt::Checked, Qt::CheckStateRole));
        QCOMPARE(Ticks(m), QString("111111"));
        QCOMPARE(m.Ticked().files, 6u);
        QCOMPARE(m.Ticked().bytes, 105u);
    }

    // Find shows the rows whose path holds the text, without regard to case; Tick
    // and Untick shown act on those alone, the tallies with them.
    void findShowsAndTicksOnlyMatches() {
        FoundFilesModel m;
        Fill(m);
        QCOMPARE(m.Ticked().files, 5u);
        m.ShowOnly("/T/B/");
        QCOMPARE(m.rowCount(), 2);
        QCOMPARE(m.index(0, 0).data().toString(), QString("z.tmp"));
        QCOMPARE(m.SetShownTicked(false), size_t(2));
        QCOMPARE(Ticks(m), QString("110001"));
        QCOMPARE(m.Ticked().files, 3u);
        m.ShowOnly(".TMP");
        QCOMPARE(m.rowCount(), 4);
        m.sort(FoundFilesModel::kFileColumn, Qt::DescendingOrder);  // found rows sorted too
        QCOMPARE(m.index(0, 0).data().toString(), QString("z.tmp"));
        QCOMPARE(m.SetShownTicked(true), size_t(2));
        QCOMPARE(Ticks(m), QString("111011"));
        m.ShowOnly("nothing like it");
        QCOMPARE(m.rowCount(), 0);
        m.ShowOnly({});
        QCOMPARE(m.rowCount(), 4 + 2);
        m.sort(FoundFilesModel::kWalkOrder);
        QCOMPARE(m.index(3, 0).data().toString(), QString("w.bak"));
        // Check All and Clear All reach every row, shown or not.
        m.ShowOnly("x.tmp");
        m.SetAllTicked(false);
        QCOMPARE(Ticks(m), QString("000000"));
        QCOMPARE(m.Ticked().files, 0u);
    }

    // Always Keep This File on a sorted list: the rows that stay show in the same
    // order, no blank or stale row remains, and the total follows.
    void keepOnASortedList() {
        FoundFilesModel m;
        Fill(m);
        const uint64_t sizes[] = {20, 10, 20, 5, 30, 20};
        FoundRows rows = m.Lend();
        for (size_t i = 0; i < 6; ++i) rows[i].size = sizes[i];
        m.Restore(std::move(rows));
        m.sort(FoundFilesModel::kSizeColumn, Qt::DescendingOrder);  // v x z u y w
        m.RemoveKept(KeptPaths({"/t/b/z.tmp"}));
        QString shown;
        for (int r = 0; r < m.rowCount(); ++r) shown += m.index(r, 0).data().toString().at(0);
        QCOMPARE(shown, QString("vxuyw"));
        QCOMPARE(m.sortColumn(), int(FoundFilesModel::kSizeColumn));
        QCOMPARE(m.Ticked().files, 4u);
        QCOMPARE(m.Ticked().bytes, 55u);
        // The row at the end is gone, not shown blank.
        QVERIFY(!m.index(5, 0).isValid());
        QVERIFY(m.setData(m.index(0, 0), Qt::Checked, Qt::CheckStateRole));  // v, unticked until now
        QCOMPARE(m.Ticked().files, 5u);
        QCOMPARE(m.Ticked().bytes, 85u);
    }

    // Qt's own checks of the model's signals and answers through a scan's batches, a
    // sort, a find, a keep and a clean's loan.
    void modelTesterFindsNothing() {
        FoundFilesModel m;
        QAbstractItemModelTester tester(&m, QAbstractItemModelTester::FailureReportingMode::QtTest);
        for (int batch = 0; batch < 3; ++batch) Fill(m);
        m.ShowOnly(".tmp");
        Fill(m);  // found rows arrive at the end
        m.sort(FoundFilesModel::kPathColumn, Qt::DescendingOrder);
        Fill(m);  // shown in the walk's order again while the scan appends
        QCOMPARE(m.sortColumn(), int(FoundFilesModel::kWalkOrder));
        m.ShowChosenOrder();
        QCOMPARE(m.sortColumn(), int(FoundFilesModel::kPathColumn));
        m.SetShownTicked(false);
        m.RemoveKept(KeptPaths({"/t/a/x.tmp"}));
        QCOMPARE(m.rowCount(), 5 * 3);  // four .tmp rows a batch, less each batch's x.tmp
        FoundRows rows = m.Lend();
        m.Restore(std::move(rows));
        m.Clear(true);
        QCOMPARE(m.rowCount(), 0);
    }

    // Frozen for an export, the rows take no tick and no new rows.
    void frozenRowsTakeNoChange() {
        FoundFilesModel m;
        Fill(m);
        m.SetFrozen(true);
        QVERIFY(!m.setData(m.index(0, 0), Qt::Unchecked, Qt::CheckStateRole));
        m.SetAllTicked(false);
        QCOMPARE(m.SetFolderTicked(0, false), size_t(0));
        FoundFiles more{Row(Folder("/t"), "n.tmp", 0)};
        m.Append(more);
        QCOMPARE(m.rowCount(), 6);
        QCOMPARE(Ticks(m), QString("111101"));
        m.SetFrozen(false);
        QVERIFY(m.setData(m.index(0, 0), Qt::Unchecked, Qt::CheckStateRole));
    }
};

QTEST_MAIN(FoundFilesModelTest)
#include "found_files_model_ui_test.moc"
