// The riding sled as a body on the snow, against closed forms: a jump off a
// ramp, the take-off over a crest, a side slope, turns on level ground, the
// energy, a circular dip, trees, the hold at rest, and the plane's law.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ride/rideLaw.h"
#include "ride/ride_fixtures.h"
#include "ride/sledMotion.h"
#include "ride/sledRide.h"
#include "scene/sceneGraph.h"
#include "support/capture.h"

using ridetest::RideScene;
using ridetest::With;
using snowsled::SledState;
using snowsled::Vec3d;

namespace {

constexpr double g = 9.81;
constexpr double dt = 1.0 / 120.0;
constexpr double kDegrees = M_PI / 180.0;
// The box sled's bottom lies this far below its origin.
constexpr double kBottom = 0.2;
// The turn rate in radians per second.
const double omega = snowsled::kTurnRate * kDegrees;

// The ground y = height(x, z) over [x0, x1] x [z0, z1] in cells of nx by nz,
// in the model frame the program stands up.
std::vector<Triangle> Heightfield(const scenetest::Height& height, float x0, float x1, int nx,
                                  float z0, float z1, int nz) {
    std::vector<Triangle> t;
    auto corner = [&](float x, float z) { return Vertex{x, z, -height(x, z)}; };
    for (int i = 0; i < nx; ++i) {
        for (int j = 0; j < nz; ++j) {
            const float xa = x0 + (x1 - x0) * i / nx, xb = x0 + (x1 - x0) * (i + 1) / nx;
            const float za = z0 + (z1 - z0) * j / nz, zb = z0 + (z1 - z0) * (j + 1) / nz;
            scenetest::AddQuad(&t, corner(xa, za), corner(xb, za), corner(xb, zb), corner(xa, zb));
        }
    }
    return t;
}

RideSettings Settings(float friction, float drag, float grip) {
    RideSettings s = With(friction, drag);
    s.grip = grip;
    return s;
}

// Steps one at a time until the sled rests or `steps` have run; the state
// after each, and what was printed.
struct Steps {
    std::vector<SledState> states;
    // How steeply the drawn sled's front (its own -z) climbs, in degrees.
    std::vector<double> climbs;
    std::string out, err;
};

Steps Ride(SledRide& ride, SceneGraph& graph, int steps) {
    Steps run;
    run.err = CaptureStderr([&] {
        run.out = CaptureStdout([&] {
            for (int i = 0; i < steps && ride.Advance(graph, 1) == 1; ++i) {
                run.states.push_back(ride.State());
                const float(*m)[4] = graph.nodes[1]->transformation;
                run.climbs.push_back(std::atan2(-m[1][2], std::hypot(m[0][2], m[2][2])) / kDegrees);
            }
        });
    });
    return run;
}

// A sled released where it stands, at rest: the pushes cancel and the hold
// is gone.
void Release(SledRide& ride) {
    ride.Push(kPushSpeed);
    ride.Push(-kPushSpeed);
}

void PushTo(SledRide& ride, int metresPerSecond) {
    for (int i = 0; i < metresPerSecond; ++i) {
        ride.Push(kPushSpeed);
    }
}

double LevelSpeed(Vec3d v) {
    return std::hypot(v.x, v.z);
}

// --- a jump off a ramp ---------------------------------------------------------

// A ramp rising at `slope` towards -z to a lip at height `lip` at z = kLip,
// beyond it a drop within one cell to level ground at height 0.
constexpr float kLip = -3.03f;
constexpr float kCell = 0.125f;
scenetest::Height Ramp(double slope, double lip) {
    return [=](float, float z) {
        return z > kLip - kCell / 2 ? static_cast<float>(lip - slope * (z - kLip)) : 0.0f;
    };
}
RideScene RampScene(double slope, double lip) {
    return RideScene(Heightfield(Ramp(slope, lip), -2.13f, 1.87f, 4, -15.03f, 2.97f, 144),
                     Ramp(slope, lip));
}

TEST(SledJump, OffALipTheRangeIsTheProjectilesAndInTheAirOnlyGravityActs) {
    const struct {
        double degrees, lip;
        int speed;
    } cases[] = {{20.0, 2.0, 8}, {10.0, 1.0, 9}, {30.0, 1.5, 10}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.degrees);
        RideScene scene = RampScene(std::tan(c.degrees * kDegrees), c.lip);
        SledRide ride = scene.Ride(Settings(0.0f, 0.0f, snowsled::kDefaultGrip));
        PushTo(ride, c.speed);
        const Steps run = Ride(ride, scene.graph, 600);
        // Only the far edge of the landing ground stops it.
        EXPECT_EQ("Error: Sled has left terrain\n", run.out);
        EXPECT_LT(run.states.back().position.z, -14.0);
        const auto takeOff = std::find_if(run.states.begin(), run.states.end(),
                                          [](const SledState& s) { return s.airborne; });
        ASSERT_NE(run.states.end(), takeOff);
        const auto landing =
            std::find_if(takeOff, run.states.end(), [](const SledState& s) { return !s.airborne; });
        ASSERT_NE(run.states.end(), landing);
        // It leaves at the lip, along the ramp.
        const Vec3d v0 = takeOff->velocity;
        EXPECT_NEAR(kLip, takeOff->position.z, Length(v0) * dt);
        EXPECT_NEAR(c.degrees, std::atan2(v0.y, LevelSpeed(v0)) / kDegrees, 1e-4);
        // In the air: the vertical speed falls at g, the level velocity
        // holds, the apex is (v0 sin a)^2 / 2g above the lip (semi-implicit
        // Euler's path lags by v dt / 2). It is drawn as its runners lay on
        // the ramp: its front climbs at the ramp's angle.
        for (auto k = takeOff - run.states.begin(); k < landing - run.states.begin(); ++k) {
            EXPECT_NEAR(c.degrees, run.climbs[k], 0.01) << "step " << k;
        }
        double apex = 0.0;
        for (auto s = takeOff + 1; s != landing; ++s) {
            EXPECT_NEAR(-g * dt, s->velocity.y - (s - 1)->velocity.y, 1e-12);
            EXPECT_EQ((s - 1)->velocity.x, s->velocity.x);
            EXPECT_EQ((s - 1)->velocity.z, s->velocity.z);
            apex = std::max(apex, s->position.y - kBottom - c.lip);
        }
        EXPECT_NEAR(v0.y * v0.y / (2 * g), apex, v0.y * dt);
        // The range from the lip, to where the bottom comes down to the
        // ground within the landing step.
        const SledState& last = *(landing - 1);
        const double fall = (last.velocity.y - g * dt) * dt;
        const double share = (last.position.y - kBottom) / -fall;
        const double landedZ = last.position.z + share * last.velocity.z * dt;
        const double a = c.degrees * kDegrees;
        const double speed = Length(v0);
        const double range =
            speed * std::cos(a) *
            (speed * std::sin(a) +
             std::sqrt(speed * speed * std::sin(a) * std::sin(a) + 2 * g * c.lip)) /
            g;
        EXPECT_NEAR(range, kLip - landedZ, 0.02 * range);
        // Landed, it slides on along the ground.
        EXPECT_NEAR(kBottom, landing->position.y, 1e-5);
    }
}

