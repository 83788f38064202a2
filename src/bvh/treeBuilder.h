// The builder of the bounding-box tree, and where a built tree's nodes live.
//
// A tree over a model keeps its nodes below the top in one array, in walk
// order (depth first, left before right): a node's left child is the next
// node, its right child follows the whole left subtree. Every leaf's
// triangles lie in one array in the same order, so the triangles below any
// node are one run of it. The top node, the one the caller holds, owns both
// arrays and frees them when it goes.
//
// The builder finds the same divisions as the plain recursive construction
// (every trial copying whole triangles), on lists of triangle indices: each
// centroid is worked out once, a trial only counts sides, and a triangle is
// copied once, into its leaf. Once the top of a large tree is divided, its
// subtrees are independent and two threads can share them; the nodes and
// leaves are the same as on one.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>

#include "bvh/AABB.h"

namespace snowsled {

// A node with more triangles than this is divided; a leaf holds more only
// when their centroids cannot be told apart.
constexpr int kMaxLeafTriangles = 14;

// The room kept for TreeFacts in front of a tree's node array, a cache line
// so that the nodes keep theirs.
constexpr std::size_t kFactsBytes = 64;

struct BuildConfig {
    int leafSize = kMaxLeafTriangles;
    // 1 or 2. A second thread starts only for models of at least
    // `twoThreadMinimum` triangles: on fewer the division is over before it
    // has started.
    int threads = 1;
    int twoThreadMinimum = 1 << 16;
    // The top of a large tree is divided on one thread until there are this
    // many subtrees to share out, so that two threads finish close together
    // even when the first divisions are lopsided.
    int sharedSubtrees = 32;
    // With two threads: run on this thread while the second one starts on
    // the tree (compiling the model's display list, say); then this thread
    // helps with the rest. Done before BuildTree returns.
    std::function<void()> meanwhile;
};

// The tree over a model's own triangles, whose top has depth 1 and works on
// the caller's array (which it never releases).
std::unique_ptr<AABB> BuildTree(Triangle* triangles, int count, const BuildConfig& config);

// Builds `top`'s subtree over the triangles; its box is set already.
// Returns false, leaving `top` a leaf of nothing, when their centroids cannot
// be separated.
bool BuildBelow(AABB* top, const Triangle* triangles, int count, const BuildConfig& config);

// Frees the node and leaf arrays below a divided top node.
void ReleaseBelow(AABB* top);

// What the builder finds out about a whole tree while it builds it, kept in
// front of the tree's node array for the queries.
struct TreeFacts {
    // Every triangle corner below the top is a number, finite: every corner
    // then lies in its leaf's box and in every box above it.
    bool cornersFinite;
};

// The facts of the tree `node` is the top of; null when it is a leaf or a
// node inside a tree (whose left child is the next node).
inline const TreeFacts* FactsOf(AABB* node) {
    AABB* left = node->GetLeftChild();
    if (left == nullptr || left == node + 1) {
        return nullptr;
    }
    return reinterpret_cast<const TreeFacts*>(reinterpret_cast<const char*>(left) - kFactsBytes);
}

}  // namespace snowsled
