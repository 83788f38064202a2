/*
 * Checks that a camera holding a position, a view direction and a field of view returns what the
 * constructor or the latest setter gave it, with no setter disturbing the other values.
 */
#include "camera/PosCam.h"

#include <gtest/gtest.h>

#include "support/expect.h"

namespace {

TEST(PosCamTest, KeepsWhatItWasGiven) {
    PosCam cam(NewVertex(0.0f, 5.5f, 2.0f), NewVertex(0.0f, 0.0f, -1.0f), 45.0f);
    ExpectEq(NewVertex(0.0f, 5.5f, 2.0f), cam.getPosition());
    ExpectEq(NewVertex(0.0f, 0.0f, -1.0f), cam.getViewDir());
    EXPECT_EQ(45.0f, cam.getFov());
}

TEST(PosCamTest, EachSetterChangesOnlyItsOwnValue) {
    PosCam cam(NewVertex(1.0f, 2.0f, 3.0f), NewVertex(0.0f, 0.0f, -1.0f), 45.0f);

    cam.setPosition(NewVertex(-7.0f, 0.25f, 9.0f));
    ExpectEq(NewVertex(-7.0f, 0.25f, 9.0f), cam.getPosition());
    ExpectEq(NewVertex(0.0f, 0.0f, -1.0f), cam.getViewDir());
    EXPECT_EQ(45.0f, cam.getFov());

    // Deliberately not of unit length: a setter that normalised its argument would fail the next
    // check.
    cam.setViewDir(NewVertex(0.0f, -2.0f, 0.5f));
    ExpectEq(NewVertex(0.0f, -2.0f, 0.5f), cam.getViewDir());
    ExpectEq(NewVertex(-7.0f, 0.25f, 9.0f), cam.getPosition());

    cam.setFov(70.0f);
    EXPECT_EQ(70.0f, cam.getFov());
    ExpectEq(NewVertex(-7.0f, 0.25f, 9.0f), cam.getPosition());
    ExpectEq(NewVertex(0.0f, -2.0f, 0.5f), cam.getViewDir());
}

}  // namespace
