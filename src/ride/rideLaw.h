// How a riding sled's speed along its heading changes in one fixed step:
// gravity along the slope, the runners' friction on the snow and the drag of
// the air on sled and rider.
#pragma once

// World units are metres and time goes in seconds.
constexpr double kGravity = 9.81;
// The ride advances in fixed steps, whatever the frame rate.
constexpr int kRideStepsPerSecond = 120;
constexpr double kRideStep = 1.0 / kRideStepsPerSecond;
// What one push adds to the speed along the heading, in m/s.
constexpr double kPushSpeed = 1.0;

struct RideSettings {
    // Coefficient of friction of the runners on snow, for sliding and for
    // holding still alike.
    float friction = 0.05f;
    // Drag per unit of mass, rho * Cd * A / (2 m), in 1/m: air at 1.25 kg/m3,
    // a sitting rider's Cd * A of 0.4 m2 and 100 kg of rider and sled.
    // Speed falls off by drag * v * |v| each second.
    float drag = 0.0025f;
};

// The ground along the heading, from the sled's back to its front: sine and
// cosine of its angle, positive uphill.
struct Slope {
    double sine;
    double cosine;
};

constexpr Slope kLevel{0.0, 1.0};

// The slope of ground that rises by `rise` over the horizontal `run`.
Slope SlopeOfRise(double rise, double run);

// Whether a sled at rest stays there: the slope is no steeper than the
// friction holds, |tan| <= friction.
bool HoldsStill(Slope slope, double friction);

// The speed along the heading after one step from `speed` on `slope`, by
// a = -g sin - friction g cos sign(v) - drag v |v|. Friction never reverses
// the motion: a step that would change the speed's sign ends at 0, and from
// 0 the sled moves off only downhill, and only where HoldsStill fails.
double NextSpeed(double speed, Slope slope, const RideSettings& settings);
