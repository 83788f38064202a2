// The fitted trees: a second kind of tree over a model's triangles, for tree
// against tree only.
//
// Why a second tree: the bounding-box tree keeps the layout the rest of the
// program relies on (boxes along the model's axes, bisected along the longest
// one, leaves of up to 14 triangles), and its walk order decides which
// collision a query reports. Its boxes are loose around a slanted bough or a
// turned runner, and its leaves are large, so a query that walked it alone
// would try many pairs of boxes before a near miss is settled. A fitted tree
// holds boxes along the principal axes of their triangles, divided by the
// binned surface-area split down to single triangles, the kind of tree the
// well-known collision libraries walk: two of them settle most queries in a
// few dozen box tests.
//
// A model has two of them, each built by its owner, the bounding-box tree's
// layout, the first time a query asks for it:
// - as the receiving model, a tree that keeps each leaf of the bounding-box
//   tree whole until below it, so that a node knows which leaves, in walk
//   order, it holds, and the search can leave out every node that holds
//   only leaves after the first collision found so far;
// - as the other model, a tree divided freely, which is tighter.
#pragma once

#include <mutex>
#include <vector>

#include "bvh/boxes.h"
#include "math/geometry.h"

class AABB;

struct FittedNode {
    OrientedBox box;  // in the model's coordinates, around every corner below
    int left;         // the children's indices; -1 at a single triangle
    int right;
    int triangle;   // a single triangle's offset among the leaf triangles
    int firstLeaf;  // the first and last leaf of the bounding-box tree, in
    int lastLeaf;   // walk order, that hold a triangle below this node
};

struct FittedTree {
    std::vector<FittedNode> nodes;
    int root = -1;  // -1: no tree (no triangles, or a corner not finite)
    // The leaf triangles the offsets count from.
    const Triangle* triangles = nullptr;
    int triangleCount = 0;
};

class FittedTrees {
  public:
    // `root` is the bounding-box tree that owns these trees.
    const FittedTree& Receiving(AABB* root);
    const FittedTree& Other(AABB* root);

  private:
    std::once_flag receivingOnce;
    std::once_flag otherOnce;
    FittedTree receiving;
    FittedTree other;
};

// The tree over the leaves of `root`; with `keepLeavesWhole`, every node
// above the leaves' own subtrees holds whole leaves.
FittedTree BuildFittedTree(AABB* root, bool keepLeavesWhole);
