#include "ride/sledRide.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "bvh/ground.h"
#include "math/Matrix.h"
#include "ride/sledMotion.h"
#include "scene/sceneGraph.h"
#include "scene/sledContact.h"

using snowsled::Vec3d;

namespace {

constexpr double kDegreesToRadians = 3.14159265358979323846 / 180.0;
constexpr Vec3d kUp{0.0, 1.0, 0.0};
constexpr Vec3d kStill{0.0, 0.0, 0.0};

// The bottom of the sled's box in its own frame.
float SledBottom(SceneGraph& graph) {
    const BoundingVolume box =
        graph.nodes[SceneGraph::kSledPoseSlot]->aabbTree->GetBoundingVolume();
    return box.center.y - box.halfLength[1];
}

// The sled pose at (x, z), facing `heading`, at height 0.
void SetPose(SceneGraph& graph, Vec3d position, double heading) {
    float pose[4][4];
    CreateRotateYMatrix(static_cast<float>(heading), pose);
    pose[0][3] = static_cast<float>(position.x);
    pose[2][3] = static_cast<float>(position.z);
    graph.SetModelTransformation(pose, SceneGraph::kSledPoseSlot);
}

bool HasSled(SceneGraph& graph) {
    return graph.nodes[SceneGraph::kSledPoseSlot] != nullptr &&
           graph.nodes[SceneGraph::kDrawnSledSlot] != nullptr;
}

// The ground under the placement's five probe points of the sled pose
// (snowsled::FindGround, which also finds it exactly on a shared edge).
// Where there is none, the placement's message says why.
const char* ProbeGround(SceneGraph& graph, snowsled::GroundHit* hits) {
    SceneGraph::SceneGraphNode* terrain = graph.nodes[SceneGraph::kTerrainSlot];
    if (terrain == nullptr) {
        return "Error: No terrain exists, sledder not placed\n";
    }
    Vertex points[5];
    graph.GetSledProbes(points);
    for (int k = 0; k < 5; ++k) {
        if (!snowsled::FindGround(*terrain->aabbTree, terrain->transformation, points[k],
                                  &hits[k])) {
            return "Error: Sled has left terrain\n";
        }
    }
    return nullptr;
}

// The level unit direction from the tree in `slot` to the sled at
// `position` facing `heading`, where they meet: from the tree's axis (its
// box's centre) to the nearest point of the sled's box seen from above.
Vec3d AwayFromTree(SceneGraph& graph, int slot, Vec3d position, double heading) {
    SceneGraph::SceneGraphNode* tree = graph.nodes[slot];
    const Vertex axis =
        TransformPoint(tree->transformation, tree->aabbTree->GetBoundingVolume().center);
    const BoundingVolume sled =
        graph.nodes[SceneGraph::kSledPoseSlot]->aabbTree->GetBoundingVolume();
    const double c = std::cos(heading * kDegreesToRadians);
    const double s = std::sin(heading * kDegreesToRadians);
    // The axis in the sled's own level frame, then the nearest point of the
    // box there, then back in the world.
    const double dx = axis.x - position.x;
    const double dz = axis.z - position.z;
    const double lx = std::clamp(c * dx - s * dz, double(sled.center.x) - sled.halfLength[0],
                                 double(sled.center.x) + sled.halfLength[0]);
    const double lz = std::clamp(s * dx + c * dz, double(sled.center.z) - sled.halfLength[2],
                                 double(sled.center.z) + sled.halfLength[2]);
    Vec3d away{c * lx + s * lz - dx, 0.0, -s * lx + c * lz - dz};
    if (Length(away) < 1e-9) {
        // The axis inside the sled's box: from the axis to the sled's origin.
        away = Vec3d{-dx, 0.0, -dz};
    }
    if (Length(away) < 1e-9) {
        away = -1.0 * snowsled::Forward(heading);
    }
    return Normalized(away);
}

// The tilt of runners lying on ground with this normal, in the placement's
// angles: about the sled's X by the ground's rise towards its front, about
// its Z by the rise towards its right.
SledTilt RunnersTilt(Vec3d normal, double heading) {
    const Vec3d front = snowsled::Forward(heading);
    const Vec3d right{-front.z, 0.0, front.x};
    const double toFront = -Dot(normal, front) / normal.y;
    const double toRight = -Dot(normal, right) / normal.y;
    return SledTilt{static_cast<float>(std::atan(toFront) / kDegreesToRadians),
                    static_cast<float>(std::atan(toRight) / kDegreesToRadians)};
}

}  // namespace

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
    if (state_.airborne) {
        return;
    }
    const double moving = MovingSpeed();
    if (speedChange > 0.0 ? moving >= snowsled::kPushLimit : moving <= -snowsled::kPushLimit) {
        return;
    }
    pending_ += speedChange;
    held_ = false;
    atRest_ = false;
}

void SledRide::SetBraking(bool braking) {
    braking_ = braking;
    // A sled the brake alone held sets off.
    if (!braking && atRest_ && !held_ && bound_) {
        atRest_ = Holds();
    }
}