// --- over a crest ----------------------------------------------------------------

// A round crest of radius R along x through z = 0, its top at height 0,
// continued by its tangent planes beyond 60 degrees.
constexpr double kCrestRadius = 10.0;
double CrestHeight(double z) {
    const double edge = kCrestRadius * std::sin(60 * kDegrees);
    if (std::fabs(z) <= edge) {
        return std::sqrt(kCrestRadius * kCrestRadius - z * z) - kCrestRadius;
    }
    return kCrestRadius * (std::cos(60 * kDegrees) - 1) -
           std::tan(60 * kDegrees) * (std::fabs(z) - edge);
}

TEST(SledOverACrest, StaysDownBelowTheRootOfGRAndLeavesWhereTheGroundCanNoLongerHoldIt) {
    const auto crest = [](float, float z) { return static_cast<float>(CrestHeight(z)); };
    const double critical = std::sqrt(g * kCrestRadius);
    for (const double share : {0.5, 0.7, 0.9, 1.1}) {
        SCOPED_TRACE(share);
        RideScene scene(Heightfield(crest, -1.13f, 0.87f, 2, -9.53f, 2.47f, 600), crest);
        SledRide ride = scene.Ride(Settings(0.0f, 0.0f, snowsled::kDefaultGrip));
        // The pushes give share * sqrt(g R) at the top.
        const double v0 = share * critical;
        ride.Push(v0);
        const Steps run = Ride(ride, scene.graph, 240);
        // Down the far side the ground falls away ever steeper; where the
        // sled's bottom first stands a millimetre clear of it, the angle
        // from the top. (The triangles' kinks lift it by a fraction of that
        // now and then.)
        double leftAt = -1.0;
        for (const SledState& s : run.states) {
            const double clear = s.position.y - kBottom - CrestHeight(s.position.z);
            if (clear > 1e-3) {
                leftAt = std::asin(-s.position.z / kCrestRadius) / kDegrees;
                break;
            }
        }
        ASSERT_GT(leftAt, -1.0);
        if (share < 1.0) {
            // Held while v^2 / R <= g cos: with v^2 = v0^2 + 2 g R (1 - cos),
            // up to cos = (v0^2 / gR + 2) / 3. A millimetre clear within 3
            // degrees beyond.
            const double expected = std::acos((share * share + 2.0) / 3.0) / kDegrees;
            EXPECT_GT(leftAt, expected - 0.5);
            EXPECT_LT(leftAt, expected + 3.0);
        } else {
            // A millimetre clear within 0.04 s at (v0^2 / R - g) = 0.21 g.
            EXPECT_LT(leftAt, 2.5);
        }
    }
}

// --- across a slope ------------------------------------------------------------

TEST(SledAcrossASlope, HoldsWhileTheTangentIsWithinTheGripAndBeyondSlipsAtTheClosedForm) {
    const float grip = 0.35f;
    const struct {
        double tangent;
        bool holds;
    } slopes[] = {{0.30, true}, {0.34, true}, {0.36, false}, {0.6, false}, {-0.5, false}};
    for (const auto& c : slopes) {
        for (const int speed : {0, 3}) {
            SCOPED_TRACE(testing::Message() << "tan " << c.tangent << ", " << speed << " m/s");
            // The ground falls towards -x (to the sled's left) for a
            // positive tangent.
            const auto side = [&](float x, float) { return static_cast<float>(c.tangent * x); };
            RideScene scene(Heightfield(side, -12.13f, 11.87f, 24, -20.11f, 3.89f, 24), side);
            SledRide ride = scene.Ride(Settings(0.0f, 0.0f, grip));
            Release(ride);
            PushTo(ride, speed);
            const Steps run = Ride(ride, scene.graph, 240);
            const Vec3d n = snowsled::Normalized(Vec3d{-c.tangent, 1.0, 0.0});
            const snowsled::Runners r = snowsled::RunnersOn(n, 0.0);
            // (The terrain's quarter turn in float tilts it by 4e-8.)
            if (c.holds) {
                EXPECT_NEAR(0.0f, scene.X(), 1e-6f);
                for (const SledState& s : run.states) {
                    EXPECT_NEAR(0.0, Dot(s.velocity, r.across), 1e-6);
                    EXPECT_NEAR(speed, Dot(s.velocity, r.along), 1e-6);
                }
                EXPECT_EQ(speed == 0, ride.AtRest());
                continue;
            }
            ASSERT_EQ(240u, run.states.size());
            const double phi = std::atan(std::fabs(c.tangent));
            const double slip = g * (std::sin(phi) - grip * std::cos(phi));
            const double t = 240 * dt;
            const SledState& end = run.states.back();
            EXPECT_NEAR(slip * t, std::fabs(Dot(end.velocity, r.across)), 0.005 * slip * t);
            EXPECT_NEAR(speed, Dot(end.velocity, r.along), 1e-6);
            // Downhill, half a t^2 over the ground.
            const double across = std::fabs(end.position.x) / std::cos(phi);
            EXPECT_NEAR(0.5 * slip * t * t, across, 0.01 * 0.5 * slip * t * t);
            EXPECT_LT(end.position.x * c.tangent, 0.0);
        }
    }
}

