#include "ride/rideSession.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "assets/tempDir.h"
#include "ride/rideTrace.h"
#include "ride/ride_fixtures.h"
#include "support/capture.h"

using ridetest::RideScene;
using ridetest::RisingAhead;
using ridetest::With;
using snowsled::Course;
using snowsled::KeyEvent;
using snowsled::RideSession;
using snowsled::RideStatus;

namespace {

constexpr double g = 9.81;

// A plane falling towards -z by `fall` per metre, 48 m across, reaching
// 40 m ahead of the start.
RideScene Slope(float fall) {
    return RideScene(RisingAhead(-fall), -24.37f, -40.13f, 4.0f, 12);
}

// The finish across the plane at z, gates on the way.
Course FinishAt(double z, std::vector<snowsled::GroundSegment> gates = {}) {
    Course course;
    course.gates = std::move(gates);
    course.finish = {-20.0, z, 20.0, z};
    return course;
}

// What a ride printed and how it ended.
struct Ridden {
    std::string out;
    RideStatus status;
};

// The keys pressed (and released at once) before the first step, then the
// ride in ticks of `perTick` steps until it rests or finishes.
Ridden RideOut(RideSession& session, SledRide& ride, RideScene& scene, const std::string& keys,
               int perTick = 2) {
    Ridden r;
    r.out = CaptureStdout([&] {
        for (const char key : keys) {
            session.Key(ride, scene.graph, static_cast<unsigned char>(key), true);
            session.Key(ride, scene.graph, static_cast<unsigned char>(key), false);
        }
        for (int tick = 0;
             tick < ridetest::kLongRide && session.Busy(ride) && !session.Status(ride).finished;
             ++tick) {
            session.Run(ride, scene.graph, perTick);
        }
    });
    r.status = session.Status(ride);
    return r;
}

// The time to slide a distance `along` the slope from v0, without drag:
// s = v0 t + a t^2 / 2 with a = g (sin - mu cos).
double SlidingBlockTime(double fall, double friction, double v0, double along) {
    const double angle = std::atan(fall);
    const double a = g * (std::sin(angle) - friction * std::cos(angle));
    return (-v0 + std::sqrt(v0 * v0 + 2.0 * a * along)) / a;
}

// The same by the steps' own sum: after n steps of semi-implicit Euler the
// sled has slid dt (n v0 + a dt n (n + 1) / 2); the line lies between two
// steps' places, at the fraction of the way the time takes.
double SteppedTime(double fall, double friction, double v0, double along) {
    const double angle = std::atan(fall);
    const double a = g * (std::sin(angle) - friction * std::cos(angle));
    auto slid = [&](double n) { return kRideStep * (n * v0 + a * kRideStep * n * (n + 1) / 2); };
    double n = 0;
    while (slid(n + 1) < along) {
        ++n;
    }
    return (n + (along - slid(n)) / (slid(n + 1) - slid(n))) * kRideStep;
}

std::string Formatted(const char* format, double value) {
    char line[64];
    std::snprintf(line, sizeof line, format, value);
    return line;
}

TEST(RideSessionFinish, OnAPlaneFromOnePushTheFinishTimeIsTheSlidingBlocks) {
    const struct {
        float fall;
        float friction;
        double finishZ;
    } cases[] = {
        {0.2f, 0.05f, -30.0}, {0.1f, 0.05f, -12.0}, {0.3f, 0.0f, -35.5}, {0.2f, 0.15f, -7.25}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.fall << " " << c.friction << " " << c.finishZ);
        TempDir data;
        RideScene scene = Slope(c.fall);
        SledRide ride = scene.Ride(With(c.friction, 0.0f));
        RideSession session;
        session.UseCourse(FinishAt(c.finishZ), "/scene", data.File("snowsled"));
        const double startZ = scene.graph.GetSledCenter().z;
        const Ridden r = RideOut(session, ride, scene, "y");

        // The centre slides (startZ - finishZ) over the ground, cos of that
        // along the slope.
        const double along = (startZ - c.finishZ) * std::hypot(1.0, c.fall);
        const double t = SlidingBlockTime(c.fall, c.friction, kPushSpeed, along);
        ASSERT_TRUE(r.status.finished);
        EXPECT_TRUE(r.status.counts);
        // Semi-implicit Euler runs ahead by about half a step; the time
        // within the step is the crossing's share of it.
        EXPECT_NEAR(t, r.status.seconds, 0.6 * kRideStep);
        EXPECT_NEAR(SteppedTime(c.fall, c.friction, kPushSpeed, along), r.status.seconds, 2e-4);
        EXPECT_EQ(Formatted("Finish: %.2f s\n", r.status.seconds) +
                      Formatted("Best: %.2f s\n", r.status.seconds),
                  r.out);
        ASSERT_TRUE(r.status.best.has_value());
        EXPECT_EQ(r.status.seconds, *r.status.best);
    }
}

