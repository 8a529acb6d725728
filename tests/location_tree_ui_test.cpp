/*
 * Tests the folder tree of drives on a shown widget: the model's columns and rows, the lazy
 * reading of a folder's children, tick states passing down to children and up to parents, the
 * collecting of ticked paths, painting details, text shortening and a full-window screenshot.
 * Child and Names find rows by their shown text. TreeFixture makes one temporary folder act as a
 * drive, shows the tree and grabs the viewport, because painting is what initialises the nodes.
 * Each slot builds its own temporary tree; the icon theme settings are process-wide, so the slot
 * that changes them puts them back.
 */
#include <QApplication>
#include <QDir>
#include <QHeaderView>
#include <QPainter>
#include <QRegularExpression>
#include <QSet>
#include <QStyleOptionViewItem>
#include <QTest>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "locations/drives.h"
#include "locations/shell_attributes.h"
#include "platform/paths.h"
#include "support/fixture.h"
#include "window/controls/location_tree.h"
#include "window/controls/picture_button.h"
#include "window/pictures.h"

using namespace tarnwell;
using test::TempDir;
using Paths = std::vector<std::string>;

namespace {

// Returns the first row under `parent` whose display text equals `name`, or an invalid index when
// no row matches.
QModelIndex Child(const LocationModel* m, const QModelIndex& parent, const QString& name) {
    for (int r = 0; r < m->rowCount(parent); ++r) {
        QModelIndex i = m->index(r, 0, parent);
        if (i.data().toString() == name) return i;
    }
    return {};
}

// Column 0's display texts in model order, so a test can check the sort order as well as
// membership.
QStringList Names(const LocationModel* m, const QModelIndex& parent) {
    QStringList out;
    for (int r = 0; r < m->rowCount(parent); ++r) out << m->index(r, 0, parent).data().toString();
    return out;
}

// A temp folder standing in for one drive, shown in a live tree.
struct TreeFixture {
    TempDir drive;
    // Drive roots carry a trailing slash, as drivesOnly expects of ItemPath. `root` reads `drive`
    // and `model` reads `tree`, so each must stay declared after the member it reads.
    std::string root = AddSlash(drive.path());
    LocationTree tree;
    LocationModel* model = tree.locationModel();

