// The ride's fixed steps against the wall clock: each tick asks how many
// whole steps the clock has moved since the last, so that the ride keeps
// real time whatever the frame rate (Fiedler, "Fix Your Timestep!").
#pragma once

#include <chrono>
#include <cstdint>

// A frame that stalls (a slow draw, the machine busy) would otherwise owe a
// burst of steps that makes the next frame slower still: beyond this many
// in one tick, 0.1 s of ride, the backlog is dropped and the ride runs
// slower than the clock until frames catch up.
constexpr int kMaxRideStepsPerTick = 12;

class RideClock {
  public:
    using Time = std::chrono::nanoseconds;

    // Counting starts afresh from `now`, as when a resting sled sets off.
    void Start(Time now);
    // Counting starts half a step before `firstTick`, so that ticks on a
    // grid of whole frames from there fall in the middle of a step: a tick
    // a little early or late (by less than half a step) is due as many
    // steps as any other, and every frame moves the sled as far.
    void StartBetweenSteps(Time firstTick);
    // The whole steps due since the last call (or Start), at most
    // kMaxRideStepsPerTick.
    int StepsDue(Time now);

  private:
    Time start_{0};
    // Steps handed out, or dropped, since start_.
    std::int64_t counted_ = 0;
};