TEST(RideSessionFinish, TheClockRunsFromTheFirstPushAndStopsAtTheFinish) {
    TempDir data;
    RideScene scene = Slope(0.2f);
    SledRide ride = scene.Ride(With(0.05f, 0.0f));
    RideSession session;
    session.UseCourse(FinishAt(-20.0), "/scene", data.File("snowsled"));
    // A turn at the start does not start it, nor does waiting.
    CaptureStdout([&] {
        session.Key(ride, scene.graph, 'g', true);
        session.Key(ride, scene.graph, 'g', false);
        session.Run(ride, scene.graph, 50);
    });
    EXPECT_EQ(0.0, session.Status(ride).seconds);
    CaptureStdout([&] {
        session.Key(ride, scene.graph, 'y', true);
        for (int i = 0; i < 60; ++i) {
            session.Run(ride, scene.graph, 2);
        }
    });
    EXPECT_DOUBLE_EQ(1.0, session.Status(ride).seconds);
    RideOut(session, ride, scene, "");
    const double finish = session.Status(ride).seconds;
    ASSERT_TRUE(session.Status(ride).finished);
    CaptureStdout([&] { session.Run(ride, scene.graph, 120); });
    EXPECT_EQ(finish, session.Status(ride).seconds);
}

TEST(RideSessionFinish, AMissedGateIsPrintedAndVoidsTheRun) {
    TempDir data;
    RideScene scene = Slope(0.2f);
    SledRide ride = scene.Ride(With(0.05f, 0.0f));
    RideSession session;
    // Gate 1 is passed, gate 2 stands off to the side, gate 3 is passed.
    session.UseCourse(FinishAt(-30.0, {{-2, -6, 2, -6}, {3, -12, 7, -12}, {-2, -18, 2, -18}}),
                      "/scene", data.File("snowsled"));
    const Ridden r = RideOut(session, ride, scene, "y");
    ASSERT_TRUE(r.status.finished);
    EXPECT_FALSE(r.status.counts);
    EXPECT_EQ(2, r.status.missedGate);
    EXPECT_EQ(2, r.status.gatesPassed);
    EXPECT_EQ("Missed gate 2\n" +
                  Formatted("Finish: %.2f s (not counted: gate 2 missed)\n", r.status.seconds),
              r.out);
    EXPECT_FALSE(r.status.best.has_value());
    // Nothing was kept for it.
    EXPECT_FALSE(std::filesystem::exists(data.File("snowsled")));
}

TEST(RideSessionFinish, RestartingPutsTheSledBackWithTheClockAndTheGatesReset) {
    TempDir data;
    RideScene scene = Slope(0.2f);
    SledRide ride = scene.Ride(With(0.05f, 0.0f));
    RideSession session;
    session.UseCourse(FinishAt(-25.0, {{-2, -10, 2, -10}}), "/scene", data.File("snowsled"));
    const std::vector<float> start = scene.Matrices();
    const Ridden first = RideOut(session, ride, scene, "y");
    ASSERT_NE(start, scene.Matrices());
    ASSERT_TRUE(first.status.finished);
    CaptureStdout([&] { session.Key(ride, scene.graph, 'r', true); });
    EXPECT_EQ(1, session.Restarts());
    const std::vector<float> back = scene.Matrices();
    for (std::size_t i = 0; i < start.size(); ++i) {
        EXPECT_NEAR(start[i], back[i], 1e-6f) << i;
    }
    EXPECT_TRUE(ride.AtRest());
    const RideStatus reset = session.Status(ride);
    EXPECT_FALSE(reset.finished);
    EXPECT_EQ(0.0, reset.seconds);
    EXPECT_EQ(0, reset.gatesPassed);
    // The same ride again: the same time, and the best is that time.
    CaptureStdout([&] { session.Key(ride, scene.graph, 'r', false); });
    const Ridden second = RideOut(session, ride, scene, "y");
    ASSERT_TRUE(second.status.finished);
    EXPECT_EQ(first.status.seconds, second.status.seconds);
    EXPECT_EQ(first.status.seconds, *second.status.best);
}

