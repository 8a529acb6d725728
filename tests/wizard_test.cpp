/*
 * Tests the five-page wizard against a fake window that records each request the wizard makes, in
 * order, as a string. Each test can then check both the page shown and the side effects that ran.
 * The fixture starts the wizard in SetUp, and GoTo walks forward with the scan and clean flags set
 * so every gate opens. Tests drive Next, Back and SetScanning, then compare run.wizardStep, the
 * last page, caption and buttons handed to ShowStep, and the recorded calls.
 */
#include "wizard/wizard.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarnwell {
namespace {

// Records what the wizard asks of the window, in order.
class FakeHost : public WizardHost {
public:
    explicit FakeHost(RunState& run) : run(run) {}
    // Copies `ticked` into the shared run state, so a test changes what the Drives gate sees by
    // editing `ticked` before calling Next.
    void CollectSelectedPaths() override {
        calls.push_back("CollectSelectedPaths");
        run.selectedPaths = ticked;
    }
    bool AnyFilterTicked() const override { return filterTicked; }
    void ClearFoundFiles() override { calls.push_back("clear files"); }
    void MeasureRecycleBin() override { calls.push_back("measure"); }
    void WriteReport() override { calls.push_back("report"); }
    void Inform(const std::string& text) override { informed.push_back(text); }
    // Keeps only the last page, caption and buttons shown; the "show N" entry lets a test prove
    // that a refused Next showed no page.
    void ShowStep(int p, const std::string& c, const NavButtons& b) override {
        calls.push_back("show " + std::to_string(p));
        page = p;
        caption = c;
        buttons = b;
    }

