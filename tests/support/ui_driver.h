#pragma once
// Driving the main window in the UI tests as a user would. Each step that the
// rest of a test depends on says whether it got there, for the test to check.
#include <string>
#include <vector>

#include "window/main_window.h"

class PictureButton;
class QMenu;

namespace tarnwell::test {

// The main window with the location tree's ticks given by the test.
class Form : public MainWindow {
public:
    std::vector<std::string> ticked;
    void CollectSelectedPaths() override { run.selectedPaths = ticked; }
};

// Runs the action named `name` of a context menu as a click on it would, and
// deletes the menu; false when it has no such action or the action is off.
bool Trigger(QMenu* menu, const char* name);

// A left click inside the button.
void Click(PictureButton* button);

// Shows the window and lets its start-up run (errors are shown once it is up);
// false when the window was never exposed.
bool Open(Form& form);

// Opens the window and goes on to the Files page with `places` ticked and
// exactly `masks` in the filters list, all ticked; false when it did not get there.
bool OpenOnFilesPage(Form& form, std::vector<std::string> places, const std::vector<std::string>& masks);

}  // namespace tarnwell::test
