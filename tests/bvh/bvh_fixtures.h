// Small meshes for the tree tests.
#pragma once

#include <cmath>
#include <vector>

#include "bvh/AABB.h"
#include "support/expect.h"

// A terrain grid in model coordinates as the program stores it: world
// (x, h, z) written as (x, z, -h), two triangles per cell.
inline std::vector<Triangle> GridTerrain(int cells, float size, float (*height)(float, float)) {
    std::vector<Triangle> out;
    float cell = size / cells;
    auto corner = [&](int i, int j) {
        float x = -size / 2 + i * cell;
        float z = -size / 2 + j * cell;
        return Vertex{x, z, -height(x, z)};
    };
    for (int i = 0; i < cells; ++i) {
        for (int j = 0; j < cells; ++j) {
            out.push_back(MakeTriangle(corner(i, j), corner(i + 1, j), corner(i, j + 1)));
            out.push_back(MakeTriangle(corner(i + 1, j), corner(i + 1, j + 1), corner(i, j + 1)));
        }
    }
    return out;
}

inline float Hills(float x, float z) {
    return 0.3f * std::sin(x * 0.7f) + 0.2f * std::cos(z * 0.5f);
}
inline float Flat(float, float) {
    return 0.0f;
}

// Every node of a tree, parents before children, left before right.
inline std::vector<AABB*> AllNodes(AABB* root) {
    std::vector<AABB*> nodes{root};
    for (size_t i = 0; i < nodes.size(); ++i) {
        if (nodes[i]->HasLeftChild())
            nodes.push_back(nodes[i]->GetLeftChild());
        if (nodes[i]->HasRightChild())
            nodes.push_back(nodes[i]->GetRightChild());
    }
    return nodes;
}

// The leaves in walk order: left subtree before right subtree.
inline void CollectLeaves(AABB* node, std::vector<AABB*>* out) {
    if (node->IsLeaf()) {
        out->push_back(node);
        return;
    }
    CollectLeaves(node->GetLeftChild(), out);
    CollectLeaves(node->GetRightChild(), out);
}