// --- turns on level ground --------------------------------------------------------

RideScene LevelScene() {
    const auto level = [](float, float) { return 0.0f; };
    return RideScene(Heightfield(level, -30.37f, 29.63f, 20, -30.11f, 29.89f, 20), level);
}

TEST(SledTurningOnTheLevel, WithinTheGripTheRunnersCarveACircleOfRadiusVOverOmega) {
    RideScene scene = LevelScene();
    const float grip = snowsled::kDefaultGrip;
    SledRide ride = scene.Ride(Settings(0.0f, 0.0f, grip));
    const double v = 2.0;
    ASSERT_LE(v * omega, grip * g);
    ride.Push(v);
    ride.SetTurning(1);
    const Steps run = Ride(ride, scene.graph, 120);
    ASSERT_EQ(120u, run.states.size());
    // Turning left from facing -z: the centre lies to the left, at -x.
    const double radius = v / omega;
    for (std::size_t k = 0; k < run.states.size(); ++k) {
        const SledState& s = run.states[k];
        SCOPED_TRACE(k);
        EXPECT_NEAR(radius, std::hypot(s.position.x + radius, s.position.z), 0.01 * radius);
        // The runners take the sideways speed away at every step; the speed
        // loses the cosine of each step's turn, O(dt). (The terrain's
        // quarter turn in float tilts it by 4e-8.)
        const snowsled::Runners r = snowsled::RunnersOn({0.0, 1.0, 0.0}, s.heading);
        EXPECT_NEAR(0.0, snowsled::Dot(s.velocity, r.across), 1e-6);
        EXPECT_NEAR(v * std::pow(std::cos(omega * dt), k + 1), Length(s.velocity), 1e-6);
        EXPECT_NEAR(snowsled::kTurnRate * (k + 1) * dt, s.heading, 1e-9);
    }
}

TEST(SledTurningOnTheLevel, BeyondTheGripItSkidsAndThePathBendsAtMostByGripGOverVSquared) {
    RideScene scene = LevelScene();
    const float grip = snowsled::kDefaultGrip;
    SledRide ride = scene.Ride(Settings(0.0f, 0.0f, grip));
    ride.Push(10.0);
    ride.SetTurning(1);
    const Steps run = Ride(ride, scene.graph, 30);
    ASSERT_EQ(30u, run.states.size());
    for (std::size_t k = 1; k < run.states.size(); ++k) {
        SCOPED_TRACE(k);
        const Vec3d a = run.states[k - 1].velocity, b = run.states[k].velocity;
        const double bend = std::atan2(a.z * b.x - a.x * b.z, Dot(a, b));
        const double curvature = bend / (LevelSpeed(b) * dt);
        const double most = grip * g / Dot(b, b);
        // The path bends left, by grip g cos(a) / v^2 with a the angle
        // between the heading and the motion: at most grip g / v^2, and
        // nearly that while the angle is small.
        const double slip = std::acos(Dot(a, snowsled::Forward(run.states[k].heading)) / Length(a));
        EXPECT_LE(curvature, most * (1 + 1e-3));
        EXPECT_NEAR(most * std::cos(slip), curvature, 0.02 * most);
        EXPECT_GT(slip, 0.0);
    }
    const Vec3d first = run.states[0].velocity;
    const double bend = std::atan2(-first.x, -first.z);
    EXPECT_NEAR(grip * g / 100.0, bend / (Length(first) * dt), 0.01 * grip * g / 100.0);
}

TEST(SledTurningOnTheLevel, AnInstantQuarterTurnStopsTheSledInVSquaredOverTwoGripGNeverBackwards) {
    for (const float grip : {0.2f, 0.35f, 0.6f}) {
        for (const double v : {3.0, 8.0}) {
            SCOPED_TRACE(testing::Message() << "grip " << grip << ", " << v << " m/s");
            RideScene scene = LevelScene();
            // A little friction along the runners, which now point across the
            // motion, lets the sled rest on ground that the terrain's quarter
            // turn in float tilts by 4e-8.
            SledRide ride = scene.Ride(Settings(0.01f, 0.0f, grip));
            ride.Push(v);
            ASSERT_EQ(1, ride.Advance(scene.graph, 1));
            const Vec3d start = ride.State().position;
            ASSERT_TRUE(ride.Turn(scene.graph, 90.0f));
            const Steps run = Ride(ride, scene.graph, 1200);
            ASSERT_TRUE(ride.AtRest());
            // Along its old way, -z, never back.
            for (const SledState& s : run.states) {
                EXPECT_LE(s.velocity.z, 0.0);
                EXPECT_NEAR(start.x, s.position.x, 1e-6);
            }
            EXPECT_NEAR(v * v / (2 * grip * g), start.z - ride.State().position.z, v * dt);
        }
    }
}

// --- energy --------------------------------------------------------------------------

double EnergyOf(const SledState& s) {
    return snowsled::Energy(s.velocity, s.position.y);
}

