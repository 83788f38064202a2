// What a divided tree keeps beside its nodes (internal to the tree's code).
#pragma once

#include <memory>
#include <vector>

#include "bvh/AABB.h"
#include "bvh/fittedTree.h"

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

    // For tree against tree: the trees of fitted boxes, each built the first
    // time a query asks for it.
    FittedTrees fitted;
};