void SledRide::SetTurning(int direction) {
    turning_ = std::clamp(direction, -1, 1);
    if (turning_ != 0) {
        atRest_ = false;
    }
}

bool SledRide::Turn(SceneGraph& graph, float degrees) {
    if (!HasSled(graph)) {
        return false;
    }
    Bind(graph);
    const double energy = snowsled::Energy(state_.velocity, state_.position.y);
    const Outcome outcome = Settle(graph, state_.position, state_.velocity,
                                   state_.heading + degrees, !state_.airborne, energy);
    if (outcome == Outcome::kRanIntoTree) {
        std::fprintf(stderr, "Collision!\n");
    }
    if (outcome != Outcome::kDone) {
        return false;
    }
    if (atRest_ && !held_) {
        atRest_ = Holds();
    }
    return true;
}

void SledRide::Reset(SceneGraph& graph) {
    if (!HasSled(graph)) {
        return;
    }
    Bind(graph);
    graph.SetModelTransformation(startPose_, SceneGraph::kSledPoseSlot);
    StandAtStart();
    state_.velocity = kStill;
    braking_ = false;
    againstTree_ = -1;
    // Wherever the start is, the sled goes there.
    touching_ = true;
    SetDown(graph);
    Stop();
}

int SledRide::Advance(SceneGraph& graph, int steps) {
    if (!HasSled(graph)) {
        atRest_ = true;
        return 0;
    }
    int run = 0;
    while (run < steps && !atRest_) {
        Bind(graph);
        Step(graph);
        ++run;
    }
    return run;
}

double SledRide::Speed() const {
    return MovingSpeed() + pending_;
}

void SledRide::Bind(SceneGraph& graph) {
    if (bound_) {
        return;
    }
    bound_ = true;
    std::memcpy(startPose_, graph.nodes[SceneGraph::kSledPoseSlot]->transformation,
                sizeof startPose_);
    StandAtStart();
    state_.position.y = graph.nodes[SceneGraph::kDrawnSledSlot]->transformation[1][3];
    snowsled::GroundHit hits[5];
    if (ProbeGround(graph, hits) == nullptr) {
        state_.position.y = double(hits[4].point.y) - SledBottom(graph);
        ground_ = Normalized(snowsled::ToVec3d(hits[4].normal));
    }
}

void SledRide::StandAtStart() {
    const float(*m)[4] = startPose_;
    state_.position.x = m[0][3];
    state_.position.z = m[2][3];
    state_.heading = std::atan2(m[0][2], m[0][0]) / kDegreesToRadians;
}

void SledRide::Step(SceneGraph& graph) {
    Vec3d velocity = state_.velocity;
    if (pending_ != 0.0) {
        velocity = velocity + pending_ * snowsled::RunnersOn(ground_, state_.heading).along;
        pending_ = 0.0;
    }
    const double energy = snowsled::Energy(velocity, state_.position.y);
    const double heading = state_.heading + turning_ * snowsled::kTurnRate * kRideStep;
    bool pressed = false;
    if (!held_) {
        velocity = snowsled::Accelerate(velocity, settings_.drag);
    }
    // Before the ground's answer: a tree's is given together with it.
    const Vec3d free = velocity;
    if (!held_ && !state_.airborne) {
        const snowsled::GroundAnswer answer =
            snowsled::RespondToGround(velocity, ground_, snowsled::RunnersOn(ground_, heading),
                                      AlongFriction(), settings_.grip);
        velocity = answer.velocity;
        pressed = answer.pressed;
    }
    Outcome outcome =
        Settle(graph, state_.position + kRideStep * velocity, velocity, heading, pressed, energy);
    if (outcome == Outcome::kRanIntoTree) {
        outcome = GlanceOffTree(graph, free, velocity, energy);
    } else if (outcome == Outcome::kDone && Dot(state_.velocity, awayFromTree_) > 0.0) {
        // It moves away from the tree it met: that hit is over.
        againstTree_ = -1;
    }
    if (outcome == Outcome::kLeftTerrain && state_.airborne) {
        SetDown(graph);
    }
    if (outcome != Outcome::kDone) {
        Stop();
        return;
    }
    if (state_.velocity == kStill && !state_.airborne && turning_ == 0 && (held_ || Holds())) {
        atRest_ = true;
    }
}

SledRide::Outcome SledRide::GlanceOffTree(SceneGraph& graph, Vec3d free, Vec3d velocity,
                                          double energy) {
    if (metTree_ != againstTree_ && Dot(velocity, awayFromTree_) < 0.0) {
        std::fprintf(stderr, "Collision!\n");
    }
    againstTree_ = metTree_;
    // The step was taken back; what the tree (and the ground under the sled)
    // leave of the speed goes on along the tree, without this step's turn.
    snowsled::GroundAnswer glance{snowsled::RespondToTree(velocity, awayFromTree_), false};
    if (!state_.airborne) {
        glance = snowsled::RespondToGroundAndTree(free, ground_,
                                                  snowsled::RunnersOn(ground_, state_.heading),
                                                  AlongFriction(), settings_.grip, awayFromTree_);
    }
    if (glance.velocity == kStill) {
        return Outcome::kRanIntoTree;
    }
    return Settle(graph, state_.position + kRideStep * glance.velocity, glance.velocity,
                  state_.heading, glance.pressed, energy);
}

