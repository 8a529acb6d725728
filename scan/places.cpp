/*
 * Turns the selected places into walks that find each file once, then runs them one after another.
 * Identify gives a place's folder identity and the identities of the folders on its real path.
 * PlanWalks drops a later place whose identity was already seen, and for each place it lists the
 * other places lying below it. ScanEach scans each place alone, keeps those inner places out of
 * it, and adds up the results.
 */
#include "scan/places.h"

#include <algorithm>
#include <optional>

#include "platform/folder.h"

namespace tarnwell {

using platform::FileId;
using platform::Links;

namespace {

struct Known {
    FileId id;
    std::vector<FileId> above;  // the folders holding it, up to "/"
};

// Checks each proper prefix of the real path, root first: "/x/y/z" gives "/", "/x", "/x/y". A
// prefix that cannot be checked is left out of the list.
std::optional<Known> Identify(const std::string& place) {
    const std::string real = platform::RealPath(place);
    platform::FileStatus st;
    if (real.empty() || !platform::StatusOf(real, Links::kFollow, st)) return std::nullopt;
    Known known{st.id, {}};
    for (size_t slash = real.find('/'); slash != std::string::npos && slash + 1 < real.size();
         slash = real.find('/', slash + 1)) {
        platform::FileStatus up;
        if (platform::StatusOf(slash == 0 ? std::string("/") : real.substr(0, slash), Links::kFollow, up))
            known.above.push_back(up.id);
    }
    return known;
}

}  // namespace

std::vector<PlaceWalk> PlanWalks(const std::vector<std::string>& places) {
    std::vector<PlaceWalk> walks;
    std::vector<std::optional<Known>> ids;
    for (const std::string& place : places) {
        std::optional<Known> known = Identify(place);
        // A place that cannot be identified is never compared, so it always stays, even when
        // repeated.
        if (known && std::any_of(ids.begin(), ids.end(), [&](const auto& k) { return k && k->id == known->id; }))
            continue;
        walks.push_back({place, {}});
        ids.push_back(std::move(known));
    }
    for (size_t outer = 0; outer < walks.size(); ++outer) {
        if (!ids[outer]) continue;
        // Inner lies inside outer when outer's identity is among the folders above inner.
        for (size_t inner = 0; inner < walks.size(); ++inner) {
            if (!ids[inner]) continue;
            const auto& above = ids[inner]->above;
            if (std::find(above.begin(), above.end(), ids[outer]->id) != above.end())
                walks[outer].inside.push_back(walks[inner].place);
        }
    }
    return walks;
}

ScanResult ScanEach(const std::vector<PlaceWalk>& walks, const MaskSet& masks, const std::atomic<bool>& running,
                    const ScanCallbacks& callbacks) {
    ScanResult total;
    ScanCallbacks each = callbacks;
    if (callbacks.progress)
        each.progress = [&](const ScanStatus& status) {
            ScanStatus shown = status;
            shown.filesFound += total.filesFound;
            shown.foundBytes += total.foundBytes;
            callbacks.progress(shown);
        };
    for (const PlaceWalk& walk : walks) {
        // Reset for each walk, so one place's inner places never keep a later place's files out.
        each.keepOut = callbacks.keepOut;
        each.keepOut.insert(each.keepOut.end(), walk.inside.begin(), walk.inside.end());
        ScanResult one = Scan({walk.place}, masks, running, each);
        total.filesFound += one.filesFound;
        total.foundBytes += one.foundBytes;
        total.keptOut += one.keptOut;
        total.unreachable.insert(total.unreachable.end(), one.unreachable.begin(), one.unreachable.end());
        total.unsearched.insert(total.unsearched.end(), one.unsearched.begin(), one.unsearched.end());
        total.stopped = total.stopped || one.stopped;
    }
    return total;
}

}  // namespace tarnwell
