#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include <random>
#include <string>
#include <utility>

#include "math/geometry.h"
#include "math/tritri.h"
#include "support/expect.h"

namespace {

struct Tri {
    float p[3][3];
};

Tri Shifted(Tri t, float dx, float dy, float dz) {
    for (auto& corner : t.p) {
        corner[0] += dx;
        corner[1] += dy;
        corner[2] += dz;
    }
    return t;
}

int Isect(Tri v, Tri u) {
    return NoDivTriTriIsect(v.p[0], v.p[1], v.p[2], u.p[0], u.p[1], u.p[2]);
}

// The six corner orders of a triangle: the answer must not depend on them.
Tri Permuted(const Tri& t, int which) {
    static const int orders[6][3] = {{0, 1, 2}, {1, 2, 0}, {2, 0, 1},
                                     {0, 2, 1}, {2, 1, 0}, {1, 0, 2}};
    Tri out;
    for (int k = 0; k < 3; ++k) {
        for (int c = 0; c < 3; ++c) {
            out.p[k][c] = t.p[orders[which][k]][c];
        }
    }
    return out;
}

// The first triangle of most cases: in the plane z = 0 with legs of 2.
const Tri kFloor = {{{0, 0, 0}, {2, 0, 0}, {0, 2, 0}}};
// Its counterpart in the planes x = 1 and y = 1, for the other projections.
const Tri kWallX = {{{1, 0, 0}, {1, 2, 0}, {1, 0, 2}}};
const Tri kWallY = {{{0, 1, 0}, {2, 1, 0}, {0, 1, 2}}};
// A unit right triangle, so that the first plane's normal has length 1.
const Tri kUnit = {{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}};
const Tri kFlatSmall = {{{0.1f, 0.1f, 0}, {0.3f, 0.1f, 0}, {0.1f, 0.3f, 0}}};
const Tri kCollinear = {{{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}};
const Tri kStandingX = {{{0.5f, -1, -1}, {0.5f, 1, -1}, {0.5f, 0, 1}}};

struct Case {
    std::string name;
    Tri first;
    Tri second;
    int expected;
    // Cases that do not depend on which triangle comes first, nor on the
    // order of the corners, are also run swapped and in every corner order.
    bool symmetric;
};

const Case kCases[] = {
    // Triangles in general position.
    {"crossing interiors", kFloor, {{{0.2f, 0.5f, -1}, {1, 0.5f, -1}, {0.6f, 0.5f, 1}}}, 1, true},
    {"parallel planes", kFloor, Shifted(kFloor, 0, 0, 1), 0, true},
    {"wholly above a tilted plane", kFloor, {{{0, 0, 1}, {2, 0, 0.5f}, {0, 2, 3}}}, 0, true},
    {"crossing the plane beside the triangle",
     kFloor,
     {{{3, 0.5f, -1}, {4, 0.5f, -1}, {3.5f, 0.5f, 1}}},
     0,
     true},
    // The second triangle meets z = 0 in x from 1.5 to 1.75 at y = 0.5,
    // where the first triangle spans x from 0 to 1.5.
    {"crossing intervals meet at one end",
     kFloor,
     {{{1, 0.5f, -1}, {2, 0.5f, 1}, {4, 0.5f, 3}}},
     1,
     true},
    {"crossing intervals just apart",
     kFloor,
     {{{1.25f, 0.5f, -1}, {2.25f, 0.5f, 1}, {4.25f, 0.5f, 3}}},
     0,
     true},
    {"an edge lying in the other plane",
     {{{0, 0, 1}, {-1, 0, 0}, {1, 0, 0}}},
     {{{0, -1, 0}, {0.5f, 1, 0}, {-0.5f, 1, 0}}},
     1,
     true},
    {"hinge on a shared edge", kFloor, {{{0, 0, 0}, {2, 0, 0}, {1, 0, 1}}}, 1, true},
    {"hinge folded back over the face", kFloor, {{{0, 0, 0}, {2, 0, 0}, {1, 1, 1}}}, 1, true},
    {"only a corner shared", kFloor, {{{0, 0, 0}, {-1, -1, 1}, {-1, 0, 1}}}, 1, true},
    {"a corner on the face", kFloor, {{{0.5f, 0.5f, 0}, {1, 1, 1}, {0, 1, 1}}}, 1, true},
    {"a corner just above the face",
     kFloor,
     {{{0.5f, 0.5f, 0.001f}, {1, 1, 1}, {0, 1, 1}}},
     0,
     true},
    {"a corner on an edge", kFloor, {{{1, 0, 0}, {1, -1, 1}, {2, -1, 1}}}, 1, true},

    // Triangles in one plane, projected onto each coordinate plane.
    {"coplanar overlap", kFloor, Shifted(kFloor, 0.5f, 0.5f, 0), 1, true},
    {"coplanar shared corner", kFloor, {{{2, 0, 0}, {3, 0, 0}, {2, -1, 0}}}, 1, true},
    {"coplanar corner on an edge", kFloor, {{{1, 1, 0}, {2, 2, 0}, {1, 3, 0}}}, 1, true},
    {"coplanar shared edge", kFloor, {{{2, 0, 0}, {0, 2, 0}, {2, 2, 0}}}, 1, true},
    {"coplanar nested", kFloor, {{{0.2f, 0.2f, 0}, {0.5f, 0.2f, 0}, {0.2f, 0.5f, 0}}}, 1, true},
    {"coplanar apart", kFloor, Shifted(kFloor, 5, 0, 0), 0, true},
    {"coplanar apart along a common edge line",
     kFloor,
     {{{5, 0, 0}, {6, 0, 0}, {5, 1, 0}}},
     0,
     true},
    {"coplanar apart across the hypotenuse",
     kFloor,
     {{{1.5f, 1.5f, 0}, {3, 1.5f, 0}, {1.5f, 3, 0}}},
     0,
     true},
    {"coplanar nested, plane x = 1",
     kWallX,
     {{{1, 0.2f, 0.2f}, {1, 0.5f, 0.2f}, {1, 0.2f, 0.5f}}},
     1,
     true},
    {"coplanar overlap, plane x = 1", kWallX, Shifted(kWallX, 0, 0.5f, 0.5f), 1, true},
    {"coplanar apart, plane x = 1", kWallX, Shifted(kWallX, 0, 3, 0), 0, true},
    {"coplanar nested, plane y = 1",
     kWallY,
     {{{0.2f, 1, 0.2f}, {0.5f, 1, 0.2f}, {0.2f, 1, 0.5f}}},
     1,
     true},
    {"coplanar overlap, plane y = 1", kWallY, Shifted(kWallY, 0.5f, 0, 0.5f), 1, true},
    {"coplanar apart, plane y = 1", kWallY, Shifted(kWallY, 0, 0, 3), 0, true},
    {"coplanar nested, slanted plane",
     {{{0, 0, 0}, {4, 0, 4}, {0, 4, 8}}},
     {{{1, 1, 3}, {2, 1, 4}, {1, 2, 5}}},
     1,
     true},
    {"coplanar apart, slanted plane",
     {{{0, 0, 0}, {4, 0, 4}, {0, 4, 8}}},
     {{{5, 5, 15}, {6, 5, 16}, {5, 6, 17}}},
     0,
     true},

    // The plane threshold is absolute: with a first normal of length 1, a
    // flat triangle 5e-9 above counts as in the plane, 2e-8 above does not.
    {"within the plane threshold", kUnit, Shifted(kFlatSmall, 0, 0, 5e-9f), 1, false},
    {"beyond the plane threshold", kUnit, Shifted(kFlatSmall, 0, 0, 2e-8f), 0, false},

    // A first triangle whose corners lie on one line has no plane: the test
    // falls through to the coplanar test, projected onto x-z.
    {"collinear first triangle through the second", kCollinear, kStandingX, 1, false},
    {"collinear first triangle beside the second", kCollinear, Shifted(kStandingX, 4.5f, 0, 0), 0,
     false},
};

TEST(TriangleTriangle, CasesInBothOrdersAndEveryCornerOrder) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.expected, Isect(c.first, c.second));
        if (!c.symmetric) {
            continue;
        }
        for (int i = 0; i < 6; ++i) {
            for (int j = 0; j < 6; ++j) {
                SCOPED_TRACE("corner orders " + std::to_string(i) + ", " + std::to_string(j));
                EXPECT_EQ(c.expected, Isect(Permuted(c.first, i), Permuted(c.second, j)));
                EXPECT_EQ(c.expected, Isect(Permuted(c.second, j), Permuted(c.first, i)));
            }
        }
    }
}