    // Puts the temp folder in as the only drive, then paints so that the drive's node is
    // initialised before the test looks at it.
    void show() {
        tree.setDrives({root});
        tree.resize(600, 400);
        tree.show();
        QVERIFY(QTest::qWaitForWindowExposed(&tree));
        paint();
    }
    // Painting is what initialises the nodes on show.
    void paint() { tree.viewport()->grab(); }
    QModelIndex top() const { return model->index(0, 0); }
    // QTRY_VERIFY runs the event loop until the children are read. The repaint then initialises
    // the new rows, which the later tick and button checks depend on.
    void expand(const QModelIndex& i) {
        tree.expand(i);
        QTRY_VERIFY(model->childrenRead(i));
        paint();
    }
    // Checked becomes Unchecked; Unchecked and PartiallyChecked both become Checked, as a click on
    // a mixed box does. The model is driven through setData, so hit-testing is left to
    // checkBoxClickThroughTheView.
    void click(const QModelIndex& i) {
        const Qt::CheckState s = i.data(Qt::CheckStateRole).value<Qt::CheckState>();
        model->setData(i, s == Qt::Checked ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
    }
    Qt::CheckState state(const QModelIndex& i) const { return i.data(Qt::CheckStateRole).value<Qt::CheckState>(); }
    // Joined without a trailing slash, unlike `root`.
    std::string path(const char* rel) const { return drive / rel; }
};

// Whether the view draws an expand button beside the row.
bool ButtonDrawn(LocationTree& tree, const QModelIndex& i) {
    // The strip one indentation wide to the left of the item's rect is where the view draws the
    // expand button. The strip's top-left pixel is taken as the background, and any pixel that
    // differs from it counts as a button.
    const QRect item = tree.visualRect(i);
    const QRect branch(item.left() - tree.indentation(), item.top(), tree.indentation(), item.height());
    const QImage img = tree.viewport()->grab().toImage();
    const QRgb background = img.pixel(branch.topLeft());
    for (int y = branch.top(); y <= branch.bottom(); ++y)
        for (int x = branch.left(); x <= branch.right(); ++x)
            if (img.pixel(x, y) != background) return true;
    return false;
}

// Opens the way to `path` for other users up to the test's own temporary root.
void LetOthersIn(const std::string& path) {
    // Walks from `path` towards the root, setting mode 0755 on each folder while it still starts
    // with TARNWELL_TEST_ROOT. With root "/tmp/t" and path "/tmp/t/d", it changes "/tmp/t/d" and
    // then "/tmp/t", and stops at "/tmp", which is shorter than the root. Nothing changes when the
    // variable is unset.
    const char* root = std::getenv("TARNWELL_TEST_ROOT");
    std::string p = path;
    while (root && p.size() >= std::string(root).size() && p.rfind(root, 0) == 0) {
        chmod(p.c_str(), 0755);
        p = std::string(p, 0, p.rfind('/'));
    }
}

}  // namespace

class LocationTreeTest : public QObject {
    Q_OBJECT
private slots:
    // Two drives, one empty and one holding only a file. The tree is never shown, so no node is
    // painted.
    void drivesOnly() {
        TempDir a, b;
        test::WriteFile(b / "file.txt");
        LocationTree tree;
        const Paths roots{AddSlash(a.path()), AddSlash(b.path())};
        tree.setDrives(roots);
        LocationModel* m = tree.locationModel();
        QCOMPARE(m->rowCount(), 2);
        QCOMPARE(m->columnCount(), 3);
        QCOMPARE(m->headerData(0, Qt::Horizontal).toString(), QString("Path"));
        QCOMPARE(m->headerData(1, Qt::Horizontal).toString(), QString("Capacity"));
        QCOMPARE(m->headerData(2, Qt::Horizontal).toString(), QString("Free Space"));
        QCOMPARE(tree.columnWidth(0), 280);
        QCOMPARE(tree.columnWidth(1), 100);
        QVERIFY(tree.header()->sectionsMovable());
        QVERIFY(!tree.header()->sectionsClickable());
        // Without painting, a drive row is not initialised.
        QVERIFY(!m->isInitialised(m->index(1, 0)));
        for (int r = 0; r < 2; ++r) {
            const LocationRecord* d = m->record(m->index(r, 0));
            QCOMPARE(d->ItemPath, roots[r]);
            QCOMPARE(d->ShownName, roots[r]);
            // Drive sizes are whole numbers followed by Mb or Gb.
            QVERIFY(QString::fromStdString(d->CapacityText).contains(QRegularExpression("^\\d+ [MG]b$")));
            QVERIFY(QString::fromStdString(d->FreeSpaceText).contains(QRegularExpression("^\\d+ [MG]b$")));
            QCOMPARE(m->index(r, 1).data().toString(), QString::fromStdString(d->CapacityText));
        }
        // An empty drive has no button; a drive with only files has one.
        QVERIFY(!m->hasChildren(m->index(0, 0)));
        QVERIFY(m->hasChildren(m->index(1, 0)));
        // With nothing ticked, the collected list is empty, and it stays empty after the drives
        // are cleared.
        QVERIFY(tree.CollectSelectedPaths().empty());

        tree.setDrives({});
        QCOMPARE(m->rowCount(), 0);
        QVERIFY(tree.CollectSelectedPaths().empty());
    }

