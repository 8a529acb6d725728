/*
 * Helpers for the UI tests: Open must succeed before anything is clicked, and OpenOnFilesPage
 * builds on it by filling the filters page, handing the Form its ticked places and pressing Next
 * twice.
 */
#include "support/ui_driver.h"

#include <QMenu>
#include <QTest>

#include <memory>

#include "window/controls/picture_button.h"
#include "window/pages/filters_page.h"

namespace tarnwell::test {

// The click lands 10 pixels right and down from the button's corner, so the button has to be at
// least that large to receive it.
void Click(PictureButton* button) { QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(10, 10)); }

bool Open(Form& form) {
    form.show();
    if (!QTest::qWaitForWindowExposed(&form)) return false;
    QCoreApplication::processEvents();
    return true;
}

bool Trigger(QMenu* menu, const char* name) {
    // Owning the menu here deletes it on every return, whether an action matched or not.
    std::unique_ptr<QMenu> owned(menu);
    for (QAction* a : menu->actions())
        if (a->objectName() == QLatin1String(name) && a->isEnabled()) {
            a->trigger();
            return true;
        }
    return false;
}

bool OpenOnFilesPage(Form& form, std::vector<std::string> places, const std::vector<std::string>& masks) {
    if (!Open(form)) return false;
    std::vector<FilterEntry> rows;
    for (const auto& m : masks) rows.push_back({m, "test", true});
    form.filtersPage->SetEntries(rows);
    // Set before the clicks, so any CollectSelectedPaths call they cause copies these places.
    form.ticked = std::move(places);
    Click(form.nextButton);
    Click(form.nextButton);
    return form.pages->currentIndex() == kFilesPage;
}

}  // namespace tarnwell::test
