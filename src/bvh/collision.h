// Tree against tree as the collision pass asks it: whether two placed models
// touch, and the first leaf of the receiving tree, in walk order, where they
// do. AABB::DetectCollision answers the same on the bounding-box trees
// alone, with a scratch of its own.
//
// One search answers every such query: which leaf of the receiving model,
// first in walk order within a range of its leaves, holds a triangle that
// meets the other model. It runs over a model's collision trees when the
// caller offers them and the coordinates are finite (collisionTree.h), and
// over its bounding-box tree's nodes, written out the same way, otherwise.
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

#include <vector>

#include "bvh/AABB.h"
#include "bvh/collisionTree.h"
#include "bvh/placement.h"

namespace snowsled {

// What a query places: both models' triangles in the world and their boxes
// in the query's frame, and the nodes of a bounding-box tree searched for
// want of collision trees. Kept by the caller between queries (the scene
// graph holds one), so that a query allocates nothing once it has grown to
// the largest models met; one query at a time.
struct CollisionScratch {
    PlacedModel mine;
    PlacedModel other;
    std::vector<CollisionNode> mineNodes;
    std::vector<CollisionNode> otherNodes;
    // How far the query under way rules out: boxes apart beyond
    // `boxMargin` in its frame's units, triangles beyond `triangleMargin` in
    // the world's.
    double boxMargin = 0.0;
    float triangleMargin = 0.0f;
};

// Whether some triangle of `tree`, placed by `matrix`, within the leaves
// below `below` (a node of that tree; its root when null), meets some
// triangle of `otherTree`, placed by `otherMatrix`. `collisionTrees` and
// `otherCollisionTrees` are each model's from BuildCollisionTrees, or null
// for none. On a true answer *recorded (when not null) may receive the node
// at depth 8 on the path from `below` to the first such leaf in walk order,
// as AABB::DetectCollision records it.
bool DetectCollision(CollisionScratch& scratch, AABB* tree, float (*matrix)[4],
                     const std::vector<CollisionNode>* collisionTrees, AABB* otherTree,
                     float (*otherMatrix)[4], const std::vector<CollisionNode>* otherCollisionTrees,
                     AABB** recorded, AABB* below = nullptr);

}  // namespace snowsled
