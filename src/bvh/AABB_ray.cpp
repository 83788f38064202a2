// A line against the tree: one test against the top face of each inner
// node's cube, exact line-triangle tests in the leaves reached.
#include "bvh/AABB.h"
#include "bvh/AABB_layout.h"
#include "bvh/smallStack.h"
#include "math/rayTriangle.h"
#include "math/vectorOps.h"

namespace {

// The cube around the placed centre, of half-size r: the matrix moves the
// centre only, and the line is tested against the cube's top face, the
// bounds strict. The meeting point is VectorPlaneIntersection's, step for
// step, with the normal (0, 1, 0).
inline bool PassesTopFace(const Vertex& direction, const Vertex& origin, float (*matrix)[4],
                          const Vertex& center, float r) {
    const Vertex up{0.0f, 1.0f, 0.0f};
    const Vertex c = vec::Place(matrix, center);
    Vertex top{c.x, c.y + r, c.z};
    const float num = vec::Dot(up, top);
    const float den = vec::Dot(up, direction);
    if (den == 0.0f)
        return false;
    const float t = (num - vec::Dot(up, origin)) / den;
    const float x = t * direction.x + origin.x;
    const float z = t * direction.z + origin.z;
    return c.x - r < x && x < c.x + r && c.z - r < z && z < c.z + r;
}

// RayTriangleIntersection on the placed corners of each triangle in turn,
// the line widened once. The hit is where the line meets the first met
// triangle's plane; a line lying in that plane ends the search without one.
bool LeafIntercept(const Triangle* triangles, int count, Vertex direction, Vertex origin,
                   float (*matrix)[4], Vertex* hit) {
    double orig[3] = {origin.x, origin.y, origin.z};
    double dir[3] = {direction.x, direction.y, direction.z};
    for (int i = 0; i < count; ++i) {
        Vertex p0 = vec::Place(matrix, triangles[i].vertex[0]);
        Vertex p1 = vec::Place(matrix, triangles[i].vertex[1]);
        Vertex p2 = vec::Place(matrix, triangles[i].vertex[2]);
        double v0[3] = {p0.x, p0.y, p0.z};
        double v1[3] = {p1.x, p1.y, p1.z};
        double v2[3] = {p2.x, p2.y, p2.z};
        double t, u, v;
        if (!intersect_triangle(orig, dir, v0, v1, v2, &t, &u, &v))
            continue;
        Vertex n = CalculateNormal(SubtractVertices(p1, p0), SubtractVertices(p2, p0));
        return VectorPlaneIntersection(direction, origin, n, p0, hit);
    }
    return false;
}

}  // namespace

bool AABB::VectorIntercept(Vertex direction, Vertex origin, float (*matrix)[4], Vertex* hit) {
    // Depth first, left before right; the first leaf that reports a triangle
    // ends the walk.
    if (layout) {
        // The compact copy: a node's left child is the next entry.
        const Layout::RayNode* nodes = layout->rayNodes.data();
        SmallStack<int> pending;
        pending.Push(0);
        while (!pending.Empty()) {
            int index = pending.Pop();
            const Layout::RayNode& node = nodes[index];
            if (node.right < 0) {
                if (LeafIntercept(node.triangles, node.count, direction, origin, matrix, hit))
                    return true;
                continue;
            }
            if (!PassesTopFace(direction, origin, matrix, node.center, node.halfSize))
                continue;
            pending.Push(node.right);
            pending.Push(index + 1);
        }
        return false;
    }
    SmallStack<AABB*> pending;
    pending.Push(this);
    while (!pending.Empty()) {
        AABB* node = pending.Pop();
        if (node->IsLeaf()) {
            if (node->VectorPrimitiveIntercept(direction, origin, matrix, hit))
                return true;
            continue;
        }
        if (!PassesTopFace(direction, origin, matrix, node->volume.center,
                           node->volume.maxHalfLength)) {
            continue;
        }
        if (node->right)
            pending.Push(node->right.get());
        if (node->left)
            pending.Push(node->left.get());
    }
    return false;
}

bool AABB::VectorPrimitiveIntercept(Vertex direction, Vertex origin, float (*matrix)[4],
                                    Vertex* hit) {
    return LeafIntercept(triangles, numTriangles, direction, origin, matrix, hit);
}
