#include "bvh/collisionTree.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bvh/AABB.h"
#include "bvh/bvh_fixtures.h"
#include "support/expect.h"

namespace {

using snowsled::BuildCollisionTrees;
using snowsled::CollisionNode;

// A soup of small triangles in clusters of different sizes and spreads, so
// that both trees divide unevenly and the bounding-box tree has many leaves.
std::vector<Triangle> Clusters() {
    std::mt19937 rng(31);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    std::vector<Triangle> mesh;
    const float spreads[] = {0.05f, 0.5f, 2.0f};
    for (int cluster = 0; cluster < 9; ++cluster) {
        const Vertex centre{3.0f * cluster, 0.7f * (cluster % 3), -1.3f * (cluster % 2)};
        const float spread = spreads[cluster % 3];
        for (int i = 0; i < 40; ++i) {
            const Vertex at{centre.x + spread * unit(rng), centre.y + spread * unit(rng),
                            centre.z + spread * unit(rng)};
            mesh.push_back(MakeTriangle(at, {at.x + 0.1f * unit(rng), at.y + 0.1f, at.z},
                                        {at.x, at.y + 0.1f * unit(rng), at.z + 0.1f}));
        }
    }
    return mesh;
}

// Each node's triangles, as offsets among the leaf triangles.
std::vector<std::vector<int>> TrianglesBelowEachNode(const std::vector<CollisionNode>& tree) {
    std::vector<std::vector<int>> below(tree.size());
    // Children come after their parents.
    for (int i = static_cast<int>(tree.size()) - 1; i >= 0; --i) {
        const CollisionNode& node = tree[i];
        if (node.left < 0) {
            below[i] = {node.triangle};
            continue;
        }
        below[i] = below[node.left];
        below[i].insert(below[i].end(), below[node.right].begin(), below[node.right].end());
    }
    return below;
}

// Both trees: every triangle stands once under the root, each box holds the
// corners of every triangle below it, and each node's leaf range is that of
// its triangles (a leaf named by the offset of its first triangle). In the
// receiving tree a node that holds triangles of several leaves holds all of
// each.
TEST(CollisionTree, BoxesHoldTheirTrianglesAndNodesKeepLeavesWhole) {
    std::vector<Triangle> mesh = Clusters();
    AABB root(mesh.data(), static_cast<int>(mesh.size()), 1);
    std::vector<AABB*> leaves;
    CollectLeaves(&root, &leaves);
    ASSERT_GT(leaves.size(), 20u);
    const Triangle* first = leaves[0]->GetTriangles();
    // Each triangle's leaf, by the offset of the leaf's first triangle.
    std::vector<int> leafOf;
    for (AABB* leaf : leaves) {
        ASSERT_EQ(first + leafOf.size(), leaf->GetTriangles()) << "leaves not in walk order";
        leafOf.insert(leafOf.end(), leaf->GetNumTriangles(),
                      static_cast<int>(leaf->GetTriangles() - first));
    }
    const std::vector<CollisionNode> trees = BuildCollisionTrees(root);
    // Both trees end at single triangles, so each has 2n - 1 nodes.
    ASSERT_EQ(2 * (2 * mesh.size() - 1), trees.size());
    for (const bool receiving : {true, false}) {
        SCOPED_TRACE(receiving ? "receiving" : "other");
        const auto half = trees.begin() + static_cast<std::ptrdiff_t>(trees.size() / 2);
        const std::vector<CollisionNode> tree(receiving ? trees.begin() : half,
                                              receiving ? half : trees.end());
        const std::vector<std::vector<int>> below = TrianglesBelowEachNode(tree);
        std::vector<int> seen(mesh.size(), 0);
        for (int t : below[0])
            ++seen[t];
        EXPECT_EQ(std::vector<int>(mesh.size(), 1), seen);
        for (size_t i = 0; i < tree.size(); ++i) {
            const CollisionNode& node = tree[i];
            int firstLeaf = leafOf[below[i][0]];
            int lastLeaf = firstLeaf;
            std::vector<int> perLeaf(mesh.size(), 0);
            for (int t : below[i]) {
                firstLeaf = std::min(firstLeaf, leafOf[t]);
                lastLeaf = std::max(lastLeaf, leafOf[t]);
                ++perLeaf[leafOf[t]];
                for (const Vertex& v : first[t].vertex) {
                    const double p[3] = {v.x - node.box.centre[0], v.y - node.box.centre[1],
                                         v.z - node.box.centre[2]};
                    for (int k = 0; k < 3; ++k) {
                        const double along = node.box.axis[k][0] * p[0] +
                                             node.box.axis[k][1] * p[1] +
                                             node.box.axis[k][2] * p[2];
                        ASSERT_LE(std::fabs(along), node.box.half[k]) << "node " << i;
                    }
                }
            }
            EXPECT_EQ(firstLeaf, node.firstLeaf) << "node " << i;
            EXPECT_EQ(lastLeaf, node.lastLeaf) << "node " << i;
            if (receiving && firstLeaf != lastLeaf) {
                for (AABB* leaf : leaves) {
                    const int at = static_cast<int>(leaf->GetTriangles() - first);
                    if (at >= firstLeaf && at <= lastLeaf) {
                        EXPECT_TRUE(perLeaf[at] == 0 || perLeaf[at] == leaf->GetNumTriangles())
                            << "node " << i << " splits the leaf at " << at;
                    }
                }
            }
        }
    }
}

TEST(CollisionTree, NoneOverNoTrianglesOrCornersThatAreNotNumbers) {
    AABB empty(nullptr, 0, 1);
    EXPECT_TRUE(BuildCollisionTrees(empty).empty());
    std::vector<Triangle> mesh = Clusters();
    mesh[7].vertex[1].y = std::nanf("");
    AABB root(mesh.data(), static_cast<int>(mesh.size()), 1);
    EXPECT_TRUE(BuildCollisionTrees(root).empty());
}

}  // namespace
