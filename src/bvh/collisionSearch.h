// The one search of tree against tree: which leaf of the receiving model,
// first in walk order within a range of its leaves, holds a triangle that
// meets the other model. It runs over a model's collision tree when the
// model has one (collisionTree.h), and over its bounding-box tree itself
// otherwise; each kind of tree is seen through a view of the same shape.
//
// Both trees are walked together from their roots, as the well-known
// collision libraries walk theirs: a pair of boxes that overlap is divided
// on the side of the larger box, its two child pairs are tested at once, and
// a pair of leaves gets the exact test. Unlike those libraries the search
// does not stop at the first meeting pair. Each node of the receiving tree
// knows the first and the last leaf, in walk order, that it holds, so once a
// meeting triangle is found in some leaf, every pair whose receiving node
// holds only that leaf or later ones is left out, and the search goes on for
// earlier leaves alone. When nothing is left, the leaf found last is the
// first in walk order: the collision the walk itself would report.
//
// The order of the pairs cannot change that answer, only how soon the search
// ends. After dividing the receiving side, the child that holds the earlier
// leaves goes first; after dividing the other side, the pair that overlaps
// deeper goes first, since where the models touch that tends to lead to a
// meeting pair soon. A receiving node that holds leaves on both sides of the
// one found so far is divided before the other side, so that its later part
// drops out untested.
#pragma once

#include <cstdio>
#include <limits>
#include <utility>

#include "bvh/boxes.h"
#include "bvh/collisionTree.h"
#include "bvh/placedTriangles.h"
#include "bvh/placement.h"
#include "bvh/smallStack.h"

namespace snowsled {

// A collision tree's nodes, leaves named by their first triangle's offset
// among the model's leaf triangles.
class CollisionTreeView {
  public:
    using Node = int;
    // `tree` is the collision tree over the bounding-box tree `top`.
    CollisionTreeView(const CollisionTree& tree, AABB* top, PlacedBoxes& boxes);
    std::size_t Size() const { return size; }
    int Root() const { return root; }
    bool IsLeaf(int n) const { return nodes[n].left < 0; }
    int Left(int n) const { return nodes[n].left; }
    int Right(int n) const { return nodes[n].right; }
    const OrientedBox& Box(int n) {
        return boxes.IsOwnFrame() ? nodes[n].box
                                  : boxes.At(static_cast<std::size_t>(n), nodes[n].box);
    }
    int FirstLeaf(int n) const { return nodes[n].firstLeaf; }
    int LastLeaf(int n) const { return nodes[n].lastLeaf; }
    bool HasTriangles(int) const { return true; }
    TriangleRun Run(int n) const { return TriangleRun{nodes[n].triangle, 1}; }
    const Triangle* Base() const { return base; }
    int Count() const { return count; }

  private:
    const Triangle* base;
    int count;
    const CollisionNode* nodes;
    std::size_t size;
    int root;
    PlacedBoxes& boxes;
};

// The bounding-box tree below a node (its top), whose descendants lie in walk
// order from its left child on; offsets count from its first leaf's first
// triangle.
class BoxTreeView {
  public:
    using Node = AABB*;
    BoxTreeView(AABB* top, PlacedBoxes& boxes)
        : top(top),
          first(top->GetLeftChild()),
          base(LeafAt(top, true)->GetTriangles()),
          boxes(boxes) {}
    // The nodes below the top, the top included.
    std::size_t Size() const {
        return top->IsLeaf() ? 1 : static_cast<std::size_t>(LastBelow(top) - first) + 2;
    }
    AABB* Root() const { return top; }
    bool IsLeaf(AABB* n) const { return n->IsLeaf(); }
    AABB* Left(AABB* n) const { return n->GetLeftChild(); }
    AABB* Right(AABB* n) const { return n->GetRightChild(); }
    const OrientedBox& Box(AABB* n) {
        const std::size_t index = n == top ? 0 : static_cast<std::size_t>(n - first) + 1;
        return boxes.At(index, BoxOf(n->GetBoundingVolume()));
    }
    int FirstLeaf(AABB* n) const { return Offset(LeafAt(n, true)); }
    int LastLeaf(AABB* n) const { return Offset(LeafAt(n, false)); }
    bool HasTriangles(AABB* n) const { return n->GetTriangles() != nullptr; }
    TriangleRun Run(AABB* n) const { return TriangleRun{Offset(n), n->GetNumTriangles()}; }
    // The triangles below the top: every leaf's, leaf after leaf.
    const Triangle* Base() const { return base; }
    int Count() const {
        AABB* last = LeafAt(top, false);
        return Offset(last) + last->GetNumTriangles();
    }