TEST(RideSessionFinish, BestTimesSurviveADamagedFileAndAnUnwritableFolder) {
    TempDir data;
    const std::string folder = data.File("snowsled");
    std::filesystem::create_directories(folder);
    { std::ofstream(folder + "/best-times") << "snowsled best times 1\n3 /scene\n\xff\xfe\n"; }
    RideScene scene = Slope(0.2f);
    SledRide ride = scene.Ride(With(0.05f, 0.0f));
    RideSession session;
    const std::string loading =
        CaptureStdout([&] { session.UseCourse(FinishAt(-20.0), "/scene", folder); });
    // Reported once, as the ride starts.
    EXPECT_EQ("Error: " + folder +
                  "/best-times: damaged at line 3; it will be replaced at the next finish\n",
              loading);
    const Ridden damaged = RideOut(session, ride, scene, "y");
    ASSERT_TRUE(damaged.status.finished);
    // The good entry is kept, and the file replaced.
    EXPECT_EQ(Formatted("Finish: %.2f s\n", damaged.status.seconds) + "Best: 3.00 s\n",
              damaged.out);
    EXPECT_EQ(snowsled::BestTimes::Format({{"/scene", 3.0}}), FileText(folder + "/best-times"));

    // The data home is a file: nothing can be kept, and the ride goes on.
    TempDir other;
    std::ofstream(other.File("data")) << "a file\n";
    RideScene again = Slope(0.2f);
    SledRide ride2 = again.Ride(With(0.05f, 0.0f));
    RideSession unwritable;
    unwritable.UseCourse(FinishAt(-20.0), "/scene", other.File("data/snowsled"));
    const Ridden r = RideOut(unwritable, ride2, again, "y");
    ASSERT_TRUE(r.status.finished);
    EXPECT_EQ("Error: cannot keep best times in " + other.File("data/snowsled") +
                  ": Not a directory; they are kept for this run only\n" +
                  Formatted("Finish: %.2f s\n", r.status.seconds) +
                  Formatted("Best: %.2f s\n", r.status.seconds),
              r.out);
}

// ------------------------------------------------------ record and replay

// A ride of held keys on a plane with a tree to glance off: pushes, a turn
// held a while, the brake, back to the start and off again. Each entry:
// the tick before which the key goes.
struct Press {
    int tick;
    unsigned char key;
    bool down;
};
const Press kScript[] = {
    {0, 'y', true},    {0, 'y', false},   {3, 'y', true},    {4, 'y', false},   {20, 'g', true},
    {60, 'g', false},  {70, 'j', true},   {71, 'j', false},  {90, 'b', true},   {150, 'b', false},
    {151, 'j', true},  {200, 'j', false}, {260, 'r', true},  {260, 'r', false}, {261, 'g', true},
    {262, 'g', false}, {263, 'y', true},  {263, 'y', false}, {300, 'h', true},  {300, 'h', false},
};

constexpr float kScriptFall = 0.15f;
void AddTheTree(RideScene& scene) {
    scene.AddTree(-0.5f, -6.0f);
}

struct RideEnd {
    snowsled::SledState state;
    std::int64_t steps;
    std::string err;
};

// The scripted ride from the keyboard in ticks of `perTick` steps, recorded
// and traced into `folder`; answers how it ended.
template <std::size_t N>
RideEnd RideLive(const std::string& folder, int perTick, const Press (&script)[N]) {
    RideScene scene = Slope(kScriptFall);
    AddTheTree(scene);
    SledRide ride = scene.Ride(RideSettings());
    RideSession session;
    snowsled::LineWriter record, trace;
    EXPECT_TRUE(record.Open(folder + "/ride.keys", snowsled::kKeyLogHeader));
    EXPECT_TRUE(trace.Open(folder + "/live.csv", snowsled::kTraceHeader));
    session.Record(std::move(record));
    session.Trace(std::move(trace));
    const std::string err = CaptureStderr([&] {
        CaptureStdout([&] {
            std::size_t next = 0;
            for (int tick = 0; tick < 500; ++tick) {
                for (; next < N && script[next].tick == tick; ++next) {
                    session.Key(ride, scene.graph, script[next].key, script[next].down);
                }
                session.Run(ride, scene.graph, perTick);
            }
        });
    });
    return {ride.State(), session.Steps(), err};
}

