/*
 * Checks 4x4 float matrices that act on column vectors, with the translation in the last column.
 * The builders fill an array owned by the caller, and the tests judge most results by where a
 * point lands after Apply.
 */
#include "math/Matrix.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>

#include "support/capture.h"
#include "support/expect.h"

namespace {

Vertex Apply(float (*m)[4], Vertex p) {
    return TransformPoint(m, p);
}

TEST(Matrix, BuildersPlaceValuesInTheirSlots) {
    float m[4][4];
    CreateTranslateMatrix(10, 0, 0, m);
    ExpectEq({11, 2, 3}, Apply(m, {1, 2, 3}));
    EXPECT_EQ(10.0f, m[0][3]);
    EXPECT_EQ(1.0f, m[3][3]);
    CreateScaleMatrix(2, 2, 2, m);  // reciprocals of the factors
    ExpectEq({1, 2, 3}, Apply(m, {2, 4, 6}));
}

TEST(Matrix, RotationsAreRightHandedInDegrees) {
    struct Case {
        void (*make)(float, float (*)[4]);
        Vertex in, out;
    } cases[] = {
        {CreateRotateXMatrix, {0, 1, 0}, {0, 0, 1}},
        {CreateRotateYMatrix, {1, 0, 0}, {0, 0, -1}},
        {CreateRotateYMatrix, {0, 0, 1}, {1, 0, 0}},
        {CreateRotateZMatrix, {1, 0, 0}, {0, 1, 0}},
    };
    for (const Case& c : cases) {
        float m[4][4];
        c.make(90, m);
        ExpectNear(c.out, Apply(m, c.in), 1e-6f);
        EXPECT_EQ(1.0f, m[3][3]);
    }
}

TEST(Matrix, ProductAppliesTheRightFactorFirst) {
    float t[4][4], r[4][4], c[4][4];
    CreateTranslateMatrix(0, 0, 5, t);
    CreateRotateYMatrix(90, r);
    // The point (1, 0, 0) is turned to (0, 0, -1) and then moved to z = 4. The opposite order
    // would give (5, 0, -1).
    MatrixMultiply(t, r, c);
    ExpectNear({0, 0, 5}, Apply(c, {0, 0, 0}));
    ExpectNear({0, 0, 4}, Apply(c, {1, 0, 0}));
}

TEST(Matrix, TimesVectorMayWorkInPlace) {
    float m[4][4];
    CreateRotateZMatrix(30, m);
    m[0][3] = 2;
    float in[3] = {1, 2, 3}, out[3];
    MatrixTimesVector(m, in, out);
    Vertex v{1, 2, 3};
    // Input and output are the same memory, and the rotation mixes x and y, so writing x before y
    // is computed would change the result. Passing &v.x relies on x, y and z being adjacent.
    MatrixTimesVector(m, &v.x, &v.x);
    EXPECT_EQ(0, std::memcmp(out, &v, sizeof out));
    float h[4];
    HomogonizeVector(in, h);
    EXPECT_EQ(1.0f, h[3]);
}

TEST(Matrix, PrintMatrixWritesOneValuePerLine) {
    float m[4][4];
    CreateIdentityMatrix(m);
    const std::string out = CaptureStdout([&] { PrintMatrix(m); });
    std::istringstream lines(out);
    std::string line;
    int n = 0;
    while (std::getline(lines, line)) {
        ++n;
        if (n % 5 == 0) {
            EXPECT_EQ("", line) << n;
        } else {
            const bool diagonal = n == 1 || n == 7 || n == 13 || n == 19;
            EXPECT_EQ(diagonal ? "1.000000 " : "0.000000 ", line) << n;
        }
    }
    EXPECT_EQ(20, n);
}

}  // namespace
