#include <GL/gl.h>

#include "scene/sceneGraph.h"
#include "scene/viewCulling.h"

// Slot 0 is the undrawn sled pose; the drawn sled is slot 1.
void SceneGraph::Draw() {
    for (int i = 1; i < numNodes; ++i) {
        if (nodes[i] != nullptr) {
            DrawModel(nodes[i]);
        }
    }
}

void DrawVisibleNodes(SceneGraph& graph, const ClipMatrix& clip) {
    for (int i = 1; i < graph.numNodes; ++i) {
        SceneGraph::SceneGraphNode* node = graph.nodes[i];
        if (node == nullptr) {
            continue;
        }
        if (!BoxOutsideView(clip, node->transformation, node->aabbTree->GetBoundingVolume())) {
            graph.DrawModel(node);
        }
    }
}

void SceneGraph::DrawModel(SceneGraphNode* node) {
    // OpenGL takes the column-major copy of the row-major matrix.
    GLfloat columnMajor[16];
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            columnMajor[c * 4 + r] = node->transformation[r][c];
        }
    }
    glPushMatrix();
    glMultMatrixf(columnMajor);
    glCallList(node->displayListIndex);
    glPopMatrix();
}
