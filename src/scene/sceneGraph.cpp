/*
 * Fills, moves and frees the nodes of the slot table, and counts the users of the box trees they
 * share. CreateGraphNode takes a tree through UseTree, and FreeGraphNode gives it back through
 * ReleaseTree. AddModel fills the slot numbered numNodes, so the sleds and the terrain have to be
 * added before any scenery.
 */
#include "scene/sceneGraph.h"

#include <cstdio>
#include <cstring>

#include "math/Matrix.h"

SceneGraph::SceneGraph() : nodes{}, numNodes(0) {}

// Every filled slot is freed, not only 0..numNodes-1: a table holding just
// a terrain has numNodes 1 but its node in slot 2.
SceneGraph::~SceneGraph() {
    for (SceneGraphNode*& node : nodes) {
        // The trees are still there to be released, as members are destroyed after this body.
        FreeGraphNode(node);
        node = nullptr;
    }
}

int SceneGraph::AddModel(Model* model) {
    const int slot = numNodes;
    if (slot >= kFullSlot) {
        std::printf("Error: No more space for new models\n");
        return kFullSlot;
    }
    nodes[slot] = CreateGraphNode(model);
    numNodes = slot + 1;
    EnterCollisionPass(nodes[slot]);
    return slot;
}

SceneGraph::SceneGraphNode* SceneGraph::CreateGraphNode(Model* model) {
    auto* node = new SceneGraphNode;
    node->aabbTree = UseTree(model);
    CreateIdentityMatrix(node->transformation);
    CreateIdentityMatrix(node->spareTransformation);
    node->displayListIndex = model->getDisplayListIndex();
    node->textureIndex = model->getTextureIndex();
    node->moved = false;
    // No partner is remembered yet, so the node's first collision test goes straight to the search
    // over all slots.
    node->collisionPartner = -1;
    node->lastCollisionBox = nullptr;
    node->pruned = false;
    return node;
}

void SceneGraph::FreeGraphNode(SceneGraphNode* node) {
    if (node == nullptr) {
        return;
    }
    ReleaseTree(node->aabbTree);
    delete node;
}

// Call this before making the model's first node: UseTree takes the first match, so a tree added
// later would go unused. Users start at 0 because only UseTree counts nodes; two nodes bring it to
// 2.
void SceneGraph::ShareTree(Model* model, std::unique_ptr<AABB> tree) {
    trees_.push_back(
        SharedTree{model->getTriangles(), model->getNumTriangles(), std::move(tree), 0, nullptr});
}

AABB* SceneGraph::UseTree(Model* model) {
    Triangle* triangles = model->getTriangles();
    const int count = model->getNumTriangles();
    for (SharedTree& shared : trees_) {
        // Models match by the address and count of their triangles, not by content.
        if (shared.source == triangles && shared.numTriangles == count) {
            ++shared.users;
            return shared.tree.get();
        }
    }
    trees_.push_back(
        SharedTree{triangles, count, std::make_unique<AABB>(triangles, count, 1), 1, nullptr});
    // The pointer stays good when trees_ grows, because the vector moves the owning pointers and
    // not the trees.
    return trees_.back().tree.get();
}

// A tree the graph did not build (set on a node by hand) belongs to that node.
void SceneGraph::ReleaseTree(AABB* tree) {
    for (auto it = trees_.begin(); it != trees_.end(); ++it) {
        if (it->tree.get() == tree) {
            if (--it->users == 0) {
                // Erasing invalidates the iterator, so the loop must not go on after it.
                trees_.erase(it);
            }
            return;
        }
    }
    delete tree;
}

void SceneGraph::AddTerrain(Model* model) {
    nodes[kTerrainSlot] = CreateGraphNode(model);
    // After the two sleds this makes numNodes 3, the first scenery slot.
    numNodes += 1;
    std::printf("Adding terrain\n");
}

namespace {

// The slot's node, or null after printing why it cannot be changed.
SceneGraph::SceneGraphNode* NodeToChange(SceneGraph::SceneGraphNode* const* nodes, int slot) {
    if (slot < 0 || slot >= SceneGraph::kSlots || nodes[slot] == nullptr) {
        std::printf("Error: No model in slot %d\n", slot);
        return nullptr;
    }
    return nodes[slot];
}

}  // namespace

void SceneGraph::MoveModel(int slot, float (*g)[4]) {
    SceneGraphNode* node = NodeToChange(nodes, slot);
    if (node == nullptr) {
        return;
    }
    float product[4][4];
    // The product needs its own array, as the node's matrix is still being read as a factor.
    MatrixMultiply(node->transformation, g, product);
    std::memcpy(node->transformation, product, sizeof product);
    // DetectCollisions tests only marked nodes and clears the mark.
    node->moved = true;
}

void SceneGraph::MoveTerrain(float (*g)[4]) {
    SceneGraphNode* node = NodeToChange(nodes, kTerrainSlot);
    if (node == nullptr) {
        return;
    }
    float product[4][4];
    MatrixMultiply(node->transformation, g, product);
    std::memcpy(node->transformation, product, sizeof product);
}

// This does not mark the node as moved; SetDrawnSled gets the mark from the MoveModel calls that
// follow.
void SceneGraph::SetModelTransformation(float (*m)[4], int slot) {
    SceneGraphNode* node = NodeToChange(nodes, slot);
    if (node == nullptr) {
        return;
    }
    // memmove: m may be this very node's matrix.
    std::memmove(node->transformation, m, sizeof node->transformation);
}
