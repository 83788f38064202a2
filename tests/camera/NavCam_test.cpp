/*
 * Exercises a camera that keeps a position, angles in degrees and a view direction that is
 * recomputed from the angles on demand. A turn adds to an angle and marks the direction as out of
 * date; getViewDir and moveForwards bring it up to date. A test that reads viewDir after a turn
 * must therefore call one of them first. The step tests begin from StartCamera and compare
 * positions through ExpectVector.
 */
#include "camera/NavCam.h"

#include <gtest/gtest.h>

namespace {

// An absolute bound: a quarter turn in float radians can leave a cosine near 4e-8 where the table
// says 0.
constexpr float kTol = 1e-5f;

// A failure is reported at these lines, not at the caller's, so the table tests add SCOPED_TRACE
// to name the row.
void ExpectVector(SF3dVector expected, SF3dVector actual) {
    EXPECT_NEAR(expected.x, actual.x, kTol);
    EXPECT_NEAR(expected.y, actual.y, kTol);
    EXPECT_NEAR(expected.z, actual.z, kTol);
}

// The camera as every resize leaves it.
NavCam StartCamera() {
    NavCam cam;
    cam.move(create3dVector(0.0f, 5.5f, 2.0f));
    return cam;
}

TEST(SF3dVectorTest, AddingChangesOnlyTheDestination) {
    SF3dVector u = create3dVector(1.0f, 2.0f, 3.0f);
    SF3dVector v = create3dVector(-4.0f, 0.5f, 10.0f);

    SF3dVector sum = add3dVectors(&u, &v);
    ExpectVector({-3.0f, 2.5f, 13.0f}, sum);
    ExpectVector({1.0f, 2.0f, 3.0f}, u);
    ExpectVector({-4.0f, 0.5f, 10.0f}, v);

    // Unlike the call above, this one writes the sum into its first argument, so u now holds it.
    add3dVectorToVector(&u, &v);
    ExpectVector({-3.0f, 2.5f, 13.0f}, u);
    ExpectVector({-4.0f, 0.5f, 10.0f}, v);
}

TEST(NavCamTest, StartsAtTheOriginLookingDownMinusZ) {
    NavCam cam;
    ExpectVector({0.0f, 0.0f, 0.0f}, cam.position);
    ExpectVector({0.0f, 0.0f, -1.0f}, cam.viewDir);
    EXPECT_FALSE(cam.viewDirDirty);
    EXPECT_EQ(0.0f, cam.angleX);
    EXPECT_EQ(0.0f, cam.angleY);
    EXPECT_EQ(0.0f, cam.angleZ);
}

TEST(NavCamTest, TurnsOnlyMarkTheViewDirectionUntilItIsNeeded) {
    NavCam cam;
    cam.rotateY(90.0f);
    EXPECT_TRUE(cam.viewDirDirty);
    // Still the old direction: code that reads viewDir straight after a turn gets a stale value.
    ExpectVector({0.0f, 0.0f, -1.0f}, cam.viewDir);
    // A step of zero length still refreshes the direction, without moving the camera.
    cam.moveForwards(0.0f);
    EXPECT_FALSE(cam.viewDirDirty);
    ExpectVector({-1.0f, 0.0f, 0.0f}, cam.viewDir);
}

// Each row: turns applied to a fresh camera, then the expected view direction.
struct ViewCase {
    const char* name;
    float angleX;
    float angleY;
    SF3dVector viewDir;
};

// The rows fit x = -sin Y * cos X, y = sin X, z = -cos Y * cos X. For "up and left", X = 45 and Y
// = 90 give (-s, s, 0).
TEST(NavCamTest, ViewDirectionFollowsTheAngles) {
    const float s = 0.70710678f;
    const ViewCase cases[] = {
        {"straight ahead", 0.0f, 0.0f, {0.0f, 0.0f, -1.0f}},
        {"left quarter turn", 0.0f, 90.0f, {-1.0f, 0.0f, 0.0f}},
        {"right quarter turn", 0.0f, -90.0f, {1.0f, 0.0f, 0.0f}},
        {"half turn", 0.0f, 180.0f, {0.0f, 0.0f, 1.0f}},
        {"straight up", 90.0f, 0.0f, {0.0f, 1.0f, 0.0f}},
        {"half down", -45.0f, 0.0f, {0.0f, -s, -s}},
        {"up and left", 45.0f, 90.0f, {-s, s, 0.0f}},
        {"full turn", 0.0f, 360.0f, {0.0f, 0.0f, -1.0f}},
    };
    for (const ViewCase& c : cases) {
        SCOPED_TRACE(c.name);
        NavCam cam;
        cam.rotateX(c.angleX);
        cam.rotateY(c.angleY);
        cam.getViewDir();
        ExpectVector(c.viewDir, cam.viewDir);
    }
}

TEST(NavCamTest, AnglesAccumulateWithoutWrapping) {
    NavCam cam;
    for (int i = 0; i < 72; ++i) {
        cam.rotateY(5.0f);
    }
    // Reduced to a single turn, the angle would read 0 here. Floats near 360 lie about 3e-5 apart,
    // so kTol would be too tight.
    EXPECT_NEAR(360.0f, cam.angleY, 1e-3f);
    cam.getViewDir();
    ExpectVector({0.0f, 0.0f, -1.0f}, cam.viewDir);
    EXPECT_EQ(0.0f, cam.angleZ);
}

// Each row: turns, then one step, then the expected move of the position.
struct StepCase {
    const char* name;
    float angleX;
    float angleY;
    bool forwards;  // moveForwards, otherwise strafeRight
    // For moveForwards a negative distance goes ahead: the position changes by -distance times
    // viewDir.
    float distance;
    SF3dVector moved;
};

// The sideways rows fit distance * (viewDir x (0, 1, 0)) without normalising, so looking up or
// down shortens the step: at 60 degrees up, cos 60 leaves 0.5 of it, and straight up leaves
// nothing.
TEST(NavCamTest, StepsFollowTheViewDirection) {
    const StepCase cases[] = {
        {"forwards key", 0.0f, 0.0f, true, -0.1f, {0.0f, 0.0f, -0.1f}},
        {"backwards key", 0.0f, 0.0f, true, 0.1f, {0.0f, 0.0f, 0.1f}},
        {"right key", 0.0f, 0.0f, false, 0.1f, {0.1f, 0.0f, 0.0f}},
        {"left key", 0.0f, 0.0f, false, -0.1f, {-0.1f, 0.0f, 0.0f}},
        {"forwards after left turn", 0.0f, 90.0f, true, -1.0f, {-1.0f, 0.0f, 0.0f}},
        {"right after left turn", 0.0f, 90.0f, false, 1.0f, {0.0f, 0.0f, -1.0f}},
        {"forwards looking up climbs", 90.0f, 0.0f, true, -1.0f, {0.0f, 1.0f, 0.0f}},
        {"sideways looking up stays", 90.0f, 0.0f, false, 1.0f, {0.0f, 0.0f, 0.0f}},
        {"sideways looking half up is shorter", 60.0f, 0.0f, false, 1.0f, {0.5f, 0.0f, 0.0f}},
        {"sideways looking down stays level",
         -30.0f,
         45.0f,
         false,
         2.0f,
         {1.2247449f, 0.0f, -1.2247449f}},
    };
    for (const StepCase& c : cases) {
        SCOPED_TRACE(c.name);
        NavCam cam = StartCamera();
        cam.rotateX(c.angleX);
        cam.rotateY(c.angleY);
        if (c.forwards) {
            cam.moveForwards(c.distance);
        } else {
            cam.strafeRight(c.distance);
        }
        ExpectVector({c.moved.x, 5.5f + c.moved.y, 2.0f + c.moved.z}, cam.position);
    }
}

TEST(NavCamTest, ForwardStepFromTheStartPose) {
    NavCam cam = StartCamera();
    cam.moveForwards(-0.1f);
    ExpectVector({0.0f, 5.5f, 1.9f}, cam.position);
}

}  // namespace
