// Construction, destruction and accessors of the bounding-box tree; the
// builder (treeBuilder.h) makes the nodes below a divided node.
#include "bvh/AABB.h"

#include <cstdio>

#include "bvh/treeBuilder.h"
#include "math/vectorOps.h"

AABB::AABB(Triangle* triangles, int numTriangles, int depth) : depth(depth) {
    float minimum[3] = {0.0f, 0.0f, 0.0f};
    float maximum[3] = {0.0f, 0.0f, 0.0f};
    FindMinMaxCoords(minimum, maximum, triangles, numTriangles);
    SetBoundingBox(minimum, maximum);
    if (numTriangles > snowsled::kMaxLeafTriangles) {
        DivideAABB(triangles, numTriangles);
    } else {
        this->triangles = triangles;
        this->numTriangles = numTriangles;
    }
    // This node owned an array handed to it below depth 1; its children hold
    // copies now. A node that could not be divided keeps it as a leaf.
    if (depth != 1 && !IsLeaf()) {
        delete[] triangles;
    }
}

// A divided node owns the arrays below it; a leaf built alone below depth 1
// owns its triangles.
AABB::~AABB() {
    if (!IsLeaf()) {
        snowsled::ReleaseBelow(this);
    } else if (triangles != nullptr && depth != 1) {
        delete[] triangles;
    }
}

void AABB::FindMinMaxCoords(float* minimum, float* maximum, Triangle* triangles, int numTriangles) {
    // With no triangles the caller's starting values stay: an empty tree gets
    // a zero-size box at the origin.
    if (numTriangles <= 0)
        return;
    const Vertex& seed = triangles[0].vertex[0];
    minimum[0] = maximum[0] = seed.x;
    minimum[1] = maximum[1] = seed.y;
    minimum[2] = maximum[2] = seed.z;
    for (int i = 0; i < numTriangles; ++i) {
        vec::Include(minimum, maximum, triangles[i].vertex[0]);
        vec::Include(minimum, maximum, triangles[i].vertex[1]);
        vec::Include(minimum, maximum, triangles[i].vertex[2]);
    }
}

void AABB::SetBoundingBox(float* minimum, float* maximum) {
    float best = 0.0f;
    for (int axis = 0; axis < 3; ++axis) {
        float half = (maximum[axis] - minimum[axis]) * 0.5f;
        volume.halfLength[axis] = half;
        if (half > best)
            best = half;
    }
    volume.center = NewVertex(volume.halfLength[0] + minimum[0], volume.halfLength[1] + minimum[1],
                              volume.halfLength[2] + minimum[2]);
    volume.axis[0] = NewVertex(1.0f, 0.0f, 0.0f);
    volume.axis[1] = NewVertex(0.0f, 1.0f, 0.0f);
    volume.axis[2] = NewVertex(0.0f, 0.0f, 1.0f);
    volume.maxHalfLength = best;
}

void AABB::DivideAABB(Triangle* triangles, int numTriangles) {
    if (!IsLeaf()) {
        snowsled::ReleaseBelow(this);
    }
    left = right = nullptr;
    this->triangles = nullptr;
    this->numTriangles = 0;
    if (!snowsled::BuildBelow(this, triangles, numTriangles, snowsled::BuildConfig{})) {
        // Centroids that cannot be separated stay together in one leaf.
        this->triangles = triangles;
        this->numTriangles = numTriangles;
    }
}

void AABB::FindDividingPlane(Vertex* first, Vertex* second, Vertex* point) {
    // Ties go to the earlier axis; with no extent at all, x is taken.
    int longest = 0;
    float best = 0.0f;
    for (int axis = 0; axis < 3; ++axis) {
        if (volume.halfLength[axis] > best) {
            best = volume.halfLength[axis];
            longest = axis;
        }
    }
    volume.maxHalfLength = best;
    switch (longest) {
        case 0:
            *first = NewVertex(0.0f, 0.0f, 1.0f);
            *second = NewVertex(0.0f, 1.0f, 0.0f);
            break;
        case 1:
            *first = NewVertex(1.0f, 0.0f, 0.0f);
            *second = NewVertex(0.0f, 0.0f, 1.0f);
            break;
        default:
            *first = NewVertex(1.0f, 0.0f, 0.0f);
            *second = NewVertex(0.0f, 1.0f, 0.0f);
            break;
    }
    *point = volume.center;
}

void AABB::SplitAxis(Vertex normal, float step, int sign, Vertex* point) {
    float s = static_cast<float>(sign);
    point->x += s * normal.x * step * 0.5f;
    point->y += s * normal.y * step * 0.5f;
    point->z += s * normal.z * step * 0.5f;
}

void AABB::RotateAxis(Vertex* normal, float* step) {
    auto onAxis = [](float c) { return c == 1.0f || c == -1.0f; };
    int current;
    if (onAxis(normal->x)) {
        current = 0;
    } else if (onAxis(normal->y)) {
        current = 1;
    } else if (onAxis(normal->z)) {
        current = 2;
    } else {
        printf("Error: no axis normal\n");
        return;
    }
    int next = (current + 1) % 3;
    *step = volume.halfLength[next];
    *normal = NewVertex(next == 0 ? 1.0f : 0.0f, next == 1 ? 1.0f : 0.0f, next == 2 ? 1.0f : 0.0f);
}
