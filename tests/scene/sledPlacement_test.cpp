/*
 * Checks how the scene graph seats a sled on terrain. Slot 0 holds the sled's pose, which moves
 * change directly, and slot 1 holds the drawn sled, rebuilt from that pose plus a lift and two
 * tilts read from the ground under the box. SledScene builds the terrain and sled and exposes both
 * matrices, and its ExpectDrawn recomputes the drawn matrix independently. The tests go from whole
 * placements on planes, through moves and the refusals when ground, sled or terrain is lacking, to
 * distance queries and the single steps of the calculation.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "math/Matrix.h"
#include "scene/sceneGraph.h"
#include "scene/scene_fixtures.h"
#include "support/capture.h"
#include "support/expect.h"

using scenetest::BoxMesh;
using scenetest::ExpectMatrixNear;
using scenetest::Height;
using scenetest::LoadModel;
using scenetest::TestTerrain;

namespace {

// The expected tilts fit a tangent of 0.7 times the height difference between two corners, divided
// by the half length of the box on that axis. On a slope of 0.5 the difference across the full
// length equals the half length, so the tangent is 0.7 whatever the sled's size. The true slope
// angle would have a tangent of 0.5, so don't derive it from the plane.
const float kTiltDegrees = static_cast<float>(std::atan(0.7) * 180.0 / M_PI);

// A terrain stood up as the program does, and a box-shaped sled on it.
struct SledScene {
    // The sled's box is centred on its own origin, so its bottom lies at -sledHalf.y. That gives
    // 0.5 of lift on ground at height 0 with the default size.
    SledScene(const Height& height, Vertex sledHalf = {0.3f, 0.5f, 0.45f}) {
        terrain = LoadModel(TestTerrain(height));
        sled = LoadModel(
            BoxMesh({-sledHalf.x, -sledHalf.y, -sledHalf.z}, {sledHalf.x, sledHalf.y, sledHalf.z}));
        // The order matters: AddSled places the sled at once, so the terrain must already be
        // present and turned upright. Otherwise placement is refused, or the probes meet ground
        // still lying on its side. The captured text lets a test check that no error was printed.
        placementOutput = CaptureStdout([&] {
            graph.AddTerrain(terrain.get());
            scenetest::StandTerrainUp(&graph);
            graph.AddSled(sled.get());
        });
    }

    // Points into the live node, so a test can write a pose through it without going through
    // MoveSled. Valid once AddSled has filled slots 0 and 1.
    float (*Pose())[4] { return graph.nodes[0]->transformation; }
    float (*Drawn())[4] { return graph.nodes[1]->transformation; }

    // The drawn sled expected from the pose, a lift and the two tilts.
    void ExpectDrawn(float lift, float ax, float az) {
        float t[4][4], rx[4][4], rz[4][4], poseT[4][4], poseTRx[4][4], expected[4][4];
        CreateTranslateMatrix(0, lift, 0, t);
        CreateRotateXMatrix(ax, rx);
        CreateRotateZMatrix(az, rz);
        // Multiplying on the right applies each step in the sled's own frame: a point is turned
        // about Z, then X, then lifted, and the pose comes last. Swapping the two tilts would give
        // a different matrix whenever both are non-zero.
        MatrixMultiply(Pose(), t, poseT);
        MatrixMultiply(poseT, rx, poseTRx);
        MatrixMultiply(poseTRx, rz, expected);
        ExpectMatrixNear(expected, Drawn(), 1e-4f);
    }

    // Members are destroyed in reverse order, so the graph goes before the models. Its trees refer
    // to the models' triangles, so keep the models declared above it.
    std::unique_ptr<Model> terrain, sled;
    SceneGraph graph;
    std::string placementOutput;
};

float Flat(float level, float, float) {
    return level;
}

}  // namespace

TEST(SledPlacement, RestsAndTiltsOnPlanes) {
    struct Case {
        const char* name;
        Height height;
        Vertex sledHalf;
        float lift;  // ground under the centre minus the box bottom
        float ax, az;
    };
    // Tracing "rising along +x": the +x corners stand on 0.15 and the -x corners on -0.15, and 0.7
    // * 0.3 / 0.3 gives the tangent 0.7. The wide sled has 0.6 and -0.6, and 0.7 * 1.2 / 1.2 gives
    // the same. The lift follows the half height instead: 0 + 0.5 for the default box, 0 + 0.25
    // for the wide one.
    const Case cases[] = {
        {"flat at 2, box below the surface",
         [](float, float) { return 2.0f; },
         {0.3f, 0.5f, 0.45f},
         2.5f,
         0,
         0},
        {"flat at -3, box above the surface",
         [](float, float) { return -3.0f; },
         {0.3f, 0.5f, 0.45f},
         -2.5f,
         0,
         0},
        {"rising along +x",
         [](float x, float) { return 0.5f * x; },
         {0.3f, 0.5f, 0.45f},
         0.5f,
         0,
         kTiltDegrees},
        {"rising along +x, wide sled",
         [](float x, float) { return 0.5f * x; },
         {1.2f, 0.25f, 0.45f},
         0.25f,
         0,
         kTiltDegrees},
        {"falling along +z",
         [](float, float z) { return -0.5f * z; },
         {0.3f, 0.5f, 0.45f},
         0.5f,
         kTiltDegrees,
         0},
        {"falling along +z, deep sled",
         [](float, float z) { return -0.5f * z; },
         {0.3f, 0.5f, 2.2f},
         0.5f,
         kTiltDegrees,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SledScene scene(c.height, c.sledHalf);
        EXPECT_EQ("Adding terrain\nadding sled and dummy sled\n", scene.placementOutput);
        scene.ExpectDrawn(c.lift, c.ax, c.az);

        // Placing again without a move must return the same tilts and leave the drawn sled where
        // the constructor put it, as the pose has not changed.
        SledTilt tilt{};
        EXPECT_EQ("", CaptureStdout([&] { tilt = scene.graph.PlaceSledder(); }));
        EXPECT_NEAR(c.ax, tilt.xAngle, 1e-3f);
        EXPECT_NEAR(c.az, tilt.zAngle, 1e-3f);
        scene.ExpectDrawn(c.lift, c.ax, c.az);
    }
}

TEST(SledPlacement, BoxBottomRestsOnTheGround) {
    SledScene scene([](float, float) { return 2.0f; });
    float expected[4][4];
    CreateTranslateMatrix(0, 2.5f, 0, expected);
    ExpectMatrixNear(expected, scene.Drawn());
    ExpectNear({0, 2, 0}, TransformPoint(scene.Drawn(), {0, -0.5f, 0}));
    // Placement marks just the drawn node as moved; the pose node stays unmarked until MoveSled
    // changes it.
    EXPECT_TRUE(scene.graph.nodes[1]->moved);
    EXPECT_FALSE(scene.graph.nodes[0]->moved);
}

TEST(SledPlacement, SledCentreIsTheDrawnBoxCentre) {
    SledScene scene([](float x, float z) { return Flat(0, x, z); });
    ExpectNear({0, 0.5f, 0}, scene.graph.GetSledCenter());

    float step[4][4];
    // The step is along z on level ground, so the height of the centre stays at 0.5 and the tilt
    // stays zero.
    CreateTranslateMatrix(0, 0, -0.1f, step);
    CaptureStdout([&] { scene.graph.MoveSled(step); });
    ExpectNear({0, 0.5f, -0.1f}, scene.graph.GetSledCenter());
}

TEST(SledPlacement, RepeatedPlacementsDoNotAccumulate) {
    // The ground slopes along both axes so that the lift and both tilts are non-zero. If a
    // placement started from the previous drawn matrix rather than the pose, each of them would
    // build up over the identity moves.
    SledScene scene([](float x, float z) { return 0.5f * x - 0.25f * z; });
    float first[4][4];
    std::memcpy(first, scene.Drawn(), sizeof first);
    float identity[4][4];
    CreateIdentityMatrix(identity);
    for (int i = 0; i < 3; ++i) {
        scene.graph.MoveSled(identity);
    }
    ExpectMatrixNear(first, scene.Drawn(), 1e-6f);
}

TEST(SledPlacement, TurningTheSledTurnsTheProbes) {
    // The ground rises along world +x; after a quarter turn about the
    // vertical the sled's own +z points along world +x, so the slope lies
    // under the sled's X axis: the +z end is higher, a negative X tilt.
    SledScene scene([](float x, float) { return 0.5f * x; });
    float turn[4][4];
    CreateRotateYMatrix(90, turn);
    // After the turn, corner 2 lies at world x = -0.45 on height -0.225, and corners 3 and 4 lie
    // at x = 0.45 on height 0.225. The X tilt has tangent 0.7 * (-0.225 - 0.225) / 0.45 = -0.7,
    // and corners 3 and 4 are level, so the Z tilt is zero.
    SledTilt tilt{};
    EXPECT_EQ("", CaptureStdout([&] { tilt = scene.graph.MoveSled(turn); }));
    EXPECT_NEAR(-kTiltDegrees, tilt.xAngle, 1e-3f);
    EXPECT_NEAR(0.0f, tilt.zAngle, 1e-3f);
    scene.ExpectDrawn(0.5f, -kTiltDegrees, 0);
    EXPECT_TRUE(scene.graph.nodes[0]->moved);

    // A step along the turned sled's -z goes along world -x, downhill.
    float step[4][4];
    CreateTranslateMatrix(0, 0, -1.0f, step);
    CaptureStdout([&] { scene.graph.MoveSled(step); });
    // The pose keeps y = 0 because the lift goes into the drawn sled alone. At x = -1 the ground
    // is at -0.5, level with the box bottom, hence the lift of 0 below.
    ExpectNear({-1, 0, 0}, TransformPoint(scene.Pose(), {0, 0, 0}));
    scene.ExpectDrawn(0.0f, -kTiltDegrees, 0);
}

TEST(SledPlacement, InItsPartsItIsThePlacementToTheBit) {
    // A turned and moved pose over bumpy ground.
    SledScene scene([](float x, float z) { return 0.3f * x - 0.2f * z + 0.1f * std::sin(x * z); });
    float pose[4][4], turn[4][4];
    CreateTranslateMatrix(0.7f, 0.0f, -1.3f, pose);
    CreateRotateYMatrix(33.0f, turn);
    // Writes the pose directly, so the drawn sled is out of date until PlaceSledderOn runs.
    MatrixMultiply(pose, turn, scene.Pose());
    // The five probe points: the box's bottom corners, then its bottom
    // centre, by the pose.
    Vertex points[5];
    scene.graph.GetSledProbes(points);
    // The corner order is part of the contract: the tilts compare corners 2 with 3 and 3 with 4,
    // and the lift uses the fifth point. The comparisons below are exact, so probes must be
    // computed with the same arithmetic as TransformPoint.
    const Vertex local[5] = {{-0.3f, -0.5f, -0.45f},
                             {0.3f, -0.5f, -0.45f},
                             {0.3f, -0.5f, 0.45f},
                             {-0.3f, -0.5f, 0.45f},
                             {0.0f, -0.5f, 0.0f}};
    Vertex hits[5];
    for (int k = 0; k < 5; ++k) {
        const Vertex expected = TransformPoint(scene.Pose(), local[k]);
        EXPECT_EQ(expected.x, points[k].x);
        EXPECT_EQ(expected.y, points[k].y);
        EXPECT_EQ(expected.z, points[k].z);
        // The hits must be stored in the same order as the probes. ASSERT stops the test on a
        // miss, since PlaceSledderOn would otherwise be given an unset point.
        ASSERT_TRUE(scene.graph.nodes[2]->aabbTree->VectorIntercept(
            {0.0f, -1.0f, 0.0f}, points[k], scene.graph.nodes[2]->transformation, &hits[k]));
    }
    const SledTilt parts = scene.graph.PlaceSledderOn(hits);
    // Copied before PlaceSledder, which overwrites the same matrix.
    float drawn[4][4];
    std::memcpy(drawn, scene.Drawn(), sizeof drawn);
    const SledTilt whole = scene.graph.PlaceSledder();
    EXPECT_EQ(whole.xAngle, parts.xAngle);
    EXPECT_EQ(whole.zAngle, parts.zAngle);
    EXPECT_EQ(0, std::memcmp(drawn, scene.Drawn(), sizeof drawn));
    // The drawn sled set by hand: the pose lifted, then tilted.
    scene.graph.SetDrawnSled(1.25f, SledTilt{10.0f, -5.0f});
    // Matches only if SetDrawnSled starts from the pose and discards the earlier placement.
    scene.ExpectDrawn(1.25f, 10.0f, -5.0f);
}

// A refused placement does not undo the move: the pose goes on while the drawn sled stays behind,
// so a later step back can recover.
TEST(SledPlacement, LeavingTheTerrainKeepsTheDrawnSled) {
    SledScene scene([](float, float) { return 1.0f; });
    float before[4][4];
    std::memcpy(before, scene.Drawn(), sizeof before);
    const Vertex centre = scene.graph.GetSledCenter();

    // The terrain ends at x = 7.37; one step puts the +x corners past it.
    float out[4][4];
    // The centre at 7.2 is still over ground, but the +x corners reach 7.5, so a missing corner
    // alone is enough to refuse the placement.
    CreateTranslateMatrix(7.2f, 0, 0, out);
    // Starts from non-zero tilts so that the zeros checked below must come from the call.
    SledTilt tilt{1, 1};
    EXPECT_EQ("Error: Sled has left terrain\n",
              CaptureStdout([&] { tilt = scene.graph.MoveSled(out); }));
    EXPECT_FLOAT_EQ(0.0f, tilt.xAngle);
    EXPECT_FLOAT_EQ(0.0f, tilt.zAngle);
    ExpectMatrixNear(before, scene.Drawn(), 0);
    ExpectEq(centre, scene.graph.GetSledCenter());
    EXPECT_FLOAT_EQ(7.2f, scene.Pose()[0][3]);

    float back[4][4];
    CreateTranslateMatrix(-1.0f, 0, 0, back);
    EXPECT_EQ("", CaptureStdout([&] { scene.graph.MoveSled(back); }));
    // The step back starts from the kept pose: 7.2 - 1 = 6.2, with height 1 + 0.5. Had the pose
    // been restored on refusal, x would be -1.
    ExpectNear({6.2f, 1.5f, 0}, scene.graph.GetSledCenter());
}

TEST(SledPlacement, AddSledWithoutTerrainLeavesTheSledUnplaced) {
    auto sled = LoadModel(BoxMesh({-0.3f, -0.5f, -0.45f}, {0.3f, 0.5f, 0.45f}));
    SceneGraph graph;
    // The error comes first because AddSled tries the placement before it announces itself. Both
    // nodes are added all the same.
    EXPECT_EQ("Error: No terrain exists, sledder not placed\nadding sled and dummy sled\n",
              CaptureStdout([&] { graph.AddSled(sled.get()); }));
    EXPECT_EQ(2, graph.numNodes);
    float identity[4][4];
    CreateIdentityMatrix(identity);
    ExpectMatrixNear(identity, graph.nodes[0]->transformation, 0);
    ExpectMatrixNear(identity, graph.nodes[1]->transformation, 0);
    EXPECT_FALSE(graph.nodes[1]->moved);

    float step[4][4];
    CreateTranslateMatrix(0, 0, -0.1f, step);
    SledTilt tilt{1, 1};
    EXPECT_EQ("Error: No terrain exists, sledder not placed\n",
              CaptureStdout([&] { tilt = graph.MoveSled(step); }));
    EXPECT_FLOAT_EQ(0.0f, tilt.xAngle);
    EXPECT_FLOAT_EQ(0.0f, tilt.zAngle);
    // Without terrain the pose still takes the step; only the drawn sled stays at identity.
    EXPECT_FLOAT_EQ(-0.1f, graph.nodes[0]->transformation[2][3]);
    ExpectMatrixNear(identity, graph.nodes[1]->transformation, 0);
}

// With terrain present, the refusal can come only from the empty sled slots. The centre is then
// NaN rather than a point that could pass for a real position.
TEST(SledPlacement, WithoutASledNothingIsMovedOrRead) {
    auto terrain = LoadModel(TestTerrain([](float, float) { return 0.0f; }));
    SceneGraph graph;
    CaptureStdout([&] { graph.AddTerrain(terrain.get()); });
    float step[4][4];
    CreateTranslateMatrix(0, 0, -0.1f, step);
    SledTilt tilt{1, 1};
    EXPECT_EQ("Error: No sled exists, sledder not placed\n",
              CaptureStdout([&] { tilt = graph.MoveSled(step); }));
    EXPECT_FLOAT_EQ(0.0f, tilt.xAngle);
    EXPECT_FLOAT_EQ(0.0f, tilt.zAngle);
    EXPECT_EQ("Error: No sled exists, sledder not placed\n",
              CaptureStdout([&] { graph.PlaceSledder(); }));
    EXPECT_EQ(nullptr, graph.nodes[0]);
    EXPECT_EQ(nullptr, graph.nodes[1]);

    const Vertex centre = graph.GetSledCenter();
    EXPECT_TRUE(std::isnan(centre.x));
    EXPECT_TRUE(std::isnan(centre.y));
    EXPECT_TRUE(std::isnan(centre.z));
}

TEST(DistanceToTerrain, HeightAboveTheGroundOnTheVertical) {
    SledScene scene([](float, float) { return 1.25f; });
    struct Case {
        Vertex p;
        float distance;
    };
    // The distance is the point's y minus the ground height, so it is signed: y = 5 gives 5 - 1.25
    // = 3.75, and y = 0 gives -1.25. Ground above the point therefore counts as well as ground
    // below it.
    const Case cases[] = {
        {{0, 0, 0}, -1.25f},      {{3.3f, 0, -2.2f}, -1.25f},   {{-4.1f, 5, 6.2f}, 3.75f},
        {{1.6f, 1.25f, 0.7f}, 0}, {{2.4f, -10, 1.3f}, -11.25f},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(c.distance, scene.graph.GetDistanceToTerrain(c.p), 1e-5f)
            << c.p.x << " " << c.p.y << " " << c.p.z;
    }
}

TEST(DistanceToTerrain, NaNWhenThereIsNoGroundBelow) {
    SledScene scene([](float, float) { return 1.25f; });
    // The terrain spans x from -7.63 to 7.37 and z from -7.89 to 7.11, so one point misses it in x
    // and the other in z. An empty graph answers NaN too.
    EXPECT_TRUE(std::isnan(scene.graph.GetDistanceToTerrain({20, 0, 0})));
    EXPECT_TRUE(std::isnan(scene.graph.GetDistanceToTerrain({0, 0, -9})));

    SceneGraph empty;
    EXPECT_TRUE(std::isnan(empty.GetDistanceToTerrain({0, 0, 0})));
}

// Heights over a bumpy terrain against a direct computation: find the
// world triangle whose footprint holds (x, z) and interpolate on its plane.
TEST(DistanceToTerrain, AgreesWithTheSurfaceComputedDirectly) {
    const Height bumps = [](float x, float z) {
        return 1.5f * std::sin(0.7f * x) * std::cos(0.5f * z) + 0.2f * x;
    };
    SledScene scene(bumps);
    std::vector<Triangle> world = TestTerrain(bumps);
    for (Triangle& t : world) {
        for (Vertex& v : t.vertex) {
            // Undoes the model frame of TerrainMesh, which stores world (x, y, z) as (x, z, -y).
            // It matches the 90 degree turn that the scene applies through its node matrix.
            v = Vertex{v.x, -v.z, v.y};
        }
    }
    auto surface = [&](float x, float z) {
        for (const Triangle& t : world) {
            const Vertex a = t.vertex[0], b = t.vertex[1], c = t.vertex[2];
            // u and v are the weights of b and c in the x-z footprint, and a has the remaining 1 -
            // u - v. Dividing by the signed det makes the test work for either winding.
            const double det = (b.x - a.x) * (c.z - a.z) - (c.x - a.x) * (b.z - a.z);
            const double u = ((x - a.x) * (c.z - a.z) - (c.x - a.x) * (z - a.z)) / det;
            const double v = ((b.x - a.x) * (z - a.z) - (x - a.x) * (b.z - a.z)) / det;
            if (u >= 0 && v >= 0 && u + v <= 1) {
                return static_cast<float>(a.y + u * (b.y - a.y) + v * (c.y - a.y));
            }
        }
        ADD_FAILURE() << "no triangle under " << x << ", " << z;
        return 0.0f;
    };
    int checked = 0;
    // The samples stay inside the terrain's edges, so a triangle should be found for each one. The
    // uneven steps spread them over different places within the cells.
    for (float x = -7.0f; x < 7.0f; x += 0.913f) {
        for (float z = -7.5f; z < 7.0f; z += 0.677f) {
            const float expected = 0.3f - surface(x, z);
            EXPECT_NEAR(expected, scene.graph.GetDistanceToTerrain({x, 0.3f, z}), 1e-4f)
                << x << ", " << z;
            ++checked;
        }
    }
    // Guards against loop bounds edited so that few or no points are compared.
    EXPECT_GT(checked, 100);
}

TEST(SledPlacementSteps, LiftIsTheGroundAboveTheBoxBottom) {
    // The lift is the y of the hit minus the box bottom, 2 - (-0.5) = 2.5; x and z play no part.
    EXPECT_FLOAT_EQ(2.5f, SceneGraph().FindTranslation({7, 2, -4}, -0.5f));
    EXPECT_FLOAT_EQ(-1.0f, SceneGraph().FindTranslation({0, -1.5f, 0}, -0.5f));
}

TEST(SledPlacementSteps, TiltsComeFromTheCornerHeights) {
    SceneGraph graph;
    struct Case {
        float h2, h3, h4;  // ground under corners 2, 3 and 4
        float ax, az;
    };
    const float atan07 = kTiltDegrees;
    const float atan14 = static_cast<float>(std::atan(1.4) * 180.0 / M_PI);
    const Case cases[] = {
        {0, 0, 0, 0, 0},
        {0.5f, 0, 0, atan07, 0},        // +z end lower: positive X tilt
        {0, 0.5f, 0.5f, -atan07, 0},    // +z end higher
        {0, 0.5f, 0, -atan07, atan07},  // +x end higher along the +z edge
        {1, 1, 0, 0, atan14},
    };
    for (const Case& c : cases) {
        // Corner 1 gets an absurd height of 99 because neither tilt may read it. For the last case
        // the Z tilt is 0.7 * (1 - 0) / 0.5 = 1.4 as a tangent, and corners 2 and 3 are equal, so
        // the X tilt is 0.
        Vertex hits[4] = {{0, 99, 0}, {0, c.h2, 0}, {0, c.h3, 0}, {0, c.h4, 0}};
        EXPECT_NEAR(c.ax, graph.CalculateXAxisRotation(hits, 0.5f), 1e-4f);
        EXPECT_NEAR(c.az, graph.CalculateZAxisRotation(hits, 0.5f), 1e-4f);
    }
}

TEST(SledPlacementSteps, RotationTurnsAboutZFirstThenYThenX) {
    SceneGraph graph;
    float r[4][4];
    graph.GenerateRotationMatrix(90, 0, 90, r);
    // Z first takes x to y, then X takes y to z; the other order would leave
    // x on x and then take it to y.
    ExpectNear({0, 0, 1}, TransformPoint(r, {1, 0, 0}));

    // The arguments are the X, Y and Z angles, and the matrix is X * Y * Z. Three unequal angles,
    // one of them negative, expose a swapped argument, order or sign that the right angles above
    // could miss.
    float x[4][4], y[4][4], z[4][4], xy[4][4], expected[4][4];
    CreateRotateXMatrix(20, x);
    CreateRotateYMatrix(-35, y);
    CreateRotateZMatrix(50, z);
    MatrixMultiply(x, y, xy);
    MatrixMultiply(xy, z, expected);
    graph.GenerateRotationMatrix(20, -35, 50, r);
    ExpectMatrixNear(expected, r, 1e-6f);
}
