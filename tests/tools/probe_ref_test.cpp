// Vertical probes through the generated meshes, checked against Embree's
// rtcIntersect1 on the same placed triangles: where the tree walk meets a
// mesh (and the scene's height above the terrain) must be where Embree
// meets it, to float rounding, and both must miss the same lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "assets/Model.h"
#include "assets/tempDir.h"
#include "bvh/AABB.h"
#include "math/Matrix.h"
#include "scene/sceneGraph.h"
#include "scenegen/scenegen.h"
#include "support/capture.h"
#include "support/embreeMesh.h"

namespace {

constexpr Vertex kDown{0.0f, -1.0f, 0.0f};

// The triangles placed by a matrix, the way the tree walk places them.
std::vector<Triangle> Placed(const std::vector<Triangle>& model, float (*m)[4]) {
    std::vector<Triangle> world(model.size());
    for (size_t i = 0; i < model.size(); ++i) {
        for (int k = 0; k < 3; ++k) {
            world[i].vertex[k] = TransformPoint(m, model[i].vertex[k]);
        }
    }
    return world;
}

float TopOf(const std::vector<Triangle>& world) {
    float top = -INFINITY;
    for (const Triangle& t : world) {
        for (const Vertex& v : t.vertex) {
            top = std::max(top, v.y);
        }
    }
    return top;
}

// Float rounding of a hit on the vertical through p: the hit comes from the
// plane through a placed triangle, whose offset sums products of world
// coordinates, so its rounding grows with the largest coordinate in play,
// not with the height alone. A few units in the last place of that.
float Rounding(Vertex p, float y) {
    const float largest =
        std::max({1.0f, std::fabs(p.x), std::fabs(p.y), std::fabs(p.z), std::fabs(y)});
    return 8.0f * FLT_EPSILON * largest;
}

// How far the nearest Embree surface is from a height, or infinity.
float NearestGap(const std::vector<float>& heights, float y) {
    float gap = INFINITY;
    for (float h : heights) {
        gap = std::min(gap, std::fabs(h - y));
    }
    return gap;
}

struct Mesh {
    std::string name;
    std::vector<Triangle> model;
    float matrix[4][4];
    float probeHalfSize;  // probes over [-s, s] around the placed origin
};

// The placements the program gives them: the terrain stood up by a quarter
// turn about X, scenery translated only.
std::vector<Mesh> Meshes() {
    std::vector<Mesh> meshes;
    auto add = [&](std::string name, std::vector<Triangle> model, float half) {
        meshes.push_back(Mesh{std::move(name), std::move(model), {}, half});
        return meshes.back().matrix;
    };
    SceneOptions defaults;
    CreateRotateXMatrix(90.0f, add("default terrain", MakeTerrain(defaults), 62.0f));
    SceneOptions other;
    other.seed = 9;
    other.halfSize = 25.0f;
    other.cellsPerSide = 41;
    CreateRotateXMatrix(90.0f, add("small terrain, seed 9", MakeTerrain(other), 26.0f));
    CreateTranslateMatrix(3.5f, -1.25f, -7.0f, add("pine", MakePine(), 2.5f));
    CreateTranslateMatrix(-12.0f, 4.0f, 20.5f, add("fir", MakeFir(), 2.5f));
    CreateTranslateMatrix(0.25f, 0.5f, -0.75f, add("sled", MakeSled(), 1.0f));
    return meshes;
}

// A mesh is probed by vertical lines starting above all of it. The walk
// answers the first leaf in its order that the line meets, not the highest
// surface, so its hit must be one of the surfaces Embree finds on the line.
TEST(ProbesAgreeWithEmbree, OnEveryGeneratedMesh) {
    for (Mesh& mesh : Meshes()) {
        SCOPED_TRACE(mesh.name);
        const std::vector<Triangle> world = Placed(mesh.model, mesh.matrix);
        EmbreeMesh embree(world);
        AABB tree(mesh.model.data(), static_cast<int>(mesh.model.size()), 1);
        const float startY = TopOf(world) + 1.0f;
        const float cx = mesh.matrix[0][3];
        const float cz = mesh.matrix[2][3];
        std::mt19937 random(17);
        std::uniform_real_distribution<float> spread(-mesh.probeHalfSize, mesh.probeHalfSize);
        int hits = 0;
        int misses = 0;
        for (int i = 0; i < 3000; ++i) {
            const Vertex origin{cx + spread(random), startY, cz + spread(random)};
            const std::vector<float> heights = embree.HeightsBelow(origin);
            Vertex hit{NAN, NAN, NAN};
            const bool found = tree.VectorIntercept(kDown, origin, mesh.matrix, &hit);
            ASSERT_EQ(!heights.empty(), found)
                << "probe at x = " << origin.x << ", z = " << origin.z;
            if (!found) {
                ++misses;
                continue;
            }
            ++hits;
            EXPECT_EQ(origin.x, hit.x);
            EXPECT_EQ(origin.z, hit.z);
            EXPECT_LE(NearestGap(heights, hit.y), Rounding(origin, hit.y))
                << "probe at x = " << origin.x << ", z = " << origin.z
                << ": the walk met y = " << hit.y << ", Embree's nearest surface is "
                << NearestGap(heights, hit.y) << " away";
        }
        // Both answers are exercised on every mesh.
        EXPECT_GT(hits, 100);
        EXPECT_GT(misses, 10);
    }
}

// The height above the terrain that stands scenery on the ground, through
// the real model file and the scene graph, against Embree's surface under
// the same point; above and below the surface alike.
TEST(ProbesAgreeWithEmbree, HeightAboveTheDefaultTerrain) {
    const std::vector<Triangle> terrain = MakeTerrain(SceneOptions());
    TempDir folder;
    const std::string path = folder.File("terrain.mod");
    ASSERT_TRUE(WriteModelFile(path, terrain));
    Model model(path.c_str(), 0, 0, true, false, true);
    SceneGraph graph;
    CaptureStdout([&] {
        graph.AddTerrain(&model);
        float turn[4][4];
        CreateRotateXMatrix(90.0f, turn);
        graph.MoveTerrain(turn);
    });
    const std::vector<Triangle> world =
        Placed(terrain, graph.nodes[SceneGraph::kTerrainSlot]->transformation);
    EmbreeMesh embree(world);

    const float startY = TopOf(world) + 1.0f;
    std::mt19937 random(23);
    std::uniform_real_distribution<float> spread(-59.5f, 59.5f);
    std::uniform_real_distribution<float> above(-3.0f, 6.0f);
    for (int i = 0; i < 3000; ++i) {
        const float x = spread(random);
        const float z = spread(random);
        const std::vector<float> surface = embree.HeightsBelow({x, startY, z});
        ASSERT_FALSE(surface.empty()) << "x = " << x << ", z = " << z;
        const Vertex p{x, surface[0] + above(random), z};
        const float distance = graph.GetDistanceToTerrain(p);
        EXPECT_NEAR(p.y - surface[0], distance, Rounding(p, surface[0]))
            << "x = " << x << ", z = " << z;
    }
}

}  // namespace
