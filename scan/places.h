#pragma once
// Selected places as walks that find each file once. Two ticked places may name
// one folder, or one may lie inside the other (a folder ticked inside a ticked
// drive): walked as given, such files would be found twice. Folders are compared
// by identity (device and inode), so a link or a bind mount to a place counts as
// that place.
#include <string>
#include <vector>

#include "scan/scanner.h"

namespace tarnwell {

struct PlaceWalk {
    std::string place;
    // The other places inside this one: its walk does not enter them, they are
    // walked on their own (the walk's rules would skip some, a hidden folder for one).
    std::vector<std::string> inside;
};

// The places in their order, each folder once (the first place naming it stays);
// a place that cannot be read stays as given, for the walk to report.
std::vector<PlaceWalk> PlanWalks(const std::vector<std::string>& places);

// Walks each planned place on its own, keeping the others inside it out, with the
// counters of the status running on across the places as one walk's would.
ScanResult ScanEach(const std::vector<PlaceWalk>& walks, const MaskSet& masks, const std::atomic<bool>& running,
                    const ScanCallbacks& callbacks);

}  // namespace tarnwell
