#pragma once
// The Drives page: the location tree of fixed drives and their folders, whose
// ticked places the scan walks.
#include <QWidget>

#include <string>
#include <vector>

class LocationTree;

class DrivesPage : public QWidget {
public:
    explicit DrivesPage(QWidget* parent = nullptr);

    // The home folder's node first, then one top-level node per drive root, in the
    // given order; folders in `notOffered` are not shown.
    void SetDrives(const std::vector<std::string>& roots, const std::string& home = {},
                   std::vector<std::string> notOffered = {});
    // The ticked places, each before its descendants.
    std::vector<std::string> CollectSelectedPaths() const;

    /// \internal The page's tree, for tests only.
    LocationTree* locationTree() const { return locationTree_; }

private:
    LocationTree* locationTree_;
};
