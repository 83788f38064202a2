// The key table: eight keys fly the navigation camera, four drive the sled
// (step and turn it); in ride mode the ride keys go to the ride's game.
#include <GL/freeglut.h>

#include <cstdio>

#include "app/driver.h"
#include "camera/NavCam.h"
#include "math/Matrix.h"
#include "scene/sceneGraph.h"

namespace {

struct NavKey {
    unsigned char key;
    void (NavCam::*operation)(float);
    float value;
};

// Turns in degrees, steps in world units; a negative step goes forwards.
constexpr NavKey kNavKeys[] = {
    {'a', &NavCam::rotateY, 5.0f},       {'d', &NavCam::rotateY, -5.0f},
    {'o', &NavCam::rotateX, 5.0f},       {'l', &NavCam::rotateX, -5.0f},
    {'w', &NavCam::moveForwards, -0.1f}, {'s', &NavCam::moveForwards, 0.1f},
    {'e', &NavCam::strafeRight, 0.1f},   {'q', &NavCam::strafeRight, -0.1f},
};

bool SledLoaded() {
    return sceneGraph != nullptr && sceneGraph->nodes[SceneGraph::kSledPoseSlot] != nullptr &&
           sceneGraph->nodes[SceneGraph::kDrawnSledSlot] != nullptr;
}

// turnDegrees: what the key added to rot, taken back with a refused move.
bool MoveSledBy(float (*move)[4], float turnDegrees) {
    // --- trees that stop the sled ---
    if (collideWithScenery) {
        MoveSledUntilScenery(move, turnDegrees);
        TrackSled();
        return true;
    }
    // --- end of trees that stop the sled ---
    sceneGraph->MoveSled(move);
    TrackSled();
    return true;
}

bool TurnSled(float degrees) {
    if (!SledLoaded()) {
        return false;
    }
    rot += degrees;
    float turn[4][4];
    CreateRotateYMatrix(degrees, turn);
    return MoveSledBy(turn, degrees);
}

bool StepSled(float dz) {
    if (!SledLoaded()) {
        return false;
    }
    float step[4][4];
    CreateTranslateMatrix(0.0f, 0.0f, dz, step);
    return MoveSledBy(step, 0.0f);
}

// --- ride mode: the ride keys go to the ride's game, quietly ---
bool RideKey(unsigned char key) {
    if (!SledLoaded()) {
        return false;
    }
    snowsled::rideSession.Key(sledRide, *sceneGraph, key, true);
    if (!snowsled::keyReleasesKnown) {
        snowsled::rideSession.Key(sledRide, *sceneGraph, key, false);
    }
    snowsled::FollowRidingSled();
    return true;
}
// --- end of ride mode ---

}  // namespace

bool HandleKey(unsigned char key) {
    for (const NavKey& nav : kNavKeys) {
        if (nav.key == key) {
            if (navCam == nullptr) {
                return false;
            }
            (navCam->*nav.operation)(nav.value);
            return true;
        }
    }
    if (rideMode && snowsled::IsRideKey(key)) {
        return RideKey(key);
    }
    switch (key) {
        case 'g':
            return TurnSled(1.0f);
        case 'j':
            return TurnSled(-1.0f);
        case 'h':
            return StepSled(0.1f);
        case 'y':
            return StepSled(-0.1f);
        default:
            return false;
    }
}

void KeyDown(unsigned char key, int /*x*/, int /*y*/) {
    if (HandleKey(key)) {
        KeepRideGoing();
        glutPostRedisplay();
    }
}

void TrackSled() {
    FollowSled();
    std::printf("posX: %f\n", posX);
    std::printf("posY: %f\n", posY);
    std::printf("posZ: %f\n", posZ);
}

void FollowSled() {
    const Vertex c = sceneGraph->GetSledCenter();
    posX = c.x;
    posY = c.y;
    posZ = c.z;
}
