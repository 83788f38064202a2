// The triangle–triangle test of geometry.h taken apart for callers that test
// one triangle against many: each triangle's plane is computed once, and a
// whole box of corners can be ruled out against a plane at once. The
// answers are those of NoDivTriTriIsect, bit for bit.
#pragma once

#include <cmath>

// Signed plane distances below this magnitude count as lying in the plane.
constexpr double kTriTriPlaneThreshold = 1e-8;

// The plane n·p + offset = 0 of a triangle, as the test computes it:
// n = (V1 − V0) × (V2 − V0), offset = −n·V0, in floats.
struct TrianglePlane {
    float normal[3];
    float offset;
};

TrianglePlane PlaneOfTriangle(const float* v0, const float* v1, const float* v2);

// NoDivTriTriIsect(V0, V1, V2, U0, U1, U2) with the planes given.
int NoDivTriTriIsectWithPlanes(const float* v0, const float* v1, const float* v2,
                               const TrianglePlane& first, const float* u0, const float* u1,
                               const float* u2, const TrianglePlane& second);

// True only when every point of the box [lo, hi] lies strictly on one side
// of the plane by more than the test's in-plane threshold, whatever the
// rounding of the test's distance sums: then the test answers 0 for this
// triangle against any triangle whose corners lie in the box, in either
// order. False tells nothing.
inline bool PlaneSeparatesBox(const TrianglePlane& plane, const float* lo, const float* hi) {
    // The test's distance n·U + offset is a float sum of four terms; its
    // rounding error is below 8 float ulps of the sum of their magnitudes
    // (4 roundings, u = 2^-24). The range over the box is found in double,
    // where the products of floats are exact.
    constexpr double kRounding = 8.0 / 16777216.0;
    double lowest = plane.offset;
    double highest = plane.offset;
    double magnitude = std::fabs(static_cast<double>(plane.offset));
    for (int k = 0; k < 3; ++k) {
        const double n = plane.normal[k];
        const double a = n * lo[k];
        const double b = n * hi[k];
        lowest += a < b ? a : b;
        highest += a < b ? b : a;
        magnitude += std::fabs(a) > std::fabs(b) ? std::fabs(a) : std::fabs(b);
    }
    // Beyond this the float sums may overflow: no claim is made.
    if (!(magnitude < 1e30)) {
        return false;
    }
    // 1% covers the double sums themselves, 1e-30 underflow in the float
    // products.
    const double slack = kRounding * magnitude * 1.01 + kTriTriPlaneThreshold + 1e-30;
    return lowest > slack || highest < -slack;
}