Triangle ToTriangle(const Tri& t) {
    return MakeTriangle({t.p[0][0], t.p[0][1], t.p[0][2]}, {t.p[1][0], t.p[1][1], t.p[1][2]},
                        {t.p[2][0], t.p[2][1], t.p[2][2]});
}

TEST(TriangleTriangle, WrapperUsesCornerPositionsOnly) {
    const Vertex junk[] = {{7, -3, 2}, {0, 0, 0}, {1e30f, -1e30f, 5}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        Triangle a = ToTriangle(c.first);
        Triangle b = ToTriangle(c.second);
        EXPECT_EQ(c.expected == 1, TriangleTriangleIntersect(a, b));
        for (int k = 0; k < 3; ++k) {
            a.normal[k] = junk[k];
            b.normal[k] = junk[2 - k];
        }
        a.faceNormal = junk[2];
        b.faceNormal = junk[0];
        EXPECT_EQ(c.expected == 1, TriangleTriangleIntersect(a, b));
    }
}

TEST(CoplanarTriangles, ProjectionFollowsTheLargestNormalComponent) {
    // Overlapping triangles in y = 0 are seen only on the x-z plane: a zero
    // normal or one along y must project there, one along z must not.
    Tri a = {{{0, 0, 0}, {2, 0, 0}, {0, 0, 2}}};
    Tri b = {{{0.5f, 0, 0.5f}, {3, 0, 0.5f}, {0.5f, 0, 3}}};
    struct {
        float n[3];
        int expected;
    } cases[] = {
        {{0, 0, 0}, 1}, {{0, 1, 0}, 1}, {{0, -3, 0}, 1}, {{1, 1, 0}, 1},  // ties go to x-z
        {{0, 0, 1}, 0}, {{1, 0, 0}, 0},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.n[0] << " " << c.n[1] << " " << c.n[2]);
        EXPECT_EQ(c.expected,
                  coplanar_tri_tri(c.n, a.p[0], a.p[1], a.p[2], b.p[0], b.p[1], b.p[2]));
    }
}

