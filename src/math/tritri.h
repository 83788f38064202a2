// The triangle–triangle test of geometry.h taken apart for callers that test
// one triangle against many: each triangle's plane is computed once, and a
// whole box of corners can be ruled out against a plane at once. The
// answers are those of NoDivTriTriIsect, bit for bit.
#pragma once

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
bool PlaneSeparatesBox(const TrianglePlane& plane, const float* lo, const float* hi);
