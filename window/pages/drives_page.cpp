/*
 * Builds the Drives page as one location tree filling the page, which also takes the page's
 * keyboard focus; setting the drives and reading the ticked places both pass straight through to
 * that tree.
 */
#include "window/pages/drives_page.h"

#include "window/controls/location_tree.h"

DrivesPage::DrivesPage(QWidget* parent) : QWidget(parent) {
    locationTree_ = new LocationTree(this);
    locationTree_->setObjectName(QStringLiteral("locationTree"));
    locationTree_->setGeometry(8, 8, 505, 249);
    setFocusProxy(locationTree_);
}

void DrivesPage::SetDrives(const std::vector<std::string>& roots, const std::string& home,
                           std::vector<std::string> notOffered) {
    locationTree_->setDrives(roots, home, std::move(notOffered));
}

std::vector<std::string> DrivesPage::CollectSelectedPaths() const { return locationTree_->CollectSelectedPaths(); }
