// A sled that rides: a body on the snow with a velocity in three dimensions
// and a heading. Gravity and the air's drag move it; on the ground the
// ground takes away the speed into it and the runners' frictions act along
// and across them (sledMotion.h); where the ground falls away faster than its
// path it flies, and lands again. Trees and the terrain's edge stop it, or a
// glancing hit on a tree slows it. It drives the scene graph's sled pose,
// built from its state at each step, and sets the drawn sled on the terrain
// through the placement whenever it is on the ground.
#pragma once

#include "ride/rideLaw.h"
#include "ride/vec3d.h"

class SceneGraph;

namespace snowsled {

struct GroundHit;

struct SledState {
    // The sled's origin in the world, metres: x and z are the sled pose's
    // (which stays at height 0, as the placement takes it), y the height of
    // the drawn sled's origin, the placement's lift while on the ground.
    Vec3d position;
    Vec3d velocity;  // world, m/s
    double heading;  // degrees: 0 faces -z as at the start, positive after a left turn (g)
    bool airborne;
};

}  // namespace snowsled

// The ground along the sled pose's heading, from the terrain under the
// middle of the bottom of its box's back and front ends (the placement's
// probe): the slope of the plane law (rideLaw.h) there. The drawn tilt is not
// used: the placement exaggerates it. Level where either probe misses the
// terrain. The riding sled itself finds its ground with snowsled::FindGround.
Slope SlopeUnderSled(SceneGraph& graph);

// The sled is held where it stands until its first push, and again after a
// tree or the terrain's edge stops it: a held sled does not move, but may
// turn. A step that would take the sled off the terrain is taken back and
// stops it there ("Error: Sled has left terrain"). A step that would run a
// clear sled into a tree is taken back ("Collision!" once a hit), the speed
// into the tree (and on the ground, into the ground) is taken away, the
// frictions act on what is left along the tree (sledMotion.h), and the sled
// goes on with the rest in the same step; where nothing is left, or even
// that runs into a tree, the sled stops there. A sled already touching a
// tree may always move, so that it can get out. Once a ride starts, every
// move of the sled goes through it.
class SledRide {
  public:
    SledRide() = default;
    // startsTouching: whether the drawn sled touches scenery where it stands
    // (the collision pass after loading says so).
    SledRide(RideSettings settings, bool startsTouching);

    // y: +kPushSpeed, h: -kPushSpeed. Adds to the speed along the runners at
    // the next step, and releases the hold. It works only on the ground, and
    // only while the sled's speed along the runners the push's way is below
    // snowsled::kPushLimit: the speed it moved at, so that pushes given
    // before one step all count.
    void Push(double speedChange);
    // b held or not: while braking, the friction along the runners is
    // snowsled::kBrakeFriction.
    void SetBraking(bool braking);
    // g held: +1, j held: -1, neither: 0. The heading turns at
    // snowsled::kTurnRate at each step while it is not 0, in the air too.
    void SetTurning(int direction);
    // One press, at once: turns the sled about its vertical (1 degree for a
    // key). Answers false, and the sled keeps its heading, when the turn
    // would leave the terrain or swing a clear sled into a tree. A sled at
    // rest that is not held sets off when the turn leaves it on ground too
    // steep to hold.
    bool Turn(SceneGraph& graph, float degrees);
    // r: back at the start pose, held, at rest; turning and braking end, so
    // that a key still held must be pressed again.
    void Reset(SceneGraph& graph);
    // Runs up to `steps` fixed steps, fewer when the sled comes to rest;
    // answers how many ran. Steps one at a time or many at once give the same
    // ride.
    int Advance(SceneGraph& graph, int steps);

    bool AtRest() const { return atRest_; }
    // Along the runners, m/s; negative when sliding backwards. Pushes not
    // yet taken by a step count.
    double Speed() const;
    const snowsled::SledState& State() const { return state_; }

  private:
    enum class Outcome { kDone, kLeftTerrain, kRanIntoTree };

    void Bind(SceneGraph& graph);
    // The start pose's place on the ground plane and heading.
    void StandAtStart();
    void Step(SceneGraph& graph);
    // After a step into a tree was taken back: the sled goes on with what
    // the tree leaves of the speed (`free`: before the ground's answer).
    Outcome GlanceOffTree(SceneGraph& graph, snowsled::Vec3d free, snowsled::Vec3d velocity,
                          double energy);
    Outcome Settle(SceneGraph& graph, snowsled::Vec3d position, snowsled::Vec3d velocity,
                   double heading, bool pressed, double energy);
    // Whether the sled, come to `position` over ground where its origin
    // would stand at `onGround`, is on it; sets it on it where it should be.
    bool MeetGround(double onGround, snowsled::Vec3d normal, double heading, bool pressed,
                    snowsled::Vec3d* position, snowsled::Vec3d* velocity) const;
    // The drawn sled on the ground hit, or in the air at `height`, tilted as
    // its runners lay on the ground it left.
    void DrawSled(SceneGraph& graph, const snowsled::GroundHit* hits, bool grounded, double height,
                  double heading);
    // Sets the sled down on the ground under where it stands, at rest.
    void SetDown(SceneGraph& graph);
    void Stop();
    double AlongFriction() const;
    double MovingSpeed() const;
    bool Holds() const;

    RideSettings settings_;
    snowsled::SledState state_{{0.0, 0.0, 0.0}, {0.0, 0.0, 0.0}, 0.0, false};
    // The unit normal of the ground under the sled; up while it flies.
    snowsled::Vec3d ground_{0.0, 1.0, 0.0};
    // The drawn sled's tilt at its last placement, kept while it flies.
    float tiltX_ = 0.0f;
    float tiltZ_ = 0.0f;
    // Pushes for the next step, along the runners.
    double pending_ = 0.0;
    int turning_ = 0;
    bool braking_ = false;
    bool held_ = true;
    bool atRest_ = true;
    bool touching_ = false;
    // The scene graph's slot of the tree a refused step met, and the level
    // unit direction from that tree to the sled.
    int metTree_ = -1;
    snowsled::Vec3d awayFromTree_{0.0, 0.0, 0.0};
    // The tree of the hit that goes on, -1 for none: a sled pressed against
    // it, or sliding along it, meets it again step after step, and that
    // prints no more. The hit is over once a step leaves the sled moving
    // away from it.
    int againstTree_ = -1;
    // The state is read from the scene graph's sled pose at the first call
    // that is given the graph; the pose there is the start.
    bool bound_ = false;
    float startPose_[4][4] = {};
};
