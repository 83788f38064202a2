#include "ride/sledRide.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "ride/ride_fixtures.h"
#include "scene/sceneGraph.h"
#include "support/capture.h"

using ridetest::kLongRide;
using ridetest::kSledHalfLength;
using ridetest::kTreeHalfWidth;
using ridetest::RideScene;
using ridetest::RisingAhead;
using ridetest::With;

namespace {

constexpr double g = 9.81;

// A plane 36 m across, reaching 30 m ahead of the start and 6 m behind.
RideScene PlaneAhead(float rise) {
    return RideScene(RisingAhead(rise), -18.37f, -29.89f, 3.0f, 12);
}

// A plane 48 m across with the start in its middle; its far edge ahead lies
// at z = -23.89.
constexpr float kFarEdge = -23.89f;
RideScene PlaneAround(float rise) {
    return RideScene(RisingAhead(rise), -24.37f, kFarEdge, 4.0f, 12);
}

TEST(SlopeUnderSled, IsTheRiseOfTheGroundAlongTheHeadingFromBackToFront) {
    // 20 % uphill towards -z; the sled turned left by `degrees` faces
    // (-sin, -cos) and sees 0.2 cos(degrees) of it.
    const struct {
        float degrees;
        double rise;
    } cases[] = {{0.0f, 0.2}, {60.0f, 0.1}, {90.0f, 0.0}, {-120.0f, -0.1}, {180.0f, -0.2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.degrees);
        RideScene scene = PlaneAround(0.2f);
        float turn[4][4];
        CreateRotateYMatrix(c.degrees, turn);
        CaptureStdout([&] { scene.graph.MoveSled(turn); });
        const Slope slope = SlopeUnderSled(scene.graph);
        EXPECT_NEAR(c.rise / std::hypot(c.rise, 1.0), slope.sine, 1e-5);
        EXPECT_NEAR(1.0 / std::hypot(c.rise, 1.0), slope.cosine, 1e-5);
    }
}

TEST(SlopeUnderSled, IsLevelWhereTheGroundUnderTheFrontIsMissing) {
    // Steep ground with a hole under the middle of the sled's front end
    // (x = 0, z = -0.6), clear of its corners and centre, which the
    // placement probes.
    const auto steep = [](float, float z) { return -0.3f * z; };
    std::vector<Triangle> ground = scenetest::TerrainMesh(steep, -10.1f, -10.07f, 0.25f, 80);
    const std::size_t whole = ground.size();
    ground.erase(
        std::remove_if(ground.begin(), ground.end(),
                       [](const Triangle& t) {
                           // Model (x, z, -height): the centroid's x and z.
                           const float x = (t.vertex[0].x + t.vertex[1].x + t.vertex[2].x) / 3;
                           const float z = (t.vertex[0].y + t.vertex[1].y + t.vertex[2].y) / 3;
                           return x > -0.1f && x < 0.15f && z > -0.82f && z < -0.57f;
                       }),
        ground.end());
    ASSERT_EQ(whole - 2, ground.size());
    RideScene scene(ground, steep);
    const Slope slope = SlopeUnderSled(scene.graph);
    EXPECT_EQ(0.0, slope.sine);
    EXPECT_EQ(1.0, slope.cosine);
}

TEST(SledRideOnAPlane, ComesToRestWhereASlidingBlockStops) {
    // From v0 along a slope at angle t (positive uphill), against friction
    // mu: v0^2 / (2 g (sin t + mu cos t)) along the slope, cos t of that on
    // the ground.
    const struct {
        const char* what;
        float rise;  // per metre ahead
        float friction;
        int pushes;
    } cases[] = {
        {"level", 0.0f, 0.05f, 2},
        {"level, more friction", 0.0f, 0.1f, 4},
        {"a few percent uphill", 0.04f, 0.05f, 3},
        {"a few percent downhill", -0.03f, 0.05f, 2},
        {"steeply downhill, held by friction", -0.2f, 0.3f, 4},
        {"steeply uphill, held by friction", 0.25f, 0.3f, 12},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RideScene scene = PlaneAhead(c.rise);
        SledRide ride = scene.Ride(With(c.friction, 0.0f));
        for (int i = 0; i < c.pushes; ++i) {
            ride.Push(kPushSpeed);
        }
        EXPECT_DOUBLE_EQ(c.pushes * kPushSpeed, ride.Speed());
        const float startZ = scene.Z();
        const std::string out = CaptureStdout([&] { ride.Advance(scene.graph, kLongRide); });
        ASSERT_TRUE(ride.AtRest());
        EXPECT_EQ(0.0, ride.Speed());
        EXPECT_EQ("", out);

        const double t = std::atan(static_cast<double>(c.rise));
        const double v0 = c.pushes * kPushSpeed;
        const double expected =
            v0 * v0 / (2.0 * g * (std::sin(t) + c.friction * std::cos(t))) * std::cos(t);
        EXPECT_NEAR(expected, startZ - scene.Z(), 0.005 * expected);
        EXPECT_EQ(0.0f, scene.X());
    }
}

TEST(SledRideOnAPlane, WithDragTheSpeedDownASlopeIsTheClosedFormsTanh) {
    // v' = A - K v^2 with A = g (sin|t| - mu cos t): from v0,
    // v(t) = sqrt(A/K) tanh(t sqrt(A K) + atanh(v0 / sqrt(A/K))).
    const float friction = 0.05f;
    const float drag = 0.05f;
    const struct {
        const char* what;
        float rise;
        double push;
    } cases[] = {
        {"forwards down a slope ahead", -0.2f, kPushSpeed},
        {"backwards down a slope behind", 0.2f, -kPushSpeed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RideScene scene = PlaneAround(c.rise);
        SledRide ride = scene.Ride(With(friction, drag));
        ride.Push(c.push);
        const double t = std::atan(std::fabs(static_cast<double>(c.rise)));
        const double a = g * (std::sin(t) - friction * std::cos(t));
        const double terminal = std::sqrt(a / drag);
        const double rate = std::sqrt(a * drag);
        const double offset = std::atanh(std::fabs(c.push) / terminal);
        for (int second = 1; second <= 5; ++second) {
            SCOPED_TRACE(second);
            ASSERT_EQ(120, ride.Advance(scene.graph, 120));
            const double expected = terminal * std::tanh(rate * second + offset);
            EXPECT_NEAR(expected, std::fabs(ride.Speed()), 0.01 * expected);
            EXPECT_GT(ride.Speed() * c.push, 0.0);
        }
    }
}

TEST(SledRideOnASteepSlope, IsHeldUntilTheFirstPushThenSlidesDownToTheEdge) {
    // 10 % downhill against friction 0.05: too steep to hold.
    RideScene scene = PlaneAround(-0.1f);
    SledRide ride = scene.Ride(RideSettings());
    const std::vector<float> start = scene.Matrices();
    EXPECT_EQ(0, ride.Advance(scene.graph, 600));
    EXPECT_TRUE(ride.AtRest());
    EXPECT_EQ(start, scene.Matrices());

    ride.Push(kPushSpeed);
    std::string out;
    double last = ride.Speed();
    int steps = 0;
    while (!ride.AtRest() && steps < kLongRide) {
        out += CaptureStdout([&] { steps += ride.Advance(scene.graph, 1); });
        if (!ride.AtRest()) {
            ASSERT_GT(ride.Speed(), last) << "step " << steps;
            last = ride.Speed();
        }
    }
    // It stops only where the step would take its front off the terrain:
    // that step is taken back, and the placement says so once.
    ASSERT_TRUE(ride.AtRest());
    EXPECT_EQ(0.0, ride.Speed());
    EXPECT_EQ("Error: Sled has left terrain\n", out);
    const float front = scene.Z() - kSledHalfLength;
    EXPECT_GT(front, kFarEdge);
    EXPECT_LT(front, kFarEdge + last * kRideStep * 1.01);
    // The drawn sled stands where the pose puts it.
    EXPECT_NEAR(scene.Z(), scene.graph.GetSledCenter().z, 0.05f);

    // At the edge it is held again, and a turn that would swing its front
    // over the edge is refused.
    const std::vector<float> stopped = scene.Matrices();
    EXPECT_EQ(0, ride.Advance(scene.graph, 600));
    out = CaptureStdout([&] { EXPECT_FALSE(ride.Turn(scene.graph, 45.0f)); });
    EXPECT_EQ("Error: Sled has left terrain\n", out);
    EXPECT_EQ(stopped, scene.Matrices());
    EXPECT_TRUE(ride.AtRest());
}

TEST(SledRideOnASteepSlope, PushedUphillItStopsThenSlidesBackDownPastTheStart) {
    RideScene scene = PlaneAround(-0.1f);
    SledRide ride = scene.Ride(With(0.05f, 0.0f));
    // Backwards is uphill here.
    const int pushes = 3;
    for (int i = 0; i < pushes; ++i) {
        ride.Push(-kPushSpeed);
    }
    float highest = scene.Z();
    bool turned = false;
    std::string out;
    while (!ride.AtRest()) {
        out += CaptureStdout([&] { ride.Advance(scene.graph, 1); });
        highest = std::max(highest, scene.Z());
        turned = turned || ride.Speed() > 0.0;
    }
    EXPECT_TRUE(turned);
    // Up the slope as far as a sliding block goes, then down past the start
    // to the terrain's edge, never resting on the slope.
    const double t = std::atan(0.1);
    const double up =
        pushes * pushes / (2.0 * g * (std::sin(t) + 0.05 * std::cos(t))) * std::cos(t);
    EXPECT_NEAR(up, highest, 0.01 * up);
    EXPECT_EQ("Error: Sled has left terrain\n", out);
    EXPECT_LT(scene.Z() - kSledHalfLength, kFarEdge + 0.1f);
}

TEST(SledRideTurns, ARestingSledSetsOffWhenTurnedDownASlopeTooSteepToHoldButAHeldOneStays) {
    // The ground falls towards -x by 0.3 per metre; the sled starts facing
    // across the fall line, level along its heading.
    const auto fallingWest = [](float x, float) { return 0.3f * x; };
    for (const bool held : {true, false}) {
        SCOPED_TRACE(held ? "held at the start" : "at rest after a push");
        RideScene scene(fallingWest, -18.37f, -29.89f, 3.0f, 12);
        SledRide ride = scene.Ride(RideSettings());
        if (!held) {
            ride.Push(kPushSpeed);
            ride.Advance(scene.graph, kLongRide);
            ASSERT_TRUE(ride.AtRest());
        }
        // Turning left faces it down the fall line: the slope along its
        // heading is 0.3 sin(turn), more than the friction 0.05 from about
        // 9.6 degrees.
        for (int degrees = 1; degrees <= 30; ++degrees) {
            SCOPED_TRACE(degrees);
            ASSERT_TRUE(ride.Turn(scene.graph, 1.0f));
            EXPECT_EQ(held || degrees < 10, ride.AtRest());
        }
        // Two seconds later, a free sled is about a metre further west.
        const float x = scene.X();
        ride.Advance(scene.graph, 240);
        if (held) {
            EXPECT_EQ(x, scene.X());
        } else {
            EXPECT_LT(scene.X(), x - 0.5f);
        }
    }
}

// Keys at given steps, all multiples of 14 so that ticks of 1, 2 and 7
// steps reach each of them.
struct Key {
    int step;
    char key;
};

constexpr Key kTimeline[] = {
    {0, 'y'},   {0, 'y'},   {56, 'g'},  {56, 'g'},  {56, 'g'},  {70, 'g'},  {70, 'g'},
    {140, 'j'}, {140, 'j'}, {140, 'j'}, {140, 'j'}, {140, 'j'}, {154, 'j'}, {154, 'j'},
    {252, 'h'}, {336, 'y'}, {336, 'y'}, {420, 'g'}, {434, 'g'}, {448, 'g'}, {560, 'y'},
};
constexpr int kTimelineSteps = 840;
constexpr int kCheckEvery = 14;

// Both sled matrices and the speed every kCheckEvery steps of a ride over a
// bumpy hill among trees, the steps taken `perTick` at a time.
std::vector<std::vector<float>> Replay(int perTick) {
    const auto bumpyHill = [](float x, float z) {
        return 0.12f * z + 0.25f * std::sin(0.9f * x) * std::cos(0.6f * z);
    };
    RideScene scene(bumpyHill, -20.37f, -35.89f, 1.0f, 40);
    scene.AddTree(1.2f, -9.0f);
    scene.AddTree(-1.5f, -14.0f);
    SledRide ride = scene.Ride(RideSettings());
    std::vector<std::vector<float>> trace;
    std::size_t next = 0;
    CaptureStderr([&] {
        CaptureStdout([&] {
            for (int step = 0; step < kTimelineSteps; step += perTick) {
                for (; next < std::size(kTimeline) && kTimeline[next].step == step; ++next) {
                    switch (kTimeline[next].key) {
                        case 'y':
                            ride.Push(kPushSpeed);
                            break;
                        case 'h':
                            ride.Push(-kPushSpeed);
                            break;
                        case 'g':
                            ride.Turn(scene.graph, 1.0f);
                            break;
                        default:
                            ride.Turn(scene.graph, -1.0f);
                            break;
                    }
                }
                ride.Advance(scene.graph, perTick);
                if ((step + perTick) % kCheckEvery == 0) {
                    trace.push_back(scene.Matrices());
                    trace.back().push_back(static_cast<float>(ride.Speed()));
                }
            }
        });
    });
    EXPECT_EQ(std::size(kTimeline), next);
    return trace;
}

TEST(SledRideDeterminism, ATimelineOfKeysReplaysToTheSameBits) {
    const auto first = Replay(1);
    const auto second = Replay(1);
    ASSERT_EQ(kTimelineSteps / kCheckEvery, static_cast<int>(first.size()));
    EXPECT_EQ(first, second);
    // The ride went somewhere: down the hill and round the trees.
    const float dx = first.back()[3] - first.front()[3];
    const float dz = first.back()[11] - first.front()[11];
    EXPECT_GT(std::hypot(dx, dz), 5.0f);
}

TEST(SledRideDeterminism, StepsGroupedIntoTicksOfOneTwoOrSevenGiveTheSamePositions) {
    const auto single = Replay(1);
    for (const int perTick : {2, 7}) {
        SCOPED_TRACE(perTick);
        const auto grouped = Replay(perTick);
        ASSERT_EQ(single.size(), grouped.size());
        for (std::size_t i = 0; i < single.size(); ++i) {
            ASSERT_EQ(single[i], grouped[i]) << "after " << (i + 1) * kCheckEvery << " steps";
        }
    }
}

// Whether the drawn sled touches the tree in slot 3, by the trees' own test.
bool TouchesTree(SceneGraph& graph) {
    AABB* recorded = nullptr;
    return graph.nodes[1]->aabbTree->DetectCollision(graph.nodes[3]->aabbTree,
                                                     graph.nodes[1]->transformation,
                                                     graph.nodes[3]->transformation, &recorded);
}

TEST(SledRideAmongTrees, ATreeStopsTheSledJustShortAndItCanTurnAndBePushedAway) {
    RideScene scene = PlaneAhead(0.0f);
    const float treeZ = -3.0f;
    scene.AddTree(0.0f, treeZ);
    SledRide ride = scene.Ride(RideSettings());
    EXPECT_EQ("", scene.startErr);
    // Three pushes would carry it 9 m on the level; the tree is 2.3 m ahead.
    for (int i = 0; i < 3; ++i) {
        ride.Push(kPushSpeed);
    }
    const std::string err = CaptureStderr([&] { ride.Advance(scene.graph, kLongRide); });
    ASSERT_TRUE(ride.AtRest());
    EXPECT_EQ(0.0, ride.Speed());
    EXPECT_EQ("Collision!\n", err);
    EXPECT_FALSE(TouchesTree(scene.graph));
    // Stopped within the refused step of the tree's near face.
    const float gap = (scene.Z() - kSledHalfLength) - (treeZ + kTreeHalfWidth);
    EXPECT_GT(gap, 0.0f);
    EXPECT_LT(gap, 3.0f * kRideStep);

    // Held against the tree until pushed; backwards it goes, quietly.
    EXPECT_EQ(0, ride.Advance(scene.graph, 600));
    ride.Push(-kPushSpeed);
    std::string quiet = CaptureStderr([&] { ride.Advance(scene.graph, kLongRide); });
    EXPECT_EQ("", quiet);
    EXPECT_GT(scene.Z() - kSledHalfLength, treeZ + 0.9f);
    // Turned 45 degrees left and pushed: it passes the tree on its left.
    const float z = scene.Z();
    quiet = CaptureStderr([&] {
        for (int i = 0; i < 45; ++i) {
            EXPECT_TRUE(ride.Turn(scene.graph, 1.0f));
        }
        ride.Push(kPushSpeed);
        ride.Advance(scene.graph, kLongRide);
    });
    EXPECT_EQ("", quiet);
    EXPECT_TRUE(ride.AtRest());
    EXPECT_LT(scene.X(), -0.6f);
    EXPECT_LT(scene.Z(), z - 0.6f);
    EXPECT_FALSE(TouchesTree(scene.graph));
}

TEST(SledRideAmongTrees, ASledStartingInATreeRidesOutButCannotRideBackIn) {
    RideScene scene = PlaneAhead(0.0f);
    // The tree stands inside the sled's back half.
    scene.AddTree(0.0f, 0.45f);
    SledRide ride = scene.Ride(RideSettings());
    EXPECT_EQ("Collision!\n", scene.startErr);
    ride.Push(kPushSpeed);
    CaptureStderr([&] { ride.Advance(scene.graph, kLongRide); });
    ASSERT_TRUE(ride.AtRest());
    // Out and on, about the metre one push goes on the level.
    EXPECT_LT(scene.Z(), -0.9f);
    EXPECT_FALSE(TouchesTree(scene.graph));

    ride.Push(-2.0 * kPushSpeed);
    const std::string err = CaptureStderr([&] { ride.Advance(scene.graph, kLongRide); });
    EXPECT_EQ("Collision!\n", err);
    EXPECT_FALSE(TouchesTree(scene.graph));
    EXPECT_LT(scene.Z() + kSledHalfLength, 0.45f - kTreeHalfWidth);
}

}  // namespace
