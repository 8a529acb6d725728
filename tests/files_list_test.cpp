// The files list against a plain reference: long random sequences of what a user
// and a scan and a clean do to it, every shown row and both tallies compared after
// each step. TARNWELL_FILES_LIST_SEED and TARNWELL_FILES_LIST_SECONDS give a
// longer run by hand (a fixed seed and a short run otherwise).
#include "wizard/files_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "clean/disposal_outcome.h"
#include "support/fixture.h"

namespace tarnwell {
namespace {

// An absolute path as this system spells it: on Windows on drive C:.
std::string A(const std::string& path) { return test::kWindows ? "C:" + path : path; }

// Each call makes a new FoundFolder record, so two calls with one path give two records that share
// a path, as SetUp does for "/tmp/a".
std::shared_ptr<const FoundFolder> Folder(const std::string& path) {
    auto f = std::make_shared<FoundFolder>();
    f->path = A(path);
    return f;
}

// Fields other than folder, name, size and mask keep FoundFileEntry's defaults.
FoundFileEntry Row(const std::shared_ptr<const FoundFolder>& folder, const std::string& name, uint64_t size,
                   uint32_t mask = 0) {
    FoundFileEntry row;
    row.folder = folder;
    row.name = name;
    row.size = size;
    row.mask = mask;
    return row;
}

// Walks positions 0 to shownCount()-1, so the names come out in the list's current shown order and
// filtered by its find text.
std::vector<std::string> ShownNames(const FilesList& list) {
    std::vector<std::string> names;
    for (size_t i = 0; i < list.shownCount(); ++i) names.push_back(list.ShownRow(i)->name);
    return names;
}

// The fault seen in the window: a keep on a sorted list left the shown order
// pointing at rows that had moved or gone, and the tally at the old figure.
TEST(FilesList, KeepOnASortedListShowsTheRowsThatStay) {
    // docs lies under home, which is what lets one kept folder take rows from only part of the
    // list.
    const auto home = Folder("/home/u");
    const auto docs = Folder("/home/u/docs");
    FilesList list;
    FoundFiles batch{Row(home, "a.tmp", 500), Row(docs, "b.bak", 100), Row(home, "c.tmp", 300),
                     Row(docs, "d.bak", 50'000), Row(home, "e.tmp", 200)};
    list.Append(batch);
    // Descending by size gives 50'000, 500, 300, 200, 100, which is the order asserted next.
    list.SortBy({kSizeColumn, true});
    ASSERT_EQ(ShownNames(list), (std::vector<std::string>{"d.bak", "a.tmp", "c.tmp", "e.tmp", "b.bak"}));

    // Keeping /home/u/docs removes b.bak and d.bak: 2 rows and 100 + 50'000 = 50'100 bytes. The
    // three home rows keep their descending order.
    const FilesList::Removed removed = list.RemoveKept(KeptPaths({A("/home/u/docs")}));
    EXPECT_EQ(removed.rows, 2u);
    EXPECT_EQ(removed.bytes, 50'100u);
    EXPECT_EQ(ShownNames(list), (std::vector<std::string>{"a.tmp", "c.tmp", "e.tmp"}));
    EXPECT_EQ(list.shownOrder(), (FilesOrder{kSizeColumn, true}));
    // The rows left are 500 + 300 + 200 = 1000 bytes, all still ticked. Position 3 is past the
    // end, so ShownRow gives null.
    EXPECT_EQ(list.ticked(), (FilesTally{3, 1000}));
    EXPECT_EQ(list.ShownRow(3), nullptr);

    // Later ticks count against the rows that stayed.
    list.SetTicked(0, false);
    // Position 0 is now a.tmp (500), not the d.bak that held it before the keep. Unticking it
    // leaves 300 + 200 = 500.
    EXPECT_EQ(list.ticked(), (FilesTally{2, 500}));
}

TEST(FilesList, RescanKeepsUnticksOrderAndFindUntilStartedAfresh) {
    const auto home = Folder("/home/u");
    // Each call returns the same three rows, so a second scan finds exactly what the first did.
    auto scan = [&] { return FoundFiles{Row(home, "thesis.bak", 10), Row(home, "x.tmp", 30), Row(home, "y.tmp", 20)}; };
    const std::vector<std::string> places{"/home/u"}, masks{"*.bak", "*.tmp"};
    FilesList list;
    // A fresh list has nothing to carry over, so BeginScan returns false here. The same call later
    // returns true.
    EXPECT_FALSE(list.BeginScan(places, masks));
    FoundFiles batch = scan();
    list.Append(batch);
    list.EndScan();
    // Ascending by size: thesis.bak 10, y.tmp 20, x.tmp 30.
    list.SortBy({kSizeColumn, false});
    // The find ignores case, so ".TMP" shows y.tmp then x.tmp, and position 0 below is y.tmp.
    list.ShowOnly(".TMP");
    list.SetTicked(0, false);  // y.tmp, the smaller .tmp
    list.ShowOnly("");
    list.SetTicked(0, false);  // thesis.bak, the smallest
    // The find is left as "tmp" going into the rescan.
    list.ShowOnly("tmp");

    // The same places and masks make this a rescan, so the unticks, the chosen order and the find
    // carry over.
    EXPECT_TRUE(list.BeginScan(places, masks));
    batch = scan();
    EXPECT_EQ(list.Append(batch), FilesList::Change::Appended);
    // While the scan appends, the walk's order shows (the header says so).
    EXPECT_EQ(list.shownOrder().column, kWalkOrder);
    // The find "tmp" still applies during the scan. In walk order x.tmp comes before y.tmp, as the
    // scan handed them over.
    EXPECT_EQ(ShownNames(list), (std::vector<std::string>{"x.tmp", "y.tmp"}));
    list.EndScan();
    // EndScan brings the chosen order back (y.tmp 20, x.tmp 30). The two unticks were carried over
    // by path, so only x.tmp counts: 1 file, 30 bytes.
    EXPECT_EQ(ShownNames(list), (std::vector<std::string>{"y.tmp", "x.tmp"}));
    EXPECT_EQ(list.ticked(), (FilesTally{1, 30}));

    // Other masks: a new list.
    EXPECT_FALSE(list.BeginScan(places, {"*.tmp", "*.bak"}));
    batch = scan();
    list.Append(batch);
    list.EndScan();
    // Walk order with no find, and every row ticked: 10 + 30 + 20 = 60.
    EXPECT_EQ(ShownNames(list), (std::vector<std::string>{"thesis.bak", "x.tmp", "y.tmp"}));
    EXPECT_EQ(list.ticked(), (FilesTally{3, 60}));
}

TEST(FilesList, SkipRuleLeavesItsRowsOutOfWhatACleanTakes) {
    const auto home = Folder("/home/u");
    FoundFiles batch{Row(home, "a", 10), Row(home, "b", 20), Row(home, "c", 40)};
    // Row b (20 bytes) is read-only and row c (40 bytes) is in use. Only the read-only mark keeps
    // a row out of toDispose, so it counts a and c: 10 + 40 = 50.
    batch[1].skipped = SkipReason::ReadOnly;
    batch[2].skipped = SkipReason::InUse;  // counted: the program may have let go
    FilesList list;
    list.Append(batch);
    EXPECT_EQ(list.toDispose(), (FilesTally{2, 50}));
    list.SetSkipRule(false);
    // With the rule off every ticked row counts: 10 + 20 + 40 = 70.
    EXPECT_EQ(list.toDispose(), (FilesTally{3, 70}));
    list.SetSkipRule(true);
    list.SetAllTicked(false);
    list.SetTicked(1, true);
    EXPECT_EQ(list.ticked(), (FilesTally{1, 20}));
    // b alone is ticked. ticked counts it, but toDispose leaves it out because its mark is
    // ReadOnly.
    EXPECT_EQ(list.toDispose(), (FilesTally{0, 0}));
}

// A clean judges every ticked row it reaches; the rows it did not reach (a stopped
// clean) get the list's own mark back, and none of them counts as the clean's.
TEST(FilesList, ACleanGivesItsOwnMarksAndTheRestKeepTheLists) {
    const auto home = Folder("/home/u");
    FoundFiles batch{Row(home, "ro.tmp", 10), Row(home, "held.tmp", 20), Row(home, "other.tmp", 40)};
    // All rows get the same owner. Only ro.tmp is read-only.
    for (auto& row : batch) row.owner = 1000;
    batch[0].readOnly = true;
    FilesList list;
    // After JudgeAtScan(100), Append itself marks ro.tmp ReadOnly, so toDispose counts held.tmp
    // and other.tmp: 20 + 40 = 60.
    list.JudgeAtScan(100);
    list.Append(batch);
    EXPECT_EQ(list.rows()[0].skipped, SkipReason::ReadOnly);
    EXPECT_EQ(list.toDispose(), (FilesTally{2, 60}));
    // The lent rows come without the list's skip marks, so the clean judges each row afresh.
    FoundRows lent = list.Lend();
    EXPECT_EQ(lent[0].skipped, SkipReason::None);
    lent[1].skipped = SkipReason::InUse;  // reached, held; ro.tmp and other.tmp not reached
    // On Restore, a mark the clean set is kept (held.tmp InUse). Rows left at None get the list's
    // own mark back: ro.tmp goes back to ReadOnly.
    list.Restore(std::move(lent));
    EXPECT_EQ(list.rows()[0].skipped, SkipReason::ReadOnly);
    EXPECT_EQ(list.rows()[1].skipped, SkipReason::InUse);
    EXPECT_EQ(list.rows()[2].skipped, SkipReason::None);
    // InUse does not leave a row out, so the total is again held.tmp and other.tmp: 20 + 40 = 60.
    EXPECT_EQ(list.toDispose(), (FilesTally{2, 60}));
}

// ---- The model-based test ----

struct RefRow {
    // The folder is kept as a path string, not a record, so rows under two records of one path
    // look the same here.
    std::string folder, name;
    uint64_t size = 0;
    uint32_t mask = 0;
    bool ticked = true;
    bool readOnly = false;
    // A row whose clean failed. In Ticked, such a row still counts for disposal even when it is
    // read-only.
    bool failed = false;
    // The root "/" already ends in a slash, so "a" under it gives "/a" and not "//a".
    std::string path() const { return folder.ends_with('/') ? folder + name : folder + "/" + name; }
};

// Folds only ASCII letters, and leaves every other byte as it is.
std::string Lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// The list as the obvious code would keep it: a vector, and the shown order
// worked out from scratch each time.
struct Reference {
    std::vector<RefRow> rows;
    // chosen is the order the user picked. shown is the order in effect, which is the default
    // FilesOrder{} (walk order) while a scan appends.
    FilesOrder chosen, shown;
    std::string find;
    bool skipRule = true;
    // Paths unticked before a rescan. AppendRows applies each one once, to the first row that
    // comes back with that path.
    std::set<std::string> unticked;

    // Size compares numbers. File compares lower-cased names. Path compares lower-cased folder,
    // then lower-cased name. Rows with equal keys are left to the stable sort in Shown, so they
    // stay in walk order.
    static bool Before(const RefRow& a, const RefRow& b, FilesOrder order) {
        auto key = [&](const RefRow& r) -> std::pair<std::string, std::string> {
            switch (order.column) {
                case kFileColumn: return {Lower(r.name), ""};
                case kPathColumn: return {Lower(r.folder), Lower(r.name)};
            }
            return {};
        };
        if (order.column == kSizeColumn) return order.descending ? a.size > b.size : a.size < b.size;
        return order.descending ? key(b) < key(a) : key(a) < key(b);
    }
    // A row shows when its lower-cased full path contains the lower-cased find text, so an empty
    // find shows every row. The walk order needs no sort.
    std::vector<const RefRow*> Shown() const {
        std::vector<const RefRow*> out;
        for (const RefRow& r : rows)
            if (Lower(r.path()).find(Lower(find)) != std::string::npos) out.push_back(&r);
        if (shown.column != kWalkOrder)
            std::stable_sort(out.begin(), out.end(), [&](const RefRow* a, const RefRow* b) { return Before(*a, *b, shown); });
        return out;
    }
    // With onlyToDispose and the skip rule on, a ticked read-only row is left out, unless it
    // failed in a clean.
    FilesTally Ticked(bool onlyToDispose) const {
        FilesTally t;
        for (const RefRow& r : rows)
            if (r.ticked && !(onlyToDispose && skipRule && r.readOnly && !r.failed)) ++t.files, t.bytes += r.size;
        return t;
    }
};

class FilesListModel : public ::testing::Test {
protected:
    std::mt19937 rng;
    FilesList list;
    Reference ref;
    std::vector<std::shared_ptr<const FoundFolder>> folders;
    // Every row handed over since the last Scan Now!, replayed when a scan runs again.
    std::vector<RefRow> lastScan;
    // Counts across all runs, for the failure messages and the total printed at the end.
    size_t steps = 0;
    std::string trail;  // the last steps' kinds, for a failure's message

    // Uniform over 0 to n-1, so n must be at least 1.
    size_t Pick(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng); }
    // True with a chance of `percent` in 100.
    bool Coin(int percent = 50) { return Pick(100) < static_cast<size_t>(percent); }

    void SetUp() override {
        // Folders of one path appear as two records too (two selected places).
        for (const char* path : {"/", "/home/u", "/home/u/Docs", "/home/u/docs", "/tmp/a", "/tmp/a"})
            folders.push_back(Folder(path));
    }

    // The names include a duplicate and case variants, so sort ties and the case-blind find both
    // occur. Sizes are 0 to 4 thousands plus 0 to 2, so equal sizes are common; for example, picks
    // 3 and 1 give 3001. About 15% of rows are read-only.
    RefRow RandomRow() {
        static const char* names[] = {"a.tmp", "A.TMP", "b.bak", "~c.doc", "thesis.bak", "z", "Zed.log", "a.tmp"};
        RefRow r;
        const auto& folder = folders[Pick(folders.size())];
        r.folder = folder->path;
        r.name = names[Pick(std::size(names))];
        r.size = Pick(5) * 1000 + Pick(3);
        r.mask = static_cast<uint32_t>(Pick(4));
        r.readOnly = Coin(15);
        return r;
    }
    FoundFileEntry Entry(const RefRow& r) {
        std::shared_ptr<const FoundFolder> folder;
        // Among records with this path, each later one replaces the current pick on a coin toss,
        // so rows of one path end up on different records.
        for (const auto& f : folders)
            if (f->path == r.folder && (!folder || Coin())) folder = f;
        FoundFileEntry e = Row(folder, r.name, r.size, r.mask);
        e.ticked = r.ticked;
        e.owner = 1000;
        e.readOnly = r.readOnly;  // the list judges it (JudgeAtScan)
        // A failed row carries a failure, so the list counts it for disposal the way
        // Reference::Ticked does.
        if (r.failed) e.failure = DisposalFailure::Vanished;
        return e;
    }
    void AppendRows(std::vector<RefRow> batch) {
        FoundFiles entries;
        for (RefRow& r : batch) {
            entries.push_back(Entry(r));
            // erase returns 1 only the first time, so a remembered untick applies to one returning
            // row, and later rows with the same path come back ticked.
            if (ref.unticked.erase(r.path()) > 0) r.ticked = false;
            ref.rows.push_back(r);
        }
        // An empty batch leaves the order as it was. Any rows switch the reference to walk order.
        if (!batch.empty()) ref.shown = {};  // the walk's order while a scan appends
        list.Append(entries);
        // Append takes the batch's rows and leaves the vector empty.
        EXPECT_TRUE(entries.empty());
    }
    // Draws from 0 to n, so one past the end is tried too. It is 0 when nothing is shown.
    size_t ShownPick() {
        const size_t n = list.shownCount();
        return n == 0 ? 0 : Pick(n + 1);  // sometimes one past the end
    }
    // Null past the end, matching what ShownRow must give.
    const RefRow* RefShown(size_t position) {
        const auto shown = ref.Shown();
        return position < shown.size() ? shown[position] : nullptr;
    }
    void TickWhere(const std::function<bool(const RefRow&)>& in, bool ticked) {
        for (RefRow& r : ref.rows)
            if (in(r)) r.ticked = ticked;
    }

    // There are 16 kinds. Batches and single-row ticks each have two, so they come twice as often.
    // The trail keeps the last 12 kinds as letters.
    void Step() {
        const size_t kind = Pick(16);
        trail.push_back(static_cast<char>('a' + kind));
        if (trail.size() > 12) trail.erase(trail.begin());
        switch (kind) {
            case 0:
            case 1: {  // the scan hands over a batch
                std::vector<RefRow> batch;
                for (size_t n = Pick(12); n > 0; --n) batch.push_back(RandomRow());
                lastScan.insert(lastScan.end(), batch.begin(), batch.end());
                AppendRows(batch);
                break;
            }
            case 2: {  // a click on a column title, or Ctrl+click for the walk's order
                // The reference treats a walk-order pick as the default FilesOrder{} for both
                // orders, whatever direction was drawn.
                const FilesOrder order{static_cast<int>(Pick(4)) - 1, Coin()};
                list.SortBy(order);
                ref.chosen = ref.shown = order.column == kWalkOrder ? FilesOrder{} : order;
                break;
            }
            case 3: {  // Find
                // The empty text appears twice so the find is often cleared. "docs/" and
                // "/home/u/d" match across the folder and name boundary, and "zz" matches nothing.
                static const char* texts[] = {"", "", "TMP", "docs/", "/home/u/d", "a", ".bak", "zz"};
                const std::string text = texts[Pick(std::size(texts))];
                list.ShowOnly(text);
                ref.find = text;
                break;
            }
            case 4:
            case 5: {  // a click on one row's box
                const size_t at = ShownPick();
                const bool ticked = Coin();
                list.SetTicked(at, ticked);
                // The const_cast is needed because Shown yields const pointers into ref.rows,
                // which this fixture owns. A position past the end changes nothing.
                if (const RefRow* r = RefShown(at)) const_cast<RefRow*>(r)->ticked = ticked;
                break;
            }
            case 6: {  // Check All / Clear All
                const bool ticked = Coin();
                list.SetAllTicked(ticked);
                TickWhere([](const RefRow&) { return true; }, ticked);
                break;
            }
            case 7: {  // Tick shown / Untick shown
                const bool ticked = Coin();
                // The reference is updated before the call, over the rows the current find shows.
                for (const RefRow* r : ref.Shown()) const_cast<RefRow*>(r)->ticked = ticked;
                list.SetShownTicked(ticked);
                break;
            }
            case 8: {  // the row's folder or mask
                const size_t at = ShownPick();
                const bool ticked = Coin();
                const RefRow* r = RefShown(at);
                if (Coin()) {
                    // Folders are compared as path strings, so rows on other records of the same
                    // path follow, while subfolders do not.
                    list.SetFolderTicked(at, ticked);
                    if (r) TickWhere([folder = r->folder](const RefRow& x) { return x.folder == folder; }, ticked);
                } else {
                    list.SetMaskTicked(at, ticked);
                    // Every row with the same mask index follows, whatever its folder.
                    if (r) TickWhere([mask = r->mask](const RefRow& x) { return x.mask == mask; }, ticked);
                }
                break;
            }
            case 9: {  // Always Keep This File / Folder
                const RefRow* r = RefShown(ShownPick());
                if (!r) break;
                const bool folder = Coin(30);
                // A kept folder also covers its subfolders by path prefix plus '/'. Keeping /tmp/a
                // takes /tmp/a/x but not a folder /tmp/ab.
                const std::string kept = folder ? r->folder : r->path();
                const FilesList::Removed removed = list.RemoveKept(KeptPaths({kept}));
                // Paths as the keep list compares them: without regard to case on Windows.
                auto key = [](const std::string& p) { return test::kWindows ? Lower(p) : p; };
                auto covered = [&](const RefRow& x) {
                    const std::string k = key(kept), f = key(x.folder);
                    // The comparison ignores case only on Windows. A kept "/" already ends in a
                    // slash, so it is not doubled.
                    return key(x.path()) == k || (folder && (f == k || f.starts_with(k.ends_with('/') ? k : k + "/")));
                };
                const size_t before = ref.rows.size();
                std::erase_if(ref.rows, covered);
                EXPECT_EQ(removed.rows, before - ref.rows.size());
                break;
            }
            case 10: {  // Clean Now!: some rows go, some fail, the rest come back
                // Check runs while the rows are out, to see that the list shows nothing.
                FoundRows lent = list.Lend();
                Check();
                FoundFiles all = lent.TakeAll();
                // Each lent row is matched to ref.rows by index, so the lent order must be the
                // list's own row order.
                ASSERT_EQ(all.size(), ref.rows.size());
                std::vector<RefRow> stayed;
                FoundFiles back;
                for (size_t i = 0; i < all.size(); ++i) {
                    // A ticked row goes in 60% of cases. A ticked row that stays fails 20% of the
                    // time; otherwise it was not reached and comes back unchanged.
                    if (all[i].ticked && Coin(60)) continue;  // disposed of
                    RefRow r = ref.rows[i];
                    if (r.ticked && Coin(20)) {  // failed: unticked, as the cleaner leaves it
                        r.failed = true;
                        r.ticked = false;
                        all[i].failure = DisposalFailure::Vanished;
                        all[i].ticked = false;
                    }
                    stayed.push_back(r);
                    back.push_back(std::move(all[i]));
                }
                ref.rows = std::move(stayed);
                // After a clean the chosen order shows again.
                ref.shown = ref.chosen;
                list.Restore(FoundRows::From(std::move(back)));
                break;
            }
            case 11: {  // Scan Now! again: the same places (a rescan) or others
                // A rescan (70%) remembers every unticked path. A scan of other places forgets the
                // unticks, the chosen order and the find.
                const bool rescan = Coin(70);
                if (rescan) {
                    for (const RefRow& r : ref.rows)
                        if (!r.ticked) ref.unticked.insert(r.path());
                } else {
                    ref.unticked.clear();
                    ref.chosen = {};
                    ref.find.clear();
                }
                // The reference is emptied to match.
                list.Clear(rescan);
                ref.rows.clear();
                ref.shown = {};
                std::vector<RefRow> again = lastScan;
                lastScan.clear();
                // The replayed rows come back ticked and without failures. A scan of other places
                // may find only the first half of them.
                for (RefRow& r : again) r.ticked = true, r.failed = false;
                if (!rescan && Coin()) again.resize(again.size() / 2);
                lastScan = again;
                AppendRows(again);
                break;
            }
            case 12:  // the scan ends
                // The same switch back to the chosen order that EndScan makes.
                list.ShowChosenOrder();
                ref.shown = ref.chosen;
                break;
            case 13:
                ref.skipRule = !ref.skipRule;
                list.SetSkipRule(ref.skipRule);
                break;
            case 14: {  // while frozen (Export List…), ticks are refused
                // The reference is left alone, so the next Check fails if either call changed a
                // tick while frozen.
                list.SetFrozen(true);
                list.SetAllTicked(Coin());
                list.SetTicked(ShownPick(), Coin());
                list.SetFrozen(false);
                break;
            }
            case 15:
                // Above 400 rows, the list and the reference both start over. The skip rule is
                // carried over, because Check expects Clear(false) to leave the list's rule as it
                // was.
                if (ref.rows.size() > 400) {  // keep the rows few enough to compare often
                    list.Clear(false);
                    const bool skipRule = ref.skipRule;
                    ref = Reference{};
                    ref.skipRule = skipRule;
                    lastScan.clear();
                }
                break;
        }
        ++steps;
    }

    void Check() {
        // While the rows are lent nothing is shown, so the other comparisons wait until Restore.
        if (list.lent()) {
            EXPECT_EQ(list.ShownRow(0), nullptr);
            return;
        }
        const auto shown = ref.Shown();
        // Compares the counts, then each shown row by path, size, tick, mask and failure. Then it
        // checks that one past the end is null, and compares both tallies and both orders.
        ASSERT_EQ(list.shownCount(), shown.size()) << "after step " << steps << " (" << trail << ")";
        ASSERT_EQ(list.size(), ref.rows.size());
        for (size_t i = 0; i < shown.size(); ++i) {
            const FoundFileEntry* row = list.ShownRow(i);
            ASSERT_NE(row, nullptr);
            const RefRow& want = *shown[i];
            ASSERT_EQ(row->fullPath(), want.path()) << "position " << i << " after step " << steps << " (" << trail << ")";
            ASSERT_EQ(row->size, want.size) << "position " << i << " after step " << steps << " (" << trail << ")";
            ASSERT_EQ(row->ticked, want.ticked) << "position " << i << " after step " << steps << " (" << trail << ")";
            ASSERT_EQ(row->mask, want.mask);
            ASSERT_EQ(row->failure != DisposalFailure::None, want.failed);
        }
        ASSERT_EQ(list.ShownRow(shown.size()), nullptr);
        ASSERT_EQ(list.ticked(), ref.Ticked(false)) << "after step " << steps << " (" << trail << ")";
        ASSERT_EQ(list.toDispose(), ref.Ticked(true)) << "after step " << steps << " (" << trail << ")";
        ASSERT_EQ(list.shownOrder(), ref.shown);
        ASSERT_EQ(list.chosenOrder(), ref.chosen);
    }
};

TEST_F(FilesListModel, RandomSequencesMatchTheReference) {
    const char* seedText = std::getenv("TARNWELL_FILES_LIST_SEED");
    const char* secondsText = std::getenv("TARNWELL_FILES_LIST_SECONDS");
    // Without the variables the seed is fixed and the extra time is 0 seconds, so a plain run does
    // exactly 20 runs of 400 steps.
    const unsigned seed = seedText ? static_cast<unsigned>(std::strtoul(seedText, nullptr, 10)) : 20261218u;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(secondsText ? std::atoi(secondsText) : 0);
    rng.seed(seed);
    SCOPED_TRACE("seed " + std::to_string(seed));
    // Always at least 20 runs. With TARNWELL_FILES_LIST_SECONDS set it keeps going until that much
    // time has passed.
    for (int run = 0; run < 20 || std::chrono::steady_clock::now() < until; ++run) {
        // Each run starts both sides from scratch, with the skip rule on and JudgeAtScan(0).
        list.Clear(false);
        ref = Reference{};
        lastScan.clear();
        list.SetSkipRule(true);
        list.JudgeAtScan(0);
        for (int i = 0; i < 400; ++i) {
            Step();
            Check();
            // Stops at the first failure, so the steps and trail in its message describe the
            // sequence that led to it.
            if (HasFatalFailure() || HasFailure()) return;
        }
    }
    // The step count goes both to the test's recorded properties and to standard output.
    RecordProperty("steps", static_cast<int>(steps));
    std::printf("%zu steps\n", steps);
}

}  // namespace
}  // namespace tarnwell
