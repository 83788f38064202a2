// The line walk written out plainly from its definition, for the tests to
// hold the tree's walk against: at an inner node the line must pass the top
// face of the cube of half-size maxHalfLength around the placed centre
// (strict bounds), then the left subtree answers, then the right; a leaf
// tries its triangles in order with RayTriangleIntersection on the placed
// corners and reports where the line meets the first one's plane.
#pragma once

#include "bvh/AABB.h"
#include "math/Matrix.h"
#include "math/geometry.h"

inline bool OracleLeaf(AABB* leaf, Vertex direction, Vertex origin, float (*m)[4], Vertex* hit) {
    for (int i = 0; i < leaf->GetNumTriangles(); ++i) {
        Triangle placed{};
        for (int k = 0; k < 3; ++k) {
            placed.vertex[k] = TransformPoint(m, leaf->GetTriangles()[i].vertex[k]);
        }
        if (RayTriangleIntersection(placed, direction, origin)) {
            const Vertex n = CalculateNormal(SubtractVertices(placed.vertex[1], placed.vertex[0]),
                                             SubtractVertices(placed.vertex[2], placed.vertex[0]));
            return VectorPlaneIntersection(direction, origin, n, placed.vertex[0], hit);
        }
    }
    return false;
}

inline bool OracleIntercept(AABB* node, Vertex direction, Vertex origin, float (*m)[4],
                            Vertex* hit) {
    if (node->IsLeaf()) {
        return OracleLeaf(node, direction, origin, m, hit);
    }
    const BoundingVolume v = node->GetBoundingVolume();
    const Vertex c = TransformPoint(m, v.center);
    const float r = v.maxHalfLength;
    Vertex through;
    if (!VectorPlaneIntersection(direction, origin, {0, 1, 0}, {c.x, c.y + r, c.z}, &through) ||
        !(c.x - r < through.x && through.x < c.x + r && c.z - r < through.z &&
          through.z < c.z + r)) {
        return false;
    }
    return OracleIntercept(node->GetLeftChild(), direction, origin, m, hit) ||
           OracleIntercept(node->GetRightChild(), direction, origin, m, hit);
}
