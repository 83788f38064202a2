// The trees derived from a model's bounding-box tree: its collision trees,
// for tree against tree only, and the nodes the search walks for a model
// that has none.
//
// When they are built: by the scene graph when it enters a model into the
// collision pass (the sled and every scenery model, never the terrain, which
// is no collision partner), once per model, through BuildCollisionTrees. No
// query builds one: a query between trees that have none searches the
// bounding-box trees themselves, with the same search (collision.h), over
// their nodes written out by BoxTreeNodes into the query's scratch.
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

// A node of a tree the search walks. Its leaves are named by the offset of
// their first triangle among the model's leaf triangles, every leaf's, leaf
// after leaf.
struct CollisionNode {
    OrientedBox box;  // in the model's coordinates, around every corner below
    int left;         // the children's indices; -1 at a leaf
    int right;
    int triangle;   // a leaf's first triangle's offset; -1 when it holds none
    int count;      // how many it holds: 1 in a collision tree
    int firstLeaf;  // the first and last leaf of the bounding-box tree, in
    int lastLeaf;   // walk order, that hold a triangle below this node, each
                    // named by the offset of its first triangle
};

// A model's two collision trees, over the leaves of its bounding-box tree,
// in one list: the receiving tree's nodes from its root (the first) on,
// which keeps the leaves whole, then as many of the other tree's, divided
// freely, each node's children named from that root on (so the other tree
// is the list from its middle on). Empty for a model with no triangles or a
// corner that is not a finite number.
std::vector<CollisionNode> BuildCollisionTrees(AABB& root);

// The bounding-box tree below `top` as nodes in walk order from `top`,
// boxes as built, leaves named from the first leaf below `top` on, into
// *nodes.
void BoxTreeNodes(AABB* top, std::vector<CollisionNode>* nodes);

// The first (or last) leaf below n in walk order.
inline AABB* LeafAt(AABB* n, bool firstOne) {
    while (!n->IsLeaf()) {
        n = firstOne ? n->GetLeftChild() : n->GetRightChild();
    }
    return n;
}

// The triangles of the leaves below `top`, every leaf's, leaf after leaf,
// from the first leaf's first on; *count receives how many there are.
inline const Triangle* LeafTriangles(AABB* top, int* count) {
    const Triangle* first = LeafAt(top, true)->GetTriangles();
    AABB* last = LeafAt(top, false);
    *count = (first == nullptr ? 0 : static_cast<int>(last->GetTriangles() - first)) +
             last->GetNumTriangles();
    return first;
}

}  // namespace snowsled
