// The ride's ground query: on every corner and edge midpoint of a terrain's
// grid, where the specified line walk may turn a line away, it finds the
// ground, at the height a scan of every triangle gives.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "bvh/bvh_fixtures.h"
#include "bvh/ground.h"
#include "math/Matrix.h"
#include "support/pose.h"

namespace {

using snowsled::FindGround;
using snowsled::GroundHit;

// Every triangle, placed, whose shadow holds (x, z), edges included: its
// height there and its upward unit normal, in double.
struct Scanned {
    double y;
    double normal[3];
};
std::vector<Scanned> ScanAll(const std::vector<Triangle>& model, float (*m)[4], double x,
                             double z) {
    std::vector<Scanned> out;
    for (const Triangle& t : model) {
        double p[3][3];
        for (int k = 0; k < 3; ++k) {
            const Vertex w = TransformPoint(m, t.vertex[k]);
            p[k][0] = w.x;
            p[k][1] = w.y;
            p[k][2] = w.z;
        }
        const double ax = p[1][0] - p[0][0], az = p[1][2] - p[0][2];
        const double bx = p[2][0] - p[0][0], bz = p[2][2] - p[0][2];
        const double d = ax * bz - az * bx;
        if (d == 0) {
            continue;
        }
        const double s = ((x - p[0][0]) * bz - (z - p[0][2]) * bx) / d;
        const double r = (ax * (z - p[0][2]) - az * (x - p[0][0])) / d;
        if (s < -1e-9 || r < -1e-9 || s + r > 1 + 1e-9) {
            continue;
        }
        const double ay = p[1][1] - p[0][1], by = p[2][1] - p[0][1];
        double n[3] = {ay * bz - az * by, az * bx - ax * bz, ax * by - ay * bx};
        const double length =
            std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]) * (n[1] < 0 ? -1 : 1);
        for (double& c : n) {
            c /= length;
        }
        out.push_back({p[0][1] + s * ay + r * by, {n[0], n[1], n[2]}});
    }
    return out;
}

void ExpectGroundMatchesScan(AABB& tree, const std::vector<Triangle>& model, float (*m)[4],
                             double x, double z) {
    const std::vector<Scanned> scanned = ScanAll(model, m, x, z);
    ASSERT_FALSE(scanned.empty()) << "not over the terrain: " << x << ", " << z;
    GroundHit hit{};
    ASSERT_TRUE(FindGround(tree, m, {float(x), 100.0f, float(z)}, &hit)) << x << ", " << z;
    EXPECT_EQ(float(x), hit.point.x);
    EXPECT_EQ(float(z), hit.point.z);
    bool oneOfThem = false;
    for (const Scanned& s : scanned) {
        const double dn = std::fabs(s.normal[0] - hit.normal.x) +
                          std::fabs(s.normal[1] - hit.normal.y) +
                          std::fabs(s.normal[2] - hit.normal.z);
        oneOfThem = oneOfThem || (std::fabs(s.y - hit.point.y) < 1e-4 && dn < 1e-5);
    }
    EXPECT_TRUE(oneOfThem) << "the hit is no scanned triangle's: " << x << ", " << z;
    EXPECT_NEAR(1.0,
                std::sqrt(hit.normal.x * hit.normal.x + hit.normal.y * hit.normal.y +
                          hit.normal.z * hit.normal.z),
                1e-6);
    EXPECT_GE(hit.normal.y, 0.0f);
}

// The hills as world coordinates, y up.
std::vector<Triangle> Upright(std::vector<Triangle> model) {
    for (Triangle& t : model) {
        for (Vertex& v : t.vertex) {
            v = {v.x, -v.z, v.y};
        }
    }
    return model;
}

struct Terrain {
    const char* name;
    std::vector<Triangle> model;
    Pose pose;
    float dx, dz;  // where the pose moves the grid
};