    // Covers the children of a drive: which entries are listed, their order and their flags.
    void childrenSortedByName() {
        TreeFixture f;
        for (const char* n : {"m", "zeta", "alpha", ".hidden", "Beta", "k2", "k10"}) test::MakeDir(f.path(n));
        test::MakeDir(f.path("zeta/inner"));
        test::WriteFile(f.path("alpha/only-a-file"));
        test::WriteFile(f.path("file.txt"));
        test::MakeLink(f.path("zeta"), f.path("link-to-dir"));
        test::MakeLink(f.path("file.txt"), f.path("link-to-file"));
        test::MakeLink(f.path("nowhere"), f.path("dangling"));
        f.show();
        const QModelIndex top = f.top();
        QVERIFY(f.model->hasChildren(top));
        int cursorWhileListing = -1;
        // Catches the override cursor at the moment the read rows go in; the later check shows
        // that it is gone again after the listing.
        connect(f.model, &QAbstractItemModel::rowsAboutToBeInserted, this, [&] {
            if (const QCursor* c = QApplication::overrideCursor()) cursorWhileListing = c->shape();
        });
        f.expand(top);
        QCOMPARE(cursorWhileListing, int(Qt::WaitCursor));
        QCOMPARE(QApplication::overrideCursor(), nullptr);
        // As a file manager shows them, not in the listing's hash order.
        const QStringList names = Names(f.model, top);
        // Ordered without regard to case and with numbers by value ("k2" before "k10", "alpha"
        // before "Beta"). Dot-names are kept. A link to a folder is listed, while files, links to
        // files and a dangling link are not.
        QCOMPARE(names, (QStringList{".hidden", "alpha", "Beta", "k2", "k10", "link-to-dir", "m", "zeta"}));
        QVERIFY(names.contains(".hidden"));
        QVERIFY(names.contains("link-to-dir"));
        QVERIFY(!names.contains("file.txt") && !names.contains("link-to-file") && !names.contains("dangling"));

        const QModelIndex link = Child(f.model, top, "link-to-dir");
        QVERIFY(f.model->record(link)->ShellFlags & kLink);
        // A link to a folder has no button and cannot be fetched, so the tree never reads through
        // it.
        QVERIFY(!f.model->hasChildren(link));
        QVERIFY(!f.model->canFetchMore(link));
        const LocationRecord* zeta = f.model->record(Child(f.model, top, "zeta"));
        QCOMPARE(zeta->ItemPath, f.path("zeta"));
        QVERIFY(zeta->ShellFlags & kHasSubFolder);
        QVERIFY(!(zeta->ShellFlags & kLink));
        QVERIFY(f.model->record(Child(f.model, top, ".hidden"))->ShellFlags & kHidden);
        // The capacity column is empty for a folder row; only drives show sizes.
        QCOMPARE(f.model->index(Child(f.model, top, "zeta").row(), 1, top).data().toString(), QString());

        // Read once: a folder created afterwards does not appear.
        test::MakeDir(f.path("late"));
        f.tree.collapse(top);
        f.tree.expand(top);
        QVERIFY(!Names(f.model, top).contains("late"));
    }

    // The home folder comes first, with its own icon, then the drives in order;
    // folders not offered are left out wherever they would show.
    void homeFirstThenDrives() {
        TempDir home, drive;
        for (const char* n : {"proc", "run", "keep", "sub"}) test::MakeDir(drive / n);
        test::MakeDir(drive / "sub/dev");
        LocationTree tree;
        tree.setDrives({AddSlash(drive.path()), "/"}, home.path(), {drive / "proc", drive / "run", drive / "sub/dev"});
        LocationModel* m = tree.locationModel();
        QCOMPARE(m->rowCount(), 3);
        QCOMPARE(m->record(m->index(0, 0))->ItemPath, home.path());
        QCOMPARE(m->record(m->index(0, 0))->ClosedIcon, int(LocationModel::kHomeIcon));
        QCOMPARE(m->record(m->index(1, 0))->ItemPath, AddSlash(drive.path()));
        QCOMPARE(m->record(m->index(1, 0))->ClosedIcon, int(LocationModel::kDriveIcon));
        QCOMPARE(m->record(m->index(2, 0))->ItemPath, std::string("/"));
        m->fetchMore(m->index(1, 0));
        QCOMPARE(Names(m, m->index(1, 0)), (QStringList{"keep", "sub"}));
        m->fetchMore(Child(m, m->index(1, 0), "sub"));
        QCOMPARE(m->rowCount(Child(m, m->index(1, 0), "sub")), 0);
        // Ticked, the home folder is a place of its own.
        m->setData(m->index(0, 0), Qt::Checked, Qt::CheckStateRole);
        QCOMPARE(tree.CollectSelectedPaths(), std::vector<std::string>{home.path()});
        // A home folder that is a drive's root gets no node of its own.
        tree.setDrives({"/"}, "/");
        QCOMPARE(m->rowCount(), 1);
        // The real run-time folders are never offered under "/".
        tree.setDrives({"/"}, {}, FoldersNotOffered());
        m->fetchMore(m->index(0, 0));
        const QStringList rootNames = Names(m, m->index(0, 0));
        for (const char* hidden : {"proc", "sys", "dev", "run"}) QVERIFY2(!rootNames.contains(hidden), hidden);
    }

    // Expanding a node near the bottom brings its children into view, the node
    // itself staying in sight.
    void expandingShowsTheChildren() {
        TreeFixture f;
        for (int i = 0; i < 40; ++i) test::MakeDir(f.path(("d" + std::to_string(i)).c_str()));
        for (int i = 0; i < 5; ++i) test::MakeDir(f.path(("d39/c" + std::to_string(i)).c_str()));
        f.show();
        f.expand(f.top());
        const QModelIndex last = Child(f.model, f.top(), "d39");
        f.tree.scrollTo(last);
        f.paint();
        f.expand(last);
        const QModelIndex lastChild = f.model->index(4, 0, last);
        // QTRY, because the view scrolls after the rows are inserted.
        QTRY_VERIFY(f.tree.viewport()->rect().contains(f.tree.visualRect(lastChild)));
        QVERIFY(f.tree.visualRect(last).top() >= 0);
    }

