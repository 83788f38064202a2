#include "ride/rideClock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

using std::chrono::milliseconds;
using std::chrono::nanoseconds;

// Where the clock started: any time will do.
constexpr nanoseconds kStart{123456789012345};

TEST(RideClock, HandsOutTheWholeStepsTheClockHasMoved) {
    const struct {
        const char* what;
        std::vector<double> ticks;  // milliseconds after the start
        std::vector<int> steps;     // due at each
    } cases[] = {
        {"less than a step", {8.0}, {0}},
        {"a step is due at 1/120 s", {8.3, 8.4}, {0, 1}},
        {"about 60 Hz: one or two", {16.0, 33.0, 50.0, 66.0, 83.0, 100.0}, {1, 2, 3, 1, 2, 3}},
        {"the remainder carries over", {12.0, 12.0, 17.0}, {1, 0, 1}},
        {"a late tick catches up", {16.0, 58.0, 75.0}, {1, 5, 3}},
        {"a stall drops its backlog", {16.0, 1000.0, 1016.0}, {1, kMaxRideStepsPerTick, 1}},
        {"exactly at the cap", {100.0}, {kMaxRideStepsPerTick}},
        {"time standing still", {50.0, 50.0, 50.0}, {6, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RideClock clock;
        clock.Start(kStart);
        for (std::size_t i = 0; i < c.ticks.size(); ++i) {
            SCOPED_TRACE(c.ticks[i]);
            const nanoseconds at(static_cast<std::int64_t>(c.ticks[i] * 1e6));
            // By 16 and 33 ms the clock has moved 1.92 and 3.96 steps, so 1 and then 2 more come
            // due.
            EXPECT_EQ(c.steps[i], clock.StepsDue(kStart + at));
        }
    }
}

TEST(RideClock, AnHourOfTicksOwesExactlyTheHoursSteps) {
    // Ticks every 16.667 ms cut the hour unevenly; no rounding may pile up.
    RideClock clock;
    clock.Start(kStart);
    const nanoseconds tick(16666667);
    const nanoseconds hour = std::chrono::hours(1);
    std::int64_t steps = 0;
    nanoseconds t(0);
    while (t + tick <= hour) {
        t += tick;
        steps += clock.StepsDue(kStart + t);
    }
    // The loop ends about 16.6 ms short of the hour, so one last call collects what is still owed.
    steps += clock.StepsDue(kStart + hour);
    EXPECT_EQ(120 * 3600, steps);
}

// Ticks on a 60 Hz grid, each early or late by up to `jitter`: the steps
// due at each, from a clock started at the first tick or half a step before.
std::vector<int> StepsOfJitteredTicks(bool betweenSteps, nanoseconds jitter) {
    RideClock clock;
    if (betweenSteps) {
        clock.StartBetweenSteps(kStart);
    } else {
        clock.Start(kStart);
    }
    std::vector<int> steps;
    for (int k = 1; k <= 600; ++k) {
        // Early, on time and late in turn.
        const nanoseconds off = jitter * (k % 3 - 1);
        steps.push_back(clock.StepsDue(kStart + nanoseconds(1000000000) * k / 60 + off));
    }
    return steps;
}

TEST(RideClock, TicksStartedBetweenStepsMoveTheSledTwoStepsEveryFrame) {
    // Up to just under half a step (4.17 ms).
    for (const nanoseconds jitter :
         {nanoseconds(0), nanoseconds(1000000), nanoseconds(3000000), nanoseconds(4100000)}) {
        SCOPED_TRACE(jitter.count());
        const std::vector<int> steps = StepsOfJitteredTicks(true, jitter);
        EXPECT_EQ(std::vector<int>(600, 2), steps);
    }
    // Ticks on step boundaries instead: a millisecond either way gives
    // frames of one and three steps.
    const std::vector<int> onBoundaries = StepsOfJitteredTicks(false, milliseconds(1));
    EXPECT_NE(onBoundaries.end(), std::find(onBoundaries.begin(), onBoundaries.end(), 1));
    EXPECT_NE(onBoundaries.end(), std::find(onBoundaries.begin(), onBoundaries.end(), 3));
}

TEST(RideClock, StartingAgainCountsFromTheNewStart) {
    RideClock clock;
    clock.Start(kStart);
    EXPECT_EQ(3, clock.StepsDue(kStart + milliseconds(30)));
    // At rest for a minute, then off again: the minute owes nothing.
    const nanoseconds later = kStart + std::chrono::minutes(1);
    clock.Start(later);
    // The first run left 0.6 of a step unused. Carried over, it would join the 0.6 of these 5 ms
    // and make a step due.
    EXPECT_EQ(0, clock.StepsDue(later + milliseconds(5)));
    EXPECT_EQ(1, clock.StepsDue(later + milliseconds(9)));
}

}  // namespace