// The recorded file played back in ticks of `perTick` steps, traced, for as
// many steps as the recorded ride ran.
snowsled::SledState Replay(const std::string& folder, int perTick, std::int64_t steps,
                           const std::string& traceName) {
    RideScene scene = Slope(kScriptFall);
    AddTheTree(scene);
    SledRide ride = scene.Ride(RideSettings());
    RideSession session;
    const snowsled::KeyLogReading keys = snowsled::ReadKeyLogFile(folder + "/ride.keys");
    EXPECT_EQ("", keys.error);
    session.Replay(keys.events);
    snowsled::LineWriter trace;
    EXPECT_TRUE(trace.Open(folder + "/" + traceName, snowsled::kTraceHeader));
    session.Trace(std::move(trace));
    CaptureStderr([&] {
        CaptureStdout([&] {
            // The keyboard's ride keys do nothing meanwhile.
            session.Key(ride, scene.graph, 'y', true);
            for (int tick = 0; tick < 100000 && session.Steps() < steps; ++tick) {
                const std::int64_t left = steps - session.Steps();
                session.Run(ride, scene.graph,
                            static_cast<int>(std::min<std::int64_t>(perTick, left)));
            }
        });
    });
    return ride.State();
}

// The first line where two texts differ, in both, for a readable failure.
std::string FirstDifference(const std::string& a, const std::string& b) {
    const std::vector<std::string_view> x = snowsled::SplitLines(a), y = snowsled::SplitLines(b);
    for (std::size_t i = 0; i < std::max(x.size(), y.size()); ++i) {
        const std::string_view p = i < x.size() ? x[i] : "(none)";
        const std::string_view q = i < y.size() ? y[i] : "(none)";
        if (p != q) {
            return "line " + std::to_string(i + 1) + ": " + std::string(p) + " against " +
                   std::string(q);
        }
    }
    return "";
}

bool SameBits(const snowsled::SledState& a, const snowsled::SledState& b) {
    return std::memcmp(&a.position, &b.position, sizeof a.position) == 0 &&
           std::memcmp(&a.velocity, &b.velocity, sizeof a.velocity) == 0 &&
           std::memcmp(&a.heading, &b.heading, sizeof a.heading) == 0 && a.airborne == b.airborne;
}

// The ride recorded in `dir` played back in ticks of 1, 2 and 7 steps: the
// same end, bit for bit, and the same trace, byte for byte.
void ExpectReplaysAlike(const TempDir& dir, const RideEnd& live, const std::string& liveTrace) {
    for (const int perTick : {1, 2, 7}) {
        SCOPED_TRACE(perTick);
        const std::string name = "replay" + std::to_string(perTick) + ".csv";
        const snowsled::SledState replayed = Replay(dir.Path().string(), perTick, live.steps, name);
        EXPECT_TRUE(SameBits(live.state, replayed));
        const std::string replayTrace = FileText(dir.File(name));
        EXPECT_TRUE(liveTrace == replayTrace) << FirstDifference(liveTrace, replayTrace);
    }
}

TEST(RideSessionReplay, ARecordedRideAndItsReplayGiveTheSameTraceByteForByte) {
    for (const int recordedPerTick : {1, 2, 7}) {
        SCOPED_TRACE(recordedPerTick);
        TempDir dir;
        const RideEnd live = RideLive(dir.Path().string(), recordedPerTick, kScript);
        const std::string liveTrace = FileText(dir.File("live.csv"));
        // Long enough to mean something: the header and hundreds of rows.
        EXPECT_GT(std::count(liveTrace.begin(), liveTrace.end(), '\n'), 400);
        EXPECT_EQ(0u, liveTrace.find("step,t,x,y,z,vx,vy,vz,heading,airborne\n1,0.008333,"));
        ExpectReplaysAlike(dir, live, liveTrace);
    }
}

