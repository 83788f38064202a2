// A line against the tree: one test against the top face of each inner
// node's cube, exact line-triangle tests in the leaves reached.
#include <vector>

#include "bvh/AABB.h"
#include "math/Matrix.h"

bool AABB::VectorIntercept(Vertex direction, Vertex origin, float (*matrix)[4], Vertex* hit) {
    // Depth first, left before right; the first leaf that reports a triangle
    // ends the walk. The explicit stack keeps a deep tree off the call stack.
    std::vector<AABB*> pending{this};
    const Vertex up{0.0f, 1.0f, 0.0f};
    while (!pending.empty()) {
        AABB* node = pending.back();
        pending.pop_back();
        if (node->IsLeaf()) {
            if (node->VectorPrimitiveIntercept(direction, origin, matrix, hit))
                return true;
            continue;
        }
        // The matrix moves the cube's centre only; the cube itself is neither
        // turned nor scaled, and its half-size is the largest half-length.
        Vertex c = TransformPoint(matrix, node->volume.center);
        float r = node->volume.maxHalfLength;
        Vertex top{c.x, c.y + r, c.z};
        Vertex through;
        if (!VectorPlaneIntersection(direction, origin, up, top, &through))
            continue;
        if (!(c.x - r < through.x && through.x < c.x + r && c.z - r < through.z &&
              through.z < c.z + r)) {
            continue;
        }
        if (node->right)
            pending.push_back(node->right.get());
        if (node->left)
            pending.push_back(node->left.get());
    }
    return false;
}

bool AABB::VectorPrimitiveIntercept(Vertex direction, Vertex origin, float (*matrix)[4],
                                    Vertex* hit) {
    for (int i = 0; i < numTriangles; ++i) {
        Triangle placed{};
        placed.vertex[0] = TransformPoint(matrix, triangles[i].vertex[0]);
        placed.vertex[1] = TransformPoint(matrix, triangles[i].vertex[1]);
        placed.vertex[2] = TransformPoint(matrix, triangles[i].vertex[2]);
        if (!RayTriangleIntersection(placed, direction, origin))
            continue;
        // The hit is where the line meets the placed triangle's plane; a line
        // lying in that plane ends the leaf's search without a point.
        Vertex p0 = placed.vertex[0];
        Vertex n = CalculateNormal(SubtractVertices(placed.vertex[1], p0),
                                   SubtractVertices(placed.vertex[2], p0));
        return VectorPlaneIntersection(direction, origin, n, p0, hit);
    }
    return false;
}