    // Before it is read, a folder holding only a file reports children and shows a button. Once
    // expanded and found to have no subfolders, it loses both and is not left expanded. An empty
    // folder never has a button.
    void expandButtons() {
        TreeFixture f;
        test::MakeDir(f.path("subs/x"));
        test::WriteFile(f.path("files/a.txt"));
        test::MakeDir(f.path("empty"));
        f.show();
        f.expand(f.top());
        const QModelIndex subs = Child(f.model, f.top(), "subs");
        const QModelIndex files = Child(f.model, f.top(), "files");
        const QModelIndex empty = Child(f.model, f.top(), "empty");
        QVERIFY(f.model->hasChildren(subs));
        QVERIFY(f.model->hasChildren(files));
        QVERIFY(!f.model->hasChildren(empty));
        QVERIFY(ButtonDrawn(f.tree, subs));
        QTRY_VERIFY(!ButtonDrawn(f.tree, empty));
        f.expand(files);
        QCOMPARE(f.model->rowCount(files), 0);
        QVERIFY(!f.model->hasChildren(files));
        QVERIFY(!f.tree.isExpanded(files));
        QTRY_VERIFY(!ButtonDrawn(f.tree, files));
    }

    // Ticking a drive whose children have not been read yet: children read later come in unticked,
    // the drive stays Checked, and only the root is collected.
    void tickThenExpand() {
        TreeFixture f;
        test::MakeDir(f.path("A/X"));
        test::MakeDir(f.path("B"));
        f.show();
        f.click(f.top());
        QCOMPARE(f.state(f.top()), Qt::Checked);
        f.expand(f.top());
        QCOMPARE(f.state(Child(f.model, f.top(), "A")), Qt::Unchecked);
        QCOMPARE(f.state(Child(f.model, f.top(), "B")), Qt::Unchecked);
        QCOMPARE(f.state(f.top()), Qt::Checked);
        QCOMPARE(f.tree.CollectSelectedPaths(), Paths{f.root});
    }

    // Children that exist when the drive is ticked are ticked with it. The expected list follows
    // the collection order: the drive, then each child in model order, with A's child X straight
    // after A. X's own children were never read, so none are listed.
    void expandThenTick() {
        TreeFixture f;
        test::MakeDir(f.path("A/X/deep"));
        test::MakeDir(f.path("B"));
        f.show();
        f.expand(f.top());
        const QModelIndex a = Child(f.model, f.top(), "A");
        f.expand(a);
        // X's own children were never read: they do not exist yet.
        f.click(f.top());
        Paths expected{f.root};
        for (const QString& n : Names(f.model, f.top())) {
            expected.push_back(f.path(n.toUtf8().constData()));
            if (n == "A") expected.push_back(f.path("A/X"));
        }
        QCOMPARE(f.tree.CollectSelectedPaths(), expected);
        // A second call returns the same list, so each call builds a fresh list.
        QCOMPARE(f.tree.CollectSelectedPaths(), expected);  // rebuilt, not appended

        // Clearing the drive clears them all again.
        f.click(f.top());
        QVERIFY(f.tree.CollectSelectedPaths().empty());
    }

    // A link to a folder, even one pointing outside the drive, is never ticked or collected.
    void linksHaveNoBox() {
        TreeFixture f;
        TempDir elsewhere;
        test::MakeDir(f.path("A"));
        test::MakeLink(elsewhere.path(), f.path("out"));
        f.show();
        f.expand(f.top());
        const QModelIndex out = Child(f.model, f.top(), "out");
        const QModelIndex a = Child(f.model, f.top(), "A");
        QVERIFY(!(f.model->flags(out) & Qt::ItemIsUserCheckable));
        QVERIFY(!out.data(Qt::CheckStateRole).isValid());
        QVERIFY(!f.model->setData(out, Qt::Checked, Qt::CheckStateRole));
        f.click(f.top());
        QCOMPARE(f.tree.CollectSelectedPaths(), (Paths{f.root, f.path("A")}));
        f.click(f.top());
        f.click(a);
        // After the drive is unticked and A alone is ticked, the drive turns Checked, because the
        // link row is not counted among its children.
        QCOMPARE(f.state(f.top()), Qt::Checked);  // the link does not hold its parent mixed
    }

