// The generator's vertical probe through a terrain: through its grid of
// cells it must find what a scan over every triangle finds, the first
// triangle in terrain order that holds the point far enough inside its
// edges, and the same height to the bit.
#include "scenegen/userParts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "app/sceneLoader.h"
#include "scenegen/scenegen.h"

namespace {

struct Hit {
    bool found = false;
    double height = 0.0;
};

// Every triangle in turn, in world coordinates, with the barycentric test
// the probe promises.
Hit ScanEveryTriangle(const std::vector<Triangle>& terrain, double x, double z, double inset) {
    for (const Triangle& t : terrain) {
        double px[3], py[3], pz[3];
        for (int k = 0; k < 3; ++k) {
            const Vertex w = WorldFromTerrain(t.vertex[k]);
            px[k] = w.x;
            py[k] = w.y;
            pz[k] = w.z;
        }
        const double det = (px[1] - px[0]) * (pz[2] - pz[0]) - (px[2] - px[0]) * (pz[1] - pz[0]);
        if (det == 0.0)
            continue;
        const double b1 = ((x - px[0]) * (pz[2] - pz[0]) - (px[2] - px[0]) * (z - pz[0])) / det;
        const double b2 = ((px[1] - px[0]) * (z - pz[0]) - (x - px[0]) * (pz[1] - pz[0])) / det;
        const double b0 = 1.0 - b1 - b2;
        if (b0 >= inset && b1 >= inset && b2 >= inset)
            return {true, b0 * py[0] + b1 * py[1] + b2 * py[2]};
    }
    return {};
}

Triangle TriangleAt(Vertex a, Vertex b, Vertex c) {
    Triangle t{};
    t.vertex[0] = TerrainFromWorld(a);
    t.vertex[1] = TerrainFromWorld(b);
    t.vertex[2] = TerrainFromWorld(c);
    return t;
}

// Overlapping triangles of every size, from slivers to ones that span the
// whole ground, a wall seen edge-on from above, and heights that tell them
// apart: where several hold a point, only the first may answer.
std::vector<Triangle> Jumble() {
    std::mt19937 random(7);
    std::uniform_real_distribution<float> across(-20.0f, 20.0f);
    std::uniform_real_distribution<float> size(0.05f, 3.0f);
    std::vector<Triangle> triangles;
    for (int i = 0; i < 3000; ++i) {
        const float x = across(random), z = across(random), s = size(random);
        const float y = static_cast<float>(i);
        triangles.push_back(TriangleAt(NewVertex(x, y, z), NewVertex(x + s, y + 1, z),
                                       NewVertex(x, y + 2, z + s * 0.5f)));
    }
    triangles.push_back(
        TriangleAt(NewVertex(-25, -5, -25), NewVertex(25, 5, -25), NewVertex(0, 0, 25)));
    triangles.push_back(
        TriangleAt(NewVertex(0, 0, -10), NewVertex(0, 8, 10), NewVertex(0, 3, 0)));  // a wall
    return triangles;
}

TEST(TerrainProbe, FindsWhatAScanOverEveryTriangleFinds) {
    SceneOptions options;
    options.cellsPerSide = 63;
    options.halfSize = 30.0f;
    const struct {
        std::string name;
        std::vector<Triangle> terrain;
    } cases[] = {
        {"a generated grid terrain", MakeTerrain(options)},
        {"overlapping triangles of every size", Jumble()},
        {"one triangle",
         {TriangleAt(NewVertex(-1, 2, -1), NewVertex(3, 2, 0), NewVertex(0, 4, 2))}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TerrainProbe probe(c.terrain);
        // Points over the ground and beyond it, and every corner and edge
        // middle, where the cells' borders and the triangles' edges meet.
        std::vector<std::pair<double, double>> points;
        std::mt19937 random(3);
        std::uniform_real_distribution<double> x(probe.minX - 1.0, probe.maxX + 1.0);
        std::uniform_real_distribution<double> z(probe.minZ - 1.0, probe.maxZ + 1.0);
        for (int i = 0; i < 4000; ++i)
            points.emplace_back(x(random), z(random));
        for (std::size_t n = 0; n < c.terrain.size(); n += 7) {
            for (int k = 0; k < 3; ++k) {
                const Vertex a = WorldFromTerrain(c.terrain[n].vertex[k]);
                const Vertex b = WorldFromTerrain(c.terrain[n].vertex[(k + 1) % 3]);
                points.emplace_back(a.x, a.z);
                points.emplace_back(0.5 * (double(a.x) + b.x), 0.5 * (double(a.z) + b.z));
            }
        }
        int found = 0;
        for (const double inset : {0.0, 1e-4, 0.2}) {
            for (const auto& [px, pz] : points) {
                const Hit expected = ScanEveryTriangle(c.terrain, px, pz, inset);
                double height = -1.0;
                const bool got = probe.Find(px, pz, inset, &height);
                ASSERT_EQ(expected.found, got)
                    << "at (" << px << ", " << pz << "), inset " << inset;
                if (got) {
                    ASSERT_EQ(expected.height, height) << "at (" << px << ", " << pz << ")";
                    ++found;
                }
            }
        }
        EXPECT_GT(found, static_cast<int>(points.size()) / 4);
    }
}

}  // namespace
