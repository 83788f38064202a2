/*
 * Checks how an AABB is classified against single planes and against a frustum of six outward
 * planes, with one model box for both. IntersectWithPlane answers 2 when the box is wholly on the
 * side the normal points to, 1 when it touches or crosses the plane and 0 when it is wholly
 * behind. IsOutsideFrustum needs a 2 from just one plane. The last test pins the exact text of
 * PrintPoint.
 */
#include <gtest/gtest.h>

#include <vector>

#include "bvh/AABB.h"
#include "support/capture.h"
#include "support/expect.h"

namespace {

// A model whose box runs from (0, 0, 0) to (2, 2, 2).
std::vector<Triangle> Cube() {
    return {MakeTriangle({0, 0, 0}, {2, 2, 0}, {0, 1, 2}),
            MakeTriangle({1, 1, 1}, {2, 0, 2}, {0, 2, 1})};
}

TEST(IntersectWithPlane, ClassifiesTheBox) {
    std::vector<Triangle> model = Cube();
    AABB root(model.data(), int(model.size()), 1);
    // For the slanted normal (1, -1, 1) the box corners give dot products from -2 at (0, 2, 0) to
    // 4 at (2, 0, 2). The three points give -5, 1 and 11, hence in front, crossing and behind.
    struct Case {
        const char* name;
        Vertex normal, point;
        int expected;
    } cases[] = {
        {"wholly in front", {0, 1, 0}, {0, -1, 0}, 2},
        {"near corner on the plane", {0, 1, 0}, {0, 0, 0}, 1},
        {"crossing", {0, 1, 0}, {5, 1, 5}, 1},
        {"far corner on the plane", {0, 1, 0}, {0, 2, 0}, 1},
        {"wholly behind", {0, 1, 0}, {0, 3, 0}, 0},
        {"negative normal, plane below the box", {-1, 0, 0}, {-1, 0, 0}, 0},
        {"negative normal, plane above the box", {-1, 0, 0}, {3, 0, 0}, 2},
        {"negative normal, touching the maximum", {-1, 0, 0}, {2, 0, 0}, 1},
        {"slanted normal, in front", {1, -1, 1}, {-1, 3, -1}, 2},
        {"slanted normal, crossing", {1, -1, 1}, {1, 1, 1}, 1},
        {"slanted normal, behind", {1, -1, 1}, {5, -1, 5}, 0},
        {"unnormalised normal", {0, 0, 10}, {0, 0, -0.001f}, 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, root.IntersectWithPlane(c.normal, c.point)) << c.name;
}

TEST(IsOutsideFrustum, OutsideWhenWhollyInFrontOfAnyPlane) {
    std::vector<Triangle> model = Cube();
    AABB root(model.data(), int(model.size()), 1);
    // Six outward planes of the box from (-1,-1,-1) to (3,3,3): the model
    // box crosses none and lies inside.
    Vertex normals[6] = {{-1, 0, 0}, {1, 0, 0}, {0, -1, 0}, {0, 1, 0}, {0, 0, -1}, {0, 0, 1}};
    Vertex points[6] = {{-1, 0, 0}, {3, 0, 0}, {0, -1, 0}, {0, 3, 0}, {0, 0, -1}, {0, 0, 3}};
    EXPECT_FALSE(root.IsOutsideFrustum(normals, points));
    // Only the sixth plane pushed below the box: outside.
    points[5] = {0, 0, -0.5f};
    // The box spans z from 0 to 2, all in front of z = -0.5, though it is still behind the other
    // five planes.
    EXPECT_TRUE(root.IsOutsideFrustum(normals, points));
    // Every plane cutting through the box: inside.
    Vertex crossing[6] = {{1, 1, 1}, {1, 1, 1}, {1, 1, 1}, {1, 1, 1}, {1, 1, 1}, {1, 1, 1}};
    EXPECT_FALSE(root.IsOutsideFrustum(normals, crossing));
}

TEST(PrintPoint, ThreeLabelledCoordinates) {
    EXPECT_EQ("X: 1.500000   Y: -2.000000   Z: 0.000000\n", CaptureStdout([] {
                  PrintPoint({1.5f, -2, 0});
              }));
}

}  // namespace
