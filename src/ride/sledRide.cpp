#include "ride/sledRide.h"

#include <cmath>
#include <cstring>

#include "math/Matrix.h"
#include "scene/sceneGraph.h"
#include "scene/sledContact.h"

Slope SlopeUnderSled(SceneGraph& graph) {
    SceneGraph::SceneGraphNode* pose = graph.nodes[SceneGraph::kSledPoseSlot];
    const BoundingVolume box = pose->aabbTree->GetBoundingVolume();
    const Vertex c = box.center;
    const float bottom = c.y - box.halfLength[1];
    const float halfLength = box.halfLength[2];
    // The sled faces its own -z.
    const Vertex front = TransformPoint(pose->transformation, {c.x, bottom, c.z - halfLength});
    const Vertex back = TransformPoint(pose->transformation, {c.x, bottom, c.z + halfLength});
    // The pose only turns about the vertical and moves horizontally: both
    // points stand at one height, a box length apart, and the difference of
    // their heights above the ground is the ground's rise.
    const float aboveFront = graph.GetDistanceToTerrain(front);
    const float aboveBack = graph.GetDistanceToTerrain(back);
    if (std::isnan(aboveFront) || std::isnan(aboveBack)) {
        return kLevel;
    }
    return SlopeOfRise(static_cast<double>(aboveBack) - static_cast<double>(aboveFront),
                       2.0 * static_cast<double>(halfLength));
}

SledRide::SledRide(RideSettings settings, bool startsTouching)
    : settings_(settings), touching_(startsTouching) {}

void SledRide::Push(double speedChange) {
    speed_ += speedChange;
    held_ = false;
    atRest_ = false;
}

bool SledRide::Turn(SceneGraph& graph, float degrees) {
    float turn[4][4];
    CreateRotateYMatrix(degrees, turn);
    if (MoveAmongScenery(graph, turn) != Move::kDone) {
        return false;
    }
    if (atRest_ && !held_) {
        atRest_ = HoldsStill(SlopeUnderSled(graph), settings_.friction);
    }
    return true;
}

int SledRide::Advance(SceneGraph& graph, int steps) {
    int run = 0;
    while (run < steps && !atRest_) {
        Step(graph);
        ++run;
    }
    return run;
}

void SledRide::Step(SceneGraph& graph) {
    const Slope slope = SlopeUnderSled(graph);
    speed_ = NextSpeed(speed_, slope, settings_);
    if (speed_ == 0.0) {
        // It did not move, so the ground under it is still `slope`.
        atRest_ = HoldsStill(slope, settings_.friction);
        return;
    }
    // Semi-implicit Euler: the new speed moves the sled, horizontally along
    // its heading.
    const double advance = speed_ * slope.cosine * kRideStep;
    float move[4][4];
    CreateTranslateMatrix(0.0f, 0.0f, static_cast<float>(-advance), move);
    if (MoveAmongScenery(graph, move) != Move::kDone) {
        Stop();
    }
}

void SledRide::Stop() {
    speed_ = 0.0;
    held_ = true;
    atRest_ = true;
}

SledRide::Move SledRide::MoveAmongScenery(SceneGraph& graph, float (*g)[4]) {
    SceneGraph::SceneGraphNode* pose = graph.nodes[SceneGraph::kSledPoseSlot];
    SceneGraph::SceneGraphNode* drawn = graph.nodes[SceneGraph::kDrawnSledSlot];
    float poseBefore[4][4];
    float drawnBefore[4][4];
    std::memcpy(poseBefore, pose->transformation, sizeof poseBefore);
    std::memcpy(drawnBefore, drawn->transformation, sizeof drawnBefore);

    // Only a placement that succeeds marks the drawn sled moved, and the
    // pass after every move of a ride clears the mark again. A sled moved
    // by someone else since the last pass is settled first, so that the
    // mark is this move's.
    if (drawn->moved) {
        touching_ = PassFindsSledTouching(graph);
    }
    graph.MoveSled(g);
    if (!drawn->moved) {
        // The placement said so ("Error: Sled has left terrain") and left
        // the drawn sled where it was.
        graph.SetModelTransformation(poseBefore, SceneGraph::kSledPoseSlot);
        return Move::kLeftTerrain;
    }
    const bool touches = PassFindsSledTouching(graph);
    // A sled already in a tree may always move, so that it can get out.
    if (touches && !touching_) {
        // Back where it stood clear, with the drawn sled as it was placed
        // there; the pass has cleared its mark.
        graph.SetModelTransformation(poseBefore, SceneGraph::kSledPoseSlot);
        graph.SetModelTransformation(drawnBefore, SceneGraph::kDrawnSledSlot);
        return Move::kRanIntoScenery;
    }
    touching_ = touches;
    return Move::kDone;
}
