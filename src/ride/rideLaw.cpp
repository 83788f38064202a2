/*
 * Computes a sled's next speed from forces held constant over the step, using the same friction
 * test for rest and release.
 */
#include "ride/rideLaw.h"

#include <cmath>

Slope SlopeOfRise(double rise, double run) {
    const double length = std::hypot(rise, run);
    return Slope{rise / length, run / length};
}

bool HoldsStill(Slope slope, double friction) {
    return std::fabs(slope.sine) <= friction * slope.cosine;
}

double NextSpeed(double speed, Slope slope, const RideSettings& settings) {
    double direction = speed > 0.0 ? 1.0 : -1.0;
    if (speed == 0.0) {
        if (HoldsStill(slope, settings.friction)) {
            return 0.0;
        }
        // Positive sine starts the sled backwards, so friction must already act forwards.
        direction = slope.sine > 0.0 ? -1.0 : 1.0;
    }
    const double acceleration = -kGravity * slope.sine -
                                settings.friction * kGravity * slope.cosine * direction -
                                settings.drag * speed * std::fabs(speed);
    // On level ground with friction 0.05 a step removes about 0.0041 m/s, so 0.004 would turn
    // negative and ends at 0.
    const double next = speed + acceleration * kRideStep;
    // The sled stops within this step; where it goes from there the next
    // step decides, from rest.
    return next * direction > 0.0 ? next : 0.0;
}
