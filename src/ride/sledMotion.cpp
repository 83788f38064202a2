/*
 * Works out how one fixed step changes the sled's velocity, keeping no state between calls. In a
 * ride step the velocity passes through Accelerate, then RespondToGround with the directions from
 * RunnersOn, and last through WithinEnergy. A step that ran into a tree is answered again, on the
 * ground from the velocity before the ground's answer. Normals and tree directions must have unit
 * length, because their dot products are used as speeds.
 */
#include "ride/sledMotion.h"

#include <algorithm>
#include <cmath>

#include "ride/rideLaw.h"

namespace snowsled {
namespace {

constexpr double kDegreesToRadians = 3.14159265358979323846 / 180.0;
constexpr Vec3d kUp{0.0, 1.0, 0.0};

// value moved towards zero by up to `by`, never past it.
double TowardZero(double value, double by) {
    // Gives exactly 0.0, which the comparisons with a zero velocity rely on; `by` must not be
    // negative.
    if (std::fabs(value) <= by) {
        return 0.0;
    }
    return value > 0.0 ? value - by : value + by;
}

}  // namespace

Vec3d Accelerate(Vec3d velocity, double drag) {
    const Vec3d gravity{0.0, -kGravity, 0.0};
    return velocity + kRideStep * (gravity - drag * Length(velocity) * velocity);
}

Vec3d Forward(double heading) {
    const double a = heading * kDegreesToRadians;
    return {-std::sin(a), 0.0, -std::cos(a)};
}

Runners RunnersOn(Vec3d normal, double heading) {
    const Vec3d forward = Forward(heading);
    // The ground's rise over the run along the heading.
    const double rise = -Dot(normal, forward) / normal.y;
    // Adding the rise makes the vector perpendicular to the normal: for normal (0, 0.8, 0.6) and
    // heading 0 the rise is 0.75 and along is (0, 0.6, -0.8).
    const Vec3d along = Normalized(forward + rise * kUp);
    return Runners{along, Cross(normal, along)};
}

GroundAnswer RespondToGround(Vec3d velocity, Vec3d normal, const Runners& runners, double friction,
                             double grip) {
    const double into = Dot(velocity, normal);
    const double impulse = into < 0.0 ? -into : 0.0;
    const double along = TowardZero(Dot(velocity, runners.along), friction * impulse);
    const double across = TowardZero(Dot(velocity, runners.across), grip * impulse);
    const double away = into > 0.0 ? into : 0.0;
    return GroundAnswer{along * runners.along + across * runners.across + away * normal,
                        impulse > 0.0};
}

bool HoldsAtRest(Vec3d normal, const Runners& runners, double friction, double grip) {
    const Vec3d fromRest = Accelerate(Vec3d{0.0, 0.0, 0.0}, 0.0);
    return RespondToGround(fromRest, normal, runners, friction, grip).velocity ==
           Vec3d{0.0, 0.0, 0.0};
}

Vec3d RespondToTree(Vec3d velocity, Vec3d away) {
    const double into = Dot(velocity, away);
    if (into >= 0.0) {
        return velocity;
    }
    const Vec3d rest = velocity - into * away;
    const double level = std::hypot(rest.x, rest.z);
    // `into` is negative here, so the amount taken off is positive.
    const double kept = TowardZero(level, -kTreeFriction * into);
    const double scale = level > 0.0 ? kept / level : 0.0;
    return Vec3d{scale * rest.x, rest.y, scale * rest.z};
}

GroundAnswer RespondToGroundAndTree(Vec3d velocity, Vec3d normal, const Runners& runners,
                                    double friction, double grip, Vec3d away) {
    // The tree's side stands upright and the ground's normal points up, so
    // the two are never parallel: |c| < 1.
    const double c = Dot(normal, away);
    const double intoGround = Dot(velocity, normal);
    const double intoTree = Dot(velocity, away);
    // Both impulses solve j + c k = -v.n and c j + k = -v.away, so neither push brings back speed
    // into the other surface.
    const double groundImpulse = (c * intoTree - intoGround) / (1.0 - c * c);
    const double treeImpulse = (c * intoGround - intoTree) / (1.0 - c * c);
    if (groundImpulse > 0.0 && treeImpulse > 0.0) {
        const Vec3d line = Normalized(Cross(normal, away));
        const double speed = Dot(velocity, line);
        const double alongShare = Dot(line, runners.along);
        const double acrossShare = Dot(line, runners.across);
        // The line lies in the ground's plane, so the squares of the shares add up to 1 and
        // without friction the whole speed is kept.
        const double held = TowardZero(speed * alongShare, friction * groundImpulse) * alongShare +
                            TowardZero(speed * acrossShare, grip * groundImpulse) * acrossShare;
        return GroundAnswer{TowardZero(held, kTreeFriction * treeImpulse) * line, true};
    }
    // The ground's answer alone leaves no speed into the tree, or else the
    // tree's alone none into the ground.
    if (intoTree + std::max(0.0, -intoGround) * c >= 0.0) {
        return RespondToGround(velocity, normal, runners, friction, grip);
    }
    return GroundAnswer{RespondToTree(velocity, away), false};
}

double Energy(Vec3d velocity, double y) {
    return 0.5 * Dot(velocity, velocity) + kGravity * y;
}

Vec3d WithinEnergy(Vec3d velocity, double y, double energy) {
    if (Energy(velocity, y) <= energy) {
        return velocity;
    }
    const double kinetic = energy - kGravity * y;
    if (kinetic <= 0.0) {
        return Vec3d{0.0, 0.0, 0.0};
    }
    // The velocity cannot be zero here: its kinetic energy exceeds `kinetic`, which is positive.
    return std::sqrt(2.0 * kinetic / Dot(velocity, velocity)) * velocity;
}

}  // namespace snowsled
