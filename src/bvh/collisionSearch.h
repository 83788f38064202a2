// The one search of tree against tree: which leaf of the receiving model,
// first in walk order within a range of its leaves, holds a triangle that
// meets the other model. It runs over a model's collision tree when the
// model has one (collisionTree.h), and over its bounding-box tree itself
// otherwise; both kinds of tree are seen through one view.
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
#include <vector>

#include "bvh/boxes.h"
#include "bvh/collision.h"
#include "bvh/collisionTree.h"
#include "bvh/placedTriangles.h"
#include "bvh/placement.h"
#include "bvh/smallStack.h"

namespace snowsled {

// The first (or last) leaf below n in walk order.
inline AABB* LeafAt(AABB* n, bool firstOne) {
    while (!n->IsLeaf()) {
        n = firstOne ? n->GetLeftChild() : n->GetRightChild();
    }
    return n;
}

// A tree as the search walks it: a model's collision tree (kFitted), or the
// bounding-box tree below a node (its top) itself. Nodes are numbers: a
// collision tree's indices, or the box tree's walk order from its top (0),
// whose descendants lie in walk order from its left child on. Leaves are
// named by the offset of their first triangle among the triangles below
// the top (every leaf's, leaf after leaf).
template <bool kFitted>
class TreeView {
  public:
    // The collision tree `fitted`, one of `trees`.
    TreeView(const CollisionTrees& trees, const std::vector<CollisionNode>& fitted,
             PlacedModel& boxes)
        : nodes(fitted.data()),
          size(fitted.size()),
          top(nullptr),
          boxes(boxes),
          base(trees.leafTriangles),
          count(trees.numLeafTriangles) {
        static_assert(kFitted, "a collision tree's view");
    }
    // The bounding-box tree below `top`.
    TreeView(AABB* top, PlacedModel& boxes) : top(top), boxes(boxes) {
        static_assert(!kFitted, "a bounding-box tree's view");
        size = top->IsLeaf() ? 1 : static_cast<std::size_t>(LeafAt(top, false) - First()) + 2;
        SetTriangles();
    }

    std::size_t Size() const { return size; }
    bool IsLeaf(int n) const {
        if constexpr (kFitted) {
            return nodes[n].left < 0;
        }
        return At(n)->IsLeaf();
    }
    int Left(int n) const {
        if constexpr (kFitted) {
            return nodes[n].left;
        }
        return n + 1;
    }
    int Right(int n) const {
        if constexpr (kFitted) {
            return nodes[n].right;
        }
        return static_cast<int>(At(n)->GetRightChild() - First()) + 1;
    }
    // The node's box in the query's frame.
    const OrientedBox& Box(int n) {
        if constexpr (kFitted) {
            return boxes.BoxesInOwnFrame() ? nodes[n].box
                                           : boxes.BoxAt(static_cast<std::size_t>(n), nodes[n].box);
        }
        return boxes.BoxAt(static_cast<std::size_t>(n), BoxOf(At(n)->GetBoundingVolume()));
    }
    int FirstLeaf(int n) const {
        if constexpr (kFitted) {
            return nodes[n].firstLeaf;
        }
        return Offset(LeafAt(At(n), true));
    }
    int LastLeaf(int n) const {
        if constexpr (kFitted) {
            return nodes[n].lastLeaf;
        }
        return Offset(LeafAt(At(n), false));
    }
    bool HasTriangles(int n) const { return kFitted || At(n)->GetTriangles() != nullptr; }
    int FirstTriangle(int n) const {
        if constexpr (kFitted) {
            return nodes[n].triangle;
        }
        return Offset(At(n));
    }
    int TriangleCount(int n) const { return kFitted ? 1 : At(n)->GetNumTriangles(); }
    // The triangles below the top, and how many there are.
    const Triangle* Base() const { return base; }
    int Count() const { return count; }

  private:
    AABB* First() const { return top->GetLeftChild(); }
    AABB* At(int n) const { return n == 0 ? top : First() + (n - 1); }
    int Offset(AABB* leaf) const {
        return base == nullptr ? 0 : static_cast<int>(leaf->GetTriangles() - base);
    }
    void SetTriangles() {
        base = LeafAt(top, true)->GetTriangles();
        AABB* last = LeafAt(top, false);
        count = Offset(last) + last->GetNumTriangles();
    }

    const CollisionNode* nodes = nullptr;  // kFitted only
    std::size_t size = 0;
    AABB* top;  // !kFitted only
    PlacedModel& boxes;
    const Triangle* base = nullptr;
    int count = 0;
};

// The first leaf of the receiving tree from `firstLeaf` to `lastLeaf` (each
// named by its first triangle's offset) that meets the other model; -1 when
// none does. The scratch holds the placed triangles and boxes, and the
// query's margins. A pair of leaves either of which holds no triangles
// prints "Error: No primitives enclosed" and pairs with nothing.
template <typename Mine, typename Other>
int FirstMeetingLeaf(CollisionScratch& scratch, Mine& mine, Other& other, int firstLeaf,
                     int lastLeaf) {
    using Pair = std::pair<int, int>;
    const auto depth = [&](const Pair& pair) {
        return OverlapDepth(mine.Box(pair.first), other.Box(pair.second), scratch.boxMargin);
    };
    int bound = lastLeaf + 1;  // leaves from here on are left out
    // Whether a receiving node holds a leaf still looked for.
    const auto wanted = [&](int a) {
        return mine.FirstLeaf(a) < bound && mine.LastLeaf(a) >= firstLeaf;
    };
    int found = -1;
    SmallStack<Pair, 64> pending;
    const Pair roots{0, 0};
    if (wanted(roots.first) && !(depth(roots) < 0.0)) {
        pending.Push(roots);
    }
    while (!pending.Empty()) {
        const Pair pair = pending.Pop();
        const int a = pair.first;
        const int b = pair.second;
        if (!wanted(a)) {
            continue;
        }
        if (mine.IsLeaf(a) && other.IsLeaf(b)) {
            if (!mine.HasTriangles(a) || !other.HasTriangles(b)) {
                std::printf("Error: No primitives enclosed\n");
            } else if (LeavesMeet(scratch.mine, mine.FirstTriangle(a), mine.TriangleCount(a),
                                  scratch.other, other.FirstTriangle(b), other.TriangleCount(b),
                                  scratch.triangleMargin)) {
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
