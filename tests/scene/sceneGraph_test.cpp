#include "scene/sceneGraph.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "math/Matrix.h"
#include "scene/scene_fixtures.h"
#include "support/capture.h"
#include "support/expect.h"

using scenetest::BoxMesh;
using scenetest::ExpectMatrixNear;
using scenetest::LoadModel;

namespace {

bool IsIdentity(float (*m)[4]) {
    float identity[4][4];
    CreateIdentityMatrix(identity);
    return std::memcmp(identity, m, sizeof identity) == 0;
}

// A table filled the way the program fills it: terrain, sled, then scenery.
class FilledGraph : public ::testing::Test {
  protected:
    void SetUp() override {
        terrain = LoadModel(BoxMesh({-5, -5, -0.1f}, {5, 5, 0}), 11);
        terrain->setTextureIndex(7);
        sled = LoadModel(BoxMesh({-0.3f, -0.5f, -0.45f}, {0.3f, 0.5f, 0.45f}), 12);
        tree = LoadModel(BoxMesh({-0.2f, -0.75f, -0.2f}, {0.2f, 1.0f, 0.2f}), 13);
        CaptureStdout([&] {
            graph.AddTerrain(terrain.get());
            graph.AddSled(sled.get());
        });
    }

    // Models outlive the graph whose trees refer to their triangles.
    std::unique_ptr<Model> terrain, sled, tree;
    SceneGraph graph;
};

}  // namespace

TEST(SceneGraphStore, NewGraphIsEmpty) {
    SceneGraph graph;
    EXPECT_EQ(0, graph.numNodes);
    for (SceneGraph::SceneGraphNode* node : graph.nodes) {
        EXPECT_EQ(nullptr, node);
    }
}

TEST(SceneGraphStore, NewNodeStartsFromTheModel) {
    auto model = LoadModel(BoxMesh({-1, 0, 5}, {3, 2, 6}), 42);
    model->setTextureIndex(9);
    SceneGraph graph;
    SceneGraph::SceneGraphNode* node = graph.CreateGraphNode(model.get());
    ASSERT_NE(nullptr, node->aabbTree);
    const BoundingVolume box = node->aabbTree->GetBoundingVolume();
    ExpectNear({1, 1, 5.5f}, box.center);
    EXPECT_TRUE(IsIdentity(node->transformation));
    EXPECT_TRUE(IsIdentity(node->spareTransformation));
    EXPECT_EQ(42u, node->displayListIndex);
    EXPECT_EQ(9u, node->textureIndex);
    EXPECT_FALSE(node->moved);
    EXPECT_EQ(-1, node->collisionPartner);
    EXPECT_EQ(nullptr, node->lastCollisionBox);
    EXPECT_FALSE(node->pruned);
    graph.FreeGraphNode(node);
    // The model keeps its triangles: the tree only worked on them.
    EXPECT_EQ(12, model->getNumTriangles());
    EXPECT_FLOAT_EQ(-1.0f, model->getTriangles()[0].vertex[0].x);
}

TEST(SceneGraphStore, NodesOfOneModelShareATreeThatOutlivesAnyOneOfThem) {
    auto model = LoadModel(BoxMesh({-1, 0, 5}, {3, 2, 6}), 42);
    auto other = LoadModel(BoxMesh({0, 0, 0}, {1, 1, 1}), 43);
    SceneGraph graph;
    SceneGraph::SceneGraphNode* first = graph.CreateGraphNode(model.get());
    SceneGraph::SceneGraphNode* second = graph.CreateGraphNode(model.get());
    SceneGraph::SceneGraphNode* third = graph.CreateGraphNode(other.get());
    EXPECT_EQ(first->aabbTree, second->aabbTree);
    EXPECT_NE(first->aabbTree, third->aabbTree);
    graph.FreeGraphNode(first);
    // The second node's tree is still whole (a freed one would show under
    // the address sanitizer).
    ExpectNear({1, 1, 5.5f}, second->aabbTree->GetBoundingVolume().center);
    graph.FreeGraphNode(second);
    // A node made after every user is gone builds the tree again.
    SceneGraph::SceneGraphNode* again = graph.CreateGraphNode(model.get());
    ExpectNear({1, 1, 5.5f}, again->aabbTree->GetBoundingVolume().center);
    graph.FreeGraphNode(again);
    graph.FreeGraphNode(third);
}

