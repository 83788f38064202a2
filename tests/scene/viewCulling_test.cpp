/*
 * Checks BoxOutsideView against hand-worked verdicts. Each test builds one ClipMatrix from
 * column-major GL-style projection and modelview arrays, then runs a table of boxes and 4x4
 * placements through it. The first test uses identity matrices, so box coordinates can be compared
 * with the clip cube directly; the second uses a perspective projection, where the limits widen
 * with depth and the placement also turns the box.
 */
#include "scene/viewCulling.h"

#include <gtest/gtest.h>

#include <cmath>

#include "math/Matrix.h"

namespace {

BoundingVolume Box(Vertex centre, float hx, float hy, float hz) {
    BoundingVolume b{};
    b.axis[0] = {1, 0, 0};
    b.axis[1] = {0, 1, 0};
    b.axis[2] = {0, 0, 1};
    b.center = centre;
    b.halfLength[0] = hx;
    b.halfLength[1] = hy;
    b.halfLength[2] = hz;
    b.maxHalfLength = std::fmax(hx, std::fmax(hy, hz));
    return b;
}

// Column-major, as glGetFloatv gives them.
void Identity(float m[16]) {
    for (int i = 0; i < 16; ++i) {
        // Indices 0, 5, 10 and 15 are the diagonal, so the result is the same read by rows or by
        // columns.
        m[i] = i % 5 == 0 ? 1.0f : 0.0f;
    }
}

TEST(ViewCulling, BoxesAgainstTheClipCube) {
    // With identity matrices the clip volume is the cube [-1, 1]^3.
    float identity[16];
    Identity(identity);
    const ClipMatrix clip = MakeClipMatrix(identity, identity);
    const float nan = std::nanf("");
    // Touching counts as not outside: a centre at 1.5 with half length 0.5 starts at exactly 1, on
    // the face, while 1.501 starts at 1.001 and is out. The NaN box must be kept, although its y
    // range of 4.5 to 5.5 alone would put it out.
    const struct {
        const char* what;
        BoundingVolume box;
        Vertex moveBy;
        bool outside;
    } cases[] = {
        {"inside", Box({0, 0, 0}, 0.5f, 0.5f, 0.5f), {0, 0, 0}, false},
        {"beyond +x", Box({2, 0, 0}, 0.5f, 0.5f, 0.5f), {0, 0, 0}, true},
        {"beyond -y", Box({0, -1.6f, 0}, 0.5f, 0.5f, 0.5f), {0, 0, 0}, true},
        {"beyond -z (the near side)", Box({0, 0, -3}, 0.5f, 0.5f, 0.5f), {0, 0, 0}, true},
        {"beyond +z (the far side)", Box({0, 0, 3}, 0.5f, 0.5f, 0.5f), {0, 0, 0}, true},
        {"straddling a face", Box({1.2f, 0, 0}, 0.5f, 0.5f, 0.5f), {0, 0, 0}, false},
        {"around the whole volume", Box({0, 0, 0}, 9, 9, 9), {0, 0, 0}, false},
        {"touching a face", Box({1.5f, 0, 0}, 0.5f, 0.5f, 0.5f), {0, 0, 0}, false},
        {"a hair beyond a face", Box({1.5f + 1e-3f, 0, 0}, 0.5f, 0.5f, 0.5f), {0, 0, 0}, true},
        {"moved out by its placement", Box({0, 0, 0}, 0.5f, 0.5f, 0.5f), {0, 5, 0}, true},
        {"moved in by its placement", Box({0, 5, 0}, 0.5f, 0.5f, 0.5f), {0, -5, 0}, false},
        {"beside the volume on two axes", Box({1.7f, 1.7f, 0}, 0.5f, 0.5f, 0.5f), {0, 0, 0}, true},
        {"a NaN centre", Box({nan, 5, 0}, 0.5f, 0.5f, 0.5f), {0, 0, 0}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        float place[4][4];
        CreateTranslateMatrix(c.moveBy.x, c.moveBy.y, c.moveBy.z, place);
        EXPECT_EQ(c.outside, BoxOutsideView(clip, place, c.box));
    }
}

TEST(ViewCulling, PerspectiveViewTurnedBoxes) {
    // A 90 degree frustum looking down -z from the origin, near 1, far 100
    // (glFrustum(-1, 1, -1, 1, 1, 100)), with the identity modelview.
    const float n = 1.0f, f = 100.0f;
    float projection[16] = {};
    projection[0] = n;
    projection[5] = n;
    // Depth runs from -1 at the near plane to 1 at the far one. At z = -1 clip z is 1.0202 -
    // 2.0202 = -1 with w = 1; at z = -100 it is 102.02 - 2.02 = 100 with w = 100.
    projection[10] = -(f + n) / (f - n);
    projection[11] = -1.0f;
    projection[14] = -2.0f * f * n / (f - n);
    float modelview[16];
    Identity(modelview);
    const ClipMatrix clip = MakeClipMatrix(projection, modelview);

    const struct {
        const char* what;
        Vertex at;
        float turnY;
        bool outside;
    } cases[] = {
        {"ahead", {0, 0, -10}, 0, false},
        {"behind the eye", {0, 0, 10}, 0, true},
        {"across the near plane", {0, 0, 4}, 0, false},
        {"beyond the far plane", {0, 0, -200}, 0, true},
        {"left of the 45 degree side", {-20, 0, -10}, 0, true},
        // A rod along z from behind the eye to in front of the near plane,
        // then the same rod turned across, wholly behind the eye.
        {"a rod reaching past the eye", {0, 0, 3}, 0, false},
        {"the rod turned across behind the eye", {0, 0, 3}, 90, true},
    };
    // Unturned, the rod reaches 5 either way along z: placed at z = 3 it spans -2 to 8 and so
    // passes the near plane at -1. Turned by 90 degrees it spans only 2.8 to 3.2.
    const BoundingVolume rod = Box({0, 0, 0}, 0.2f, 0.2f, 5.0f);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        float move[4][4], turn[4][4], place[4][4];
        CreateTranslateMatrix(c.at.x, c.at.y, c.at.z, move);
        CreateRotateYMatrix(c.turnY, turn);
        MatrixMultiply(move, turn, place);
        EXPECT_EQ(c.outside, BoxOutsideView(clip, place, rod));
    }
}

}  // namespace
