/*
 * Moves the wizard between its five pages. Next asks the host whether the current page's gate is
 * open, and only then sets some button flags, shows the following page and advances
 * run_.wizardStep; Back steps back without a check. The flags persist in buttons_ between moves,
 * each case touching only some of them. SetScanning redraws the current page with Next and Back
 * switched off or on.
 */
#include "wizard/wizard.h"

namespace tarnwell {

const char* StepCaption(int page, bool forward) {
    switch (page) {
        // Only the Drives page has two captions: the numbered start caption going forward, and
        // another when it is reached by Back.
        case kDrivesPage: return forward ? kStartCaption : "Select drives to clean...";
        case kFiltersPage: return "Select type of junk files to clean...";
        case kFilesPage: return "Select files...";
        case kCleanPage: return "Select cleaning options...";
        case kResultPage: return "Report";
    }
    return "";
}

const char* GateRefusal(int page) {
    switch (page) {
        case kDrivesPage: return "Please select at least one drive or folder to clean.";
        case kFiltersPage: return "Please select at least one type of junk files to clean.";
        case kFilesPage: return "Please click \"Scan Now!\" button to search junk files.";
        case kCleanPage: return "Please click \"Clean Now!\" button to remove junk files.";
    }
    // The Result page and any page outside 0..4 have no gate, hence an empty text.
    return "";
}

void Wizard::Show(WizardHost& host, int page, const std::string& caption) {
    caption_ = caption;
    // The caption is kept so that SetScanning can show the same page again with it.
    host.ShowStep(page, caption_, buttons_);
}

void Wizard::Start(WizardHost& host) {
    run_.wizardStep = kDrivesPage;
    // Every flag goes back to its default, with back hidden among them.
    buttons_ = NavButtons{};
    Show(host, kDrivesPage, kStartCaption);
}

bool Wizard::Next(WizardHost& host) {
    const int step = run_.wizardStep;
    switch (step) {
        case kDrivesPage:
            host.CollectSelectedPaths();
            if (run_.selectedPaths.empty()) {
                host.Inform(GateRefusal(step));
                return false;
            }
            buttons_.backVisible = true;
            buttons_.backEnabled = true;
            Show(host, kFiltersPage, StepCaption(kFiltersPage, true));
            break;
        case kFiltersPage:
            // Before the test: a refused Next empties the list as well.
            host.ClearFoundFiles();
            // Each pass through Filters demands a new scan before Files lets Next go on.
            run_.scanDone = false;
            if (!host.AnyFilterTicked()) {
                host.Inform(GateRefusal(step));
                return false;
            }
            buttons_.backEnabled = true;
            Show(host, kFilesPage, StepCaption(kFilesPage, true));
            break;
        case kFilesPage:
            if (!run_.scanDone) {
                host.Inform(GateRefusal(step));
                return false;
            }
            buttons_.backEnabled = true;
            Show(host, kCleanPage, StepCaption(kCleanPage, true));
            // The bin is measured after the Clean page is shown, while run_.wizardStep still names
            // Files until the end of Next.
            host.MeasureRecycleBin();
            break;
        case kCleanPage:
            if (!run_.cleanDone) {
                host.Inform(GateRefusal(step));
                return false;
            }
            buttons_.nextEnabled = false;
            buttons_.exitEnabled = true;
            Show(host, kResultPage, StepCaption(kResultPage, true));
            host.WriteReport();
            break;
        default:
            return false;
    }
    // Reached only on success; a refused Next returned above, leaving the step as it was.
    run_.wizardStep = step + 1;
    return true;
}

bool Wizard::Back(WizardHost& host) {
    const int step = run_.wizardStep;
    switch (step) {
        case kFiltersPage:
            buttons_.backVisible = false;
            // Going back to Drives forgets the selection, and Next from Drives rebuilds it from
            // the tree.
            run_.selectedPaths.clear();
            Show(host, kDrivesPage, StepCaption(kDrivesPage, false));
            break;
        case kFilesPage:
            buttons_.exitEnabled = false;
            buttons_.backVisible = true;
            buttons_.backEnabled = true;
            Show(host, kFiltersPage, StepCaption(kFiltersPage, false));
            break;
        case kCleanPage:
            buttons_.nextEnabled = true;
            buttons_.nextVisible = true;
            Show(host, kFilesPage, StepCaption(kFilesPage, false));
            break;
        case kResultPage:
            buttons_.nextEnabled = true;
            buttons_.nextVisible = true;
            buttons_.exitEnabled = false;
            Show(host, kCleanPage, StepCaption(kCleanPage, false));
            break;
        default:
            return false;
    }
    run_.wizardStep = step - 1;
    return true;
}

void Wizard::SetScanning(bool running, WizardHost& host) {
    // Both flags are set outright, so after a scan Back and Next are enabled even on a page that
    // had them off before.
    buttons_.nextEnabled = !running;
    buttons_.backEnabled = !running;
    host.ShowStep(run_.wizardStep, caption_, buttons_);
}

}  // namespace tarnwell
