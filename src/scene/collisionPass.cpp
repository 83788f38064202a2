#include <cstdio>

#include "scene/sceneGraph.h"

namespace {

void Append(CollisionReport* report, Collision* collision) {
    report->collisions[report->numCollisions] = collision;
    report->numCollisions += 1;
}

}  // namespace

// The undrawn sled pose is never visited; the terrain's flag is cleared
// but the terrain is never tested.
CollisionReport* SceneGraph::DetectCollisions() {
    auto* report = new CollisionReport;
    report->numCollisions = 0;
    for (int i = kDrawnSledSlot; i < numNodes; ++i) {
        SceneGraphNode* node = nodes[i];
        if (node == nullptr || !node->moved) {
            continue;
        }
        node->moved = false;
        if (i != kTerrainSlot) {
            DetectNodeCollisions(node, i, report);
        }
    }
    if (report->numCollisions > 0) {
        std::fprintf(stderr, "Collision!\n");
    }
    return report;
}

void SceneGraph::DetectNodeCollisions(SceneGraphNode* node, int slot, CollisionReport* report) {
    AABB* recorded = nullptr;

    // The remembered box belongs to this node's own tree, so it goes under
    // this node's transformation against the partner's whole tree: a true
    // answer means the node still touches that partner.
    const int partner = node->collisionPartner;
    if (node->lastCollisionBox != nullptr && partner >= 0 && partner < numNodes &&
        nodes[partner] != nullptr) {
        if (node->lastCollisionBox->DetectCollision(nodes[partner]->aabbTree, node->transformation,
                                                    nodes[partner]->transformation, &recorded)) {
            Append(report, NewCollision(slot, partner));
            node->lastCollisionBox = recorded;
            return;
        }
    }

    for (int j = kDrawnSledSlot; j < numNodes; ++j) {
        if (j == kTerrainSlot || j == slot || nodes[j] == nullptr) {
            continue;
        }
        if (node->aabbTree->DetectCollision(nodes[j]->aabbTree, node->transformation,
                                            nodes[j]->transformation, &recorded)) {
            Append(report, NewCollision(slot, j));
            node->lastCollisionBox = recorded;
            node->collisionPartner = j;
            return;
        }
    }
}

Collision* SceneGraph::NewCollision(int nodeIndex, int partnerIndex) {
    return new Collision{nodeIndex, partnerIndex};
}
