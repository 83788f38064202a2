#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "math/Matrix.h"
#include "scene/sceneGraph.h"
#include "scene/scene_fixtures.h"
#include "scene/sledContact.h"
#include "support/capture.h"

using scenetest::BoxMesh;
using scenetest::LoadModel;
using scenetest::PlateMesh;
using scenetest::TestTerrain;

namespace {

using Pairs = std::vector<std::pair<int, int>>;

// Pairs hold the searching node first and its partner second, in report order, so comparing them
// also checks the order.
struct Pass {
    Pairs pairs;
    std::string stderrText;
};

// A flat terrain at y = 0, the box-shaped sled resting on it at the
// origin (x in +-0.3, y in 0..1, z in +-0.45), and small boxes as scenery.
class CollisionScene : public ::testing::Test {
  protected:
    void SetUp() override {
        terrain = LoadModel(TestTerrain([](float, float) { return 0.0f; }));
        sled = LoadModel(BoxMesh({-0.3f, -0.5f, -0.45f}, {0.3f, 0.5f, 0.45f}));
        cube = LoadModel(BoxMesh({-0.2f, -0.2f, -0.2f}, {0.2f, 0.2f, 0.2f}));
        // The terrain goes in and is stood up before the sled, which is then placed on it: the
        // model's y of -0.5..0.5 ends up as 0..1. Whatever the order of adding, the sled takes
        // slots 0 and 1, the terrain slot 2 and scenery the slots from 3 up.
        CaptureStdout([&] {
            graph.AddTerrain(terrain.get());
            scenetest::StandTerrainUp(&graph);
            graph.AddSled(sled.get());
        });
    }

    int AddAt(Model* model, Vertex at) {
        const int slot = graph.AddModel(model);
        Move(slot, at);
        return slot;
    }

    // Moves add up: the matrix shifts the node from where it stands. AddAt can pass a position
    // because a new node starts at the identity.
    void Move(int slot, Vertex by) {
        float m[4][4];
        CreateTranslateMatrix(by.x, by.y, by.z, m);
        graph.MoveModel(slot, m);
    }

    Pass RunPass() {
        Pass pass;
        CollisionReport* report = nullptr;
        pass.stderrText = CaptureStderr([&] { report = graph.DetectCollisions(); });
        for (int i = 0; i < report->numCollisions; ++i) {
            // Indices are copied out before the entry is deleted; the entries go before the report
            // they are reached through.
            pass.pairs.emplace_back(report->collisions[i]->nodeIndex,
                                    report->collisions[i]->partnerIndex);
            delete report->collisions[i];
        }
        delete report;
        return pass;
    }

    // An identity move leaves the sled in place but flags it as moved, so the next pass looks for
    // its partners.
    void ReplaceSled() {
        float identity[4][4];
        CreateIdentityMatrix(identity);
        CaptureStdout([&] { graph.MoveSled(identity); });
    }

    // Declared before graph, so these models are destroyed after it; the graph is given raw
    // pointers to them.
    std::unique_ptr<Model> terrain, sled, cube;
    SceneGraph graph;
};

const Vertex kFar{5, 0.5f, 5};
const Vertex kFar2{-5, 0.5f, 5};
// The cube spans x 0.2..0.6 here, overlapping the sled's side at 0.3 by 0.1.
const Vertex kOnSledRight{0.4f, 0.5f, 0};
const Vertex kOnSledLeft{-0.4f, 0.5f, 0.1f};

}  // namespace

TEST_F(CollisionScene, NothingMovedGivesAnEmptyReportAndNoMessage) {
    AddAt(cube.get(), kOnSledRight);
    RunPass();
    const Pass pass = RunPass();
    EXPECT_TRUE(pass.pairs.empty());
    EXPECT_EQ("", pass.stderrText);
}

TEST_F(CollisionScene, DrawnSledTouchingScenery) {
    AddAt(cube.get(), kFar);
    AddAt(cube.get(), kFar2);
    const int touching = AddAt(cube.get(), kOnSledRight);
    ASSERT_EQ(5, touching);
    RunPass();

    ReplaceSled();
    ASSERT_TRUE(graph.nodes[1]->moved);
    const Pass pass = RunPass();
    // There is no {5, 1}, as the cube's own flag was cleared by the settling pass.
    EXPECT_EQ((Pairs{{1, 5}}), pass.pairs);
    EXPECT_EQ("Collision!\n", pass.stderrText);
    EXPECT_EQ(5, graph.nodes[1]->collisionPartner);

    // The two still touch, but neither has moved since.
    const Pass again = RunPass();
    EXPECT_TRUE(again.pairs.empty());
    EXPECT_EQ("", again.stderrText);
}

TEST_F(CollisionScene, OnlyTheFirstPartnerInSlotOrderIsReported) {
    AddAt(cube.get(), kFar);
    AddAt(cube.get(), kOnSledLeft);  // slot 4
    AddAt(cube.get(), kFar2);
    // Level with the sled in x and z but far above its top at y = 1.
    AddAt(cube.get(), {0, 5, 0});
    AddAt(cube.get(), kOnSledRight);  // slot 7
    RunPass();

    ReplaceSled();
    const Pass pass = RunPass();
    EXPECT_EQ((Pairs{{1, 4}}), pass.pairs);
    EXPECT_EQ("Collision!\n", pass.stderrText);
}