TEST(CoplanarTriangles, ContainmentNeedsNoEdgeCrossing) {
    // Nested triangles cross no edges: only the containment tests find them,
    // whichever of the two is the outer one.
    float n[3] = {0, 0, 1};
    Tri outer = kFloor;
    Tri inner = {{{0.2f, 0.2f, 0}, {0.5f, 0.2f, 0}, {0.2f, 0.5f, 0}}};
    EXPECT_EQ(1, coplanar_tri_tri(n, outer.p[0], outer.p[1], outer.p[2], inner.p[0], inner.p[1],
                                  inner.p[2]));
    EXPECT_EQ(1, coplanar_tri_tri(n, inner.p[0], inner.p[1], inner.p[2], outer.p[0], outer.p[1],
                                  outer.p[2]));
    // It assumes coplanarity: the heights are never looked at.
    Tri raised = Shifted(inner, 0, 0, 100);
    EXPECT_EQ(1, coplanar_tri_tri(n, outer.p[0], outer.p[1], outer.p[2], raised.p[0], raised.p[1],
                                  raised.p[2]));
}

TEST(PlaneAgainstBox, ClearSidesOnlyAndTheThresholdCounts) {
    // The unit triangle's plane z = 0, normal of length 1.
    const TrianglePlane plane = PlaneOfTriangle(kUnit.p[0], kUnit.p[1], kUnit.p[2]);
    struct {
        float lo[3], hi[3];
        bool separated;
    } cases[] = {
        {{-1, -1, 0.5f}, {1, 1, 2}, true},        // wholly above
        {{-1, -1, -2}, {1, 1, -0.5f}, true},      // wholly below
        {{-1, -1, -1}, {1, 1, 1}, false},         // straddling
        {{-1, -1, 0}, {1, 1, 1}, false},          // touching the plane
        {{0, 0, 5e-9f}, {0.3f, 0.3f, 1}, false},  // within the in-plane threshold
        {{0, 0, 1e-4f}, {0.3f, 0.3f, 1}, true},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.lo[2] << " .. " << c.hi[2]);
        EXPECT_EQ(c.separated, PlaneSeparatesBox(plane, c.lo, c.hi));
    }
}

