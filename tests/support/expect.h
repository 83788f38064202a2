// Shared assertions for vectors and matrices.
#pragma once

#include <gtest/gtest.h>

#include "math/geometry.h"

inline void ExpectNear(Vertex expected, Vertex actual, float tolerance = 1e-5f) {
    EXPECT_NEAR(expected.x, actual.x, tolerance);
    EXPECT_NEAR(expected.y, actual.y, tolerance);
    EXPECT_NEAR(expected.z, actual.z, tolerance);
}

// Equal here means within 4 units in the last place per component, not bit for bit.
inline void ExpectEq(Vertex expected, Vertex actual) {
    EXPECT_FLOAT_EQ(expected.x, actual.x);
    EXPECT_FLOAT_EQ(expected.y, actual.y);
    EXPECT_FLOAT_EQ(expected.z, actual.z);
}

// Sets only the corners; the normals are not computed from them and keep their value-initialised
// state.
inline Triangle MakeTriangle(Vertex a, Vertex b, Vertex c) {
    Triangle t{};
    t.vertex[0] = a;
    t.vertex[1] = b;
    t.vertex[2] = c;
    return t;
}
