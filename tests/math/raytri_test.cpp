/*
 * Checks two line-triangle tests: RayTriangleIntersection, which answers yes or no, and
 * intersect_triangle, which also reports the distance t and the barycentric coordinates u and v.
 * Both count hits behind the origin, where t is negative. Most cases use a right triangle in the
 * plane y = 0, so a hit can be read off from x and z.
 */
#include <gtest/gtest.h>

#include "math/geometry.h"
#include "support/expect.h"

namespace {

// With the first corner at the origin and unit edges along x and z, u is the hit's x and v its z.
// Inside means u >= 0, v >= 0 and u + v <= 1.
const Triangle kFloor = MakeTriangle({0, 0, 0}, {1, 0, 0}, {0, 0, 1});
const Vertex kDown{0, -1, 0};

// The edge and corner rows use values that floats hold exactly, such as 0.5 + 0.5 = 1, so they
// test the inclusive bounds without rounding. The slanted line reaches (0.25, 0, 0.25) at t = 5.
TEST(RayTriangle, WholeLineBothFacesInclusiveBounds) {
    struct Case {
        const char* name;
        Triangle t;
        Vertex direction, origin;
        bool hit;
    } cases[] = {
        {"inside, from above", kFloor, kDown, {0.25f, 5, 0.25f}, true},
        {"inside, origin below: t < 0", kFloor, kDown, {0.25f, -5, 0.25f}, true},
        {"upwards from below", kFloor, {0, 1, 0}, {0.25f, -5, 0.25f}, true},
        {"outside: u + v = 2", kFloor, kDown, {1, 5, 1}, false},
        {"outside: u < 0", kFloor, kDown, {-0.1f, 5, 0.5f}, false},
        {"outside: v < 0", kFloor, kDown, {0.5f, 5, -0.1f}, false},
        {"on an edge", kFloor, kDown, {0.5f, 5, 0}, true},
        {"on the hypotenuse", kFloor, kDown, {0.5f, 5, 0.5f}, true},
        {"on a corner", kFloor, kDown, {1, 5, 0}, true},
        {"on the first corner", kFloor, kDown, {0, 5, 0}, true},
        {"slanted line", kFloor, {1, -1, 1}, {-4.75f, 5, -4.75f}, true},
        {"parallel to the plane", kFloor, {1, 0, 0}, {-1, 0, 0.25f}, false},
        {"zero direction", kFloor, {0, 0, 0}, {0.25f, 5, 0.25f}, false},
        {"collinear corners",
         MakeTriangle({0, 0, 0}, {1, 0, 0}, {2, 0, 0}),
         kDown,
         {1, 5, 0},
         false},
        {"reversed winding",
         MakeTriangle({0, 0, 0}, {0, 0, 1}, {1, 0, 0}),
         kDown,
         {0.25f, 5, 0.25f},
         true},
        {"reversed winding, outside",
         MakeTriangle({0, 0, 0}, {0, 0, 1}, {1, 0, 0}),
         kDown,
         {1, 5, 1},
         false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.hit, RayTriangleIntersection(c.t, c.direction, c.origin)) << c.name;
    }
}

TEST(RayTriangle, NormalsPlayNoPart) {
    Triangle t = kFloor;
    t.normal[0] = {1, 0, 0};
    // The answer must come from the corners alone; a plane test using this zero normal would find
    // no hit.
    t.faceNormal = {0, 0, 0};
    EXPECT_TRUE(RayTriangleIntersection(t, kDown, {0.25f, 5, 0.25f}));
}

TEST(RayTriangle, PublishedTestReportsDistanceAndBarycentrics) {
    double v0[3] = {0, 0, 0}, v1[3] = {1, 0, 0}, v2[3] = {0, 0, 1};
    double dir[3] = {0, -2, 0};
    double orig[3] = {0.25, 5, 0.5};
    double t = 99, u = 99, v = 99;
    ASSERT_EQ(1, intersect_triangle(orig, dir, v0, v1, v2, &t, &u, &v));
    EXPECT_DOUBLE_EQ(2.5, t);  // in units of the direction's length
    EXPECT_DOUBLE_EQ(0.25, u);
    EXPECT_DOUBLE_EQ(0.5, v);

    double below[3] = {0.25, -4, 0.5};
    ASSERT_EQ(1, intersect_triangle(below, dir, v0, v1, v2, &t, &u, &v));
    EXPECT_DOUBLE_EQ(-2, t);

    // A miss leaves t as it was.
    double outside[3] = {2, 5, 0.5};
    t = 99;
    // A miss can still overwrite u, so the outputs form a valid hit only when the return value is
    // 1.
    EXPECT_EQ(0, intersect_triangle(outside, dir, v0, v1, v2, &t, &u, &v));
    EXPECT_EQ(99, t);
    EXPECT_DOUBLE_EQ(2, u);  // written before its test
}

TEST(RayTriangle, DeterminantBandIsTiny) {
    // A sliver whose determinant is just above 1e-8 is still hit; one below
    // it is treated as parallel.
    double v0[3] = {0, 0, 0}, v2[3] = {0, 0, 1};
    double dir[3] = {0, -1, 0};
    double orig[3] = {1e-9, 1, 0.5};
    double t, u, v;
    // With a unit direction and a unit second edge, the determinant's size equals this width. The
    // point has u = 1e-9 / 2e-8 = 0.05 here and 0.2 in the narrow triangle, inside both, so only
    // the determinant limit separates the two results.
    double wide[3] = {2e-8, 0, 0};
    EXPECT_EQ(1, intersect_triangle(orig, dir, v0, wide, v2, &t, &u, &v));
    double narrow[3] = {0.5e-8, 0, 0};
    EXPECT_EQ(0, intersect_triangle(orig, dir, v0, narrow, v2, &t, &u, &v));
}

}  // namespace
