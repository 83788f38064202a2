/*
 * Reduces one collision pass to a yes or no. The loop runs on after a match, because each record
 * must be deleted before the report.
 */
#include "scene/sledContact.h"

#include "scene/sceneGraph.h"

bool PassFindsSledTouching(SceneGraph& graph) {
    CollisionReport* report = graph.DetectCollisions();
    bool touching = false;
    for (int i = 0; i < report->numCollisions; ++i) {
        const Collision* c = report->collisions[i];
        touching = touching || c->nodeIndex == SceneGraph::kDrawnSledSlot ||
                   c->partnerIndex == SceneGraph::kDrawnSledSlot;
        delete c;
    }
    delete report;
    return touching;
}