// A tree built elsewhere over a model's triangles is the one its nodes
// use, for as long as any of them lives; other models build their own. The
// tree handed over here holds only the model's first two triangles, so that
// it can be told from the one the graph would build over all of them.
TEST(SceneGraphStore, ASharedTreeServesTheNodesOfItsModel) {
    auto model = LoadModel(BoxMesh({-1, 0, 5}, {3, 2, 6}), 42);
    auto other = LoadModel(BoxMesh({0, 0, 0}, {1, 1, 1}), 43);
    SceneGraph graph;
    auto firstTwo = std::make_unique<AABB>(model->getTriangles(), 2, 1);
    const BoundingVolume handed = firstTwo->GetBoundingVolume();
    AABB whole(model->getTriangles(), model->getNumTriangles(), 1);
    const BoundingVolume wholeBox = whole.GetBoundingVolume();
    ASSERT_NE(0, std::memcmp(&handed, &wholeBox, sizeof handed));
    graph.ShareTree(model.get(), std::move(firstTwo));
    std::string said = CaptureStdout([&] { graph.AddTerrain(model.get()); });
    EXPECT_EQ("Adding terrain\n", said);
    SceneGraph::SceneGraphNode* again = graph.CreateGraphNode(model.get());
    SceneGraph::SceneGraphNode* elsewhere = graph.CreateGraphNode(other.get());
    AABB* const terrainTree = graph.nodes[SceneGraph::kTerrainSlot]->aabbTree;
    const BoundingVolume used = terrainTree->GetBoundingVolume();
    EXPECT_EQ(0, std::memcmp(&handed, &used, sizeof used));
    EXPECT_EQ(terrainTree, again->aabbTree);
    EXPECT_NE(terrainTree, elsewhere->aabbTree);
    graph.FreeGraphNode(again);
    // The terrain still holds it (a freed tree would show under the address
    // sanitizer).
    const BoundingVolume kept = terrainTree->GetBoundingVolume();
    EXPECT_EQ(0, std::memcmp(&handed, &kept, sizeof kept));
    graph.FreeGraphNode(elsewhere);
}

TEST_F(FilledGraph, TerrainAndSledFillTheFirstThreeSlots) {
    EXPECT_EQ(3, graph.numNodes);
    ASSERT_NE(nullptr, graph.nodes[0]);
    ASSERT_NE(nullptr, graph.nodes[1]);
    ASSERT_NE(nullptr, graph.nodes[2]);
    // Both sled nodes are made from the one sled model and share its tree.
    EXPECT_EQ(graph.nodes[0]->aabbTree, graph.nodes[1]->aabbTree);
    EXPECT_NE(graph.nodes[0]->aabbTree, graph.nodes[2]->aabbTree);
    EXPECT_EQ(11u, graph.nodes[2]->displayListIndex);
    EXPECT_EQ(7u, graph.nodes[2]->textureIndex);
    EXPECT_EQ(12u, graph.nodes[0]->displayListIndex);
    EXPECT_EQ(12u, graph.nodes[1]->displayListIndex);
    EXPECT_EQ(nullptr, graph.nodes[3]);
}

TEST(SceneGraphStore, AddTerrainAnnouncesItself) {
    auto terrain = LoadModel(BoxMesh({-5, -5, -0.1f}, {5, 5, 0}));
    SceneGraph graph;
    EXPECT_EQ("Adding terrain\n", CaptureStdout([&] { graph.AddTerrain(terrain.get()); }));
    EXPECT_EQ(1, graph.numNodes);
    EXPECT_NE(nullptr, graph.nodes[2]);
    // Destroying a table whose only node sits in slot 2 must not touch the
    // empty slots 0 and 1.
}

TEST_F(FilledGraph, SceneryFillsSlots3To198ThenTheTableIsFull) {
    for (int expected = 3; expected <= 198; ++expected) {
        ASSERT_EQ(expected, graph.AddModel(tree.get()));
    }
    EXPECT_EQ(199, graph.numNodes);
    int refused = 0;
    const std::string out = CaptureStdout([&] { refused = graph.AddModel(tree.get()); });
    EXPECT_EQ("Error: No more space for new models\n", out);
    EXPECT_EQ(SceneGraph::kFullSlot, refused);
    EXPECT_EQ(199, graph.numNodes);
    EXPECT_EQ(nullptr, graph.nodes[199]);
    EXPECT_NE(nullptr, graph.nodes[198]);
}