    // The fake and the wizard share one RunState owned by the fixture, which is declared first so
    // it exists before either of them is built.
    RunState& run;
    std::vector<std::string> ticked{"/home"};
    bool filterTicked = true;
    std::vector<std::string> calls, informed;
    int page = -1;
    std::string caption;
    NavButtons buttons;
};

struct WizardTest : ::testing::Test {
    RunState run;
    FakeHost host{run};
    Wizard wizard{run};
    // Start shows page 0, so host.page, caption and buttons are already filled in when each test
    // body begins.
    void SetUp() override { wizard.Start(host); }
    // Walks forward with every gate open up to `step`.
    void GoTo(int step) {
        run.cleanDone = true;
        while (run.wizardStep < step) {
            run.scanDone = true;  // Next on Filters clears it: stands for a scan on Files
            ASSERT_TRUE(wizard.Next(host));
        }
        // Set once more after the loop so the gate of the page reached is open too; the calls are
        // cleared so a test sees only its own.
        run.scanDone = true;
        host.calls.clear();
    }
};

TEST_F(WizardTest, StartsOnDrivesWithBackHidden) {
    EXPECT_EQ(run.wizardStep, 0);
    EXPECT_EQ(host.page, 0);
    EXPECT_EQ(host.caption, "1. Select Drives or Folders to clean...");
    EXPECT_EQ(host.buttons, (NavButtons{false, true, true, true, true}));
}

// One forward walk through all five pages, then all the way back, checking the
// page, the caption and the buttons after every step.
TEST_F(WizardTest, ForwardAndBackThroughEveryPage) {
    // Both flags set so the Files and Clean gates let Next through on this walk.
    run.scanDone = run.cleanDone = true;
    struct Expect { int page; const char* caption; NavButtons buttons; };
    const Expect forward[] = {
        {1, "Select type of junk files to clean...", {true, true, true, true, true}},
        {2, "Select files...", {true, true, true, true, true}},
        {3, "Select cleaning options...", {true, true, true, true, true}},
        {4, "Report", {true, true, true, false, true}},
    };
    for (const auto& e : forward) {
        run.scanDone = true;
        ASSERT_TRUE(wizard.Next(host));
        EXPECT_EQ(run.wizardStep, e.page);
        EXPECT_EQ(host.page, e.page);
        EXPECT_EQ(host.caption, e.caption);
        EXPECT_EQ(host.buttons, e.buttons) << "after Next to " << e.page;
    }
    // Next on page 4 returns false and leaves wizardStep at 4.
    EXPECT_FALSE(wizard.Next(host)) << "Next is not taken on the Result page";
    EXPECT_EQ(run.wizardStep, 4);

    const Expect back[] = {
        {3, "Select cleaning options...", {true, true, true, true, false}},
        {2, "Select files...", {true, true, true, true, false}},
        {1, "Select type of junk files to clean...", {true, true, true, true, false}},
        {0, "Select drives to clean...", {false, true, true, true, false}},
    };
    for (const auto& e : back) {
        ASSERT_TRUE(wizard.Back(host));
        EXPECT_EQ(run.wizardStep, e.page);
        EXPECT_EQ(host.page, e.page);
        EXPECT_EQ(host.caption, e.caption);
        EXPECT_EQ(host.buttons, e.buttons) << "after Back to " << e.page;
    }
    EXPECT_FALSE(wizard.Back(host)) << "Back is not taken on the Drives page";
    // Going Back to the Drives page empties the selection (see DrivesGateCollectsTicksEveryTime),
    // so none is left after the full return.
    EXPECT_TRUE(run.selectedPaths.empty());
}

// Each gate refuses with its own text and leaves page, caption and buttons alone.
struct GateCase { int step; const char* text; };
class WizardGate : public WizardTest, public ::testing::WithParamInterface<GateCase> {};

TEST_P(WizardGate, RefusesAndStaysPut) {
    const auto& c = GetParam();
    GoTo(c.step);
    // Every condition is closed, so whichever gate sits on c.step refuses, and `informed` must
    // hold exactly that gate's single text.
    host.ticked.clear();
    host.filterTicked = false;
    run.scanDone = run.cleanDone = false;
    const auto caption = host.caption;
    const auto buttons = host.buttons;
    // Only calls made after this count are checked, so calls from GoTo cannot trip the check
    // below.
    const auto calls = host.calls.size();

    EXPECT_FALSE(wizard.Next(host));
    EXPECT_EQ(host.informed, std::vector<std::string>{c.text});
    EXPECT_EQ(run.wizardStep, c.step);
    EXPECT_EQ(host.caption, caption);
    EXPECT_EQ(host.buttons, buttons);
    // rfind with position 0 tests for a "show" prefix, matching every "show N" entry.
    for (size_t i = calls; i < host.calls.size(); ++i)
        EXPECT_NE(host.calls[i].rfind("show", 0), 0u) << "a refused Next showed a page";
}

INSTANTIATE_TEST_SUITE_P(AllGates, WizardGate, ::testing::Values(
    GateCase{0, "Please select at least one drive or folder to clean."},
    GateCase{1, "Please select at least one type of junk files to clean."},
    GateCase{2, "Please click \"Scan Now!\" button to search junk files."},
    GateCase{3, "Please click \"Clean Now!\" button to remove junk files."}));

TEST_F(WizardTest, DrivesGateCollectsTicksEveryTime) {
    host.ticked.clear();
    // No ticks: the Drives gate refuses and selectedPaths stays empty.
    EXPECT_FALSE(wizard.Next(host));
    EXPECT_TRUE(run.selectedPaths.empty());
    host.ticked = {"/", "/var/tmp"};
    EXPECT_TRUE(wizard.Next(host));
    EXPECT_EQ(run.selectedPaths, host.ticked);
    // Back empties the selection; the next Next collects the ticks again.
    wizard.Back(host);
    EXPECT_TRUE(run.selectedPaths.empty());
    EXPECT_TRUE(wizard.Next(host));
    EXPECT_EQ(run.selectedPaths, host.ticked);
}

TEST_F(WizardTest, FiltersNextAlwaysEmptiesFilesAndNeedsNewScan) {
    GoTo(1);
    run.scanDone = true;
    host.filterTicked = false;
    // Filters' Next empties the found files and drops scanDone before its own test, so both happen
    // even though this Next is refused.
    EXPECT_FALSE(wizard.Next(host));
    EXPECT_EQ(host.calls, std::vector<std::string>{"clear files"}) << "emptied before the test";
    EXPECT_FALSE(run.scanDone);

    // Files -> Filters -> Files: the old scan no longer counts.
    host.filterTicked = true;
    run.scanDone = true;
    ASSERT_TRUE(wizard.Next(host));
    wizard.Back(host);
    // This Next from Filters clears scanDone again, so the following Next on Files meets the scan
    // gate and is refused.
    ASSERT_TRUE(wizard.Next(host));
    EXPECT_FALSE(run.scanDone);
    EXPECT_FALSE(wizard.Next(host));
}

TEST_F(WizardTest, SideEffectsComeAfterThePageIsShown) {
    GoTo(2);
    ASSERT_TRUE(wizard.Next(host));
    // The page is shown first, then the bin is measured; the report likewise follows "show 4".
    EXPECT_EQ(host.calls, (std::vector<std::string>{"show 3", "measure"}));
    host.calls.clear();
    ASSERT_TRUE(wizard.Next(host));
    EXPECT_EQ(host.calls, (std::vector<std::string>{"show 4", "report"}));
    // Back keeps scan and clean results and measures nothing.
    host.calls.clear();
    wizard.Back(host);
    wizard.Back(host);
    EXPECT_EQ(host.calls, (std::vector<std::string>{"show 3", "show 2"}));
    EXPECT_TRUE(run.scanDone);
    EXPECT_TRUE(run.cleanDone);
    // Clean -> Files -> Clean again: no new scan needed, and the bin is measured again.
    host.calls.clear();
    // Next from Files passes because Back left scanDone true, yet entering Clean measures again.
    ASSERT_TRUE(wizard.Next(host));
    EXPECT_EQ(host.calls, (std::vector<std::string>{"show 3", "measure"}));
}

TEST_F(WizardTest, FinishIgnoredAfterBackFromFilesUntilResultReached) {
    GoTo(2);
    wizard.Back(host);
    // After Back from Files to Filters, exit stays disabled until page 4 is reached, and it is
    // disabled again on leaving it.
    EXPECT_FALSE(wizard.buttons().exitEnabled);
    for (int i = 0; i < 3; ++i) {
        run.scanDone = true;
        ASSERT_TRUE(wizard.Next(host));
    }
    EXPECT_TRUE(wizard.buttons().exitEnabled);
    wizard.Back(host);
    EXPECT_FALSE(wizard.buttons().exitEnabled);
    EXPECT_TRUE(wizard.buttons().nextEnabled);
}

TEST_F(WizardTest, ScanningLocksNextAndBackButNotFinish) {
    GoTo(2);
    // SetScanning re-sends the buttons through ShowStep on the same page: Next and Back are locked
    // while exit stays enabled.
    wizard.SetScanning(true, host);
    EXPECT_FALSE(host.buttons.nextEnabled);
    EXPECT_FALSE(host.buttons.backEnabled);
    EXPECT_TRUE(host.buttons.exitEnabled);
    EXPECT_EQ(host.page, 2);
    wizard.SetScanning(false, host);
    EXPECT_TRUE(host.buttons.nextEnabled);
    EXPECT_TRUE(host.buttons.backEnabled);
}

}  // namespace
}  // namespace tarnwell
