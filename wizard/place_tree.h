#pragma once
// The Drives page's tree of places, as both windows show it: the home folder and
// the fixed drives, their folders read lazily, and tri-state ticks. No toolkit: a
// window's tree model reads the nodes and paints; every change goes through here.
//
// A node's facts are read the first time a window asks for them (Init), and a
// folder's sub-folders once, at its first expansion, never again (ListChildren,
// then AddChildren). Links to folders are shown but never opened.
//
// Invariants, true after every public call:
// - A link has no tick (Clear) and no tick reaches through it to another place.
// - A tick (SetTicked) sets the node and every initialised, non-link descendant to
//   the same state; each ancestor then shows Ticked when all its initialised
//   non-link children are Ticked, Mixed when any is not Clear, else Clear.
//   Children read later start Clear and leave their parent's state alone.
// - TickedPaths() lists the Ticked nodes depth-first, each before its descendants,
//   in the order shown.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "locations/shell_attributes.h"

namespace tarnwell {

enum class TickState : uint8_t { Clear, Mixed, Ticked };

// The pictures a window draws beside a place.
enum PlaceIcon : int { kDriveIcon, kFolderIcon, kFolderOpenIcon, kHomeIcon, kPlaceIconCount };

// What a window shows of a place once its node is initialised.
struct LocationRecord {
    std::string ItemPath;   // bytes; drive roots keep their '/', folders have none
    std::string ShownName;  // the whole path at the top level, else the last step
    uint32_t ShellFlags = 0;
    int OpenIcon = -1;      // a PlaceIcon; -1 draws none
    int ClosedIcon = -1;
    std::string CapacityText;   // drives only
    std::string FreeSpaceText;  // drives only
};

struct PlaceNode {
    LocationRecord data;
    PlaceNode* parent = nullptr;
    int row = 0;  // among its parent's children, or among the top-level places
    std::vector<std::unique_ptr<PlaceNode>> children;
    bool initialised = false;
    bool childrenRead = false;
    bool hasChildrenMark = false;  // sub-folders (or files) to show an expand button for
    bool link = false;             // known from the parent's listing
    bool home = false;             // the user's home folder, a top-level node of its own
    TickState tick = TickState::Clear;
};

class PlaceTree {
public:
    // One uninitialised top-level node per root, in the given order, after a node
    // of its own for `home` (a folder, without its trailing '/') when given and not
    // a root itself. Folders in `notOffered` are left out wherever they appear.
    void SetRoots(const std::vector<std::string>& roots, const std::string& home = {},
                  std::vector<std::string> notOffered = {});
    const std::vector<std::unique_ptr<PlaceNode>>& roots() const { return roots_; }

    // Reads the node's facts the first time (a drive's sizes, the shell's flags,
    // whether it has anything to expand); returns it.
    static PlaceNode& Init(PlaceNode& node);
    // The node's sub-folders, once: those not offered left out, ordered by `sort`
    // (a window sorts names as its file manager does). Empty when already read.
    std::vector<SubFolder> ListChildren(PlaceNode& node,
                                        const std::function<void(std::vector<SubFolder>&)>& sort) const;
    // Adds what ListChildren gave as the node's children; without any, the node
    // has nothing to expand after all.
    static void AddChildren(PlaceNode& node, std::vector<SubFolder> found);

    // Ticks or clears `node` (not a link) with its initialised descendants; the
    // ancestors whose state changed are appended to `changedAbove`, nearest first.
    // False for a link.
    static bool SetTicked(PlaceNode& node, bool ticked, std::vector<PlaceNode*>* changedAbove = nullptr);
    std::vector<std::string> TickedPaths() const;

private:
    std::vector<std::unique_ptr<PlaceNode>> roots_;
    std::vector<std::string> notOffered_;
};

}  // namespace tarnwell
