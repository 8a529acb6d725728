#include "support/ui_driver.h"

#include <QTest>

#include "window/controls/picture_button.h"
#include "window/pages/filters_page.h"

namespace tarnwell::test {

void Click(PictureButton* button) { QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(10, 10)); }

bool Open(Form& form) {
    form.show();
    if (!QTest::qWaitForWindowExposed(&form)) return false;
    QCoreApplication::processEvents();
    return true;
}

bool OpenOnFilesPage(Form& form, std::vector<std::string> places, const std::vector<std::string>& masks) {
    if (!Open(form)) return false;
    std::vector<FilterEntry> rows;
    for (const auto& m : masks) rows.push_back({m, "test", true});
    form.filtersPage->SetEntries(rows);
    form.ticked = std::move(places);
    Click(form.nextButton);
    Click(form.nextButton);
    return form.pages->currentIndex() == kFilesPage;
}

}  // namespace tarnwell::test
