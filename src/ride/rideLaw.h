// The ride's constants and settings, and how a sled's speed along its
// heading changes in one fixed step on a plane: gravity along the slope, the
// runners' friction on the snow and the drag of the air on sled and rider.
// The riding sled (sledRide.h) moves in three dimensions; on a plane, heading
// down the fall line, it follows this law.
#pragma once

// World units are metres and time goes in seconds.
constexpr double kGravity = 9.81;
// The ride advances in fixed steps, whatever the frame rate.
constexpr int kRideStepsPerSecond = 120;
constexpr double kRideStep = 1.0 / kRideStepsPerSecond;
// What one push adds to the speed along the heading, in m/s.
constexpr double kPushSpeed = 1.0;

namespace snowsled {

// The runners' grip across their length (--grip's default). Pressed into the
// snow they hold sideways about seven times as hard as they slide along:
// 0.35 holds a sled across slopes up to 19 degrees (tan 19.3 = 0.35), and a
// sled at 10 m/s can bend its path to a radius of 29 m (v^2 / (grip g)), a
// pull of a third of g, before it skids.
constexpr float kDefaultGrip = 0.35f;
// The friction along the runners while the brake (b) is held: claws dug into
// the snow, eight times the runners' sliding. From 10 m/s a braking sled stops
// in 13 m on the level, and it holds on slopes up to 22 degrees, steeper than
// the default hill's 15.
constexpr double kBrakeFriction = 0.4;
// A push (y, h) works only while the sled's speed the push's way is below
// this, in m/s: a rider pushing off with feet or poles keeps up with a sled
// no faster than a run, about 6 m/s (22 km/h).
constexpr double kPushLimit = 6.0;
// How fast a held turn key (g, j) turns the sled, in degrees per second: a
// quarter turn in a second and a half, and at 60 frames a second one frame
// of a held key turns it by 1 degree, as one press does. The runners follow
// such a turn up to grip * g / rate, 3.3 m/s at the default grip; faster, the
// sled skids round and slows.
constexpr double kTurnRate = 60.0;
// A tree hit at a glancing angle takes the speed into the tree away, and the
// bark's friction on the sled's side takes up to this many times that from
// the speed along the tree: snow-covered bark on wood or plastic.
constexpr double kTreeFriction = 0.3;
// A sled whose bottom is less than this above the ground after a step, in
// metres, counts as on the ground: it is drawn on the snow and may push, and
// where the ground pressed on it in that step it is set back on it. Where
// the ground no longer presses on it (its speed away from the ground beats
// gravity's pull), the sled goes its own way from there, so that it leaves a
// crest where the ground can no longer hold it; it counts as flying once
// this far up. Hops of a few millimetres over the ridges between the
// terrain's flat triangles are thereby no flights.
constexpr double kFlightClearance = 0.02;

}  // namespace snowsled

struct RideSettings {
    // Coefficient of friction of the runners on snow along their length, for
    // sliding and for holding still alike.
    float friction = 0.05f;
    // Drag per unit of mass, rho * Cd * A / (2 m), in 1/m: air at 1.25 kg/m3,
    // a sitting rider's Cd * A of 0.4 m2 and 100 kg of rider and sled.
    // Speed falls off by drag * v * |v| each second.
    float drag = 0.0025f;
    // Coefficient of friction across the runners (snowsled::kDefaultGrip).
    float grip = snowsled::kDefaultGrip;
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
