// The trees derived from a model's bounding-box tree: its collision trees,
// for tree against tree only.
//
// When they are built: by the scene graph when it enters a model into the
// collision pass (the sled and every scenery model, never the terrain, which
// is no collision partner), once per model, through BuildCollisionTrees. No
// query builds one: a query between trees that have none searches the
// bounding-box trees themselves, with the same search (collisionSearch.h).
//
// Why a second tree: the bounding-box tree keeps the layout the rest of the
// program relies on (boxes along the model's axes, bisected along the longest
// one, leaves of up to 14 triangles), and its walk order decides which
// collision a query reports. Its boxes are loose around a slanted bough or a
// turned runner, and its leaves are large, so a search over it alone tries
// many pairs of boxes before a near miss is settled. A collision tree holds
// boxes along the principal axes of their triangles, divided by the
// surface-area cost down to single triangles, the kind of tree the
// well-known collision libraries walk. It keeps each leaf of the
// bounding-box tree whole until below it, so that a node knows which leaves,
// in walk order, it holds, and the search can leave out every node that
// holds only leaves after the first collision found so far.
//
// As the other model, a model is searched through a second tree, divided
// freely and so tighter: in the collision benchmark (sled against a pine,
// turned 30 and 45 degrees, touching and 5 cm apart) one tree kept whole in
// both roles took 1.2-1.5 times FCL's time, the two 0.4-0.5 times.
#pragma once

#include <vector>

#include "bvh/AABB.h"
#include "bvh/boxes.h"

namespace snowsled {

struct CollisionNode {
    OrientedBox box;  // in the model's coordinates, around every corner below
    int left;         // the children's indices; -1 at a single triangle
    int right;
    int triangle;   // a single triangle's offset among the leaf triangles
    int firstLeaf;  // the first and last leaf of the bounding-box tree, in
    int lastLeaf;   // walk order, that hold a triangle below this node, each
                    // named by the offset of its first triangle
};

struct CollisionTree {
    std::vector<CollisionNode> nodes;
    int root = -1;  // -1: no tree (no triangles, or a corner not finite)
};

// A model's two collision trees, over the leaves of its bounding-box tree.
struct CollisionTrees {
    CollisionTree receiving;  // keeps the leaves whole
    CollisionTree other;      // divided freely
};

CollisionTrees BuildCollisionTrees(AABB& root);

}  // namespace snowsled
