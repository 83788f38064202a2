// What the ground and the trees do to a riding sled in one fixed step, apart
// from the scene: the runners' directions on the ground, the ground's answer
// (the speed into it taken away, and a Coulomb friction along and one across
// the runners), the hold at rest, a hit on a tree, and the limit on energy.
// Velocities in m/s, headings in degrees (0 faces -z, positive turns left).
#pragma once

#include "ride/vec3d.h"

namespace snowsled {

// The sled's gravity and the air's drag over one step:
// v += (g - drag |v| v) dt.
Vec3d Accelerate(Vec3d velocity, double drag);

// The heading's way over level ground: (-sin, 0, -cos).
Vec3d Forward(double heading);

// Unit directions in the ground's plane: `along` is the tangent whose plan
// is the heading (the way the runners point), `across` the tangent at right
// angles to it, to the sled's left.
struct Runners {
    Vec3d along;
    Vec3d across;
};

// On ground with the unit normal `normal` (pointing up, y > 0).
Runners RunnersOn(Vec3d normal, double heading);

struct GroundAnswer {
    Vec3d velocity;
    bool pressed;  // the ground pushed: the normal impulse was not zero
};

// The ground's answer to a sled on it moving at `velocity`: the normal
// impulse j = max(0, -v.n) takes the speed into the ground away, then the
// speed along the runners falls by up to friction * j and the speed across
// them by up to grip * j, each never past zero. Speed away from the ground
// is kept.
GroundAnswer RespondToGround(Vec3d velocity, Vec3d normal, const Runners& runners, double friction,
                             double grip);

// Whether a sled at rest on this ground stays there: one step of gravity
// from rest, answered by the ground, leaves it at rest. On a plane this holds
// while the slope along the runners, the rise over the run, is at most
// `friction`, and the slope across them at most `grip`.
bool HoldsAtRest(Vec3d normal, const Runners& runners, double friction, double grip);

// A hit on a tree; `away` is the level unit direction from the tree to the
// sled where they meet. The speed into the tree is taken away, and the level
// speed along the tree falls by up to kTreeFriction times it, never past
// zero. A velocity away from the tree is kept.
Vec3d RespondToTree(Vec3d velocity, Vec3d away);

// The ground's and a tree's answer together to a sled on the ground that
// runs into the tree, from the velocity gravity and drag gave it (`away` as
// for RespondToTree). Where both push, the normal impulses j (the ground's)
// and k (the tree's) leave no speed into either: the velocity left runs
// along the line where the tree's side meets the ground's plane. Along that
// line the runners' frictions act as at rest, on their own components (the
// speed along the runners falls by up to friction * j, across by up to
// grip * j), and of what they leave, only the part along the line stays;
// then the bark takes up to kTreeFriction * k, never past zero. So a sled
// the slope presses against a tree comes to rest there where these hold it,
// and slides off along the tree where the slope along it is steeper. Where
// only one of them pushes, its own answer.
GroundAnswer RespondToGroundAndTree(Vec3d velocity, Vec3d normal, const Runners& runners,
                                    double friction, double grip, Vec3d away);

// The energy per unit of mass of a sled at height y: 1/2 |v|^2 + g y.
double Energy(Vec3d velocity, double y);

// `velocity` scaled down so that the energy at height y is at most `energy`
// (zero when the height alone holds more). A sled set onto ground a little
// higher than its step took it pays for the climb from its speed, so no step
// gives energy.
Vec3d WithinEnergy(Vec3d velocity, double y, double energy);

}  // namespace snowsled