    // Without a view, fetchMore creates the row for A but does not initialise it. Ticking the
    // drive then collects the drive alone, unlike expandThenTick, where painted children are
    // ticked with it.
    void uninitialisedChildrenDoNotFollow() {
        TempDir drive;
        test::MakeDir(drive / "A");
        LocationModel m;
        m.setDrives({AddSlash(drive.path())});
        const QModelIndex top = m.index(0, 0);
        m.fetchMore(top);
        QCOMPARE(m.rowCount(top), 1);
        QVERIFY(!m.isInitialised(m.index(0, 0, top)));
        m.setData(top, Qt::Checked, Qt::CheckStateRole);
        QCOMPARE(m.CollectSelectedPaths(), Paths{AddSlash(drive.path())});
    }

    // Trace: ticking X makes A and the drive mixed, and only A/X is collected, because mixed
    // parents are not collected. Clicking A (mixed) ticks A and Y. Ticking B makes the drive
    // Checked. Unticking X makes A and the drive mixed again. Two clicks on A go
    // mixed→Checked→Unchecked, and unticking B leaves everything unticked.
    void mixedState() {
        TreeFixture f;
        test::MakeDir(f.path("A/X"));
        test::MakeDir(f.path("A/Y"));
        test::MakeDir(f.path("B"));
        f.show();
        f.expand(f.top());
        const QModelIndex a = Child(f.model, f.top(), "A");
        const QModelIndex b = Child(f.model, f.top(), "B");
        f.expand(a);
        const QModelIndex x = Child(f.model, a, "X");

        f.click(x);
        QCOMPARE(f.state(a), Qt::PartiallyChecked);
        QCOMPARE(f.state(f.top()), Qt::PartiallyChecked);
        QCOMPARE(f.tree.CollectSelectedPaths(), Paths{f.path("A/X")});

        // A mixed box is ticked by a click, with all its children.
        f.click(a);
        QCOMPARE(f.state(a), Qt::Checked);
        QCOMPARE(f.state(Child(f.model, a, "Y")), Qt::Checked);
        QCOMPARE(f.state(f.top()), Qt::PartiallyChecked);
        f.click(b);
        QCOMPARE(f.state(f.top()), Qt::Checked);
        f.click(x);
        QCOMPARE(f.state(a), Qt::PartiallyChecked);
        QCOMPARE(f.state(f.top()), Qt::PartiallyChecked);
        f.click(a);
        f.click(a);
        f.click(b);
        QCOMPARE(f.state(f.top()), Qt::Unchecked);
        QVERIFY(f.tree.CollectSelectedPaths().empty());
    }

    // The check box's position comes from the style for an item with both a check indicator and an
    // icon, so the click lands on the box whatever the style. Double-clicking 40 pixels right of
    // the row centre, on the text, expands the row and reads its one child.
    void checkBoxClickThroughTheView() {
        TreeFixture f;
        test::MakeDir(f.path("A"));
        f.show();
        const QRect row = f.tree.visualRect(f.top());
        const QStyleOptionViewItem opt = [&] {
            QStyleOptionViewItem o;
            o.initFrom(&f.tree);
            o.rect = row;
            o.features |= QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDecoration;
            return o;
        }();
        const QRect box = f.tree.style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &opt, &f.tree);
        QTest::mouseClick(f.tree.viewport(), Qt::LeftButton, {}, box.center());
        QCOMPARE(f.state(f.top()), Qt::Checked);
        QTest::mouseDClick(f.tree.viewport(), Qt::LeftButton, {}, row.center() + QPoint(40, 0));
        QTRY_VERIFY(f.tree.isExpanded(f.top()));
        QCOMPARE(f.model->rowCount(f.top()), 1);
    }

    // When listed, "gone" has a subfolder, so it shows a button. It is deleted before its first
    // expansion; reading it then gives no rows and no button, and the wait cursor is still
    // removed.
    void vanishedBeforeFirstExpansion() {
        TreeFixture f;
        test::MakeDir(f.path("gone/sub"));
        f.show();
        f.expand(f.top());
        const QModelIndex gone = Child(f.model, f.top(), "gone");
        QVERIFY(f.model->hasChildren(gone));
        QCOMPARE(test::Shell("rm -rf '" + f.path("gone") + "'"), 0);
        f.expand(gone);
        QCOMPARE(f.model->rowCount(gone), 0);
        QVERIFY(!f.model->hasChildren(gone));
        QCOMPARE(QApplication::overrideCursor(), nullptr);
        // The drive's only initialised child is ticked, so the drive shows ticked too.
        f.click(gone);
        QCOMPARE(f.tree.CollectSelectedPaths(), (Paths{f.root, f.path("gone")}));
    }