TEST(SledEnergy, WithoutPushesTheEnergyNeverRises) {
    const auto bumpy = [](float x, float z) {
        return 0.12f * z + 0.25f * std::sin(0.9f * x) * std::cos(0.6f * z);
    };
    struct Case {
        const char* what;
        std::function<RideScene()> scene;
        RideSettings settings;
        int speed;
        int turning;
    };
    const Case cases[] = {
        {"bumpy hill", [&] { return RideScene(bumpy, -20.37f, -35.89f, 1.0f, 40); }, RideSettings(),
         2, 0},
        {"bumpy hill, no friction, no drag, turning",
         [&] { return RideScene(bumpy, -20.37f, -35.89f, 1.0f, 40); }, Settings(0, 0, 0.35f), 3, 1},
        {"over a ramp and down", [] { return RampScene(0.4, 1.5); }, RideSettings(), 9, 0},
        {"over a ramp, no friction", [] { return RampScene(0.4, 1.5); }, Settings(0, 0, 0.35f), 9,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RideScene scene = c.scene();
        SledRide ride = scene.Ride(c.settings);
        PushTo(ride, c.speed);
        ride.SetTurning(c.turning);
        const Steps run = Ride(ride, scene.graph, 600);
        ASSERT_GT(run.states.size(), 100u);
        for (std::size_t k = 1; k < run.states.size(); ++k) {
            ASSERT_LE(EnergyOf(run.states[k]), EnergyOf(run.states[k - 1]) + 1e-9) << "step " << k;
        }
    }
}

TEST(SledEnergy,
     WithoutFrictionOrDragItIsKeptToOrderDtAndALandingCostsHalfTheSquaredSpeedIntoTheGround) {
    // Rolling ground, finely cut: the motion on the ground keeps its energy
    // but for semi-implicit Euler's O(dt) and the triangles' small kinks.
    const auto rolling = [](float x, float z) {
        return 0.15f * z + 0.4f * std::sin(0.3f * z) + 0.2f * std::cos(0.25f * x);
    };
    RideScene hill(Heightfield(rolling, -6.13f, 5.87f, 48, -40.07f, 1.93f, 840), rolling);
    SledRide ride = hill.Ride(Settings(0.0f, 0.0f, 0.35f));
    ride.Push(2.0);
    const Steps run = Ride(ride, hill.graph, 600);
    ASSERT_EQ(600u, run.states.size());
    const double start = EnergyOf(run.states.front());
    const double drop = run.states.front().position.y - run.states.back().position.y;
    ASSERT_GT(drop, 2.0);
    for (const SledState& s : run.states) {
        ASSERT_FALSE(s.airborne);
        EXPECT_NEAR(start, EnergyOf(s), 0.005 * g * drop);
    }

    // Off a lip onto level ground: the landing step takes the speed into the
    // ground, less what setting the sled on it (no more than a step's fall
    // below the ground) pays back.
    RideScene ramp = RampScene(0.4, 1.5);
    SledRide jump = ramp.Ride(Settings(0.0f, 0.0f, 0.35f));
    PushTo(jump, 9);
    const Steps flight = Ride(jump, ramp.graph, 600);
    const auto firstAir = std::find_if(flight.states.begin(), flight.states.end(),
                                       [](const SledState& s) { return s.airborne; });
    const auto landing =
        std::find_if(firstAir, flight.states.end(), [](const SledState& s) { return !s.airborne; });
    ASSERT_NE(flight.states.end(), landing);
    const SledState& before = *(landing - 1);
    const double into = before.velocity.y - g * dt;  // level ground: n = (0, 1, 0)
    const double lost = EnergyOf(before) - EnergyOf(*landing);
    EXPECT_NEAR(0.5 * into * into, lost, g * std::fabs(into) * dt + 0.5 * g * g * dt * dt);
    EXPECT_GT(lost, 0.3 * 0.5 * into * into);
    EXPECT_NEAR(0.0, landing->velocity.y, 1e-6);
}

// --- a circular dip -----------------------------------------------------------------

constexpr double kDipRadius = 5.0;
constexpr double kDipBottom = -6.0;
double DipHeight(double z) {
    const double edge = kDipRadius * std::sin(50 * kDegrees);
    const double d = z - kDipBottom;
    if (std::fabs(d) <= edge) {
        return kDipRadius - std::sqrt(kDipRadius * kDipRadius - d * d);
    }
    return kDipRadius * (1 - std::cos(50 * kDegrees)) +
           std::tan(50 * kDegrees) * (std::fabs(d) - edge);
}

TEST(SledInADip, TheFrictionAtTheBottomIsMuTimesGPlusVSquaredOverR) {
    const auto dip = [](float, float z) { return static_cast<float>(DipHeight(z)); };
    for (const float mu : {0.05f, 0.1f}) {
        SCOPED_TRACE(mu);
        RideScene scene(Heightfield(dip, -1.13f, 0.87f, 2, -12.01f, 1.99f, 700), dip);
        SledRide ride = scene.Ride(Settings(mu, 0.0f, 0.35f));
        Release(ride);
        const Steps run = Ride(ride, scene.graph, 600);
        // Steps within 0.25 m of the bottom: the speed's loss less the
        // slope's pull there is the friction.
        double friction = 0.0, expected = 0.0;
        int steps = 0;
        for (std::size_t k = 1; k < run.states.size(); ++k) {
            const SledState& a = run.states[k - 1];
            const SledState& b = run.states[k];
            const double mid = 0.5 * (a.position.z + b.position.z) - kDipBottom;
            if (std::fabs(mid) > 0.25 || b.velocity.z >= 0.0) {
                continue;
            }
            // Uphill along the motion (-z) for mid < 0.
            const double sine = -mid / kDipRadius;
            const double v = 0.5 * (Length(a.velocity) + Length(b.velocity));
            friction += (Length(a.velocity) - Length(b.velocity)) / dt - g * sine;
            expected += mu * (g * std::sqrt(1 - sine * sine) + v * v / kDipRadius);
            ++steps;
        }
        ASSERT_GT(steps, 4);
        EXPECT_NEAR(expected / steps, friction / steps, 0.03 * expected / steps);
        // Much more than on flat ground at this speed.
        EXPECT_GT(friction / steps, 1.4 * mu * g);
    }
}

// --- trees ---------------------------------------------------------------------------

// A round trunk, 16 sides of radius 0.15, from y = -0.75 to 1.25 about its
// origin, as the loader stands scenery.
std::vector<Triangle> Trunk() {
    std::vector<Triangle> t;
    const int sides = 16;
    for (int i = 0; i < sides; ++i) {
        const double a = 2 * M_PI * i / sides, b = 2 * M_PI * (i + 1) / sides;
        const Vertex p{float(0.15 * std::cos(a)), -0.75f, float(0.15 * std::sin(a))};
        const Vertex q{float(0.15 * std::cos(b)), -0.75f, float(0.15 * std::sin(b))};
        const Vertex pt{p.x, 1.25f, p.z}, qt{q.x, 1.25f, q.z};
        scenetest::AddQuad(&t, p, q, qt, pt);
        t.push_back(MakeTriangle({0, -0.75f, 0}, q, p));
        t.push_back(MakeTriangle({0, 1.25f, 0}, pt, qt));
    }
    return t;
}

bool Touches(SceneGraph& graph, int slot) {
    AABB* recorded = nullptr;
    return graph.nodes[1]->aabbTree->DetectCollision(graph.nodes[slot]->aabbTree,
                                                     graph.nodes[1]->transformation,
                                                     graph.nodes[slot]->transformation, &recorded);
}

TEST(SledAmongTrees, AGlancingHitKeepsPartOfTheSpeedAndAHeadOnHitStopsClear) {
    const struct {
        const char* what;
        float x;  // the trunk's, 3 m ahead; the sled's right side is at 0.3
        bool glancing;
    } cases[] = {
        {"grazing the right corner", 0.44f, true},
        {"on the right corner", 0.41f, true},
        {"head-on", 0.0f, false},
        {"nearly head-on", 0.06f, false},
    };
    const std::unique_ptr<Model> trunk = scenetest::LoadModel(Trunk());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RideScene scene = LevelScene();
        int slot = 0;
        CaptureStdout([&] {
            slot = scene.graph.AddModel(trunk.get());
            float place[4][4];
            CreateTranslateMatrix(c.x, 0.75f, -3.0f, place);
            scene.graph.MoveModel(slot, place);
        });
        SledRide ride = scene.Ride(RideSettings());
        PushTo(ride, 5);
        std::vector<double> speeds;
        bool everTouched = false;
        const std::string err = CaptureStderr([&] {
            while (ride.Advance(scene.graph, 1) == 1) {
                speeds.push_back(Length(ride.State().velocity));
                everTouched = everTouched || Touches(scene.graph, slot);
            }
        });
        EXPECT_EQ("Collision!\n", err);
        EXPECT_FALSE(everTouched);
        // The hit: the one step whose speed fell by more than friction.
        std::size_t hit = 1;
        while (hit < speeds.size() && speeds[hit - 1] - speeds[hit] < 0.1) {
            ++hit;
        }
        ASSERT_LT(hit, speeds.size());
        if (c.glancing) {
            EXPECT_GT(speeds[hit], 0.3 * speeds[hit - 1]);
            // On past the trunk, deflected away from it.
            EXPECT_LT(scene.Z(), -4.0f);
            EXPECT_LT(scene.X(), -0.01f);
        } else {
            EXPECT_EQ(0.0, speeds.back());
            EXPECT_GT(scene.Z() - ridetest::kSledHalfLength, -3.0f + 0.15f);
            EXPECT_LT(scene.Z() - ridetest::kSledHalfLength, -3.0f + 0.15f + 5 * dt);
            // Held there.
            EXPECT_EQ(0, ride.Advance(scene.graph, 120));
        }
    }
}

