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
        if (node->HasRightChild())
            pending.push_back(node->GetRightChild());
        if (node->HasLeftChild())
            pending.push_back(node->GetLeftChild());
        const Triangle* triangles = node->GetTriangles();
        for (int i = 0; i < node->GetNumTriangles(); ++i) {
            glBegin(GL_TRIANGLES);
            for (const Vertex& corner : triangles[i].vertex) {
                Vertex p = TransformPoint(matrix, corner);
                glVertex3f(p.x, p.y, p.z);
            }
            glEnd();
        }
    }
}

// A walk over every node with nothing done at the nodes.
void AABB::DescendTree() {
    if (HasLeftChild())
        GetLeftChild()->DescendTree();
    if (HasRightChild())
        GetRightChild()->DescendTree();
}

// The boxes are never drawn: this draws nothing.
void AABB::DrawBoundingVolume() {}
