// The ground query against a brute-force scan of every placed triangle with
// CGAL's exact orientation test: on the grid's corners, on the midpoints of
// its edges, inside its triangles and at random, for terrains unturned,
// stood up as the program stands them, and stood up and moved.
#include <gtest/gtest.h>

#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "bvh/AABB.h"
#include "bvh/bvh_fixtures.h"
#include "bvh/ground.h"
#include "math/Matrix.h"
#include "math/vectorOps.h"
#include "support/pose.h"

namespace {

using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
using Point2 = Kernel::Point_2;

const Vertex kDown{0.0f, -1.0f, 0.0f};
const snowsled::GroundHit kUnset{{-777.0f, -777.0f, -777.0f}, {-7.0f, -7.0f, -7.0f}};

// A terrain written in world coordinates, y up, so that it needs no turn.
std::vector<Triangle> WorldGrid(int cells, float size, float (*height)(float, float)) {
    std::vector<Triangle> out;
    const float cell = size / cells;
    auto corner = [&](int i, int j) {
        const float x = -size / 2 + i * cell;
        const float z = -size / 2 + j * cell;
        return Vertex{x, height(x, z), z};
    };
    for (int i = 0; i < cells; ++i) {
        for (int j = 0; j < cells; ++j) {
            out.push_back(MakeTriangle(corner(i, j), corner(i + 1, j), corner(i, j + 1)));
            out.push_back(MakeTriangle(corner(i + 1, j), corner(i + 1, j + 1), corner(i, j + 1)));
        }
    }
    return out;
}

float Steep(float x, float z) {
    return 1.5f * x - 0.8f * z + 0.4f * std::sin(2.0f * x) * std::cos(1.3f * z);
}

struct Placed {
    Vertex p[3];
};

// Whether the line through (x, z) meets the placed triangle seen from
// above, edges included, decided exactly; a triangle seen edge-on never.
bool ExactlyMeets(const Placed& t, double x, double z) {
    const Point2 a(t.p[0].x, t.p[0].z), b(t.p[1].x, t.p[1].z), c(t.p[2].x, t.p[2].z);
    const Point2 q(x, z);
    const CGAL::Orientation whole = CGAL::orientation(a, b, c);
    if (whole == CGAL::COLLINEAR) {
        return false;
    }
    for (const auto& [from, to] : {std::pair{a, b}, std::pair{b, c}, std::pair{c, a}}) {
        const CGAL::Orientation side = CGAL::orientation(from, to, q);
        if (side != CGAL::COLLINEAR && side != whole) {
            return false;
        }
    }
    return true;
}

// The plane of the placed corners at (x, z), and its unit normal turned up.
void PlaneAt(const Placed& t, double x, double z, double* y, double n[3]) {
    const double e1[3] = {double(t.p[1].x) - t.p[0].x, double(t.p[1].y) - t.p[0].y,
                          double(t.p[1].z) - t.p[0].z};
    const double e2[3] = {double(t.p[2].x) - t.p[0].x, double(t.p[2].y) - t.p[0].y,
                          double(t.p[2].z) - t.p[0].z};
    vec::Cross(e1, e2, n);
    *y = t.p[0].y - (n[0] * (x - t.p[0].x) + n[2] * (z - t.p[0].z)) / n[1];
    const double scale = (n[1] > 0 ? 1.0 : -1.0) / std::sqrt(vec::Dot(n, n));
    for (int k = 0; k < 3; ++k) {
        n[k] *= scale;
    }
}

struct Terrain {
    std::string name;
    std::vector<Triangle> model;
    Pose pose;
};

std::vector<Terrain> Terrains() {
    std::vector<Terrain> out;
    out.push_back({"unturned", WorldGrid(14, 20.0f, Hills), Identity()});
    out.push_back({"unturned, steep", WorldGrid(9, 12.0f, Steep), Identity()});
    out.push_back({"stood up", GridTerrain(14, 20.0f, Hills), StoodUp(0.0f, 0.0f, 0.0f)});
    out.push_back(
        {"stood up and moved", GridTerrain(16, 24.0f, Steep), StoodUp(3.25f, -2.0f, 7.625f)});
    return out;
}

// Corners, edge midpoints and centroids of every placed triangle, then
// random points over the terrain and just beyond it.
std::vector<Vertex> QueryPoints(const std::vector<Placed>& placed) {
    std::vector<Vertex> out;
    float lo[3] = {1e30f, 1e30f, 1e30f}, hi[3] = {-1e30f, -1e30f, -1e30f};
    for (const Placed& t : placed) {
        for (int k = 0; k < 3; ++k) {
            const Vertex a = t.p[k], b = t.p[(k + 1) % 3];
            out.push_back(a);
            out.push_back({(a.x + b.x) / 2, 0.0f, (a.z + b.z) / 2});
            vec::Include(lo, hi, a);
        }
        out.push_back(
            {(t.p[0].x + t.p[1].x + t.p[2].x) / 3, 0.0f, (t.p[0].z + t.p[1].z + t.p[2].z) / 3});
    }
    std::mt19937 random(27);
    std::uniform_real_distribution<float> x(lo[0] - 1.0f, hi[0] + 1.0f);
    std::uniform_real_distribution<float> z(lo[2] - 1.0f, hi[2] + 1.0f);
    for (int i = 0; i < 2000; ++i) {
        out.push_back({x(random), 0.0f, z(random)});
    }
    return out;
}

TEST(FindGround, FindsTheGroundWhereverABruteForceExactScanDoesAndOnlyThere) {
    for (Terrain& terrain : Terrains()) {
        SCOPED_TRACE(terrain.name);
        AABB root(terrain.model.data(), int(terrain.model.size()), 1);
        ASSERT_FALSE(root.IsLeaf());
        std::vector<Placed> placed;
        for (const Triangle& t : terrain.model) {
            placed.push_back(
                {{vec::Place(terrain.pose.m, t.vertex[0]), vec::Place(terrain.pose.m, t.vertex[1]),
                  vec::Place(terrain.pose.m, t.vertex[2])}});
        }
        int found = 0, probeMissed = 0;
        for (const Vertex q : QueryPoints(placed)) {
            SCOPED_TRACE(testing::Message() << q.x << ", " << q.z);
            snowsled::GroundHit hit = kUnset;
            const bool answered = snowsled::FindGround(root, terrain.pose.m, q, &hit);
            bool matched = false, anyMeets = false;
            for (const Placed& t : placed) {
                if (!ExactlyMeets(t, q.x, q.z)) {
                    continue;
                }
                anyMeets = true;
                double y, n[3];
                PlaneAt(t, q.x, q.z, &y, n);
                matched = matched || (std::fabs(hit.point.y - y) <= 1e-5 * (1.0 + std::fabs(y)) &&
                                      std::fabs(hit.normal.x - n[0]) < 1e-6 &&
                                      std::fabs(hit.normal.y - n[1]) < 1e-6 &&
                                      std::fabs(hit.normal.z - n[2]) < 1e-6);
            }
            ASSERT_EQ(anyMeets, answered);
            if (!answered) {
                EXPECT_EQ(kUnset.point.x, hit.point.x);
                EXPECT_EQ(kUnset.normal.y, hit.normal.y);
                continue;
            }
            ++found;
            EXPECT_TRUE(matched) << "height " << hit.point.y;
            EXPECT_EQ(q.x, hit.point.x);
            EXPECT_EQ(q.z, hit.point.z);
            Vertex probeHit{};
            probeMissed += root.VectorIntercept(kDown, q, terrain.pose.m, &probeHit) ? 0 : 1;
        }
        EXPECT_GT(found, 1000);
        // The fixture holds lines the placement's strict probe turns away at
        // a cube edge, so the inclusive walk is put to the test.
        EXPECT_GT(probeMissed, 0);
    }
}

TEST(FindGround, AgreesWithThePlacementsProbeAwayFromEdgesEvenWhereSurfacesOverlap) {
    // Two sheets, one above the other, in one tree: both walks answer the
    // first triangle in walk order, which need not be the upper one.
    std::vector<Triangle> model = WorldGrid(10, 20.0f, Hills);
    const std::vector<Triangle> upper = WorldGrid(7, 14.0f, Flat);
    for (Triangle t : upper) {
        for (Vertex& v : t.vertex) {
            v.y += 2.0f;
        }
        model.push_back(t);
    }
    AABB root(model.data(), int(model.size()), 1);
    std::mt19937 random(7);
    std::uniform_real_distribution<float> coordinate(-9.9f, 9.9f);
    Pose identity = Identity();
    int upperAnswers = 0, lowerAnswers = 0;
    for (int i = 0; i < 3000; ++i) {
        const Vertex q{coordinate(random), 50.0f, coordinate(random)};
        Vertex probe{};
        if (!root.VectorIntercept(kDown, q, identity.m, &probe)) {
            continue;
        }
        snowsled::GroundHit hit = kUnset;
        ASSERT_TRUE(snowsled::FindGround(root, identity.m, q, &hit));
        ASSERT_NEAR(probe.y, hit.point.y, 1e-4) << q.x << ", " << q.z;
        (hit.point.y > 1.5f ? upperAnswers : lowerAnswers) += 1;
    }
    // Both sheets answer somewhere, so the order mattered.
    EXPECT_GT(upperAnswers, 0);
    EXPECT_GT(lowerAnswers, 0);
}

TEST(FindGround, ASingleLeafAndTheGroundBelowOrAboveThePoint) {
    // Two triangles: the tree is one leaf.
    std::vector<Triangle> model = WorldGrid(1, 4.0f, Steep);
    AABB root(model.data(), int(model.size()), 1);
    ASSERT_TRUE(root.IsLeaf());
    Pose identity = Identity();
    for (const float y : {-100.0f, 0.0f, 100.0f}) {
        snowsled::GroundHit hit = kUnset;
        ASSERT_TRUE(snowsled::FindGround(root, identity.m, {0.5f, y, -0.25f}, &hit));
        // The corners' plane at (0.5, -0.25): each cell triangle is flat.
        EXPECT_EQ(0.5f, hit.point.x);
        EXPECT_EQ(-0.25f, hit.point.z);
        EXPECT_GT(hit.normal.y, 0.0f);
        EXPECT_NEAR(1.0f, std::hypot(hit.normal.x, hit.normal.y, hit.normal.z), 1e-6f);
    }
    snowsled::GroundHit hit = kUnset;
    EXPECT_FALSE(snowsled::FindGround(root, identity.m, {2.01f, 0.0f, 0.0f}, &hit));
    EXPECT_EQ(kUnset.point.y, hit.point.y);
}

}  // namespace
