/*
 * Draws nodes by calling their display lists, each under its own matrix, which is pushed onto the
 * current GL matrix stack and popped afterwards. The caller needs a current GL context with the
 * view already set, since placements are multiplied onto it.
 */
#include "scene/sceneDraw.h"

#include <GL/gl.h>

// Slot 0 is the undrawn sled pose; the drawn sled is slot 1.
void Draw(SceneGraph& graph) {
    for (int i = SceneGraph::kDrawnSledSlot; i < graph.numNodes; ++i) {
        if (graph.nodes[i] != nullptr) {
            DrawModel(graph, graph.nodes[i]);
        }
    }
}

namespace {

// OpenGL takes the column-major copy of the row-major matrix.
void PushPlacement(float (*m)[4]) {
    GLfloat columnMajor[16];
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            // The x translation m[0][3], for example, lands at index 12.
            columnMajor[c * 4 + r] = m[r][c];
        }
    }
    glPushMatrix();
    glMultMatrixf(columnMajor);
}

}  // namespace

void DrawVisibleNodes(SceneGraph& graph, const ClipMatrix& clip,
                      const std::vector<PartList>& terrainParts) {
    for (int i = SceneGraph::kDrawnSledSlot; i < graph.numNodes; ++i) {
        SceneGraph::SceneGraphNode* node = graph.nodes[i];
        if (node == nullptr ||
            BoxOutsideView(clip, node->transformation, node->aabbTree->GetBoundingVolume())) {
            continue;
        }
        if (i != SceneGraph::kTerrainSlot || terrainParts.empty()) {
            DrawModel(graph, node);
            continue;
        }
        // The parts' boxes and lists share the terrain's model frame, so one placement serves them
        // all and is popped only after the last part.
        PushPlacement(node->transformation);
        for (const PartList& part : terrainParts) {
            if (!BoxOutsideView(clip, node->transformation, part.box)) {
                glCallList(part.listId);
            }
        }
        glPopMatrix();
    }
}

void DrawModel(SceneGraph&, SceneGraph::SceneGraphNode* node) {
    PushPlacement(node->transformation);
    glCallList(node->displayListIndex);
    glPopMatrix();
}