TEST_F(FilledGraph, MovesActInTheModelsOwnFrame) {
    const int slot = graph.AddModel(tree.get());
    float step[4][4];
    CreateTranslateMatrix(1, 0, 0, step);
    graph.MoveModel(slot, step);
    graph.MoveModel(slot, step);
    float(*m)[4] = graph.nodes[slot]->transformation;
    EXPECT_FLOAT_EQ(2.0f, m[0][3]);
    EXPECT_FLOAT_EQ(0.0f, m[1][3]);
    EXPECT_FLOAT_EQ(0.0f, m[2][3]);
    EXPECT_FLOAT_EQ(1.0f, m[3][3]);
    EXPECT_TRUE(graph.nodes[slot]->moved);

    // A turn then a step: the step follows the turned axes.
    const int turned = graph.AddModel(tree.get());
    float turn[4][4];
    float forward[4][4];
    CreateRotateYMatrix(90, turn);
    CreateTranslateMatrix(0, 0, 1, forward);
    graph.MoveModel(turned, turn);
    graph.MoveModel(turned, forward);
    ExpectNear({1, 0, 0}, TransformPoint(graph.nodes[turned]->transformation, {0, 0, 0}));
}

TEST_F(FilledGraph, MoveTerrainMultipliesOnTheRightWithoutMarkingAMove) {
    float turn[4][4];
    float step[4][4];
    CreateRotateXMatrix(90, turn);
    CreateTranslateMatrix(0, 0, 3, step);
    graph.MoveTerrain(turn);
    graph.MoveTerrain(step);
    float expected[4][4];
    MatrixMultiply(turn, step, expected);
    ExpectMatrixNear(expected, graph.nodes[2]->transformation);
    EXPECT_FALSE(graph.nodes[2]->moved);
    graph.MoveModel(2, step);
    EXPECT_TRUE(graph.nodes[2]->moved);
}

TEST_F(FilledGraph, SetModelTransformationReplacesTheWholeMatrix) {
    const int slot = graph.AddModel(tree.get());
    float turn[4][4];
    CreateRotateZMatrix(30, turn);
    graph.MoveModel(slot, turn);
    graph.nodes[slot]->moved = false;

    float m[4][4];
    for (int i = 0; i < 16; ++i) {
        m[i / 4][i % 4] = static_cast<float>(i + 1);
    }
    graph.SetModelTransformation(m, slot);
    EXPECT_EQ(0, std::memcmp(m, graph.nodes[slot]->transformation, sizeof m));
    EXPECT_FALSE(graph.nodes[slot]->moved);
}

// Refused slots: out of the table, the never-filled 199, or empty.
TEST_F(FilledGraph, ChangesToSlotsWithoutANodeAreRefused) {
    float step[4][4];
    CreateTranslateMatrix(1, 2, 3, step);
    struct Case {
        int slot;
        const char* message;
    };
    const Case cases[] = {
        {-1, "Error: No model in slot -1\n"},
        {5, "Error: No model in slot 5\n"},
        {199, "Error: No model in slot 199\n"},
        {200, "Error: No model in slot 200\n"},
    };
    SceneGraph::SceneGraphNode before[3];
    for (int i = 0; i < 3; ++i) {
        before[i] = *graph.nodes[i];
    }
    for (const Case& c : cases) {
        EXPECT_EQ(c.message, CaptureStdout([&] { graph.MoveModel(c.slot, step); })) << c.slot;
        EXPECT_EQ(c.message, CaptureStdout([&] { graph.SetModelTransformation(step, c.slot); }))
            << c.slot;
    }
    EXPECT_EQ(3, graph.numNodes);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(before[i].moved, graph.nodes[i]->moved) << i;
        EXPECT_EQ(0, std::memcmp(before[i].transformation, graph.nodes[i]->transformation,
                                 sizeof before[i].transformation))
            << i;
    }
    for (int i = 3; i < SceneGraph::kSlots; ++i) {
        EXPECT_EQ(nullptr, graph.nodes[i]) << i;
    }
}

TEST(SceneGraphStore, MovingAMissingTerrainIsRefused) {
    SceneGraph graph;
    float turn[4][4];
    CreateRotateXMatrix(90, turn);
    EXPECT_EQ("Error: No model in slot 2\n", CaptureStdout([&] { graph.MoveTerrain(turn); }));
    EXPECT_EQ(nullptr, graph.nodes[2]);
}
