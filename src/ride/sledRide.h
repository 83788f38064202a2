// A sled that rides: pushes set it going, gravity, friction and drag move
// it along its heading in fixed steps (rideLaw.h), and trees or the
// terrain's edge stop it. It drives the scene graph's sled pose through
// MoveSled, so the sled rests on the terrain as after any move.
#pragma once

#include "ride/rideLaw.h"

class SceneGraph;

// The ground along the sled pose's heading, from the terrain under the
// middle of the bottom of its box's back and front ends. The drawn tilt is
// not used: the placement exaggerates it. Level where either probe misses
// the terrain.
Slope SlopeUnderSled(SceneGraph& graph);

// A step that would take the sled off the terrain, or run a clear sled into
// scenery, is taken back and stops the sled there; a sled already touching
// scenery may always move. Once a ride starts, every move of the sled goes
// through it.
class SledRide {
  public:
    SledRide() = default;
    // startsTouching: whether the drawn sled touches scenery where it stands
    // (the collision pass after loading says so).
    SledRide(RideSettings settings, bool startsTouching);

    // Adds to the speed along the heading (backwards when negative). The
    // sled is held where it stands until its first push, and again after a
    // stop at a tree or the terrain's edge.
    void Push(double speedChange);
    // Turns the sled about its vertical; the motion follows the new heading.
    // Answers false, and the sled keeps its heading, when the turn would
    // leave the terrain or run a clear sled into scenery. A sled at rest
    // that is not held sets off when the turn faces it down a slope too
    // steep to hold.
    bool Turn(SceneGraph& graph, float degrees);
    // Runs up to `steps` fixed steps, fewer when the sled comes to rest;
    // answers how many ran.
    int Advance(SceneGraph& graph, int steps);

    bool AtRest() const { return atRest_; }
    // Along the heading, m/s; negative when sliding backwards.
    double Speed() const { return speed_; }

  private:
    enum class Move { kDone, kLeftTerrain, kRanIntoScenery };

    void Step(SceneGraph& graph);
    // A move of the sled pose, placed and checked against the scenery; a
    // move that leaves the terrain or runs a clear sled into scenery is taken
    // back whole.
    Move MoveAmongScenery(SceneGraph& graph, float (*g)[4]);
    void Stop();

    RideSettings settings_;
    double speed_ = 0.0;
    bool held_ = true;
    bool atRest_ = true;
    bool touching_ = false;
};
