#include "ride/chaseView.h"

#include <algorithm>
#include <cmath>

namespace snowsled {

namespace {

// The lowest the eye may be; -infinity where there is no snow under it.
double Floor(double groundY) {
    return std::isnan(groundY) ? -HUGE_VAL : groundY + kChaseClearance;
}

}  // namespace

void ChaseHeight::Snap(double centreY, double groundY) {
    eye_ = std::max(centreY + kChaseEyeHeight, Floor(groundY));
    settled_ = true;
}

void ChaseHeight::Follow(double centreY, double groundY, double seconds) {
    const double place = centreY + kChaseEyeHeight;
    // Exponential approach: the same path however the time is cut up.
    eye_ = place + (eye_ - place) * std::exp(-seconds / kChaseLag);
    const double floor = Floor(groundY);
    settled_ = std::fabs(eye_ - place) < kChaseSettled || (place < floor && eye_ <= floor);
    eye_ = std::max(eye_, floor);
}

}  // namespace snowsled