// Whether the drawn sled, moved `by` metres level towards the trunk's axis,
// would touch the trunk in `slot`: it stands against it.
bool Against(SceneGraph& graph, int slot, float by) {
    float moved[4][4];
    std::memcpy(moved, graph.nodes[1]->transformation, sizeof moved);
    const float(*trunk)[4] = graph.nodes[slot]->transformation;
    const float dx = trunk[0][3] - moved[0][3], dz = trunk[2][3] - moved[2][3];
    moved[0][3] += by * dx / std::hypot(dx, dz);
    moved[2][3] += by * dz / std::hypot(dx, dz);
    AABB* recorded = nullptr;
    return graph.nodes[1]->aabbTree->DetectCollision(graph.nodes[slot]->aabbTree, moved,
                                                     graph.nodes[slot]->transformation, &recorded);
}

TEST(SledAgainstATree, PressedByTheSlopeItComesToRestAgainstTheTrunkOrSlidesOffAlongIt) {
    // Pushed off at 1 m/s down a plane falling towards -z, `heading`
    // degrees left of the fall line, at a trunk 4 m ahead and `offset` to
    // the right of the sled's middle (its right side is at 0.3, the trunk's
    // radius 0.15). Against the trunk's side, the slope's pull along it is
    // held by the runners and the bark, or it is not: on the corner, the
    // trunk's side runs steeply across the slope and the sled slides round
    // it and on down.
    const struct {
        const char* what;
        float fall;
        double heading;
        double offset;
        bool rests;
    } cases[] = {
        {"head-on down the fall line", 0.15f, 0.0, 0.0, true},
        {"head-on, steeper", 0.3f, 0.0, 0.0, true},
        {"across the slope, the slope pressing it against the trunk", 0.15f, 30.0, 0.2, true},
        {"across the slope, steeper", 0.3f, 60.0, 0.2, true},
        {"near the corner: held", 0.15f, 0.0, 0.36, true},
        {"on the corner: slides off round the trunk", 0.15f, 0.0, 0.42, false},
        {"on the corner, steeper: slides off", 0.3f, 0.0, 0.38, false},
    };
    const std::unique_ptr<Model> trunk = scenetest::LoadModel(Trunk());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RideScene scene(ridetest::RisingAhead(-c.fall), -24.37f, -40.13f, 4.0f, 12);
        const Vec3d ahead = snowsled::Forward(c.heading);
        const Vec3d right{-ahead.z, 0.0, ahead.x};
        const Vec3d at = 4.0 * ahead + c.offset * right;
        int slot = 0;
        CaptureStdout([&] {
            slot = scene.graph.AddModel(trunk.get());
            float place[4][4];
            CreateTranslateMatrix(float(at.x), c.fall * float(at.z) + 0.75f, float(at.z), place);
            scene.graph.MoveModel(slot, place);
        });
        SledRide ride = scene.Ride(RideSettings());
        const std::string turns = CaptureStderr([&] {
            for (int i = 0; i < c.heading; ++i) {
                ASSERT_TRUE(ride.Turn(scene.graph, 1.0f));
            }
        });
        ASSERT_EQ("", turns);
        ride.Push(kPushSpeed);
        bool everTouched = false;
        const Steps run = [&] {
            Steps r;
            r.err = CaptureStderr([&] {
                r.out = CaptureStdout([&] {
                    for (int i = 0; i < ridetest::kLongRide && ride.Advance(scene.graph, 1) == 1;
                         ++i) {
                        r.states.push_back(ride.State());
                        everTouched = everTouched || Touches(scene.graph, slot);
                    }
                });
            });
            return r;
        }();
        // One hit, whatever comes after it, and never into the trunk.
        EXPECT_EQ("Collision!\n", run.err);
        EXPECT_FALSE(everTouched);
        ASSERT_TRUE(ride.AtRest());
        const Vec3d p = ride.State().position;
        const double past = Dot(Vec3d{p.x - at.x, 0.0, p.z - at.z}, ahead);
        if (c.rests) {
            // Within five seconds, against the trunk, short of it.
            EXPECT_LT(run.states.size(), 600u);
            EXPECT_EQ("", run.out);
            EXPECT_TRUE(Against(scene.graph, slot, 0.03f));
            EXPECT_LT(past, 0.0);
            // Quiet from then on.
            const Steps after = Ride(ride, scene.graph, 600);
            EXPECT_EQ(0u, after.states.size());
            EXPECT_EQ("", after.err + after.out);
        } else {
            // Round the trunk and on down to the terrain's edge.
            EXPECT_GT(past, 2.0);
            EXPECT_EQ("Error: Sled has left terrain\n", run.out);
        }
    }
}