TEST(RideSessionReplay, TheRecordHoldsEveryKeyAtTheStepItTookEffect) {
    TempDir dir;
    // The turn held to the left runs the sled into the tree's side, and it
    // goes on.
    EXPECT_EQ("Collision!\n", RideLive(dir.Path().string(), 2, kScript).err);
    const snowsled::KeyLogReading keys = snowsled::ReadKeyLogFile(dir.File("ride.keys"));
    ASSERT_EQ("", keys.error);
    ASSERT_EQ(std::size(kScript), keys.events.size());
    std::int64_t last = 0;
    for (std::size_t i = 0; i < keys.events.size(); ++i) {
        EXPECT_EQ(kScript[i].key, keys.events[i].key);
        EXPECT_EQ(kScript[i].down, keys.events[i].down);
        // Two steps a tick while the sled moved; never back.
        EXPECT_LE(keys.events[i].step, 2 * kScript[i].tick);
        EXPECT_GE(keys.events[i].step, last);
        last = keys.events[i].step;
    }
    EXPECT_EQ(0, keys.events[0].step);
    EXPECT_EQ(6, keys.events[2].step);
}

// Aimed before the first push with a turn key held, on the way with another,
// then put back at the start and aimed again.
const Press kAimScript[] = {
    {0, 'g', true},    {40, 'g', false}, {41, 'y', true},   {41, 'y', false}, {100, 'j', true},
    {130, 'j', false}, {380, 'r', true}, {380, 'r', false}, {400, 'j', true}, {430, 'j', false},
};

// The trace's rows as numbers, the header left out.
std::vector<std::vector<double>> TraceRows(const std::string& text) {
    std::vector<std::vector<double>> rows;
    const std::vector<std::string_view> lines = snowsled::SplitLines(text);
    for (std::size_t i = 1; i < lines.size(); ++i) {
        std::vector<double> row;
        std::size_t start = 0;
        while (start <= lines[i].size()) {
            const std::size_t comma = std::min(lines[i].find(',', start), lines[i].size());
            row.push_back(std::stod(std::string(lines[i].substr(start, comma - start))));
            start = comma + 1;
        }
        rows.push_back(row);
    }
    return rows;
}

TEST(RideSessionReplay, AHeldTurnAtRestIsReplayedToTheSameBitsAndTracedAtTheTurnRate) {
    for (const int recordedPerTick : {1, 2, 7}) {
        SCOPED_TRACE(recordedPerTick);
        TempDir dir;
        const RideEnd live = RideLive(dir.Path().string(), recordedPerTick, kAimScript);
        const std::string liveTrace = FileText(dir.File("live.csv"));
        ExpectReplaysAlike(dir, live, liveTrace);
        // Before the push: a row a step while g is held, the sled where it
        // stood, the heading 1 degree from the press, then on at the rate.
        const snowsled::KeyLogReading keys = snowsled::ReadKeyLogFile(dir.File("ride.keys"));
        ASSERT_EQ("", keys.error);
        ASSERT_EQ(std::size(kAimScript), keys.events.size());
        EXPECT_EQ(0, keys.events[0].step);
        const std::int64_t released = keys.events[1].step;
        EXPECT_EQ(40 * recordedPerTick, released);
        const std::vector<std::vector<double>> rows = TraceRows(liveTrace);
        ASSERT_GT(rows.size(), static_cast<std::size_t>(released));
        for (std::int64_t step = 1; step <= released; ++step) {
            const std::vector<double>& row = rows[step - 1];
            ASSERT_EQ(10u, row.size());
            EXPECT_EQ(step, row[0]);
            EXPECT_EQ(rows[0][2], row[2]);
            EXPECT_EQ(rows[0][4], row[4]);
            EXPECT_EQ(0.0, row[5]);
            EXPECT_EQ(0.0, row[7]);
            const double turning = std::max<std::int64_t>(0, step - snowsled::kTurnHoldSteps);
            EXPECT_NEAR(1.0 + snowsled::kTurnRate * turning / kRideStepsPerSecond, row[8], 1e-6)
                << step;
        }
        // Aimed again at the start: the trace ends with the heading turning
        // at the rate where the sled stands, then a last row at rest.
        ASSERT_GT(rows.size(), 12u);
        const std::vector<double>& turned = rows[rows.size() - 2];
        const std::vector<double>& before = rows[rows.size() - 12];
        EXPECT_EQ(live.steps, rows.back()[0]);
        EXPECT_EQ(turned[8], rows.back()[8]);
        EXPECT_EQ(before[2], turned[2]);
        EXPECT_EQ(before[4], turned[4]);
        EXPECT_NEAR(-snowsled::kTurnRate * 10 / kRideStepsPerSecond, turned[8] - before[8], 1e-6);
    }
}