    // The first (or last) leaf below n in walk order.
    static AABB* LeafAt(AABB* n, bool firstOne) {
        while (!n->IsLeaf()) {
            n = firstOne ? n->GetLeftChild() : n->GetRightChild();
        }
        return n;
    }
    // The node below n that comes last in walk order.
    static AABB* LastBelow(AABB* n) { return LeafAt(n, false); }

  private:
    int Offset(AABB* leaf) const {
        return base == nullptr ? 0 : static_cast<int>(leaf->GetTriangles() - base);
    }
    AABB* top;
    AABB* first;
    const Triangle* base;
    PlacedBoxes& boxes;
};

inline CollisionTreeView::CollisionTreeView(const CollisionTree& tree, AABB* top,
                                            PlacedBoxes& boxes)
    : nodes(tree.nodes.data()), size(tree.nodes.size()), root(tree.root), boxes(boxes) {
    const BoxTreeView whole(top, boxes);
    base = whole.Base();
    count = whole.Count();
}

// Where a search looks and how far it rules out: the leaves of the
// receiving tree it may report (first and last, by their first triangle's
// offset), boxes apart beyond `boxMargin` in the frame's units, triangles
// beyond `triangleMargin` in the world's.
struct SearchLimits {
    int firstLeaf;
    int lastLeaf;
    double boxMargin;
    float triangleMargin;
};

// The first leaf, by its first triangle's offset, that meets the other
// model; -1 when none does. A pair of leaves either of which holds no
// triangles prints "Error: No primitives enclosed" and pairs with nothing.
template <typename Mine, typename Other>
int FirstMeetingLeaf(Mine& mine, Other& other, PlacedTriangles& mineTriangles,
                     PlacedTriangles& otherTriangles, const SearchLimits& limits) {
    using MineNode = typename Mine::Node;
    using OtherNode = typename Other::Node;
    using Pair = std::pair<MineNode, OtherNode>;
    const auto depth = [&](const Pair& pair) {
        return OverlapDepth(mine.Box(pair.first), other.Box(pair.second), limits.boxMargin);
    };
    int bound = limits.lastLeaf + 1;  // leaves from here on are left out
    // Whether a receiving node holds a leaf still looked for.
    const auto wanted = [&](MineNode a) {
        return mine.FirstLeaf(a) < bound && mine.LastLeaf(a) >= limits.firstLeaf;
    };
    int found = -1;
    SmallStack<Pair, 64> pending;
    const Pair roots{mine.Root(), other.Root()};
    if (wanted(roots.first) && !(depth(roots) < 0.0)) {
        pending.Push(roots);
    }
    while (!pending.Empty()) {
        const Pair pair = pending.Pop();
        const MineNode a = pair.first;
        const OtherNode b = pair.second;
        if (!wanted(a)) {
            continue;
        }
        if (mine.IsLeaf(a) && other.IsLeaf(b)) {
            if (!mine.HasTriangles(a) || !other.HasTriangles(b)) {
                std::printf("Error: No primitives enclosed\n");
            } else if (LeavesMeet(mineTriangles, mine.Run(a), otherTriangles, other.Run(b),
                                  limits.triangleMargin)) {
                bound = found = mine.FirstLeaf(a);
            }
            continue;
        }
        const bool divideMine =
            other.IsLeaf(b) ||
            (!mine.IsLeaf(a) && (mine.LastLeaf(a) >= bound ||
                                 SurfaceMeasure(mine.Box(a)) >= SurfaceMeasure(other.Box(b))));
        Pair first = divideMine ? Pair{mine.Left(a), b} : Pair{a, other.Left(b)};
        Pair second = divideMine ? Pair{mine.Right(a), b} : Pair{a, other.Right(b)};
        // A child that holds only leaves not looked for costs no test.
        double firstDepth = wanted(first.first) ? depth(first) : -1.0;
        double secondDepth = wanted(second.first) ? depth(second) : -1.0;
        const bool secondGoesFirst =
            divideMine ? mine.FirstLeaf(second.first) < mine.FirstLeaf(first.first)
                       : secondDepth > firstDepth;
        if (secondGoesFirst) {
            std::swap(first, second);
            std::swap(firstDepth, secondDepth);
        }
        // NaN parts nothing.
        if (!(secondDepth < 0.0)) {
            pending.Push(second);
        }
        if (!(firstDepth < 0.0)) {
            pending.Push(first);
        }
    }
    return found;
}

}  // namespace snowsled
