#include "ride/chaseView.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using snowsled::ChaseHeight;
using snowsled::kChaseClearance;
using snowsled::kChaseEyeHeight;
using snowsled::kChaseLag;

namespace {

const double kNoSnow = std::nan("");

TEST(ChaseHeight, SnapsToItsPlaceAboveTheCentreOrAboveTheSnow) {
    const struct {
        double centre, ground, eye;
    } cases[] = {
        {1.0, 0.0, 3.0},
        {1.0, kNoSnow, 3.0},
        {-4.0, -1.8, -1.3},  // snow above the place: held the clearance above it
        {-4.0, -2.5, -2.0},  // exactly at the clearance
    };
    for (const auto& c : cases) {
        ChaseHeight eye;
        eye.Snap(c.centre, c.ground);
        EXPECT_DOUBLE_EQ(c.eye, eye.EyeY());
        EXPECT_TRUE(eye.Settled());
    }
}

TEST(ChaseHeight, FollowsAJumpOfTheCentreAlongAnExponentialHoweverTimeIsCut) {
    // The centre drops by 3 at once; the eye closes in as e^(-t / lag).
    for (const double step : {1.0 / 120, 1.0 / 60, 7.0 / 120, 0.1}) {
        SCOPED_TRACE(step);
        ChaseHeight eye;
        eye.Snap(10.0, kNoSnow);
        double t = 0.0;
        double last = eye.EyeY();
        while (t < 0.6 - 1e-12) {
            eye.Follow(7.0, 0.0, step);
            t += step;
            const double closedForm = 9.0 + 3.0 * std::exp(-t / kChaseLag);
            EXPECT_NEAR(closedForm, eye.EyeY(), 1e-9) << t;
            // Only ever down towards its place, never past it.
            EXPECT_LT(eye.EyeY(), last);
            EXPECT_GT(eye.EyeY(), 9.0);
            last = eye.EyeY();
        }
        EXPECT_FALSE(eye.Settled());
    }
    ChaseHeight eye;
    eye.Snap(10.0, kNoSnow);
    eye.Follow(7.0, 0.0, kChaseLag);
    EXPECT_NEAR(9.0 + 3.0 / std::exp(1.0), eye.EyeY(), 1e-12);
    eye.Follow(7.0, 0.0, 2.0);
    EXPECT_TRUE(eye.Settled());
    EXPECT_NEAR(9.0, eye.EyeY(), 1e-3);
}

TEST(ChaseHeight, AfterADropOffAStepTheEyeStaysAboveTheSnowAndComesDownSmoothly) {
    // The sled flies off a 5 m step at z = 0 (snow 5 above the flat below
    // it, which lies at 0) and lands 0.9 s later; the eye, 3 behind, passes
    // over the edge at t = 0.8.
    ChaseHeight eye;
    eye.Snap(5.24, 5.0);
    const double dt = 1.0 / 120;
    double last = eye.EyeY();
    double biggestStep = 0.0;
    for (int n = 1; n <= 240; ++n) {
        const double t = n * dt;
        const double centre = t < 0.9 ? 5.24 - 0.5 * 9.81 * t * t * (5.0 / 3.97) : 0.24;
        const double ground = t < 0.8 ? 5.0 : 0.0;
        eye.Follow(centre, ground, dt);
        ASSERT_GE(eye.EyeY(), ground + kChaseClearance - 1e-12) << t;
        biggestStep = std::max(biggestStep, std::fabs(eye.EyeY() - last));
        last = eye.EyeY();
    }
    // No jolt when the snow under it falls away by 5 m: held up 2.2 above
    // its place until then, the eye glides down from there (about 0.15 in
    // the first step) where dropping straight to its place would take the
    // whole 2.2 at once. In the end it is at its place above the sled.
    EXPECT_LT(biggestStep, 0.2) << biggestStep;
    EXPECT_NEAR(0.24 + kChaseEyeHeight, eye.EyeY(), 1e-3);
    EXPECT_TRUE(eye.Settled());
}

TEST(ChaseHeight, HeldUpBySnowAboveItsPlaceItIsSettled) {
    ChaseHeight eye;
    eye.Snap(0.0, kNoSnow);
    for (int n = 0; n < 120; ++n) {
        eye.Follow(0.0, 4.0, 1.0 / 120);
        EXPECT_DOUBLE_EQ(4.0 + kChaseClearance, eye.EyeY());
    }
    EXPECT_TRUE(eye.Settled());
}

}  // namespace