SledRide::Outcome SledRide::Settle(SceneGraph& graph, Vec3d position, Vec3d velocity,
                                   double heading, bool pressed, double energy) {
    float poseBefore[4][4];
    float drawnBefore[4][4];
    std::memcpy(poseBefore, graph.nodes[SceneGraph::kSledPoseSlot]->transformation,
                sizeof poseBefore);
    std::memcpy(drawnBefore, graph.nodes[SceneGraph::kDrawnSledSlot]->transformation,
                sizeof drawnBefore);
    SetPose(graph, position, heading);
    snowsled::GroundHit hits[5];
    if (const char* missing = ProbeGround(graph, hits)) {
        std::fputs(missing, stdout);
        graph.SetModelTransformation(poseBefore, SceneGraph::kSledPoseSlot);
        return Outcome::kLeftTerrain;
    }
    // Where the sled's origin stands when its bottom rests on the ground.
    const double onGround = double(hits[4].point.y) - SledBottom(graph);
    const Vec3d normal = Normalized(snowsled::ToVec3d(hits[4].normal));
    const bool grounded = MeetGround(onGround, normal, heading, pressed, &position, &velocity);
    velocity = snowsled::WithinEnergy(velocity, position.y, energy);
    DrawSled(graph, hits, grounded, position.y, heading);
    const int tree = snowsled::SceneryTouchingSled(graph);
    if (tree >= 0 && !touching_) {
        awayFromTree_ = AwayFromTree(graph, tree, position, heading);
        metTree_ = tree;
        graph.SetModelTransformation(poseBefore, SceneGraph::kSledPoseSlot);
        graph.SetModelTransformation(drawnBefore, SceneGraph::kDrawnSledSlot);
        return Outcome::kRanIntoTree;
    }
    touching_ = tree >= 0;
    state_ = snowsled::SledState{position, velocity, heading, !grounded};
    ground_ = grounded ? normal : kUp;
    return Outcome::kDone;
}

bool SledRide::MeetGround(double onGround, Vec3d normal, double heading, bool pressed,
                          Vec3d* position, Vec3d* velocity) const {
    const double gap = position->y - onGround;
    if (gap <= 0.0) {
        // Down on the ground, or into it: set on it, and the speed into it
        // taken away (a landing, or the ground curving up under the sled).
        position->y = onGround;
        *velocity =
            snowsled::RespondToGround(*velocity, normal, snowsled::RunnersOn(normal, heading),
                                      AlongFriction(), settings_.grip)
                .velocity;
        return true;
    }
    if (gap <= snowsled::kFlightClearance && !state_.airborne) {
        // Pressed onto ground that curves away under it, it follows it.
        if (pressed) {
            position->y = onGround;
        }
        return true;
    }
    return false;
}

void SledRide::DrawSled(SceneGraph& graph, const snowsled::GroundHit* hits, bool grounded,
                        double height, double heading) {
    if (!grounded) {
        if (!state_.airborne) {
            // Taking off: it flies as its runners lay on the ground it left.
            const SledTilt tilt = RunnersTilt(ground_, heading);
            tiltX_ = tilt.xAngle;
            tiltZ_ = tilt.zAngle;
        }
        graph.SetDrawnSled(static_cast<float>(height), SledTilt{tiltX_, tiltZ_});
        return;
    }
    Vertex points[5];
    for (int k = 0; k < 5; ++k) {
        points[k] = hits[k].point;
    }
    const SledTilt tilt = graph.PlaceSledderOn(points);
    tiltX_ = tilt.xAngle;
    tiltZ_ = tilt.zAngle;
}

void SledRide::SetDown(SceneGraph& graph) {
    Vec3d below = state_.position;
    below.y = -std::numeric_limits<double>::infinity();
    Settle(graph, below, kStill, state_.heading, true, std::numeric_limits<double>::infinity());
}

void SledRide::Stop() {
    state_.velocity = kStill;
    pending_ = 0.0;
    turning_ = 0;
    held_ = true;
    atRest_ = true;
}

double SledRide::AlongFriction() const {
    return braking_ ? snowsled::kBrakeFriction : settings_.friction;
}

double SledRide::MovingSpeed() const {
    return Dot(state_.velocity, snowsled::RunnersOn(ground_, state_.heading).along);
}

bool SledRide::Holds() const {
    return snowsled::HoldsAtRest(ground_, snowsled::RunnersOn(ground_, state_.heading),
                                 AlongFriction(), settings_.grip);
}
