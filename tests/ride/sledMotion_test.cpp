// The contact laws alone, against their closed forms.
#include "ride/sledMotion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "ride/rideLaw.h"

using snowsled::Vec3d;

namespace {

constexpr double g = 9.81;
constexpr double dt = 1.0 / 120.0;

// The unit normal of the plane y = ax + bz.
Vec3d PlaneNormal(double a, double b) {
    return snowsled::Normalized(Vec3d{-a, 1.0, -b});
}

void ExpectNear(Vec3d expected, Vec3d actual, double tolerance) {
    EXPECT_NEAR(expected.x, actual.x, tolerance);
    EXPECT_NEAR(expected.y, actual.y, tolerance);
    EXPECT_NEAR(expected.z, actual.z, tolerance);
}

TEST(SledMotion, TheRunnersPointAlongTheHeadingsPlanInTheGroundsPlane) {
    const struct {
        double a, b;  // ground y = a x + b z
        double heading;
    } cases[] = {{0.0, 0.0, 0.0},   {0.3, 0.0, 0.0},     {0.0, -0.2, 0.0},
                 {0.4, 0.25, 30.0}, {-0.5, 0.7, -135.0}, {1.5, -2.0, 200.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.heading);
        const Vec3d n = PlaneNormal(c.a, c.b);
        const snowsled::Runners r = snowsled::RunnersOn(n, c.heading);
        const Vec3d forward = snowsled::Forward(c.heading);
        // In the plane, unit, at right angles, `across` to the left.
        EXPECT_NEAR(0.0, Dot(r.along, n), 1e-12);
        EXPECT_NEAR(0.0, Dot(r.across, n), 1e-12);
        EXPECT_NEAR(0.0, Dot(r.along, r.across), 1e-12);
        EXPECT_NEAR(1.0, Length(r.along), 1e-12);
        EXPECT_NEAR(1.0, Length(r.across), 1e-12);
        EXPECT_GT(Dot(Cross(r.along, r.across), n), 0.0);
        // Seen from above, `along` is the heading; it climbs by the rise.
        const double level = std::hypot(r.along.x, r.along.z);
        EXPECT_NEAR(forward.x, r.along.x / level, 1e-12);
        EXPECT_NEAR(forward.z, r.along.z / level, 1e-12);
        EXPECT_NEAR(c.a * forward.x + c.b * forward.z, r.along.y / level, 1e-12);
    }
}

TEST(SledMotion, TheGroundTakesTheSpeedIntoItAwayAndTheRunnersFrictionsActOnTheirOwnComponents) {
    // Level ground, facing -z: along is -z, across is -x.
    const Vec3d up{0.0, 1.0, 0.0};
    const snowsled::Runners level = snowsled::RunnersOn(up, 0.0);
    const struct {
        const char* what;
        Vec3d velocity;
        double friction, grip;
        Vec3d expected;
        bool pressed;
    } cases[] = {
        {"into the ground, no friction", {1.0, -2.0, -3.0}, 0.0, 0.0, {1.0, 0.0, -3.0}, true},
        // j = 2: along falls by 0.1 * 2, across by 0.3 * 2.
        {"both frictions", {1.0, -2.0, -3.0}, 0.1, 0.3, {0.4, 0.0, -2.8}, true},
        {"along stops, never past zero", {0.0, -2.0, -0.1}, 0.1, 0.3, {0.0, 0.0, 0.0}, true},
        {"across stops, never past zero", {-0.5, -2.0, 0.0}, 0.1, 0.3, {0.0, 0.0, 0.0}, true},
        {"backwards: friction against the motion",
         {0.0, -1.0, 2.0},
         0.5,
         0.0,
         {0.0, 0.0, 1.5},
         true},
        {"away from the ground: no impulse", {1.0, 0.5, -3.0}, 0.5, 0.5, {1.0, 0.5, -3.0}, false},
        {"along the ground: no impulse", {1.0, 0.0, -3.0}, 0.5, 0.5, {1.0, 0.0, -3.0}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const snowsled::GroundAnswer a =
            snowsled::RespondToGround(c.velocity, up, level, c.friction, c.grip);
        ExpectNear(c.expected, a.velocity, 1e-12);
        EXPECT_EQ(c.pressed, a.pressed);
    }
}

TEST(SledMotion, OnASlopeTheImpulseIsTheSpeedIntoTheGroundAndTheFrictionIsMuTimesIt) {
    const Vec3d n = PlaneNormal(0.2, -0.3);
    const snowsled::Runners r = snowsled::RunnersOn(n, 20.0);
    const double along = 4.0, across = -1.5, into = -0.8;
    const Vec3d v = along * r.along + across * r.across + into * n;
    const snowsled::GroundAnswer a = snowsled::RespondToGround(v, n, r, 0.05, 0.35);
    EXPECT_NEAR(along - 0.05 * 0.8, Dot(a.velocity, r.along), 1e-12);
    EXPECT_NEAR(across + 0.35 * 0.8, Dot(a.velocity, r.across), 1e-12);
    EXPECT_NEAR(0.0, Dot(a.velocity, n), 1e-12);
}

TEST(SledMotion, ASledAtRestHoldsWhileEachSlopeIsNoSteeperThanItsFriction) {
    // Tangents, not sines: a slope whose tangent is 0.36 and sine 0.339 is
    // too steep for a friction of 0.35.
    const struct {
        const char* what;
        double a, b;  // ground y = a x + b z; the sled faces -z, its left is -x
        double friction, grip;
        bool holds;
    } cases[] = {
        {"level, no friction", 0.0, 0.0, 0.0, 0.0, true},
        {"along, tangent below", 0.0, -0.34, 0.35, 0.0, true},
        {"along, tangent above, sine below", 0.0, -0.36, 0.35, 0.0, false},
        {"along, downhill ahead", 0.0, 0.36, 0.35, 0.0, false},
        {"across, tangent below the grip", 0.34, 0.0, 0.0, 0.35, true},
        {"across, tangent above the grip, sine below", 0.36, 0.0, 0.0, 0.35, false},
        {"across, falling to the other side", -0.36, 0.0, 0.0, 0.35, false},
        {"across, held by the grip, not the friction", 0.3, 0.0, 0.05, 0.35, true},
        {"along, held by the friction, not the grip", 0.0, 0.3, 0.35, 0.05, true},
        {"both below", 0.2, 0.04, 0.05, 0.35, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Vec3d n = PlaneNormal(c.a, c.b);
        EXPECT_EQ(c.holds,
                  snowsled::HoldsAtRest(n, snowsled::RunnersOn(n, 0.0), c.friction, c.grip));
    }
}

TEST(SledMotion, GravityAndDragActOverOneStep) {
    const Vec3d v{3.0, -4.0, 0.0};
    ExpectNear({3.0, -4.0 - g * dt, 0.0}, snowsled::Accelerate(v, 0.0), 1e-15);
    // |v| = 5: drag 0.01 takes 0.01 * 5 * v a second.
    ExpectNear({3.0 - 0.15 * dt, -4.0 + (0.2 - g) * dt, 0.0}, snowsled::Accelerate(v, 0.01), 1e-15);
}

TEST(SledMotion, ATreeTakesTheSpeedIntoItAndItsBarkAShareOfTheRest) {
    const double mu = snowsled::kTreeFriction;
    const double c = std::cos(M_PI / 3), s = std::sin(M_PI / 3);
    const struct {
        const char* what;
        Vec3d velocity;
        Vec3d away;
        Vec3d expected;
    } cases[] = {
        {"head-on: stops", {0.0, -1.0, -8.0}, {0.0, 0.0, 1.0}, {0.0, -1.0, 0.0}},
        // 60 degrees off head-on at 10 m/s: 5 into the tree, 8.66 along it.
        {"glancing",
         {0.0, 0.0, -10.0},
         {s, 0.0, c},
         {(10 * s - mu * 5) * c, 0.0, -(10 * s - mu * 5) * s}},
        {"grazing keeps nearly all", {0.0, 0.0, -10.0}, {1.0, 0.0, 0.0}, {0.0, 0.0, -10.0}},
        {"moving away: kept", {0.5, 0.0, -10.0}, {1.0, 0.0, 0.0}, {0.5, 0.0, -10.0}},
        // 1 m/s into it, 0.1 along it: the bark stops the 0.1, no more.
        {"the bark never turns it round", {-0.1, 0.0, -1.0}, {0.0, 0.0, 1.0}, {0.0, 0.0, 0.0}},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.what);
        ExpectNear(t.expected, snowsled::RespondToTree(t.velocity, snowsled::Normalized(t.away)),
                   1e-9);
    }
}

// A sled on the plane y = b z (falling towards -z), heading `heading`
// degrees left of the fall line, pressed by the slope against an upright
// wall along its right (downhill) side: the classic block on an incline
// against a wall. The wall's push A balances the pull of the slope towards
// it, the ground's N what is left of the weight; along the wall, gravity's
// pull is held by friction * N of the runners and kTreeFriction * A of the
// bark, or the sled slides at what is left.
TEST(SledMotion, PressedAgainstATreeAlongItsRunnersTheFrictionsOfGroundAndBarkHoldItOrItSlides) {
    const double b = 0.3, heading = 40.0;
    const double h = heading * M_PI / 180.0;
    const Vec3d n = PlaneNormal(0.0, b);
    const Vec3d left{-std::cos(h), 0.0, std::sin(h)};
    // Along the runners, down the plane.
    const Vec3d down = snowsled::Normalized({-std::sin(h), -b * std::cos(h), -std::cos(h)});
    const Vec3d weight{0.0, -g, 0.0};
    const Vec3d inPlane = weight - Dot(weight, n) * n;
    const double pull = Dot(inPlane, down);
    const double towardsWall = Length(inPlane - pull * down);
    const double c = Dot(n, left);
    const double wall = towardsWall / std::sqrt(1.0 - c * c);
    const double ground = -Dot(weight, n) - wall * c;
    const struct {
        const char* what;
        double friction;
        bool holds;
    } cases[] = {
        {"slides", 0.05, false},
        {"held by the runners and the bark", 0.25, true},
        {"held only with the bark's share", 0.185, true},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.what);
        // The bark's share matters in the third case alone.
        ASSERT_EQ(t.friction > 0.2, t.friction * ground >= pull);
        ASSERT_EQ(t.holds, t.friction * ground + snowsled::kTreeFriction * wall >= pull);
        // One step of gravity from rest.
        const snowsled::GroundAnswer a = snowsled::RespondToGroundAndTree(
            dt * weight, n, snowsled::RunnersOn(n, heading), t.friction, 0.35, left);
        EXPECT_TRUE(a.pressed);
        const double slide =
            std::max(0.0, pull - t.friction * ground - snowsled::kTreeFriction * wall);
        ExpectNear(dt * slide * down, a.velocity, 1e-12);
        if (t.holds) {
            EXPECT_EQ((Vec3d{0.0, 0.0, 0.0}), a.velocity);
        }
    }
}

TEST(SledMotion, AgainstATreeOnTheGroundTheSpeedIntoBothIsTakenAway) {
    const Vec3d up{0.0, 1.0, 0.0};
    const double mu = snowsled::kTreeFriction;
    const double c60 = std::cos(M_PI / 3), s60 = std::sin(M_PI / 3);
    const Vec3d fall = PlaneNormal(0.0, 0.15);  // falling towards -z
    const Vec3d still{0.0, 0.0, 0.0};
    const auto downhill = [&](double heading, double speed) {
        return speed * snowsled::RunnersOn(fall, heading).along;
    };
    const struct {
        const char* what;
        Vec3d velocity, normal;
        double heading;
        Vec3d away;
        double friction, grip;
        Vec3d expected;
        bool pressed;
    } cases[] = {
        // No speed is left along the tree, and none down into the ground.
        {"head-on down the fall line",
         downhill(0.0, 5.0) + dt * Vec3d{0.0, -g, 0.0},
         fall,
         0.0,
         {0.0, 0.0, 1.0},
         0.05,
         0.35,
         still,
         true},
        // What the slope leaves along the tree runs across the runners,
        // and the grip holds it.
        {"head-on, 10 degrees off the fall line", downhill(10.0, 0.001) + dt * Vec3d{0.0, -g, 0.0},
         fall, 10.0, -1.0 * snowsled::Forward(10.0), 0.05, 0.35, still, true},
        // On the level without friction: the bark's share alone, as in the air.
        {"glancing on the level",
         {0.0, -g * dt, -10.0},
         up,
         0.0,
         {s60, 0.0, c60},
         0.0,
         0.0,
         {(10 * s60 - mu * 5) * c60, 0.0, -(10 * s60 - mu * 5) * s60},
         true},
        // Along the runners, the ground's friction takes 0.1 * g dt too.
        {"along the tree on the level",
         {-1.0, -g * dt, -4.0},
         up,
         0.0,
         {1.0, 0.0, 0.0},
         0.1,
         0.35,
         {0.0, 0.0, -4.0 + 0.1 * g * dt + mu * 1.0},
         true},
        {"moving away from the tree: the ground's answer",
         {0.5, -1.0, -3.0},
         up,
         0.0,
         {1.0, 0.0, 0.0},
         0.1,
         0.3,
         {0.2, 0.0, -2.9},
         true},
        {"lifting off into the tree: the tree's answer",
         {0.0, 1.0, -8.0},
         up,
         0.0,
         {0.0, 0.0, 1.0},
         0.1,
         0.3,
         {0.0, 1.0, 0.0},
         false},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.what);
        const snowsled::GroundAnswer a = snowsled::RespondToGroundAndTree(
            t.velocity, t.normal, snowsled::RunnersOn(t.normal, t.heading), t.friction, t.grip,
            snowsled::Normalized(t.away));
        ExpectNear(t.expected, a.velocity, 1e-9);
        EXPECT_EQ(t.pressed, a.pressed);
        if (t.expected == still) {
            EXPECT_EQ(still, a.velocity);
        }
    }
}

TEST(SledMotion, NoStepGivesEnergy) {
    const Vec3d v{3.0, 0.0, -4.0};  // 12.5 J/kg of motion
    // Within the energy: kept.
    ExpectNear(v, snowsled::WithinEnergy(v, 1.0, 12.5 + g), 0.0);
    // Set 0.5 m higher than the energy allows: the climb is paid from the
    // speed, in its direction.
    const Vec3d slower = snowsled::WithinEnergy(v, 0.5, 12.5);
    EXPECT_NEAR(12.5 - g * 0.5, 0.5 * Dot(slower, slower), 1e-12);
    EXPECT_NEAR(0.0, slower.x * v.z - slower.z * v.x, 1e-12);
    // Higher than all of it: stopped.
    ExpectNear({0.0, 0.0, 0.0}, snowsled::WithinEnergy(v, 2.0, 12.5), 0.0);
}

}  // namespace