TEST(PlaneAgainstBox, ASeparatedBoxHoldsOnlyTrianglesTheTestRejects) {
    // Boxes drawn close to a random triangle's plane, at distances down to
    // the rounding of the plane sums: whenever the box is declared
    // separated, every triangle inside it must be rejected in both orders,
    // and the plane form of the test must agree with the plain one.
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> unit(-1, 1);
    std::uniform_int_distribution<int> exponent(-9, 0);
    int separated = 0;
    for (int trial = 0; trial < 20000; ++trial) {
        const float scale = trial % 2 ? 1.0f : 60.0f;
        Tri t;
        for (auto& corner : t.p) {
            for (float& c : corner)
                c = scale * unit(rng);
        }
        const TrianglePlane plane = PlaneOfTriangle(t.p[0], t.p[1], t.p[2]);
        // A box of random size around a point at a random tiny height over
        // the plane.
        const float n =
            std::sqrt(plane.normal[0] * plane.normal[0] + plane.normal[1] * plane.normal[1] +
                      plane.normal[2] * plane.normal[2]);
        if (n == 0)
            continue;
        const float height = scale * std::pow(10.0f, static_cast<float>(exponent(rng))) * unit(rng);
        float centre[3];
        for (int k = 0; k < 3; ++k) {
            centre[k] = (t.p[0][k] + t.p[1][k] + t.p[2][k]) / 3 + height * plane.normal[k] / n;
        }
        const float half = std::fabs(height) * 0.5f * (unit(rng) + 1);
        float lo[3], hi[3];
        for (int k = 0; k < 3; ++k) {
            lo[k] = centre[k] - half;
            hi[k] = centre[k] + half;
        }
        Tri u;
        for (auto& corner : u.p) {
            for (int k = 0; k < 3; ++k) {
                corner[k] =
                    std::clamp(lo[k] + (hi[k] - lo[k]) * 0.5f * (unit(rng) + 1), lo[k], hi[k]);
            }
        }
        const TrianglePlane other = PlaneOfTriangle(u.p[0], u.p[1], u.p[2]);
        const int answer = Isect(t, u);
        EXPECT_EQ(answer, NoDivTriTriIsectWithPlanes(t.p[0], t.p[1], t.p[2], plane, u.p[0], u.p[1],
                                                     u.p[2], other));
        if (PlaneSeparatesBox(plane, lo, hi)) {
            ++separated;
            EXPECT_EQ(0, answer) << "trial " << trial;
            EXPECT_EQ(0, Isect(u, t)) << "trial " << trial;
        }
    }
    EXPECT_GT(separated, 5000);
}

}  // namespace