TEST_F(CollisionScene, TwoMovedSceneryNodesAreReportedFromBothSides) {
    const int a = AddAt(cube.get(), {3, 0.5f, 3});
    const int b = AddAt(cube.get(), {3.3f, 0.6f, 3.1f});
    AddAt(cube.get(), kFar);
    const Pass pass = RunPass();
    // Both cubes are freshly added, so each searches and finds the other, yet the message appears
    // once.
    EXPECT_EQ((Pairs{{a, b}, {b, a}}), pass.pairs);
    EXPECT_EQ("Collision!\n", pass.stderrText);
}

TEST_F(CollisionScene, TheTerrainIsNeverAPartner) {
    // A cube sunk halfway into the ground, and the ground itself moved.
    const int sunk = AddAt(cube.get(), {3, 0, 3});
    float identity[4][4];
    CreateIdentityMatrix(identity);
    // Flags the terrain as moved, so it is tested as a searching node too.
    graph.MoveModel(2, identity);
    ReplaceSled();  // the sled rests on the ground as well
    const Pass pass = RunPass();
    EXPECT_TRUE(pass.pairs.empty());
    EXPECT_EQ("", pass.stderrText);
    EXPECT_FALSE(graph.nodes[2]->moved);
    EXPECT_EQ(-1, graph.nodes[sunk]->collisionPartner);
    EXPECT_EQ(-1, graph.nodes[1]->collisionPartner);
}

TEST_F(CollisionScene, APassClearsEveryVisitedFlagButTheSledPose) {
    AddAt(cube.get(), kFar);
    AddAt(cube.get(), kOnSledRight);
    float step[4][4];
    CreateTranslateMatrix(0, 0, -0.1f, step);
    CaptureStdout([&] { graph.MoveSled(step); });
    ASSERT_TRUE(graph.nodes[0]->moved);
    RunPass();
    // Starts at 1 because the pose in slot 0 keeps its flag, checked below.
    for (int i = 1; i < graph.numNodes; ++i) {
        EXPECT_FALSE(graph.nodes[i]->moved) << i;
    }
    EXPECT_TRUE(graph.nodes[0]->moved);
}

// A plate of 3200 triangles has a tree deep enough for the pass to
// remember a box of it, which it tries first against the same partner.
TEST_F(CollisionScene, TheRememberedPartnerIsTriedFirst) {
    auto plate = LoadModel(PlateMesh(-2, -2, 0.1f, 40, 0));
    const int plateSlot = AddAt(plate.get(), {20, 3, 0});
    const int later = AddAt(cube.get(), {25, 3, 0});
    const int first = AddAt(cube.get(), {20.5f, 3, 0.5f});
    ASSERT_EQ((Pairs{{plateSlot, first}, {first, plateSlot}}), RunPass().pairs);
    SceneGraph::SceneGraphNode* node = graph.nodes[plateSlot];
    EXPECT_EQ(first, node->collisionPartner);
    ASSERT_NE(nullptr, node->lastCollisionBox);
    EXPECT_EQ(8, node->lastCollisionBox->GetDepth());

    // The plate and its partner move together; the cube in the earlier slot
    // now touches the plate as well, but the remembered partner wins.
    Move(plateSlot, {10, 0, 0});
    Move(first, {10, 0, 0});
    Move(later, {4.5f, 0, -0.5f});
    const Pass pass = RunPass();
    // Plain slot order would have given the plate the cube in slot 4; the pair {later, plateSlot}
    // shows that they do touch.
    EXPECT_EQ((Pairs{{plateSlot, first}, {later, plateSlot}, {first, plateSlot}}), pass.pairs);
    EXPECT_EQ("Collision!\n", pass.stderrText);
    EXPECT_EQ(first, node->collisionPartner);

    // Once the partner has gone the full search finds the other cube.
    Move(first, {0, 10, 0});
    // A zero move, just to flag the plate again; the other cube is not flagged, so the pair comes
    // from the plate's side alone.
    Move(plateSlot, {0, 0, 0});
    const Pass moved = RunPass();
    EXPECT_EQ((Pairs{{plateSlot, later}}), moved.pairs);
    EXPECT_EQ(later, node->collisionPartner);
}

TEST_F(CollisionScene, TheDrawnSledsOwnTestFindsItsPartnerWithoutTheMessage) {
    AddAt(cube.get(), kFar);
    RunPass();
    ReplaceSled();
    // Clear: -1, and the mark the placement set is cleared.
    std::string err = CaptureStderr([&] { EXPECT_EQ(-1, snowsled::SceneryTouchingSled(graph)); });
    EXPECT_EQ("", err);
    EXPECT_FALSE(graph.nodes[1]->moved);
    // Touching the cubes in slots 4 and 5: the first in slot order, then
    // the remembered one first, as the pass finds them.
    AddAt(cube.get(), kOnSledRight);
    AddAt(cube.get(), kOnSledLeft);
    err = CaptureStderr([&] { EXPECT_EQ(4, snowsled::SceneryTouchingSled(graph)); });
    EXPECT_EQ("", err);
    EXPECT_EQ(4, graph.nodes[1]->collisionPartner);
    // Whether or not the sled moved since.
    EXPECT_EQ(4, snowsled::SceneryTouchingSled(graph));
    Move(4, {3.0f, 0.0f, 0.0f});
    EXPECT_EQ(5, snowsled::SceneryTouchingSled(graph));
}
