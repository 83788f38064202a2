// Axis-aligned bounding-box tree over one model's triangles, in the model's
// own coordinates. Queries take the model's 4x4 matrix to place it.
// treeBuilder.h says how a tree is built and where its nodes live.
#pragma once

#include "math/geometry.h"

struct BoundingVolume {
    Vertex axis[3];  // always the three unit axes
    Vertex center;
    float halfLength[3];
    float maxHalfLength;
};

namespace snowsled {
class TreeBuilder;
}

class AABB {
  public:
    // Builds the node and its whole subtree. A root (depth 1) works on the
    // caller's array and never releases it. A node built with any other depth
    // takes over the array, which must come from array new.
    AABB(Triangle* triangles, int numTriangles, int depth);
    ~AABB();
    AABB(const AABB&) = delete;
    AABB& operator=(const AABB&) = delete;

    // Construction steps.
    void FindMinMaxCoords(float* minimum, float* maximum, Triangle* triangles, int numTriangles);
    void SetBoundingBox(float* minimum, float* maximum);
    void DivideAABB(Triangle* triangles, int numTriangles);
    void FindDividingPlane(Vertex* first, Vertex* second, Vertex* point);
    void SplitAxis(Vertex normal, float step, int sign, Vertex* point);
    void RotateAxis(Vertex* normal, float* step);

    bool IsLeaf() { return left == nullptr && right == nullptr; }
    bool HasLeftChild() { return left != nullptr; }
    bool HasRightChild() { return right != nullptr; }
    AABB* GetLeftChild() { return left; }
    AABB* GetRightChild() { return right; }
    BoundingVolume GetBoundingVolume() { return volume; }
    Triangle* GetTriangles() { return triangles; }
    int GetNumTriangles() { return numTriangles; }
    int GetDepth() { return depth; }

    // Tree against tree: this node belongs to the receiving tree, whose
    // matrix comes first.
    bool DetectCollision(AABB* other, float (*matrix)[4], float (*otherMatrix)[4], AABB** recorded);
    bool FindBVIntersect(AABB* other, float (*matrix)[4], float (*otherMatrix)[4]);
    bool PrimitiveIntersection(AABB* other, float (*matrix)[4], float (*otherMatrix)[4]);

    // Line against tree: direction first, then a point on the line.
    bool VectorIntercept(Vertex direction, Vertex origin, float (*matrix)[4], Vertex* hit);
    bool VectorPrimitiveIntercept(Vertex direction, Vertex origin, float (*matrix)[4], Vertex* hit);

    // Box against planes, in model coordinates: 2 in front, 1 touching or
    // crossing, 0 behind.
    int IntersectWithPlane(Vertex normal, Vertex point);
    bool IsOutsideFrustum(Vertex* normals, Vertex* points);

    // Debug aids that draw nothing (the drawing of a tree is Draw in
    // bvh/AABB_draw.h, in the GL library).
    // Visits every node and does nothing else: a walk with no work at the
    // nodes, kept under its interface name.
    void DescendTree();
    // Draws nothing: the boxes themselves are never drawn.
    void DrawBoundingVolume();

  private:
    friend class snowsled::TreeBuilder;
    AABB() = default;

    // A leaf's `triangles` is the caller's array at a root leaf, the array
    // handed over at a leaf built alone below depth 1, and otherwise its run
    // of the tree's leaf array. Children live in the tree's node array.
    BoundingVolume volume{};
    Triangle* triangles = nullptr;
    AABB* left = nullptr;
    AABB* right = nullptr;
    int numTriangles = 0;
    int depth = 0;
};

void PrintPoint(Vertex point);
