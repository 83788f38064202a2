// The search over two fitted trees: which leaf of the receiving model, first
// in walk order, holds a triangle that meets the other model.
//
// Both trees are walked together from their roots, as the well-known
// collision libraries walk theirs: a pair of boxes that overlap is divided
// on the side of the larger box, its two child pairs are tested at once, and
// a pair of single triangles gets the exact test. Unlike those libraries the
// search does not stop at the first meeting pair. Each node of the receiving
// tree knows the first and the last leaf, in walk order, that it holds (its
// tree keeps leaves whole until below them), so once a meeting triangle is
// found in some leaf, every pair whose receiving node holds only that leaf
// or later ones is left out, and the search goes on for earlier leaves
// alone. When nothing is left, the leaf found last is the first in walk
// order: the collision the walk itself would report.
//
// The order of the pairs cannot change that answer, only how soon the search
// ends. After dividing the receiving side, the child that holds the earlier
// leaves goes first; after dividing the other side, the pair that overlaps
// deeper goes first, since where the models touch that tends to lead to a
// meeting pair soon. A receiving node that holds leaves on both sides of the
// one found so far is divided before the other side, so that its later part
// drops out untested.
#pragma once

#include <limits>
#include <utility>
#include <vector>

#include "bvh/boxes.h"
#include "bvh/fittedTree.h"
#include "bvh/placedTriangles.h"
#include "bvh/placement.h"
#include "bvh/queryStamps.h"
#include "bvh/smallStack.h"

// A fitted tree's boxes as they are: the receiving model in its own frame.
class OwnFrameBoxes {
  public:
    explicit OwnFrameBoxes(const FittedTree& tree) : nodes(tree.nodes.data()) {}
    const OrientedBox& operator()(int node) const { return nodes[node].box; }

  private:
    const FittedNode* nodes;
};

// A fitted tree's boxes placed in a query's frame, each when first needed.
// Kept per thread and reused.
class PlacedBoxes {
  public:
    void Start(const FittedTree& tree, const BoxPlacement& to) {
        nodes = tree.nodes.data();
        placement = to;
        stamps.Start(tree.nodes.size());
        if (placed.size() < tree.nodes.size()) {
            placed.resize(tree.nodes.size());
        }
    }

    const OrientedBox& operator()(int node) {
        if (stamps.FirstAsk(node)) {
            placement.PlaceInto(nodes[node].box, &placed[node]);
        }
        return placed[node];
    }

  private:
    const FittedNode* nodes = nullptr;
    BoxPlacement placement;
    QueryStamps stamps;
    std::vector<OrientedBox> placed;
};

// One side of the search: a fitted tree, its boxes in the query's frame and
// its triangles in the world.
template <typename Boxes>
struct FittedSide {
    const FittedTree& tree;
    Boxes& boxes;
    PlacedTriangles& triangles;
};

// The offset of a meeting triangle in the first leaf, in walk order, of the
// receiving tree that meets the other model; -1 when none does. Boxes are
// ruled out beyond `boxMargin`, in the frame's units; triangles beyond
// `triangleMargin`, in the world's.
template <typename MineBoxes, typename OtherBoxes>
int FirstMeetingTriangle(FittedSide<MineBoxes> mine, FittedSide<OtherBoxes> other, double boxMargin,
                         float triangleMargin) {
    struct Pair {
        int mine;
        int other;
    };
    const FittedNode* mineNodes = mine.tree.nodes.data();
    const FittedNode* otherNodes = other.tree.nodes.data();
    const auto depth = [&](Pair pair) {
        return OverlapDepth(mine.boxes(pair.mine), other.boxes(pair.other), boxMargin);
    };
    // NaN parts nothing.
    const auto overlaps = [](double depth) { return !(depth < 0.0); };
    int bound = std::numeric_limits<int>::max();  // the first meeting leaf so far
    int found = -1;
    const Pair roots{mine.tree.root, other.tree.root};
    if (!overlaps(depth(roots))) {
        return -1;
    }
    SmallStack<Pair, 64> pending;
    pending.Push(roots);
    while (!pending.Empty()) {
        const Pair pair = pending.Pop();
        const FittedNode& a = mineNodes[pair.mine];
        if (a.firstLeaf >= bound) {
            continue;
        }
        const FittedNode& b = otherNodes[pair.other];
        if (a.left < 0 && b.left < 0) {
            if (PlacedTrianglesMeet(mine.triangles, a.triangle, other.triangles, b.triangle,
                                    triangleMargin)) {
                bound = a.firstLeaf;
                found = a.triangle;
            }
            continue;
        }
        const bool divideMine =
            b.left < 0 ||
            (a.left >= 0 && (a.lastLeaf >= bound || SurfaceMeasure(mine.boxes(pair.mine)) >=
                                                        SurfaceMeasure(other.boxes(pair.other))));
        Pair first = divideMine ? Pair{a.left, pair.other} : Pair{pair.mine, b.left};
        Pair second = divideMine ? Pair{a.right, pair.other} : Pair{pair.mine, b.right};
        // A child that holds only later leaves costs no test.
        double firstDepth = mineNodes[first.mine].firstLeaf < bound ? depth(first) : -1.0;
        double secondDepth = mineNodes[second.mine].firstLeaf < bound ? depth(second) : -1.0;
        const bool secondGoesFirst =
            divideMine ? mineNodes[second.mine].firstLeaf < mineNodes[first.mine].firstLeaf
                       : secondDepth > firstDepth;
        if (secondGoesFirst) {
            std::swap(first, second);
            std::swap(firstDepth, secondDepth);
        }
        if (overlaps(secondDepth)) {
            pending.Push(second);
        }
        if (overlaps(firstDepth)) {
            pending.Push(first);
        }
    }
    return found;
}
