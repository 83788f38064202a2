// Trees that stop the sled (--collide): after each sled move the collision
// pass runs, and a move that runs a clear sled into scenery is taken back.
#include <cstring>

#include "app/driver.h"
#include "scene/sceneGraph.h"
#include "scene/sledContact.h"

void CheckSledAgainstScenery() {
    if (sceneGraph == nullptr || sceneGraph->nodes[SceneGraph::kDrawnSledSlot] == nullptr) {
        return;
    }
    // The pass tests only nodes moved since the last one: a drawn sled that
    // did not move (its placement failed) touches what it touched before.
    const bool sledMoved = sceneGraph->nodes[SceneGraph::kDrawnSledSlot]->moved;
    const bool touching = PassFindsSledTouching(*sceneGraph);
    if (sledMoved) {
        sledTouchesScenery = touching;
    }
}

void MoveSledUntilScenery(float (*move)[4], float turnDegrees) {
    float before[4][4];
    std::memcpy(before, sceneGraph->nodes[SceneGraph::kSledPoseSlot]->transformation,
                sizeof before);
    const bool wasTouching = sledTouchesScenery;

    sceneGraph->MoveSled(move);
    CheckSledAgainstScenery();
    // A sled already in a tree may always move, so that it can get out.
    if (!sledTouchesScenery || wasTouching) {
        return;
    }
    sceneGraph->SetModelTransformation(before, SceneGraph::kSledPoseSlot);
    sceneGraph->PlaceSledder();
    rot -= turnDegrees;
    // The pose it returned to was clear; the placement marked the drawn sled
    // moved again, and the next pass re-tests it there.
    sledTouchesScenery = false;
}
