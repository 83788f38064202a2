// What a divided tree keeps beside its nodes (internal to the tree's code).
#pragma once

#include <memory>
#include <vector>

#include "bvh/AABB.h"
#include "bvh/fittedTree.h"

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

    // For tree against tree: the trees of fitted boxes, each built the first
    // time a query asks for it.
    FittedTrees fitted;
};