    // The folder has mode 0. `check` returns a code from 0 to 3 rather than using QCOMPARE, so
    // that it can be run through RunAsNobody. Root's reads are not stopped by mode bits, so under
    // root the check runs as nobody, after LetOthersIn has opened the parent folders.
    void unreadableFolder() {
        TempDir drive;
        test::MakeDir(drive / "locked/sub");
        test::WriteFile(drive / "locked/file");
        chmod((drive / "locked").c_str(), 0);
        auto check = [&] {
            LocationModel m;
            m.setDrives({AddSlash(drive.path())});
            const QModelIndex top = m.index(0, 0);
            m.fetchMore(top);
            const QModelIndex locked = m.index(0, 0, top);
            if (!locked.isValid() || m.record(locked)->ShownName != "locked") return 1;
            // A folder that cannot be read shows no button.
            if (m.hasChildren(locked)) return 2;  // nothing can be read: no button
            m.fetchMore(locked);
            if (m.rowCount(locked) != 0) return 3;
            return 0;
        };
        if (test::IsRoot()) {
            LetOthersIn(drive.path());
            QCOMPARE(test::RunAsNobody(check), 0);
        } else {
            QCOMPARE(check(), 0);
        }
    }

    // A name whose bytes are not valid UTF-8 is shown with a replacement character for each byte
    // sequence that cannot be decoded. ItemPath and the collected path keep the raw bytes, so the
    // real folder is still named.
    void nonUtf8Name() {
        TreeFixture f;
        const std::string bad = "caf\xe9-\xff";
        test::MakeDir(f.drive / bad);
        f.show();
        f.expand(f.top());
        const QModelIndex i = f.model->index(0, 0, f.top());
        QCOMPARE(i.data().toString(), QString::fromUtf8("caf\xEF\xBF\xBD-\xEF\xBF\xBD"));
        QCOMPARE(f.model->record(i)->ItemPath, f.drive / bad);
        f.click(i);
        const Paths got = f.tree.CollectSelectedPaths();
        QCOMPARE(got, (Paths{f.root, f.drive / bad}));
    }

    void paintingFollowsTheRecord() {
        TreeFixture f;
        test::MakeDir(f.path("A/inner"));
        test::MakeDir(f.path("B/inner"));
        test::MakeDir(f.path("C/inner"));
        f.show();
        f.expand(f.top());
        const QModelIndex a = Child(f.model, f.top(), "A");
        f.expand(a);
        const QImage img = f.tree.viewport()->grab().toImage();
        // The first 44 pixels of a row hold the check box and the icon.
        const auto lead = [&](const QModelIndex& i) {
            const QRect r = f.tree.visualRect(i);
            return img.copy(r.left(), r.top(), 44, r.height());  // check box and icon
        };
        // An expanded folder shows its open icon, collapsed ones their normal icon.
        QCOMPARE(lead(Child(f.model, f.top(), "B")), lead(Child(f.model, f.top(), "C")));
        // B and C are collapsed and draw alike; A is expanded and shows the open icon, so it
        // differs.
        QVERIFY(lead(a) != lead(Child(f.model, f.top(), "B")));

        // The focused cell is drawn in the highlight-text colour; the row's other cells are not.
        f.tree.setCurrentIndex(f.top());
        QImage shot = f.tree.viewport()->grab().toImage();
        const QPalette pal = f.tree.palette();
        const auto has = [&](const QRect& r, QColor c) {
            for (int y = r.top(); y <= r.bottom(); ++y)
                for (int x = r.left(); x <= r.right(); ++x)
                    if (shot.pixelColor(x, y) == c) return true;
            return false;
        };
        // Starts 50 pixels in, past the box and icon, so that only the text is compared.
        const QRect path = f.tree.visualRect(f.top()).adjusted(50, 0, 0, 0);
        const QRect capacity = f.tree.visualRect(f.model->index(0, 1));
        QVERIFY(has(path, pal.color(QPalette::HighlightedText)));
        QVERIFY(!has(path, pal.color(QPalette::Text)));
        QVERIFY(has(capacity, pal.color(QPalette::Text)));
        QVERIFY(!has(capacity, pal.color(QPalette::HighlightedText)));

        // Focused but not selected: the text stays readable on the plain background.
        f.tree.clearSelection();
        f.tree.selectionModel()->setCurrentIndex(f.top(), QItemSelectionModel::NoUpdate);
        shot = f.tree.viewport()->grab().toImage();
        QVERIFY(has(path, pal.color(QPalette::Text)));
    }