std::vector<Terrain> Terrains() {
    const std::vector<Triangle> hills = GridTerrain(30, 30.0f, Hills);
    Pose turn;
    CreateRotateXMatrix(90, turn.m);
    return {
        {"stood up as the program holds a terrain", hills, turn, 0, 0},
        {"stood up and moved", hills, StoodUp(2.5f, -1, -3.75f), 2.5f, -3.75f},
        {"upright", Upright(hills), Identity(), 0, 0},
        {"upright and moved", Upright(hills), Translation(1.25f, 3, 5), 1.25f, 5},
    };
}

TEST(FindGround, FindsTheGroundOnEveryCornerAndEdgeMidpoint) {
    for (Terrain& t : Terrains()) {
        SCOPED_TRACE(t.name);
        AABB tree(t.model.data(), int(t.model.size()), 1);
        ASSERT_FALSE(tree.IsLeaf());
        // Cells of 1 from -15 to 15: corners, edge midpoints and cell
        // centres (the midpoints of the diagonals) at every half step.
        for (int i = 0; i <= 60; ++i) {
            for (int j = 0; j <= 60; ++j) {
                ExpectGroundMatchesScan(tree, t.model, t.pose.m, -15.0 + 0.5 * i + t.dx,
                                        -15.0 + 0.5 * j + t.dz);
            }
        }
    }
}

TEST(FindGround, AgreesWithTheScanAnywhereOverTheTerrain) {
    std::mt19937 random(27);
    std::uniform_real_distribution<double> u(-15, 15);
    for (Terrain& t : Terrains()) {
        SCOPED_TRACE(t.name);
        AABB tree(t.model.data(), int(t.model.size()), 1);
        for (int i = 0; i < 500; ++i) {
            ExpectGroundMatchesScan(tree, t.model, t.pose.m, float(u(random) + t.dx),
                                    float(u(random) + t.dz));
        }
    }
}

TEST(FindGround, FromBelowTheSurfaceToo) {
    Terrain t = Terrains()[1];
    AABB tree(t.model.data(), int(t.model.size()), 1);
    GroundHit above{}, below{};
    ASSERT_TRUE(FindGround(tree, t.pose.m, {3.3f, 100, 2.2f}, &above));
    ASSERT_TRUE(FindGround(tree, t.pose.m, {3.3f, -100, 2.2f}, &below));
    EXPECT_EQ(above.point.y, below.point.y);
}

TEST(FindGround, MissesBesideTheTerrainLeaveTheHitAlone) {
    for (Terrain& t : Terrains()) {
        SCOPED_TRACE(t.name);
        AABB tree(t.model.data(), int(t.model.size()), 1);
        for (Vertex p :
             {Vertex{15.01f + t.dx, 0, t.dz}, Vertex{t.dx, 0, -15.01f + t.dz}, Vertex{40, 0, 40}}) {
            GroundHit hit{{7, 7, 7}, {7, 7, 7}};
            EXPECT_FALSE(FindGround(tree, t.pose.m, p, &hit));
            EXPECT_EQ(7.0f, hit.point.x);
            EXPECT_EQ(7.0f, hit.normal.y);
        }
    }
}

// Two sheets over each other: the first triangle in walk order answers, as
// in the specified line walk (the left subtree, which holds the upper sheet
// here), whichever way the line comes.
TEST(FindGround, TheFirstTriangleInWalkOrderAnswers) {
    std::vector<Triangle> model = Upright(GridTerrain(2, 4.0f, Flat));
    for (Triangle t : Upright(GridTerrain(2, 4.0f, Flat))) {
        for (Vertex& v : t.vertex) {
            v.y += 5;
        }
        model.push_back(t);
    }
    AABB tree(model.data(), int(model.size()), 1);
    ASSERT_EQ(5.0f, tree.GetLeftChild()->GetTriangles()[0].vertex[0].y);
    Pose id = Identity();
    for (float y : {20.0f, 2.0f, -20.0f}) {
        GroundHit hit{};
        ASSERT_TRUE(FindGround(tree, id.m, {0.5f, y, 0.5f}, &hit));
        EXPECT_EQ(5.0f, hit.point.y);
        EXPECT_EQ(1.0f, hit.normal.y);
    }
}

}  // namespace
