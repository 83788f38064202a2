/*
 * Checks the law that moves a sled along its heading, with slopes given as a sine and cosine.
 * SlopeOfRise makes such a slope from rise and run, HoldsStill decides whether friction keeps a
 * resting sled in place, and NextSpeed advances the speed by one step. The expected speeds are
 * worked out here from gravity, friction and drag, and for a sled at rest HoldsStill and NextSpeed
 * must agree.
 */
#include "ride/rideLaw.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// NextSpeed is not passed a step length, so the expected speeds hold only while its step is this
// long.
constexpr double kDt = 1.0 / 120.0;

// The ground at `degrees` along the heading, positive uphill.
Slope At(double degrees) {
    const double radians = degrees * M_PI / 180.0;
    return Slope{std::sin(radians), std::cos(radians)};
}

TEST(RideLaw, SlopeOfRiseIsTheAngleOfRiseOverRun) {
    const struct {
        double rise, run, degrees;
    } cases[] = {
        {0.0, 1.2, 0.0},
        {1.0, 1.0, 45.0},
        {-1.0, 1.0, -45.0},
        {0.06, 1.2, std::atan(0.05) * 180.0 / M_PI},
        {-std::sqrt(3.0), 1.0, -60.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.degrees);
        const Slope s = SlopeOfRise(c.rise, c.run);
        EXPECT_NEAR(At(c.degrees).sine, s.sine, 1e-12);
        EXPECT_NEAR(At(c.degrees).cosine, s.cosine, 1e-12);
    }
}

TEST(RideLaw, ASledAtRestHoldsWhileTheSlopeIsNoSteeperThanTheFriction) {
    const struct {
        double tangent;
        float friction;
        bool holds;
    } cases[] = {
        {0.0, 0.0f, true},     {0.0, 0.05f, true},    {0.049, 0.05f, true},
        {-0.049, 0.05f, true}, {0.051, 0.05f, false}, {-0.051, 0.05f, false},
        {0.3, 0.35f, true},    {-0.3, 0.25f, false},  {0.01, 0.0f, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tangent);
        SCOPED_TRACE(c.friction);
        // With a run of 1 the rise is the tangent itself. Equality counts as holding, so level
        // ground holds even without friction.
        EXPECT_EQ(c.holds, HoldsStill(SlopeOfRise(c.tangent, 1.0), c.friction));
        // The same from the law: a sled at rest stays at rest, or moves.
        RideSettings settings;
        settings.friction = c.friction;
        EXPECT_EQ(c.holds, NextSpeed(0.0, SlopeOfRise(c.tangent, 1.0), settings) == 0.0);
    }
}

// Gravity acts by the sine whichever way the sled moves, while friction and drag oppose the
// motion. On the level, friction of 0.05 takes 0.05 * 9.81 / 120, about 0.0041, off the speed, so
// 0.001 ends at 0 and not below it. Going up 30 degrees at 0.01 also ends at 0, although that
// slope is too steep to hold: the sled can set off backwards only in the following step.
TEST(RideLaw, OneStepOfGravityFrictionAndDrag) {
    const double g = 9.81;
    const struct {
        const char* what;
        double speed;
        double degrees;  // along the heading, positive uphill
        float friction;
        float drag;
        double expected;
    } cases[] = {
        {"level, forwards: friction slows", 2.0, 0.0, 0.05f, 0.0f, 2.0 - 0.05 * g * kDt},
        {"level, backwards: friction slows", -2.0, 0.0, 0.05f, 0.0f, -2.0 + 0.05 * g * kDt},
        {"uphill: gravity and friction slow", 3.0, 10.0, 0.1f, 0.0f,
         3.0 - g * (std::sin(10 * M_PI / 180) + 0.1 * std::cos(10 * M_PI / 180)) * kDt},
        {"downhill: gravity speeds, friction slows", 3.0, -10.0, 0.1f, 0.0f,
         3.0 + g * (std::sin(10 * M_PI / 180) - 0.1 * std::cos(10 * M_PI / 180)) * kDt},
        {"backwards down a slope rising ahead", -3.0, 20.0, 0.1f, 0.0f,
         -3.0 - g * (std::sin(20 * M_PI / 180) - 0.1 * std::cos(20 * M_PI / 180)) * kDt},
        {"drag slows forwards", 10.0, 0.0, 0.0f, 0.01f, 10.0 - 0.01 * 100.0 * kDt},
        {"drag slows backwards", -10.0, 0.0, 0.0f, 0.01f, -10.0 + 0.01 * 100.0 * kDt},
        {"all three", 8.0, -5.0, 0.05f, 0.0025f,
         8.0 +
             (g * std::sin(5 * M_PI / 180) - 0.05 * g * std::cos(5 * M_PI / 180) - 0.0025 * 64.0) *
                 kDt},
        // From rest only down a slope too steep to hold, against friction.
        {"sets off downhill ahead", 0.0, -10.0, 0.05f, 0.0025f,
         g * (std::sin(10 * M_PI / 180) - 0.05 * std::cos(10 * M_PI / 180)) * kDt},
        {"sets off downhill behind", 0.0, 10.0, 0.05f, 0.0025f,
         -g * (std::sin(10 * M_PI / 180) - 0.05 * std::cos(10 * M_PI / 180)) * kDt},
        {"held by friction", 0.0, 2.0, 0.05f, 0.0025f, 0.0},
        // Friction ends a step at rest instead of turning the sled round.
        {"stops on the level", 0.001, 0.0, 0.05f, 0.0f, 0.0},
        {"stops backwards on the level", -0.001, 0.0, 0.05f, 0.0f, 0.0},
        {"stops going uphill", 0.01, 30.0, 0.05f, 0.0f, 0.0},
        {"stops going down a gentle slope", 0.001, -1.0, 0.05f, 0.0f, 0.0},
        {"no friction, no drag, level", 5.0, 0.0, 0.0f, 0.0f, 5.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RideSettings settings;
        settings.friction = c.friction;
        settings.drag = c.drag;
        // Friction and drag are floats while the expected values use doubles; the tolerance leaves
        // room for the gap between 0.05f and 0.05.
        EXPECT_NEAR(c.expected, NextSpeed(c.speed, At(c.degrees), settings), 1e-9);
    }
}

}  // namespace
