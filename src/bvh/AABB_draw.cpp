// Debug drawing of the triangles a tree holds.
#include "bvh/AABB_draw.h"

#include <GL/gl.h>

#include <vector>

#include "math/Matrix.h"

void Draw(AABB& tree, float (*matrix)[4]) {
    // The corners are placed by the matrix here, so the GL matrix stack is
    // left alone.
    std::vector<AABB*> pending{&tree};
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
