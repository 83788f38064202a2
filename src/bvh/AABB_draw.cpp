// Debug drawing of the triangles a tree holds.
#include <GL/gl.h>

#include <vector>

#include "bvh/AABB.h"
#include "math/Matrix.h"

void AABB::Draw(float (*matrix)[4]) {
    // Leaves in walk order, left before right. The corners are placed by the
    // matrix here, so the GL matrix stack is left alone; the current colour,
    // normal and texture state apply.
    std::vector<AABB*> pending{this};
    while (!pending.empty()) {
        AABB* node = pending.back();
        pending.pop_back();
        if (node->right)
            pending.push_back(node->right.get());
        if (node->left)
            pending.push_back(node->left.get());
        for (int i = 0; i < node->numTriangles; ++i) {
            glBegin(GL_TRIANGLES);
            for (const Vertex& corner : node->triangles[i].vertex) {
                Vertex p = TransformPoint(matrix, corner);
                glVertex3f(p.x, p.y, p.z);
            }
            glEnd();
        }
    }
}

// A walk over every node with nothing done at the nodes.
void AABB::DescendTree() {
    if (left)
        left->DescendTree();
    if (right)
        right->DescendTree();
}

// The boxes are never drawn: this draws nothing.
void AABB::DrawBoundingVolume() {}
