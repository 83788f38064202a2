#include <cstdio>
#include <memory>

#include "scene/sceneGraph.h"

namespace {

void Append(CollisionReport* report, Collision* collision) {
    report->collisions[report->numCollisions] = collision;
    report->numCollisions += 1;
}

}  // namespace

// The collision trees are built once per model, the first time a node of it
// enters the pass.
void SceneGraph::EnterCollisionPass(SceneGraphNode* node) {
    for (SharedTree& shared : trees_) {
        if (shared.tree.get() == node->aabbTree && shared.collisionTrees == nullptr) {
            shared.collisionTrees = std::make_unique<std::vector<snowsled::CollisionNode>>(
                snowsled::BuildCollisionTrees(*shared.tree));
        }
    }
}

// A node's collision trees: none for a tree set on the node by hand.
const std::vector<snowsled::CollisionNode>* SceneGraph::CollisionTreesOf(SceneGraphNode* node) {
    for (const SharedTree& shared : trees_) {
        if (shared.tree.get() == node->aabbTree) {
            return shared.collisionTrees.get();
        }
    }
    return nullptr;
}

// The node's tree, placed by its transformation, with its collision trees
// `nodeTrees`, within the leaves below `below` when given, against the
// partner's whole tree.
bool SceneGraph::Collide(SceneGraphNode* node,
                         const std::vector<snowsled::CollisionNode>* nodeTrees,
                         SceneGraphNode* partner, AABB** recorded, AABB* below) {
    return snowsled::DetectCollision(collisionScratch_, node->aabbTree, node->transformation,
                                     nodeTrees, partner->aabbTree, partner->transformation,
                                     CollisionTreesOf(partner), recorded, below);
}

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

    // The remembered box belongs to this node's own tree: the leaves below
    // it, under this node's transformation, against the partner's whole
    // tree. A true answer means the node still touches that partner.
    const int partner = node->collisionPartner;
    const std::vector<snowsled::CollisionNode>* trees = CollisionTreesOf(node);
    if (node->lastCollisionBox != nullptr && partner >= 0 && partner < numNodes &&
        nodes[partner] != nullptr) {
        if (Collide(node, trees, nodes[partner], &recorded, node->lastCollisionBox)) {
            Append(report, NewCollision(slot, partner));
            node->lastCollisionBox = recorded;
            return;
        }
    }

    for (int j = kDrawnSledSlot; j < numNodes; ++j) {
        if (j == kTerrainSlot || j == slot || nodes[j] == nullptr) {
            continue;
        }
        if (Collide(node, trees, nodes[j], &recorded)) {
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
