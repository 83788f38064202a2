// Axis-aligned bounding-box tree over one model's triangles, in the model's
// own coordinates. Queries take the model's 4x4 matrix to place it.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>

#include "math/geometry.h"

struct BoundingVolume {
    Vertex axis[3];  // always the three unit axes
    Vertex center;
    float halfLength[3];
    float maxHalfLength;
};

class AABB {
  public:
    // A node with more triangles than this is divided; a leaf holds more
    // only when their centroids cannot be told apart.
    static constexpr int kMaxLeafTriangles = 14;

    // Builds the node and its whole subtree. A root (depth 1) works on the
    // caller's array and never releases it. A node built with any other depth
    // takes over the array, which must come from array new.
    AABB(Triangle* triangles, int numTriangles, int depth);
    // The same tree, built on a second thread while this one runs
    // `meanwhile` (compiling the model's display list, say), after which
    // this thread helps with the rest. Both are done when it returns.
    AABB(Triangle* triangles, int numTriangles, int depth, const std::function<void()>& meanwhile);
    ~AABB();
    AABB(const AABB&) = delete;
    AABB& operator=(const AABB&) = delete;
    // A large tree has over a million nodes: those below a divided node are
    // taken from blocks its layout owns, and freed with them.
    static void* operator new(std::size_t size);
    static void operator delete(void* node);

    // Construction steps.
    void FindMinMaxCoords(float* minimum, float* maximum, Triangle* triangles, int numTriangles);
    void SetBoundingBox(float* minimum, float* maximum);
    void DivideAABB(Triangle* triangles, int numTriangles);
    void FindDividingPlane(Vertex* first, Vertex* second, Vertex* point);
    void SplitAxis(Vertex normal, float step, int sign, Vertex* point);
    void RotateAxis(Vertex* normal, float* step);

    bool IsLeaf();
    bool HasLeftChild();
    bool HasRightChild();
    AABB* GetLeftChild();
    AABB* GetRightChild();
    BoundingVolume GetBoundingVolume();
    Triangle* GetTriangles();
    int GetNumTriangles();
    int GetDepth();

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
    class Builder;
    struct Layout;
    class NodeBlocks;
    AABB() = default;
    static void* operator new(std::size_t size, NodeBlocks& blocks);
    static void operator delete(void* node, NodeBlocks& blocks);

    // The fields keep their meaning; ownership is held apart from the views.
    // `triangles` is a leaf's array: the caller's at a root leaf, otherwise a
    // slice of the divided ancestor's layout. `ownedTriangles` holds the
    // array handed to a node built below depth 1 until it is divided.
    // `left` and `right` are unique_ptrs: use left.get() or GetLeftChild()
    // for a raw pointer.
    BoundingVolume volume{};
    Triangle* triangles = nullptr;
    std::unique_ptr<Triangle[]> ownedTriangles;
    std::unique_ptr<AABB> left;
    std::unique_ptr<AABB> right;
    int numTriangles = 0;
    int depth = 0;
    // Held by the node a division started from: every leaf's triangles in
    // one array (leaves below it point into it and own nothing), and a
    // compact copy of the tree for the line walk.
    std::unique_ptr<Layout> layout;
};

void PrintPoint(Vertex point);