TEST(SledAgainstATree, EachHitPrintsOnceAndAnotherTreeIsAHitOfItsOwn) {
    // Down a plane falling towards -z at 1 m/s, onto the corner of a trunk
    // 4 m ahead: the sled slides round it and on down, still moving towards
    // where it met it, then runs head-on into a second trunk below.
    RideScene scene(ridetest::RisingAhead(-0.15f), -24.37f, -40.13f, 4.0f, 12);
    const std::unique_ptr<Model> trunk = scenetest::LoadModel(Trunk());
    int below = 0;
    CaptureStdout([&] {
        for (const auto& [x, z] : {std::pair{0.42f, -4.0f}, std::pair{-0.145f, -12.0f}}) {
            below = scene.graph.AddModel(trunk.get());
            float place[4][4];
            CreateTranslateMatrix(x, 0.15f * z + 0.75f, z, place);
            scene.graph.MoveModel(below, place);
        }
    });
    SledRide ride = scene.Ride(RideSettings());
    ride.Push(kPushSpeed);
    const Steps run = Ride(ride, scene.graph, ridetest::kLongRide);
    EXPECT_EQ("Collision!\nCollision!\n", run.err);
    ASSERT_TRUE(ride.AtRest());
    EXPECT_TRUE(Against(scene.graph, below, 0.03f));
    // Backed away from it, and pushed at it again: a new hit.
    ride.Push(-2 * kPushSpeed);
    const Steps back = Ride(ride, scene.graph, 60);
    EXPECT_EQ("", back.err);
    EXPECT_FALSE(Against(scene.graph, below, 0.03f));
    ride.Push(2 * kPushSpeed);
    const Steps again = Ride(ride, scene.graph, ridetest::kLongRide);
    EXPECT_EQ("Collision!\n", again.err);
    EXPECT_TRUE(ride.AtRest());
    // Pushed into it while it stands against it: the same hit, no more.
    ride.Push(kPushSpeed);
    const Steps pressed = Ride(ride, scene.graph, ridetest::kLongRide);
    EXPECT_EQ("", pressed.err);
    EXPECT_TRUE(ride.AtRest());
}

// --- the hold at rest, and the plane's law ---------------------------------------------