    // Grid lines run between the columns down the whole height of the tree, below
    // the last row too, and follow a column moved or resized by the user.
    void gridLinesDownTheWholeHeight() {
        TreeFixture f;
        f.show();
        QHeaderView* h = f.tree.header();
        h->moveSection(2, 1);  // "Free Space" before "Capacity"
        h->resizeSection(LocationModel::kPathColumn, 200);
        const QImage shot = f.tree.viewport()->grab().toImage();
        QStyleOptionViewItem opt;
        const QColor grid = QColor::fromRgba(
            static_cast<QRgb>(f.tree.style()->styleHint(QStyle::SH_Table_GridLineColor, &opt, &f.tree)));
        const int below = f.tree.visualRect(f.top()).bottom() + 20;
        QVERIFY(below < shot.height() - 1);
        for (int column : {LocationModel::kPathColumn, LocationModel::kCapacityColumn, LocationModel::kFreeSpaceColumn}) {
            // The last pixel column of each section, in viewport coordinates, which follows the
            // moved and resized sections; it is checked at the top, below the last row, and at the
            // bottom.
            const int x = h->sectionViewportPosition(column) + h->sectionSize(column) - 1;
            for (int y : {0, below, shot.height() - 1}) QCOMPARE(shot.pixelColor(x, y), grid);
        }
        // x=100 lies inside the 200-pixel path column, so no line is drawn there.
        QVERIFY(shot.pixelColor(100, below) != grid);
    }

    // An expanded folder shows a picture of its own also when the icon theme has no
    // open folder (the style's stand-in may then be the closed folder or a document):
    // the closed one with its flap drawn open.
    void openFolderWithoutThemePicture_data() {
        // Two cases: no icon theme at all, and a theme that has only a closed folder.
        QTest::addColumn<bool>("themed");
        QTest::newRow("no icon theme") << false;
        QTest::newRow("a theme with a closed folder only") << true;
    }
    // The themed case saves the folder image and the document-open image in one flat colour, so
    // the theme offers no real open picture. The global theme path and name are put back before
    // any comparison, because a failing QCOMPARE returns at once and would leave them changed for
    // later slots.
    void openFolderWithoutThemePicture() {
        QFETCH(bool, themed);
        TempDir icons;
        if (themed) {
            test::WriteFile(icons / "bare/index.theme",
                            "[Icon Theme]\nName=bare\nDirectories=16x16/places,16x16/actions\n"
                            "[16x16/places]\nSize=16\nType=Fixed\n[16x16/actions]\nSize=16\nType=Fixed\n");
            QImage folder(16, 16, QImage::Format_ARGB32);
            folder.fill(QColor(90, 140, 220));
            // The theme's "open" for a document looks the same as its folder.
            for (const char* name : {"places/folder.png", "actions/document-open.png"}) {
                const std::string file = icons / (std::string("bare/16x16/") + name);
                test::MakeDir(file.substr(0, file.rfind('/')));
                QVERIFY(folder.save(QString::fromStdString(file)));
            }
        }
        const QStringList paths = QIcon::themeSearchPaths();
        const QString theme = QIcon::themeName();
        QIcon::setThemeSearchPaths({QString::fromStdString(icons.path())});
        QIcon::setThemeName(themed ? "bare" : "no-such-theme");
        LocationModel model;
        const QIcon closed = model.icon(LocationModel::kFolderIcon);
        const QIcon open = model.icon(LocationModel::kFolderOpenIcon);
        QImage c = closed.pixmap(16).toImage(), o = open.pixmap(16).toImage();
        QIcon::setThemeSearchPaths(paths);
        QIcon::setThemeName(theme);
        // The closed icon comes from the theme: its centre pixel has the saved colour.
        if (themed) QCOMPARE(c.pixelColor(8, 8), QColor(90, 140, 220));
        // The open picture has the closed one's size but is drawn differently.
        QCOMPARE(o.size(), c.size());
        QVERIFY(o != c);
    }

    // room = width of `base` + delta
    void shorten_data() {
        QTest::addColumn<QString>("base");
        QTest::addColumn<int>("delta");
        QTest::addColumn<QString>("expected");
        QTest::newRow("whole text and dots fit") << "Documents..." << 0 << "Documents...";
        QTest::newRow("one pixel short") << "Documents..." << -1 << "Document...";
        QTest::newRow("dots and a pixel") << "..." << 1 << "...";
        QTest::newRow("dots exactly") << "..." << 0 << "";
        QTest::newRow("no room") << "" << 0 << "";
    }
    void shorten() {
        QFETCH(QString, base);
        QFETCH(int, delta);
        QFETCH(QString, expected);
        // Uses the application font, so the widths match the metrics used to compute the room.
        const QFontMetrics fm(QApplication::font());
        QCOMPARE(ShortenText("Documents", fm, fm.horizontalAdvance(base) + delta), expected);
    }