TEST(RideSessionReplay, EscInTheReplayEndsItThereAndTheKeyboardsEscToo) {
    RideScene scene = Slope(0.2f);
    SledRide ride = scene.Ride(RideSettings());
    RideSession session;
    session.Replay({{0, 'y', true}, {0, 'y', false}, {30, snowsled::kEscapeKey, true}});
    EXPECT_TRUE(session.Busy(ride));
    int ran = 0;
    CaptureStdout([&] {
        for (int tick = 0; tick < 100 && !session.QuitAsked(); ++tick) {
            ran += session.Run(ride, scene.graph, 7);
        }
    });
    EXPECT_TRUE(session.QuitAsked());
    EXPECT_EQ(30, ran);
    EXPECT_FALSE(session.Busy(ride));

    RideSession playing;
    playing.Replay({{500, 'y', true}});
    playing.Key(ride, scene.graph, snowsled::kEscapeKey, true);
    EXPECT_TRUE(playing.QuitAsked());
}

TEST(RideSessionRest, ASledTheSlopePressesAgainstATreeComesToRestThereUntilTheNextKey) {
    // Turned 10 degrees left and pushed, the sled slides into the tree and
    // stays pressed against it: the tree and the grip hold it.
    RideScene scene = Slope(0.15f);
    scene.AddTree(-0.6f, -4.0f);
    SledRide ride = scene.Ride(RideSettings());
    RideSession session;
    int lastRan = -1;
    const std::string err = CaptureStderr([&] {
        CaptureStdout([&] {
            for (int i = 0; i < 10; ++i) {
                session.Key(ride, scene.graph, 'g', true);
                session.Key(ride, scene.graph, 'g', false);
            }
            session.Key(ride, scene.graph, 'y', true);
            session.Key(ride, scene.graph, 'y', false);
            for (int tick = 0; tick < 600; ++tick) {
                lastRan = session.Run(ride, scene.graph, 2);
            }
        });
    });
    EXPECT_EQ("Collision!\n", err);
    EXPECT_TRUE(ride.AtRest());
    EXPECT_TRUE(session.Resting(ride));
    EXPECT_FALSE(session.Busy(ride));
    EXPECT_EQ(0, lastRan);
    EXPECT_LT(session.Steps(), 600);
    // A key sets it going again: back up the hill.
    CaptureStdout([&] { session.Key(ride, scene.graph, 'h', true); });
    EXPECT_TRUE(session.Busy(ride));
    CaptureStderr([&] { CaptureStdout([&] { lastRan = session.Run(ride, scene.graph, 2); }); });
    EXPECT_EQ(2, lastRan);
}

// ------------------------------------------------------ turns and the overlay

TEST(RideSessionKeys, ATapTurnsOneDegreeAndAHeldKeyGoesOnTurningAfterTheTap) {
    RideScene scene = Slope(0.1f);
    SledRide ride = scene.Ride(RideSettings());
    RideSession session;
    CaptureStdout([&] {
        session.Key(ride, scene.graph, 'y', true);
        session.Key(ride, scene.graph, 'y', false);
        session.Run(ride, scene.graph, 10);
        // A tap, and a press released before the tap's time is up.
        session.Key(ride, scene.graph, 'g', true);
        session.Key(ride, scene.graph, 'g', false);
    });
    EXPECT_NEAR(1.0, ride.State().heading, 1e-9);
    CaptureStdout([&] {
        session.Key(ride, scene.graph, 'j', true);
        session.Run(ride, scene.graph, snowsled::kTurnHoldSteps - 1);
        session.Key(ride, scene.graph, 'j', false);
        session.Run(ride, scene.graph, 30);
    });
    EXPECT_NEAR(0.0, ride.State().heading, 1e-9);
    // Held on: the turn goes on at the turn rate once the tap's time is up.
    CaptureStdout([&] {
        session.Key(ride, scene.graph, 'g', true);
        session.Run(ride, scene.graph, snowsled::kTurnHoldSteps + 60);
        session.Key(ride, scene.graph, 'g', false);
        session.Run(ride, scene.graph, 30);
    });
    EXPECT_NEAR(1.0 + snowsled::kTurnRate * 60.0 / kRideStepsPerSecond, ride.State().heading, 1e-6);
}