TEST(SledAtRest, HoldsByTangentsNotSines) {
    // Down the slope ahead (friction) or across it (grip), with the other
    // set too low to hold anything.
    const struct {
        const char* what;
        double tangent;
        bool across;
        bool holds;
    } cases[] = {
        {"ahead, tangent 0.34", 0.34, false, true},
        {"ahead, tangent 0.36, sine 0.339", 0.36, false, false},
        {"across, tangent 0.34", 0.34, true, true},
        {"across, tangent 0.36, sine 0.339", 0.36, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto ground = [&](float x, float z) {
            return static_cast<float>(c.across ? c.tangent * x : c.tangent * z);
        };
        RideScene scene(Heightfield(ground, -12.13f, 11.87f, 24, -20.11f, 3.89f, 24), ground);
        SledRide ride =
            scene.Ride(c.across ? Settings(0.01f, 0.0f, 0.35f) : Settings(0.35f, 0.0f, 0.01f));
        Release(ride);
        const Steps run = Ride(ride, scene.graph, 120);
        EXPECT_EQ(c.holds, ride.AtRest());
        EXPECT_EQ(c.holds ? 1u : 120u, run.states.size());
    }
}

TEST(SledOnAPlane, DownTheFallLineEachStepIsTheSlidingBlocksLaw) {
    const struct {
        float rise;
        float friction, drag;
    } cases[] = {{-0.2f, 0.05f, 0.05f}, {-0.1f, 0.05f, 0.0025f}, {0.0f, 0.1f, 0.01f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rise);
        RideScene scene(ridetest::RisingAhead(c.rise), -24.37f, -23.89f, 4.0f, 12);
        const RideSettings settings = With(c.friction, c.drag);
        SledRide ride = scene.Ride(settings);
        ride.Push(3.0);
        const Slope slope = SlopeOfRise(c.rise, 1.0);
        std::vector<double> speeds{ride.Speed()};
        std::vector<float> xs;
        const std::string out = CaptureStdout([&] {
            while (ride.Advance(scene.graph, 1) == 1) {
                speeds.push_back(ride.Speed());
                xs.push_back(scene.X());
            }
        });
        ASSERT_GT(speeds.size(), 60u) << out;
        // Down to the far edge, whose step is taken back, or to rest on the
        // level.
        if (!out.empty()) {
            EXPECT_EQ("Error: Sled has left terrain\n", out);
            speeds.pop_back();
        }
        for (std::size_t k = 1; k < speeds.size(); ++k) {
            // (The terrain's corners are floats.)
            ASSERT_NEAR(NextSpeed(speeds[k - 1], slope, settings), speeds[k], 1e-7) << "step " << k;
            EXPECT_EQ(0.0f, xs[k - 1]);
        }
    }
}

TEST(SledOnSharedEdges, TheRideFindsTheGroundWhereThePlacementsProbeIsTurnedAway) {
    // Grid lines through x = 0, where the sled's middle probes run: the
    // placement's strict probe turns these lines away at a node's cube edge
    // and cannot even set the sled down at the start.
    std::unique_ptr<Model> terrain = scenetest::LoadModel(
        scenetest::TerrainMesh(ridetest::RisingAhead(-0.1f), -16.0f, -24.0f, 1.0f, 32));
    std::unique_ptr<Model> sled = scenetest::LoadModel(scenetest::BoxMesh(
        {-0.3f, -0.2f, -ridetest::kSledHalfLength}, {0.3f, 0.2f, ridetest::kSledHalfLength}));
    SceneGraph graph;
    const std::string start = CaptureStdout([&] {
        graph.AddTerrain(terrain.get());
        scenetest::StandTerrainUp(&graph);
        graph.AddSled(sled.get());
    });
    ASSERT_EQ("Adding terrain\nError: Sled has left terrain\nadding sled and dummy sled\n", start);
    SledRide ride(RideSettings(), false);
    ride.Push(kPushSpeed);
    double last = 0.0;
    std::string out;
    int steps = 0;
    while (!ride.AtRest() && steps < ridetest::kLongRide) {
        out += CaptureStdout([&] { steps += ride.Advance(graph, 1); });
        if (!ride.AtRest()) {
            // Down the 10 % slope all the way: never level ground.
            ASSERT_GT(ride.Speed(), last) << "step " << steps;
            last = ride.Speed();
            ASSERT_NEAR(graph.GetSledCenter().y,
                        0.1f * graph.GetSledCenter().z + 0.2f / std::cos(std::atan(0.1f)), 0.02f);
        }
    }
    // Only the terrain's far edge stops it.
    EXPECT_EQ("Error: Sled has left terrain\n", out);
    EXPECT_LT(graph.nodes[0]->transformation[2][3] - ridetest::kSledHalfLength, -23.0f);
}

// --- pushes, the brake, held turns, the reset -------------------------------------------

TEST(SledControls, APushWorksOnlyBelowThePushLimitCountingTheSpeedOfTheLastStep) {
    RideScene scene = LevelScene();
    // (The terrain's quarter turn in float tilts it by 4e-8.)
    SledRide ride = scene.Ride(Settings(0.0f, 0.0f, 0.35f));
    // Pushes before one step all count against the speed it moved at.
    PushTo(ride, 5);
    EXPECT_NEAR(5.0, ride.Speed(), 1e-6);
    ASSERT_EQ(1, ride.Advance(scene.graph, 1));
    ride.Push(kPushSpeed);
    ride.Push(kPushSpeed);
    EXPECT_NEAR(7.0, ride.Speed(), 1e-6);
    ASSERT_EQ(1, ride.Advance(scene.graph, 1));
    // At 7 m/s, above the 6 of the limit: y does nothing, h still slows.
    ride.Push(kPushSpeed);
    EXPECT_NEAR(7.0, ride.Speed(), 1e-6);
    ride.Push(-kPushSpeed);
    EXPECT_NEAR(6.0, ride.Speed(), 1e-6);
    ASSERT_EQ(1, ride.Advance(scene.graph, 1));
    ride.Push(kPushSpeed);
    EXPECT_NEAR(6.0, ride.Speed(), 1e-6);
    // Backwards the same.
    for (int i = 0; i < 13; ++i) {
        ride.Push(-kPushSpeed);
    }
    ASSERT_EQ(1, ride.Advance(scene.graph, 1));
    EXPECT_NEAR(-7.0, ride.Speed(), 1e-6);
    ride.Push(-kPushSpeed);
    EXPECT_NEAR(-7.0, ride.Speed(), 1e-6);
    ride.Push(kPushSpeed);
    EXPECT_NEAR(-6.0, ride.Speed(), 1e-6);
}

TEST(SledControls, InTheAirAPushDoesNothing) {
    RideScene scene = RampScene(0.4, 1.5);
    SledRide ride = scene.Ride(Settings(0.0f, 0.0f, 0.35f));
    PushTo(ride, 9);
    CaptureStdout([&] {
        while (!ride.State().airborne && ride.Advance(scene.graph, 1) == 1) {
        }
    });
    ASSERT_TRUE(ride.State().airborne);
    const SledRide unpushed = ride;
    ride.Push(kPushSpeed);
    EXPECT_EQ(unpushed.Speed(), ride.Speed());
    // The next step is gravity's alone.
    ride.Advance(scene.graph, 1);
    EXPECT_NEAR(unpushed.State().velocity.y - g * dt, ride.State().velocity.y, 1e-12);
    EXPECT_EQ(unpushed.State().velocity.z, ride.State().velocity.z);
}

TEST(SledControls, TheBrakeStopsTheSledInVSquaredOverTwoGMuBrakeAndHoldsItOnASlope) {
    for (const bool braking : {false, true}) {
        SCOPED_TRACE(braking);
        RideScene scene = LevelScene();
        SledRide ride = scene.Ride(With(0.05f, 0.0f));
        PushTo(ride, 5);
        ride.SetBraking(braking);
        const Steps run = Ride(ride, scene.graph, 120 * 60);
        ASSERT_TRUE(ride.AtRest());
        EXPECT_EQ("", run.out);
        const double mu = braking ? snowsled::kBrakeFriction : 0.05;
        EXPECT_NEAR(25.0 / (2 * g * mu), -scene.Z(), 5.0 * dt);
    }
    // A slope of tangent 0.2: too steep for the runners, not for the brake.
    RideScene scene(ridetest::RisingAhead(-0.2f), -24.37f, -23.89f, 4.0f, 12);
    SledRide ride = scene.Ride(With(0.05f, 0.0f));
    ride.SetBraking(true);
    Release(ride);
    EXPECT_EQ(1, ride.Advance(scene.graph, 120));
    EXPECT_TRUE(ride.AtRest());
    ride.SetBraking(false);
    EXPECT_FALSE(ride.AtRest());
    EXPECT_EQ(120, ride.Advance(scene.graph, 120));
}

TEST(SledControls, AHeldTurnKeyTurnsAtTheTurnRateEvenWhileTheSledIsHeld) {
    RideScene scene = LevelScene();
    SledRide ride = scene.Ride(RideSettings());
    const std::vector<float> start = scene.Matrices();
    ride.SetTurning(1);
    EXPECT_FALSE(ride.AtRest());
    EXPECT_EQ(120, ride.Advance(scene.graph, 120));
    EXPECT_NEAR(snowsled::kTurnRate, ride.State().heading, 1e-9);
    EXPECT_EQ(0.0f, scene.X());
    EXPECT_EQ(0.0f, scene.Z());
    ride.SetTurning(-1);
    EXPECT_EQ(60, ride.Advance(scene.graph, 60));
    EXPECT_NEAR(snowsled::kTurnRate / 2, ride.State().heading, 1e-9);
    ride.SetTurning(0);
    EXPECT_EQ(1, ride.Advance(scene.graph, 120));
    EXPECT_TRUE(ride.AtRest());
    EXPECT_NE(start, scene.Matrices());
}

TEST(SledControls, AResetPutsTheSledBackAtTheStartHeldAndAtRest) {
    const auto bumpy = [](float x, float z) {
        return 0.12f * z + 0.25f * std::sin(0.9f * x) * std::cos(0.6f * z);
    };
    RideScene scene(bumpy, -20.37f, -35.89f, 1.0f, 40);
    SledRide ride = scene.Ride(RideSettings());
    const std::vector<float> start = scene.Matrices();
    ride.Push(kPushSpeed);
    ride.SetTurning(1);
    Ride(ride, scene.graph, 200);
    ride.SetBraking(true);
    ASSERT_NE(start, scene.Matrices());
    scene.graph.nodes[1]->moved = false;
    ride.Reset(scene.graph);
    EXPECT_TRUE(ride.AtRest());
    EXPECT_EQ(0.0, ride.Speed());
    EXPECT_EQ(0.0, ride.State().heading);
    const std::vector<float> back = scene.Matrices();
    for (std::size_t i = 0; i < start.size(); ++i) {
        EXPECT_NEAR(start[i], back[i], 1e-5f) << i;
    }
    // Held: it stays, however steep the hill.
    EXPECT_EQ(0, ride.Advance(scene.graph, 120));
    // And rides again from there, the turn key let go by the reset.
    ride.Push(kPushSpeed);
    EXPECT_EQ(1, ride.Advance(scene.graph, 1));
    EXPECT_EQ(0.0, ride.State().heading);
}

}  // namespace

