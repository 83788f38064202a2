// What a divided tree keeps beside its nodes (internal to the tree's code).
#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "bvh/AABB.h"

// A box fitted along the principal axes of some of a tree's triangles, in
// the model's coordinates: on a thin or slanted patch of surface far tighter
// than an axis-aligned box. It encloses every corner of its triangles.
struct FittedBox {
    double axis[3][3];  // orthonormal
    double center[3];
    double half[3];
};

// One node of a tree of fitted boxes, down to single triangles. Children
// are indices into the same array; a node with one triangle has none and
// names the triangle by its offset in the layout's `leafTriangles`.
struct FittedNode {
    FittedBox box;
    int left;  // -1 at a single triangle
    int right;
    int triangle;
};

// Room for nodes, a block at a time: one allocation per block instead of
// one per node, in large pages. Each slot starts with a header that tells
// AABB's operator delete the slot is a block's (freed with its blocks).
class AABB::NodeBlocks {
  public:
    // A slot for one node of `size` bytes.
    void* Take(std::size_t size);
    // Takes over another's blocks.
    void Adopt(NodeBlocks&& other);

  private:
    std::vector<std::unique_ptr<char[]>> blocks;
    char* next = nullptr;
    char* end = nullptr;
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
    // Where the nodes below the divided node live.
    NodeBlocks nodeBlocks;
    std::vector<RayNode> rayNodes;

    // For tree against tree, worked out on the first such query: a tree of
    // fitted boxes over all the leaves' triangles, divided by place alone,
    // that answers at once whether two trees touch anywhere. Its root is -1
    // when some corner is not finite.
    std::once_flag fittedOnce;
    std::vector<FittedNode> fittedNodes;
    int fittedWholeRoot = -1;
};
