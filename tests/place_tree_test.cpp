// The Drives page's ticks without a window: tri-state ancestors, links left out,
// children read later, and the ticked places in the order shown.
#include "wizard/place_tree.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarnwell {
namespace {

// A tree read as a window would have it: /data/ with a, b (a link) and c; a with x
// and y. Every node initialised without asking the file system.
class PlaceTreeTest : public ::testing::Test {
protected:
    PlaceTree tree;
    PlaceNode* top = nullptr;

    void SetUp() override {
        tree.SetRoots({"/data/"}, "/home/u");
        top = tree.roots()[1].get();
        PlaceTree::AddChildren(*top, {{"a", false}, {"b", true}, {"c", false}});
        PlaceTree::AddChildren(*Child(top, 0), {{"x", false}, {"y", false}});
        MarkInitialised(*tree.roots()[0]);
        MarkInitialised(*top);
    }
    static void MarkInitialised(PlaceNode& node) {
        node.initialised = true;
        for (auto& child : node.children) MarkInitialised(*child);
    }
    static PlaceNode* Child(PlaceNode* node, size_t row) { return node->children[row].get(); }
    std::string States() const {
        std::string out;
        auto add = [&](const PlaceNode& n) { out += "cmt"[static_cast<int>(n.tick)]; };
        add(*top);
        for (auto& child : top->children) add(*child);
        for (auto& child : top->children[0]->children) add(*child);
        return out;  // top a b c x y
    }
};

TEST_F(PlaceTreeTest, HomeComesFirstUnlessItIsARoot) {
    EXPECT_EQ(tree.roots()[0]->data.ItemPath, "/home/u");
    EXPECT_TRUE(tree.roots()[0]->home);
    PlaceTree same;
    same.SetRoots({"/", "/home/"}, "/home");
    ASSERT_EQ(same.roots().size(), 2u);
    EXPECT_EQ(same.roots()[0]->data.ItemPath, "/");
}

TEST_F(PlaceTreeTest, TicksReachDescendantsAndAncestorsFollow) {
    std::vector<PlaceNode*> changed;
    PlaceTree::SetTicked(*Child(Child(top, 0), 0), true, &changed);  // x
    EXPECT_EQ(States(), "mmcctc");
    EXPECT_EQ(changed, (std::vector<PlaceNode*>{Child(top, 0), top}));

    PlaceTree::SetTicked(*Child(Child(top, 0), 1), true);  // y: a is whole, the top still mixed
    EXPECT_EQ(States(), "mtcctt");
    PlaceTree::SetTicked(*Child(top, 2), true);  // c: every child but the link
    EXPECT_EQ(States(), "ttcttt");
    EXPECT_EQ(tree.TickedPaths(), (std::vector<std::string>{"/data/", "/data/a", "/data/a/x", "/data/a/y", "/data/c"}));

    changed.clear();
    PlaceTree::SetTicked(*top, false, &changed);
    EXPECT_EQ(States(), "cccccc");
    EXPECT_TRUE(changed.empty());
    EXPECT_TRUE(tree.TickedPaths().empty());
}

TEST_F(PlaceTreeTest, ALinkTakesNoTickAndPassesNone) {
    EXPECT_FALSE(PlaceTree::SetTicked(*Child(top, 1), true));
    PlaceTree::SetTicked(*top, true);
    EXPECT_EQ(Child(top, 1)->tick, TickState::Clear);
    EXPECT_EQ(States(), "ttcttt");
}

TEST_F(PlaceTreeTest, ChildrenReadLaterStartClearAndLeaveTheParentAlone) {
    PlaceNode* c = Child(top, 2);
    PlaceTree::SetTicked(*c, true);
    PlaceTree::AddChildren(*c, {{"new", false}});
    Child(c, 0)->initialised = true;
    EXPECT_EQ(Child(c, 0)->tick, TickState::Clear);
    EXPECT_EQ(c->tick, TickState::Ticked);
    // The next tick below settles the parent from all it now holds.
    PlaceTree::SetTicked(*Child(c, 0), false);
    EXPECT_EQ(c->tick, TickState::Clear);
    // A folder read and found empty has nothing to expand after all.
    PlaceNode* x = Child(Child(top, 0), 0);
    x->hasChildrenMark = true;
    PlaceTree::AddChildren(*x, {});
    EXPECT_FALSE(x->hasChildrenMark);
    EXPECT_TRUE(x->childrenRead);
}

}  // namespace
}  // namespace tarnwell