    // Builds a window in the form's colour holding the tree, with "/" and the temporary drive, and
    // four picture buttons in different states. It expands and ticks some rows, grabs the window,
    // and checks that the grab is neither blank nor the wrong size.
    void screenshot() {
        QWidget window;
        TreeFixture f;
        for (const char* n : {"Documents", "Music", "a-folder-with-a-rather-long-name-to-be-shortened", "photos"})
            test::MakeDir(f.path(n));
        test::MakeDir(f.path("Documents/letters"));
        test::WriteFile(f.path("photos/one.jpg"));
        test::MakeLink(f.path("Music"), f.path("music-link"));
        test::MakeDir(f.drive / "caf\xe9");
        window.resize(640, 420);
        f.tree.setParent(&window);
        f.tree.setGeometry(10, 10, 620, 300);
        f.tree.setDrives({"/", f.root});
        window.setAutoFillBackground(true);
        QPalette pal = window.palette();
        pal.setColor(QPalette::Window, ui::kFormColour);
        window.setPalette(pal);
        // The window's own pictures: one button at rest, one half-way through its hover
        // fade, one held down, and the help button.
        std::vector<PictureButton*> buttons;
        for (const char* word : {"Back", "Next", "Exit"}) {
            auto* b = new PictureButton(&window);
            b->setPic(ui::NavButtonPicture(word, ui::ButtonLook::Rest));
            b->setPicUp(ui::NavButtonPicture(word, ui::ButtonLook::Hover));
            b->setPicDown(ui::NavButtonPicture(word, ui::ButtonLook::Pressed));
            // The three buttons sit 90 pixels apart, starting at x=360.
            b->move(360 + 90 * int(buttons.size()), 350);
            buttons.push_back(b);
        }
        auto* help = new PictureButton(&window);
        help->setPic(ui::HelpPicture(ui::ButtonLook::Rest));
        help->setPicUp(ui::HelpPicture(ui::ButtonLook::Hover));
        help->move(10, 353);
        PictureButton* next = buttons[1];
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Row 1 is the temporary drive, because "/" was given first.
        const QModelIndex drive = f.model->index(1, 0);
        f.expand(drive);
        f.expand(Child(f.model, drive, "Documents"));
        f.click(Child(f.model, drive, "Documents"));
        f.tree.setCurrentIndex(Child(f.model, drive, "Music"));
        QVERIFY(f.model->record(Child(f.model, drive, "music-link"))->ShellFlags & kLink);
        // Half-way through the hover fade.
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        QApplication::sendEvent(next, &enter);
        for (int i = 0; i < 5; ++i) next->FadeTick();
        QApplication::sendEvent(buttons[2], &enter);
        QTest::mousePress(buttons[2], Qt::LeftButton, {}, QPoint(5, 5));
        QCOMPARE(buttons[2]->ShownPicture(), buttons[2]->PicDown());
        const QImage shot = window.grab().toImage();
        // On a high-DPI screen, the grab's size is the window's size scaled by the device pixel
        // ratio.
        QCOMPARE(shot.size(), window.size() * shot.devicePixelRatio());
        // The form's colour around the tree, and the tree's rows drawn inside it.
        QCOMPARE(shot.pixelColor(0, 0), ui::kFormColour);
        const QRect tree(f.tree.geometry().topLeft() * shot.devicePixelRatio(),
                         f.tree.geometry().size() * shot.devicePixelRatio());
        QSet<QRgb> colours;
        for (int y = tree.top(); y <= tree.bottom(); ++y)
            for (int x = tree.left(); x <= tree.right(); ++x) colours.insert(shot.pixel(x, y));
        // More than two colours inside the tree's area shows that rows were drawn.
        QVERIFY2(colours.size() > 2, "the tree is blank in the grab");
        // The picture is saved only when TARNWELL_SCREENSHOT_DIR is set.
        if (const char* dir = std::getenv("TARNWELL_SCREENSHOT_DIR")) {
            QDir().mkpath(dir);
            QVERIFY(shot.save(QString::fromLocal8Bit(dir) + "/location_tree.png"));
        }
    }
};

// The .moc include is needed because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(LocationTreeTest)
#include "location_tree_ui_test.moc"
