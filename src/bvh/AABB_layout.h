// What a divided tree keeps beside its nodes (internal to the tree's code).
#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "bvh/AABB.h"

// A box fitted along the principal axes of some of a leaf's triangles, in
// the model's coordinates: on a thin or slanted patch of surface far tighter
// than an axis-aligned box. It encloses every corner of its triangles.
struct FittedBox {
    double axis[3][3];  // orthonormal
    double center[3];
    double half[3];
};

// One node of the small tree of fitted boxes kept under each leaf, down to
// single triangles. Children are indices into the same array; a node with
// one triangle has none and names the triangle by its offset in the
// layout's `leafTriangles`.
struct FittedNode {
    FittedBox box;
    int left;  // -1 at a single triangle
    int right;
    int triangle;
};

struct AABB::Layout {
    // One node of the line walk's compact copy, in walk order: a node's left
    // child follows it directly; `right` is the right child's index, or -1
    // for a leaf.
    struct RayNode {
        Vertex center;
        float halfSize;  // the node's largest half-length
        const Triangle* triangles;
        int count;
        int right;
    };

    // Every leaf's triangles, the leaves in walk order.
    std::unique_ptr<Triangle[]> leafTriangles;
    std::vector<RayNode> rayNodes;

    // For tree against tree, worked out on the first such query: the small
    // trees of fitted boxes under the leaves, and the root of a leaf's one
    // at the offset of its first triangle in `leafTriangles` (-1 elsewhere,
    // and for a leaf whose corners are not all finite).
    std::once_flag fittedOnce;
    std::vector<FittedNode> fittedNodes;
    std::vector<int> fittedRootAt;
    // The root of one more such tree over all the leaves' triangles, halved
    // by place alone: it answers at once whether two trees touch anywhere.
    // -1 when some corner is not finite.
    int fittedWholeRoot = -1;
};
