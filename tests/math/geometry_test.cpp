/*
 * Checks the vector, plane and triangle helpers on small inputs whose answers can be worked out by
 * hand. Many cases use the unit axes and the origin defined below, so signs and argument order
 * show directly in the results. Degenerate input is covered too: zero vectors, parallel lines and
 * collinear corners give a zero result or false.
 */
#include "math/geometry.h"

#include <gtest/gtest.h>

#include <cmath>

#include "support/capture.h"
#include "support/expect.h"

namespace {

const Vertex X{1, 0, 0}, Y{0, 1, 0}, Z{0, 0, 1}, O{0, 0, 0};

TEST(VectorArithmetic, ComponentWiseOperations) {
    ExpectEq({5, 7, 9}, AddVertices({1, 2, 3}, {4, 5, 6}));
    ExpectEq({-3, -3, -3}, SubtractVertices({1, 2, 3}, {4, 5, 6}));
    ExpectEq({2, 4, 6}, VectorTimesScaler({1, 2, 3}, 2));
    ExpectEq({2, 3, 4}, VectorPlusScaler({1, 2, 3}, 1));
    EXPECT_FLOAT_EQ(32, CalculateDotProduct({1, 2, 3}, {4, 5, 6}));
    EXPECT_FLOAT_EQ(5, VectorLength({3, 0, 4}));
    EXPECT_FLOAT_EQ(5, DistanceBetweenPts({1, 1, 1}, {4, 1, 5}));
    EXPECT_FLOAT_EQ(0, DistanceBetweenPts({1, 1, 1}, {1, 1, 1}));
}

TEST(VectorArithmetic, CrossProductIsRightHanded) {
    ExpectEq(Z, CrossProduct(X, Y));
    ExpectEq({0, 0, -1}, CrossProduct(Y, X));
    ExpectEq(X, CrossProduct(Y, Z));
}

TEST(VectorArithmetic, NormalizeSkipsOnlyAnExactZero) {
    Vertex zero = O;
    Normalize(&zero);
    ExpectEq(O, zero);
    Vertex v{3, 0, 4};
    Normalize(&v);
    ExpectEq({0.6f, 0, 0.8f}, v);
    Vertex tiny{1e-6f, 0, 0};  // no threshold: a tiny vector still becomes unit length
    Normalize(&tiny);
    EXPECT_FLOAT_EQ(1.0f, tiny.x);
    // Parallel inputs have a zero cross product, which stays zero instead of being divided by its
    // length.
    ExpectEq(O, CalculateNormal({1, 2, 3}, {2, 4, 6}));
    ExpectEq({0, 0, -1}, CalculateNormal({0, 3, 0}, {2, 0, 0}));
}

TEST(Planes, SignedDistanceScalesWithTheNormal) {
    // The result is normal . (point - plane point), not divided by the normal's length: 2 * 3 = 6,
    // although the point is only 3 away.
    EXPECT_FLOAT_EQ(6, PointPlaneDistance({0, 2, 0}, O, {0, 3, 0}));
    EXPECT_FLOAT_EQ(-1, PointPlaneDistance(Y, {0, 1, 0}, {7, 0, 7}));
}

// A point exactly on the plane counts as above. A NaN coordinate must give false, so rewriting the
// comparison as "not below" would change the last row.
TEST(Planes, PointAbovePlaneCountsThePlaneAsAbove) {
    struct Case {
        Vertex n, q, p;
        bool above;
    } cases[] = {
        {Y, O, {5, 0, -2}, true},
        {Y, O, {0, -0.5f, 0}, false},
        {Y, O, {0, 0.5f, 0}, true},
        {{-1, 0, 0}, {2, 0, 0}, {1, 0, 0}, true},
        {Y, O, {0, std::nanf(""), 0}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.above, PointAbovePlane(c.n, c.q, c.p)) << c.p.x << " " << c.p.y;
    }
}

TEST(Planes, LineMeetsPlaneAlongTheWholeLine) {
    // The nines are a marker, put back before later calls, that shows whether out was written.
    Vertex out{9, 9, 9};
    EXPECT_TRUE(VectorPlaneIntersection({0, -1, 0}, {2, 5, 3}, Y, {0, 1, 0}, &out));
    ExpectEq({2, 1, 3}, out);
    out = {9, 9, 9};
    // The origin is already below the plane y = 1, so the meeting point lies behind it, at
    // parameter -5, and still counts.
    EXPECT_TRUE(VectorPlaneIntersection({0, -1, 0}, {2, -4, 3}, Y, {0, 1, 0}, &out));
    ExpectEq({2, 1, 3}, out);
    out = {9, 9, 9};
    // A direction at right angles to the normal never crosses the plane, and out must stay
    // untouched. A zero direction or a zero normal ends the same way.
    EXPECT_FALSE(VectorPlaneIntersection(X, {2, 5, 3}, Y, {0, 1, 0}, &out));
    ExpectEq({9, 9, 9}, out);
    EXPECT_FALSE(VectorPlaneIntersection(O, {2, 5, 3}, Y, {0, 1, 0}, &out));
    EXPECT_FALSE(VectorPlaneIntersection(Y, {2, 5, 3}, O, {0, 1, 0}, &out));
    ExpectEq({9, 9, 9}, out);
}

TEST(Triangles, CentroidAndArea) {
    ExpectEq({1, 1, 0}, TriangleCentroid(MakeTriangle(O, {3, 0, 0}, {0, 3, 0})));
    EXPECT_FLOAT_EQ(0.5f, AreaOfTriangle(MakeTriangle(O, X, Y)));
    EXPECT_FLOAT_EQ(0.0f, AreaOfTriangle(MakeTriangle(O, X, {2, 0, 0})));
}

// (v2 - v0) x (v1 - v0), normalised: against the counter-clockwise side.
TEST(Triangles, FaceNormalPointsAgainstTheCounterClockwiseSide) {
    ExpectEq({0, 0, -1}, FaceNormal(O, X, Y));
    ExpectEq({0, 0, 1}, FaceNormal(O, Y, X));
    // (0, 2, 0) x (3, 0, 0) = (0, 0, -6), which normalises to -Z; the shared offset of the corners
    // cancels out.
    ExpectEq({0, 0, -1}, FaceNormal({1, 1, 5}, {4, 1, 5}, {1, 3, 5}));
    ExpectEq(O, FaceNormal(O, X, {2, 0, 0}));
}

TEST(Triangles, PrintTriangleWritesTheCornersOnly) {
    Triangle t = MakeTriangle(O, X, Y);
    // A value that would show up in the output if normals were printed.
    t.normal[0] = {7, 7, 7};
    const std::string out = CaptureStdout([&] { PrintTriangle(t); });
    EXPECT_EQ(
        "Triangle: \n"
        "0.000000 0.000000 0.000000 \n"
        "1.000000 0.000000 0.000000 \n"
        "0.000000 1.000000 0.000000 \n",
        out);
}

}  // namespace
