#pragma once
// The wizard's rules: which page follows which, what each page must have done
// before Next goes on, the step caption and the flags of the three buttons.
// The window binds to this through WizardHost; nothing here knows about widgets.
#include <array>
#include <string>

#include "wizard/run_state.h"

namespace tarnwell {

enum WizardPage : int { kDrivesPage = 0, kFiltersPage = 1, kFilesPage = 2, kCleanPage = 3, kResultPage = 4 };

// Visibility and own Enabled flags of back, next and finishButton.
struct NavButtons {
    bool backVisible = false;
    bool backEnabled = true;
    bool nextVisible = true;
    bool nextEnabled = true;
    bool exitEnabled = true;
    bool operator==(const NavButtons&) const = default;
};

inline constexpr const char* kStartCaption = "1. Select Drives or Folders to clean...";

// The caption of `page` when it is reached by Next (forward) or by Back.
const char* StepCaption(int page, bool forward);

// The refusal text shown when Next is pressed on `page` before its work is done.
const char* GateRefusal(int page);

// What the wizard needs from the window.
class WizardHost {
public:
    virtual ~WizardHost() = default;
    virtual void CollectSelectedPaths() = 0;            // rebuilds RunState::selectedPaths from the tree
    virtual bool AnyFilterTicked() const = 0;
    virtual void ClearFoundFiles() = 0;         // empties the files list
    virtual void MeasureRecycleBin() = 0;
    virtual void WriteReport() = 0;
    virtual void Inform(const std::string& text) = 0;  // the modal information box
    // Shows `page` with `caption` and the button flags.
    virtual void ShowStep(int page, const std::string& caption, const NavButtons& buttons) = 0;
};

class Wizard {
public:
    explicit Wizard(RunState& run) : run_(run) {}

    // The state at start-up: page 0, the start caption, back hidden.
    void Start(WizardHost& host);
    // Next: goes one page on when the current page's gate is open; else informs
    // and leaves everything as it was. Returns whether it moved.
    bool Next(WizardHost& host);
    // Back: one page back, without a check. Returns whether it moved.
    bool Back(WizardHost& host);
    // While a scan runs Next and Back ignore presses; afterwards both work again.
    void SetScanning(bool running, WizardHost& host);

    int step() const { return run_.wizardStep; }
    const std::string& caption() const { return caption_; }
    const NavButtons& buttons() const { return buttons_; }

private:
    void Show(WizardHost& host, int page, const std::string& caption);

    RunState& run_;
    std::string caption_ = kStartCaption;
    NavButtons buttons_;
};

}  // namespace tarnwell