// A rider aims the sled before the first push: a turn key held on a sled
// at rest turns it at the turn rate once the tap's time is up, as while it
// moves, and a tap turns it the one degree of its press. The sled stays
// where it stands, the clock does not start, and once the key is up no step
// runs.
TEST(RideSessionKeys, AHeldTurnKeyTurnsASledAtRestAtTheTurnRateThenNothingRuns) {
    RideScene scene = Slope(0.1f);
    SledRide ride = scene.Ride(RideSettings());
    RideSession session;
    const float x = scene.X(), z = scene.Z();
    int ran = 0;
    CaptureStdout([&] {
        session.Key(ride, scene.graph, 'g', true);
        session.Key(ride, scene.graph, 'g', false);
    });
    EXPECT_NEAR(1.0, ride.State().heading, 1e-9);
    EXPECT_FALSE(session.Busy(ride));
    const int held = snowsled::kTurnHoldSteps + 120;
    CaptureStdout([&] {
        session.Key(ride, scene.graph, 'j', true);
        EXPECT_TRUE(session.Busy(ride));
        EXPECT_FALSE(session.Resting(ride));
        for (int tick = 0; tick < held / 2; ++tick) {
            ran += session.Run(ride, scene.graph, 2);
        }
        session.Key(ride, scene.graph, 'j', false);
        for (int tick = 0; tick < 100 && session.Busy(ride); ++tick) {
            ran += session.Run(ride, scene.graph, 2);
        }
    });
    // The press's degree, then a second at the turn rate.
    EXPECT_NEAR(-snowsled::kTurnRate, ride.State().heading, 1e-6);
    // The steps held, and one more that finds the sled at rest.
    EXPECT_EQ(held + 1, ran);
    EXPECT_TRUE(ride.AtRest());
    EXPECT_TRUE(session.Resting(ride));
    EXPECT_FALSE(session.Busy(ride));
    EXPECT_EQ(0, session.Run(ride, scene.graph, 2));
    EXPECT_EQ(x, scene.X());
    EXPECT_EQ(z, scene.Z());
    EXPECT_EQ(0.0, Length(ride.State().velocity));
    EXPECT_EQ(0.0, session.Status(ride).seconds);
    // Pushed, it sets off the way it was aimed, and the clock starts.
    CaptureStdout([&] {
        session.Key(ride, scene.graph, 'y', true);
        session.Key(ride, scene.graph, 'y', false);
        session.Run(ride, scene.graph, 60);
    });
    EXPECT_GT(scene.X(), x + 0.2f);
    EXPECT_DOUBLE_EQ(0.5, session.Status(ride).seconds);
}

TEST(RideSessionOverlay, ShowsTheSpeedTheTimeTheGatesAndTheFinish) {
    RideStatus moving;
    moving.speed = 10.0;
    moving.seconds = 3.456;
    using Lines = std::vector<std::string>;
    EXPECT_EQ((Lines{"Speed 36 km/h", "Time 3.46 s"}), snowsled::OverlayLines(moving));
    RideStatus course = moving;
    course.hasCourse = true;
    course.gates = 3;
    course.gatesPassed = 1;
    EXPECT_EQ((Lines{"Speed 36 km/h", "Time 3.46 s", "Gates 1/3"}), snowsled::OverlayLines(course));
    RideStatus missed = course;
    missed.missedGate = 2;
    EXPECT_EQ((Lines{"Speed 36 km/h", "Time 3.46 s", "Gates 1/3",
                     "Missed gate 2: this run does not count"}),
              snowsled::OverlayLines(missed));
    RideStatus finished = course;
    finished.speed = 14.25;
    finished.gatesPassed = 3;
    finished.finished = true;
    finished.counts = true;
    finished.seconds = 9.995;
    finished.best = 9.5;
    EXPECT_EQ((Lines{"Speed 51 km/h", "Time 9.99 s", "Gates 3/3", "Finish 9.99 s", "Best 9.50 s"}),
              snowsled::OverlayLines(finished));
    RideStatus voided = missed;
    voided.finished = true;
    voided.seconds = 12.0;
    EXPECT_EQ((Lines{"Speed 36 km/h", "Time 12.00 s", "Gates 1/3",
                     "Missed gate 2: this run does not count", "Finish 12.00 s, not counted"}),
              snowsled::OverlayLines(voided));
}

}  // namespace
