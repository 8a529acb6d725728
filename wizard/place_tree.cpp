/*
 * Builds and ticks the Drives page's tree of places, each node owned by its parent's children or
 * by roots_. SetRoots makes bare top-level nodes, and Init fills in a node's facts the first time
 * it is asked. At a folder's first expansion, ListChildren reads and filters its sub-folders, and
 * AddChildren must then attach that same result, since a second ListChildren gives nothing.
 * SetTicked changes a subtree and then its ancestors, and TickedPaths reads the ticks back in
 * shown order.
 */
#include "wizard/place_tree.h"

#include <algorithm>

#include "locations/drives.h"
#include "platform/paths.h"

namespace tarnwell {

void PlaceTree::SetRoots(const std::vector<std::string>& roots, const std::string& home,
                         std::vector<std::string> notOffered) {
    // The old nodes go with their subtrees, so a window must let go of every node it held before
    // calling this.
    roots_.clear();
    notOffered_ = std::move(notOffered);
    auto add = [this](const std::string& path, bool isHome) {
        auto node = std::make_unique<PlaceNode>();
        node->data.ItemPath = path;
        node->home = isHome;
        node->row = static_cast<int>(roots_.size());
        roots_.push_back(std::move(node));
    };
    // Roots end in '/' and home does not, so home gets its slash before the compare: home /data
    // beside a root /data/ makes no node of its own.
    if (!home.empty() && std::find(roots.begin(), roots.end(), AddSlash(home)) == roots.end()) add(home, true);
    for (const std::string& root : roots) add(root, false);
}

PlaceNode& PlaceTree::Init(PlaceNode& node) {
    if (node.initialised) return node;
    node.initialised = true;
    LocationRecord& d = node.data;
    // Home is tested first because it too has no parent and would otherwise be read as a drive.
    if (node.home) {
        d.ShownName = d.ItemPath;
        d.ClosedIcon = d.OpenIcon = kHomeIcon;
    } else if (!node.parent) {
        d.ShownName = d.ItemPath;
        d.ClosedIcon = d.OpenIcon = kDriveIcon;
        const DriveSpace space = QueryDriveSpace(d.ItemPath);
        d.CapacityText = DriveSizeText(static_cast<int64_t>(space.total));
        d.FreeSpaceText = DriveSizeText(static_cast<int64_t>(space.free));
    } else {
        d.ShownName = BaseName(RemoveSlash(d.ItemPath));
    }
    // A link keeps hasChildrenMark false, so it never shows an expand button.
    d.ShellFlags = GetShellAttributes(d.ItemPath);
    // Links are shown but never opened.
    if (!(d.ShellFlags & kLink))
        node.hasChildrenMark =
            (d.ShellFlags & kHasSubFolder) || ((d.ShellFlags & kFolder) && FolderHasFiles(d.ItemPath));
    return node;
}

std::vector<SubFolder> PlaceTree::ListChildren(PlaceNode& node,
                                               const std::function<void(std::vector<SubFolder>&)>& sort) const {
    if (node.childrenRead) return {};
    node.childrenRead = true;
    std::vector<SubFolder> found = ListSubFolders(node.data.ItemPath);
    std::erase_if(found, [&](const SubFolder& entry) {
        const std::string path = JoinPath(node.data.ItemPath, entry.name);
        return std::find(notOffered_.begin(), notOffered_.end(), path) != notOffered_.end();
    });
    if (sort) sort(found);
    return found;
}

void PlaceTree::AddChildren(PlaceNode& node, std::vector<SubFolder> found) {
    node.childrenRead = true;
    // A listing that came back empty, for instance because every sub-folder was not offered, takes
    // back a mark that Init set.
    if (found.empty()) node.hasChildrenMark = false;
    node.children.reserve(node.children.size() + found.size());
    for (SubFolder& entry : found) {
        auto child = std::make_unique<PlaceNode>();
        child->parent = &node;
        child->row = static_cast<int>(node.children.size());
        child->data.ItemPath = JoinPath(node.data.ItemPath, entry.name);
        child->data.ClosedIcon = kFolderIcon;
        child->data.OpenIcon = entry.link ? kFolderIcon : kFolderOpenIcon;
        child->link = entry.link;
        node.children.push_back(std::move(child));
    }
}

bool PlaceTree::SetTicked(PlaceNode& node, bool ticked, std::vector<PlaceNode*>* changedAbove) {
    if (node.link) return false;
    const TickState state = ticked ? TickState::Ticked : TickState::Clear;
    std::vector<PlaceNode*> stack{&node};
    while (!stack.empty()) {
        PlaceNode* n = stack.back();
        stack.pop_back();
        n->tick = state;
        for (auto& child : n->children)
            if (child->initialised && !child->link) stack.push_back(child.get());
    }
    for (PlaceNode* up = node.parent; up; up = up->parent) {
        size_t counted = 0, full = 0;
        bool any = false;
        for (auto& child : up->children) {
            if (!child->initialised || child->link) continue;
            ++counted;
            full += child->tick == TickState::Ticked;
            any = any || child->tick != TickState::Clear;
        }
        // For example, two of three counted children Ticked and one Clear gives Mixed; with no
        // counted children at all, the ancestor turns Ticked.
        const TickState next = full == counted ? TickState::Ticked : any ? TickState::Mixed : TickState::Clear;
        // An ancestor whose state did not change leaves every one above it unchanged too, since
        // each depends only on its children's ticks, so the walk stops here.
        if (next == up->tick) break;
        up->tick = next;
        if (changedAbove) changedAbove->push_back(up);
    }
    return true;
}

std::vector<std::string> PlaceTree::TickedPaths() const {
    std::vector<std::string> paths;
    std::vector<const PlaceNode*> stack;
    // Roots and children are pushed in reverse so that the first of each pops first, giving the
    // order shown.
    for (auto it = roots_.rbegin(); it != roots_.rend(); ++it) stack.push_back(it->get());
    while (!stack.empty()) {
        const PlaceNode* n = stack.back();
        stack.pop_back();
        if (n->tick == TickState::Ticked) paths.push_back(n->data.ItemPath);
        for (auto it = n->children.rbegin(); it != n->children.rend(); ++it) stack.push_back(it->get());
    }
    return paths;
}

}  // namespace tarnwell
