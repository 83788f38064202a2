/*
 * Puts two questions to the collision pass, one over all moved nodes and one for the drawn sled
 * alone, and frees the records it gets back.
 */
#include "scene/sledContact.h"

#include "scene/sceneGraph.h"

bool PassFindsSledTouching(SceneGraph& graph) {
    CollisionReport* report = graph.DetectCollisions();
    bool touching = false;
    for (int i = 0; i < report->numCollisions; ++i) {
        const Collision* c = report->collisions[i];
        // The sled can be the moved node or the partner another moved node ran into.
        touching = touching || c->nodeIndex == SceneGraph::kDrawnSledSlot ||
                   c->partnerIndex == SceneGraph::kDrawnSledSlot;
        delete c;
    }
    delete report;
    return touching;
}

namespace snowsled {

int SceneryTouchingSled(SceneGraph& graph) {
    SceneGraph::SceneGraphNode* sled = graph.nodes[SceneGraph::kDrawnSledSlot];
    if (sled == nullptr) {
        return -1;
    }
    sled->moved = false;
    CollisionReport report;
    report.numCollisions = 0;
    graph.DetectNodeCollisions(sled, SceneGraph::kDrawnSledSlot, &report);
    if (report.numCollisions == 0) {
        return -1;
    }
    // DetectNodeCollisions stops at its first hit, so there is one record at most.
    const int partner = report.collisions[0]->partnerIndex;
    delete report.collisions[0];
    return partner;
}

}  // namespace snowsled