namespace {

TEST(SledControls, WithoutASledNothingRidesAndWithoutTerrainThePlacementSaysSo) {
    SceneGraph empty;
    SledRide ride;
    ride.Push(kPushSpeed);
    ride.SetTurning(1);
    EXPECT_EQ(0, ride.Advance(empty, 10));
    EXPECT_TRUE(ride.AtRest());
    EXPECT_FALSE(ride.Turn(empty, 1.0f));
    ride.Reset(empty);

    std::unique_ptr<Model> sled = scenetest::LoadModel(scenetest::BoxMesh(
        {-0.3f, -0.2f, -ridetest::kSledHalfLength}, {0.3f, 0.2f, ridetest::kSledHalfLength}));
    SceneGraph noTerrain;
    CaptureStdout([&] { noTerrain.AddSled(sled.get()); });
    SledRide held(RideSettings(), false);
    held.Push(kPushSpeed);
    std::string out = CaptureStdout([&] { EXPECT_EQ(1, held.Advance(noTerrain, 10)); });
    EXPECT_EQ("Error: No terrain exists, sledder not placed\n", out);
    EXPECT_TRUE(held.AtRest());
    out = CaptureStdout([&] { EXPECT_FALSE(held.Turn(noTerrain, 1.0f)); });
    EXPECT_EQ("Error: No terrain exists, sledder not placed\n", out);
}

}  // namespace
