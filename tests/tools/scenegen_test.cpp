// The generated scene: terrain, sled, trees and layout, checked as the
// program will use them (the terrain turned 90 degrees about X, vertical
// probes from above, scenery stood 0.75 above the ground).
#include "scenegen/scenegen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "math/Matrix.h"
#include "math/geometry.h"

namespace {

SceneOptions WithSeed(unsigned int seed) {
    SceneOptions options;
    options.seed = seed;
    return options;
}

// World position of a terrain model point after the program's turn.
Vertex Turned(Vertex model) {
    float turn[4][4];
    CreateRotateXMatrix(90.0f, turn);
    return TransformPoint(turn, model);
}

// Model normal (x, y, z) as the turned terrain shows it: (x, -z, y).
Vertex TurnedNormal(Vertex n) {
    return NewVertex(n.x, -n.z, n.y);
}

struct Box {
    Vertex lo{1e30f, 1e30f, 1e30f};
    Vertex hi{-1e30f, -1e30f, -1e30f};
};

Box BoundsOf(const std::vector<Triangle>& triangles) {
    Box b;
    for (const Triangle& t : triangles) {
        for (const Vertex& v : t.vertex) {
            b.lo = NewVertex(std::min(b.lo.x, v.x), std::min(b.lo.y, v.y), std::min(b.lo.z, v.z));
            b.hi = NewVertex(std::max(b.hi.x, v.x), std::max(b.hi.y, v.y), std::max(b.hi.z, v.z));
        }
    }
    return b;
}

// The smallest barycentric coordinate of (x, z) in the triangle's
// projection on the ground, over the turned terrain's triangles that contain
// the point: the point's distance from the nearest edge, as a fraction.
// Negative when no triangle contains it.
float ClearanceFromEdges(const std::vector<Triangle>& terrain, float x, float z) {
    float best = -1.0f;
    for (const Triangle& t : terrain) {
        // Model x and y are world x and z.
        const Vertex a = t.vertex[0], b = t.vertex[1], c = t.vertex[2];
        if (x < std::min({a.x, b.x, c.x}) || x > std::max({a.x, b.x, c.x}) ||
            z < std::min({a.y, b.y, c.y}) || z > std::max({a.y, b.y, c.y})) {
            continue;
        }
        const double d =
            (double(b.y) - c.y) * (double(a.x) - c.x) + (double(c.x) - b.x) * (double(a.y) - c.y);
        const double l0 = ((double(b.y) - c.y) * (x - c.x) + (double(c.x) - b.x) * (z - c.y)) / d;
        const double l1 = ((double(c.y) - a.y) * (x - c.x) + (double(a.x) - c.x) * (z - c.y)) / d;
        const double l2 = 1.0 - l0 - l1;
        best = std::max(best, static_cast<float>(std::min({l0, l1, l2})));
    }
    return best;
}

// Every corner normal has unit length, and the corners wind counter-
// clockwise seen from the side the normals face (OpenGL's lit front).
void ExpectUnitNormalsAndFrontWinding(const std::vector<Triangle>& triangles) {
    int badLength = 0, badWinding = 0;
    for (const Triangle& t : triangles) {
        const Vertex wound = CrossProduct(SubtractVertices(t.vertex[1], t.vertex[0]),
                                          SubtractVertices(t.vertex[2], t.vertex[0]));
        for (const Vertex& n : t.normal) {
            if (std::fabs(VectorLength(n) - 1.0f) > 1e-5f)
                ++badLength;
            if (CalculateDotProduct(wound, n) <= 0.0f)
                ++badWinding;
        }
    }
    EXPECT_EQ(0, badLength) << "corner normals not of unit length";
    EXPECT_EQ(0, badWinding) << "corners wound against their normals";
}

// ---------------------------------------------------------------- terrain

TEST(GeneratedTerrain, HasBetweenThirtyAndSixtyThousandTrianglesOnTheDefaultGrid) {
    const SceneOptions options;
    const std::vector<Triangle> terrain = MakeTerrain(options);
    EXPECT_EQ(2u * options.cellsPerSide * options.cellsPerSide, terrain.size());
    EXPECT_GE(terrain.size(), 30000u);
    EXPECT_LE(terrain.size(), 60000u);
}

TEST(GeneratedTerrain, CoversTheSquareOfTheGivenHalfSize) {
    for (float half : {60.0f, 25.0f}) {
        SceneOptions options;
        options.halfSize = half;
        const Box b = BoundsOf(MakeTerrain(options));
        // Model x and y are world x and z.
        EXPECT_EQ(-half, b.lo.x);
        EXPECT_EQ(half, b.hi.x);
        EXPECT_EQ(-half, b.lo.y);
        EXPECT_EQ(half, b.hi.y);
    }
}

TEST(GeneratedTerrain, ModelVertexIsTheWorldHeightWrittenForTheTurnAboutX) {
    const SceneOptions options = WithSeed(3);
    const std::vector<Triangle> terrain = MakeTerrain(options);
    int mismatches = 0;
    for (size_t i = 0; i < terrain.size(); i += 7) {
        for (const Vertex& v : terrain[i].vertex) {
            // Written as (X, Z, -h); the turn stands it at (X, h, Z).
            if (v.z != -TerrainHeight(options, v.x, v.y))
                ++mismatches;
            const Vertex world = Turned(v);
            EXPECT_NEAR(v.x, world.x, 1e-4f);
            EXPECT_NEAR(TerrainHeight(options, v.x, v.y), world.y, 1e-4f);
            EXPECT_NEAR(v.y, world.z, 1e-4f);
        }
    }
    EXPECT_EQ(0, mismatches);
}

TEST(GeneratedTerrain, NormalsAreUnitUpFacingAndWoundAsTheFrontOnceTurned) {
    const std::vector<Triangle> terrain = MakeTerrain(WithSeed(5));
    ExpectUnitNormalsAndFrontWinding(terrain);
    int downward = 0;
    for (const Triangle& t : terrain) {
        for (const Vertex& n : t.normal) {
            if (TurnedNormal(n).y <= 0.5f)
                ++downward;
        }
        // Winding seen from above once turned.
        const Vertex a = Turned(t.vertex[0]), b = Turned(t.vertex[1]), c = Turned(t.vertex[2]);
        if (CrossProduct(SubtractVertices(b, a), SubtractVertices(c, a)).y <= 0.0f)
            ++downward;
    }
    EXPECT_EQ(0, downward);
}

TEST(GeneratedTerrain, NormalsFollowTheSlopeOfTheSurface) {
    // The normal of y = h(x, z) is along (-dh/dx, 1, -dh/dz).
    const SceneOptions options = WithSeed(2);
    const std::vector<Triangle> terrain = MakeTerrain(options);
    const float e = 0.01f;
    for (size_t i = 0; i < terrain.size(); i += 997) {
        const Vertex v = terrain[i].vertex[0];
        const Vertex n = TurnedNormal(terrain[i].normal[0]);
        const float dx =
            (TerrainHeight(options, v.x + e, v.y) - TerrainHeight(options, v.x - e, v.y)) / (2 * e);
        const float dz =
            (TerrainHeight(options, v.x, v.y + e) - TerrainHeight(options, v.x, v.y - e)) / (2 * e);
        EXPECT_NEAR(-dx, n.x / n.y, 5e-3f) << "at x " << v.x << " z " << v.y;
        EXPECT_NEAR(-dz, n.z / n.y, 5e-3f) << "at x " << v.x << " z " << v.y;
    }
}

// The grade of the surface at (x, z), by central differences.
float Grade(const SceneOptions& options, float x, float z) {
    const float e = 0.05f;
    const float dx =
        (TerrainHeight(options, x + e, z) - TerrainHeight(options, x - e, z)) / (2 * e);
    const float dz =
        (TerrainHeight(options, x, z + e) - TerrainHeight(options, x, z - e)) / (2 * e);
    return std::sqrt(dx * dx + dz * dz);
}

TEST(GeneratedTerrain, FallsTowardsMinusZAndIsCalmAroundTheStart) {
    for (unsigned int seed : {1u, 2u, 7u, 12345u}) {
        SCOPED_TRACE(seed);
        const SceneOptions options = WithSeed(seed);
        EXPECT_EQ(0.0f, TerrainHeight(options, 0.0f, 0.0f));
        // Mean fall per unit towards -z over the hill down to the last gate,
        // below which it levels off into the run-out: 23 to 29%, steeper
        // than the chase view's top edge, so the sky shows above the hill.
        const float bottom = static_cast<float>(MakeCourse(options).gates.back().z1);
        double fall = 0.0;
        int samples = 0;
        float steepest = 0.0f, steepestNearStart = 0.0f;
        for (float x = -58.0f; x <= 58.0f; x += 1.0f) {
            fall += (TerrainHeight(options, x, 58.0f) - TerrainHeight(options, x, bottom)) /
                    (58.0 - bottom);
            ++samples;
            for (float z = -58.0f; z <= 58.0f; z += 1.0f) {
                const float grade = Grade(options, x, z);
                steepest = std::max(steepest, grade);
                if (x * x + z * z <= 100.0f)
                    steepestNearStart = std::max(steepestNearStart, grade);
            }
        }
        EXPECT_GE(fall / samples, 0.23);
        EXPECT_LE(fall / samples, 0.29);
        EXPECT_LE(steepestNearStart, 0.4f);
        EXPECT_LE(steepest, 0.8f);
        // Bumps: somewhere the surface is not the plain slope.
        EXPECT_GE(steepest, 0.33f);
    }
}

TEST(GeneratedTerrain, LevelsOffAtTheFinishIntoARunOutDownToItsBottomEdge) {
    for (const float half : {60.0f, 10.0f, 200.0f}) {
        for (unsigned int seed : {1u, 2u, 7u}) {
            SCOPED_TRACE(testing::Message() << half << " " << seed);
            SceneOptions options = WithSeed(seed);
            options.halfSize = half;
            const snowsled::Course course = MakeCourse(options);
            const float finish = static_cast<float>(course.finish.z1);
            // From the finish down, and across the whole hill: level.
            const float level = TerrainHeight(options, 0.0f, finish);
            for (float x = -half; x <= half; x += half / 16) {
                for (float z = finish; z >= -half; z -= (finish + half) / 8) {
                    EXPECT_NEAR(level, TerrainHeight(options, x, z), 1e-4f) << x << ", " << z;
                }
            }
            // Above it the hill falls to it, without a step.
            EXPECT_GT(TerrainHeight(options, 0.0f, 0.5f * finish), level + 0.1f * half / 60);
            EXPECT_NEAR(level, TerrainHeight(options, 0.0f, finish + 0.01f), 1e-4f);
            EXPECT_LT(Grade(options, 0.0f, finish + 0.05f), 0.01f);
        }
    }
}

TEST(GeneratedTerrain, IsTheSameForTheSameSeedAndDiffersForAnother) {
    const std::vector<Triangle> first = MakeTerrain(WithSeed(9));
    const std::vector<Triangle> again = MakeTerrain(WithSeed(9));
    const std::vector<Triangle> other = MakeTerrain(WithSeed(10));
    ASSERT_EQ(first.size(), again.size());
    ASSERT_EQ(first.size(), other.size());
    EXPECT_EQ(0, std::memcmp(first.data(), again.data(), first.size() * sizeof(Triangle)));
    EXPECT_NE(0, std::memcmp(first.data(), other.data(), first.size() * sizeof(Triangle)));
}

// ---------------------------------------------------------------- sled

TEST(GeneratedSled, IsAboutOnePointTwoLongAndNarrowerThanLong) {
    const std::vector<Triangle> sled = MakeSled();
    EXPECT_GE(sled.size(), 200u);
    EXPECT_LE(sled.size(), 1000u);
    const Box b = BoundsOf(sled);
    const float length = b.hi.z - b.lo.z;
    EXPECT_NEAR(1.2f, length, 0.1f);
    EXPECT_LT(b.hi.x - b.lo.x, 0.7f * length);
    EXPECT_LT(b.hi.y - b.lo.y, 0.6f * length);
    // The sled stands over its origin, where the program starts it.
    EXPECT_LT(std::fabs(0.5f * (b.lo.x + b.hi.x)), 0.05f);
    EXPECT_LT(std::fabs(0.5f * (b.lo.z + b.hi.z)), 0.1f);
    ExpectUnitNormalsAndFrontWinding(sled);
}

TEST(GeneratedSled, RunnersCurlUpAtTheFrontTowardsMinusZAndTheBackrestIsAtTheRear) {
    const std::vector<Triangle> sled = MakeSled();
    const Box b = BoundsOf(sled);
    const float height = b.hi.y - b.lo.y;
    Vertex front = NewVertex(0, 0, 1e30f), top = NewVertex(0, -1e30f, 0);
    bool lowAtTheBack = false;
    for (const Triangle& t : sled) {
        for (const Vertex& v : t.vertex) {
            if (v.z < front.z)
                front = v;
            if (v.y > top.y)
                top = v;
            if (v.z == b.hi.z && v.y == b.lo.y)
                lowAtTheBack = true;
        }
    }
    // The foremost point is a runner tip, well off the snow...
    EXPECT_GT(front.y - b.lo.y, 0.2f * height);
    // ...while the runners run flat along the snow to the back end.
    EXPECT_TRUE(lowAtTheBack);
    // The highest point, the backrest, is behind the middle.
    EXPECT_GT(top.z, 0.5f * (b.lo.z + b.hi.z) + 0.3f);
}

TEST(GeneratedSled, StartsWithItsFiveProbesInsideTerrainTriangles) {
    // The placement drops vertical lines from the four bottom corners and the
    // bottom centre of the sled's box; at the start each must meet the
    // terrain inside a triangle, not on an edge two triangles share.
    const Box b = BoundsOf(MakeSled());
    const std::vector<Triangle> terrain = MakeTerrain(SceneOptions());
    const float cx = 0.5f * (b.lo.x + b.hi.x), cz = 0.5f * (b.lo.z + b.hi.z);
    const float probes[5][2] = {
        {b.lo.x, b.lo.z}, {b.hi.x, b.lo.z}, {b.hi.x, b.hi.z}, {b.lo.x, b.hi.z}, {cx, cz}};
    for (const auto& p : probes) {
        EXPECT_GT(ClearanceFromEdges(terrain, p[0], p[1]), 0.01f) << p[0] << ", " << p[1];
    }
}

// ---------------------------------------------------------------- trees

struct TreeCase {
    const char* name;
    std::function<std::vector<Triangle>()> make;
};

void PrintTo(const TreeCase& c, std::ostream* out) {
    *out << c.name;
}

class GeneratedTree : public testing::TestWithParam<TreeCase> {};

TEST_P(GeneratedTree, StandOnABaseAtMinusZeroPointSevenFiveAroundTheirOrigin) {
    const std::vector<Triangle> tree = GetParam().make();
    EXPECT_GE(tree.size(), 150u);
    EXPECT_LE(tree.size(), 600u);
    const Box b = BoundsOf(tree);
    EXPECT_EQ(-0.75f, b.lo.y);
    // Taller than wide, several times the sled's height.
    EXPECT_GT(b.hi.y - b.lo.y, 3.0f);
    EXPECT_GT(b.hi.y - b.lo.y, 1.2f * (b.hi.x - b.lo.x));
    EXPECT_NEAR(0.0f, 0.5f * (b.lo.x + b.hi.x), 0.01f);
    EXPECT_NEAR(0.0f, 0.5f * (b.lo.z + b.hi.z), 0.01f);
    ExpectUnitNormalsAndFrontWinding(tree);
}

TEST_P(GeneratedTree, NarrowToATrunkAtTheFootAndToATipAtTheTop) {
    const std::vector<Triangle> tree = GetParam().make();
    const Box b = BoundsOf(tree);
    const float height = b.hi.y - b.lo.y;
    // Widest reach of the corners in bands of height: a trunk at the foot,
    // the boughs wide low down and narrowing to the top.
    auto reach = [&](float from, float to) {
        float widest = 0.0f;
        for (const Triangle& t : tree) {
            for (const Vertex& v : t.vertex) {
                if (v.y >= b.lo.y + from * height && v.y <= b.lo.y + to * height) {
                    widest = std::max(widest, std::hypot(v.x, v.z));
                }
            }
        }
        return widest;
    };
    EXPECT_LT(reach(0.0f, 0.05f), 0.2f);
    EXPECT_GT(reach(0.1f, 0.5f), 0.9f);
    EXPECT_GT(reach(0.1f, 0.5f), 2.0f * reach(0.85f, 1.0f));
}

INSTANTIATE_TEST_SUITE_P(Scenery, GeneratedTree,
                         testing::Values(TreeCase{"pine", MakePine}, TreeCase{"fir", MakeFir}),
                         [](const testing::TestParamInfo<TreeCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(GeneratedTrees, PineAndFirAreTwoDifferentShapes) {
    const Box pine = BoundsOf(MakePine()), fir = BoundsOf(MakeFir());
    // The pine is the taller, the fir the broader.
    EXPECT_GT(pine.hi.y - fir.hi.y, 0.5f);
    EXPECT_GT(fir.hi.x - pine.hi.x, 0.2f);
}

// ---------------------------------------------------------------- layout

std::vector<GroundPosition> AllOf(const SceneLayout& layout) {
    std::vector<GroundPosition> all = layout.pines;
    all.insert(all.end(), layout.firs.begin(), layout.firs.end());
    return all;
}

void ExpectClearOfTheStartAndInside(const SceneOptions& options, const SceneLayout& layout) {
    const float reach = options.halfSize - kTreeEdgeMargin;
    for (const GroundPosition& p : AllOf(layout)) {
        EXPECT_LE(std::fabs(p.x), reach) << p.x << ", " << p.z;
        EXPECT_LE(std::fabs(p.z), reach) << p.x << ", " << p.z;
        EXPECT_GE(std::hypot(p.x, p.z), kClearRadius) << p.x << ", " << p.z;
        const bool inStrip =
            std::fabs(p.x) < kClearStripHalfWidth && p.z < 0.0f && p.z > -kClearStripLength;
        EXPECT_FALSE(inStrip) << p.x << ", " << p.z;
    }
}

TEST(GeneratedLayout, PlacesTheRequestedTreesClearOfTheStartAndInsideTheTerrain) {
    struct Case {
        int trees;
        float halfSize;
    };
    // The largest count on the smallest terrain crowds the trees together.
    for (const Case& c : {Case{150, 60.0f}, Case{0, 60.0f}, Case{1, 60.0f}, Case{196, 60.0f},
                          Case{196, kMinHalfSize}, Case{40, 200.0f}}) {
        SCOPED_TRACE(testing::Message() << c.trees << " trees, half-size " << c.halfSize);
        SceneOptions options;
        options.trees = c.trees;
        options.halfSize = c.halfSize;
        const SceneLayout layout = MakeLayout(options);
        EXPECT_EQ(static_cast<size_t>(c.trees), layout.pines.size() + layout.firs.size());
        ExpectClearOfTheStartAndInside(options, layout);
    }
}

TEST(GeneratedLayout, DefaultSceneHasBothKindsSpreadOverTheTerrainAndAlongTheRun) {
    const SceneOptions options;
    const SceneLayout layout = MakeLayout(options);
    EXPECT_GE(layout.pines.size(), 40u);
    EXPECT_GE(layout.firs.size(), 40u);
    const std::vector<GroundPosition> all = AllOf(layout);
    // Every quarter of the terrain has trees.
    int quarters[4] = {0, 0, 0, 0};
    float closest = 1e30f;
    for (size_t i = 0; i < all.size(); ++i) {
        ++quarters[(all[i].x > 0 ? 1 : 0) + (all[i].z > 0 ? 2 : 0)];
        for (size_t j = i + 1; j < all.size(); ++j) {
            closest = std::min(closest, std::hypot(all[i].x - all[j].x, all[i].z - all[j].z));
        }
    }
    for (int q : quarters)
        EXPECT_GE(q, 20);
    // Trees line the first stretch of the run, where the chase view passes.
    const snowsled::Course course = MakeCourse(options);
    int lining = 0;
    for (const GroundPosition& p : all)
        lining += std::fabs(p.x - CourseLineX(course, p.z)) < 7.5f &&
                  p.z > -kClearStripLength - 5.0f && p.z < 0.0f;
    EXPECT_GE(lining, 6);
    // Boughs reach at most 1.35 from a trunk: no two trees grow into each other.
    EXPECT_GE(closest, 2.7f);
}

TEST(GeneratedLayout, EveryTreeStandsInsideATerrainTriangle) {
    const SceneOptions options = WithSeed(4);
    const std::vector<Triangle> terrain = MakeTerrain(options);
    for (const GroundPosition& p : AllOf(MakeLayout(options))) {
        EXPECT_GT(ClearanceFromEdges(terrain, p.x, p.z), 0.005f) << p.x << ", " << p.z;
    }
}

TEST(GeneratedLayout, IsTheSameForTheSameSeedAndDiffersForAnother) {
    auto flat = [](const SceneLayout& layout) {
        std::vector<float> values;
        for (const GroundPosition& p : layout.pines)
            values.insert(values.end(), {1.0f, p.x, p.z});
        for (const GroundPosition& p : layout.firs)
            values.insert(values.end(), {2.0f, p.x, p.z});
        return values;
    };
    EXPECT_EQ(flat(MakeLayout(WithSeed(21))), flat(MakeLayout(WithSeed(21))));
    EXPECT_NE(flat(MakeLayout(WithSeed(21))), flat(MakeLayout(WithSeed(22))));
}

// ---------------------------------------------------------------- course

// Distance from (x, z) to the segment, in the ground plan.
double DistanceTo(const snowsled::GroundSegment& s, double x, double z) {
    const double dx = s.x2 - s.x1, dz = s.z2 - s.z1;
    const double t =
        std::clamp(((x - s.x1) * dx + (z - s.z1) * dz) / (dx * dx + dz * dz), 0.0, 1.0);
    return std::hypot(x - (s.x1 + t * dx), z - (s.z1 + t * dz));
}

TEST(GeneratedCourse, GatesGoDownTheHillInOrderAndTheFinishCrossesTheBottomOfTheRun) {
    for (const float half : {60.0f, 40.0f, 200.0f}) {
        SCOPED_TRACE(half);
        SceneOptions options;
        options.halfSize = half;
        const snowsled::Course course = MakeCourse(options);
        ASSERT_EQ(3u, course.gates.size());
        double above = 0.0;
        for (const snowsled::GroundSegment& g : course.gates) {
            // Across the fall line, kGateWidth wide, below the one before.
            EXPECT_EQ(g.z1, g.z2);
            EXPECT_LT(g.z1, above - 5.0);
            EXPECT_DOUBLE_EQ(kGateWidth, g.x2 - g.x1);
            // The straight run down from the start passes every gate.
            EXPECT_LT(g.x1, -1.0);
            EXPECT_GT(g.x2, 1.0);
            above = g.z1;
        }
        // From edge to edge, below the last gate, above the run-out: a
        // quarter of the terrain's half and the 4.6 m a braking sled needs
        // from the push limit, 6 m/s.
        EXPECT_EQ(-half, course.finish.x1);
        EXPECT_EQ(half, course.finish.x2);
        EXPECT_EQ(course.finish.z1, course.finish.z2);
        EXPECT_LT(course.finish.z1, above - 5.0);
        EXPECT_NEAR(half / 4 + 36.0 / (2 * 9.81 * 0.4), course.finish.z1 + half, 1e-9);
    }
    // A terrain too small for gates has the finish only.
    SceneOptions small;
    small.halfSize = kMinHalfSize;
    const snowsled::Course course = MakeCourse(small);
    EXPECT_TRUE(course.gates.empty());
    EXPECT_LT(course.finish.z1, -1.0);
    EXPECT_GT(course.finish.z1, -kMinHalfSize);
}

TEST(GeneratedCourse, NoTreeGrowsIntoAGateOrOntoTheLineDownTheCourse) {
    for (const unsigned int seed : {1u, 2u, 9u}) {
        SCOPED_TRACE(seed);
        const SceneOptions options = WithSeed(seed);
        const snowsled::Course course = MakeCourse(options);
        const SceneLayout layout = MakeLayout(options);
        // Boughs reach 1.35 from a trunk; a metre more stays free.
        for (const GroundPosition& p : AllOf(layout)) {
            for (const snowsled::GroundSegment& g : course.gates) {
                EXPECT_GT(DistanceTo(g, p.x, p.z), 1.35 + 1.0) << p.x << ", " << p.z;
            }
            EXPECT_FALSE(InCourseCorridor(course, p.x, p.z)) << p.x << ", " << p.z;
            // Nothing on the line from the start down through the gates.
            const double lineX = CourseLineX(course, p.z);
            if (p.z < 0.0f && p.z > course.finish.z1) {
                EXPECT_GT(std::fabs(p.x - lineX), kGateWidth / 2 + 1.0 + 1.35)
                    << p.x << ", " << p.z;
            }
        }
    }
}

TEST(GeneratedCourse, TheCorridorsLineRunsThroughTheStartAndEveryGatesMiddle) {
    const snowsled::Course course = MakeCourse(SceneOptions());
    EXPECT_DOUBLE_EQ(0.0, CourseLineX(course, 0.0));
    for (const snowsled::GroundSegment& g : course.gates) {
        EXPECT_NEAR((g.x1 + g.x2) / 2, CourseLineX(course, g.z1), 1e-6);
        EXPECT_TRUE(InCourseCorridor(course, (g.x1 + g.x2) / 2, g.z1));
        // The posts stand inside it, a tree's boughs beyond them outside.
        EXPECT_TRUE(InCourseCorridor(course, g.x1, g.z1));
        EXPECT_TRUE(InCourseCorridor(course, g.x2, g.z1));
        EXPECT_FALSE(InCourseCorridor(course, g.x1 - 2.6, g.z1));
        EXPECT_FALSE(InCourseCorridor(course, g.x2 + 2.6, g.z1));
    }
    // Below the last gate it runs straight down to the finish, and on down
    // the run-out to the terrain's bottom edge.
    const snowsled::GroundSegment& last = course.gates.back();
    const double lastX = (last.x1 + last.x2) / 2;
    EXPECT_NEAR(lastX, CourseLineX(course, course.finish.z1), 1e-6);
    for (const double z : {course.finish.z1 - 6.0, -SceneOptions().halfSize + 1.0}) {
        EXPECT_TRUE(InCourseCorridor(course, lastX, z));
        EXPECT_TRUE(InCourseCorridor(course, lastX + kCourseCorridorHalfWidth - 0.1, z));
        EXPECT_FALSE(InCourseCorridor(course, lastX + kCourseCorridorHalfWidth + 0.1, z));
        EXPECT_FALSE(InCourseCorridor(course, lastX - kCourseCorridorHalfWidth - 0.1, z));
    }
}

// ---------------------------------------------------------------- options

TEST(SceneOptionsCheck, RefusesWhatTheProgramCannotLoad) {
    struct Case {
        const char* what;
        int trees;
        float halfSize;
        int cells;
        const char* mentions;  // empty: accepted
    };
    const float nan = std::nanf("");
    const float inf = INFINITY;
    for (const Case& c : {
             Case{"defaults", 150, 60.0f, 151, ""},
             Case{"no trees", 0, 60.0f, 151, ""},
             Case{"a full scene graph", 196, 60.0f, 151, ""},
             Case{"the smallest terrain", 150, kMinHalfSize, 151, ""},
             Case{"one tree too many", 197, 60.0f, 151, "at most 196 trees"},
             Case{"negative trees", -1, 60.0f, 151, "cannot be negative"},
             Case{"a terrain too small", 150, 5.0f, 151, "half-size must be at least 10"},
             Case{"no terrain", 150, 0.0f, 151, "half-size"},
             Case{"a negative size", 150, -60.0f, 151, "half-size"},
             Case{"a size that is not a number", 150, nan, 151, "half-size"},
             Case{"an infinite size", 150, inf, 151, "half-size"},
             Case{"no cells", 150, 60.0f, 0, "cell"},
             Case{"one cell", 150, 60.0f, 1, ""},
             Case{"the finest terrain", 150, 60.0f, kMaxCellsPerSide, ""},
             Case{"a finer terrain than allowed", 150, 60.0f, kMaxCellsPerSide + 2, "cell"},
             Case{"an even cell count (the start on a grid line)", 150, 60.0f, 152, "odd"},
         }) {
        SCOPED_TRACE(c.what);
        SceneOptions options;
        options.trees = c.trees;
        options.halfSize = c.halfSize;
        options.cellsPerSide = c.cells;
        const std::string problem = SceneOptionsProblem(options);
        if (*c.mentions == '\0') {
            EXPECT_EQ("", problem);
        } else {
            EXPECT_NE(std::string::npos, problem.find(c.mentions)) << problem;
        }
    }
}

}  // namespace
