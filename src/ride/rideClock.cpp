#include "ride/rideClock.h"

#include "ride/rideLaw.h"

void RideClock::Start(Time now) {
    start_ = now;
    counted_ = 0;
}

void RideClock::StartBetweenSteps(Time firstTick) {
    constexpr Time kHalfStep{std::chrono::nanoseconds(std::chrono::seconds(1)).count() /
                             (2 * kRideStepsPerSecond)};
    Start(firstTick - kHalfStep);
}

int RideClock::StepsDue(Time now) {
    // Whole steps from the start in integers: no rounding accumulates over a
    // long ride, however the time is cut into ticks.
    const std::int64_t elapsed = (now - start_).count();
    const std::int64_t total =
        elapsed * kRideStepsPerSecond / std::chrono::nanoseconds(std::chrono::seconds(1)).count();
    if (total <= counted_) {
        return 0;
    }
    const std::int64_t due = total - counted_;
    counted_ = total;
    return due > kMaxRideStepsPerTick ? kMaxRideStepsPerTick : static_cast<int>(due);
}
