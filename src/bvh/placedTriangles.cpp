#include "bvh/placedTriangles.h"

#include <algorithm>
#include <cstddef>

#include "bvh/treeBuilder.h"
#include "math/vectorOps.h"

namespace snowsled {

void Stamps::Start(std::size_t count) {
    if (++query == 0) {
        // The counter wrapped: forget every entry rather than mistake one.
        std::fill(filledIn.begin(), filledIn.end(), 0u);
        query = 1;
    }
    if (filledIn.size() < count) {
        filledIn.resize(count, 0u);
    }
}

void PlacedTriangles::Start(const float (*m)[4], const Triangle* first, int count) {
    matrix = m;
    triangles = first;
    placedStamps.Start(static_cast<std::size_t>(count));
    planeStamps.Start(static_cast<std::size_t>(count));
    if (static_cast<int>(placed.size()) < count) {
        placed.resize(count);
        planes.resize(count);
    }
}

const PlacedTriangle& PlacedTriangles::At(int offset) {
    PlacedTriangle& out = placed[offset];
    if (placedStamps.FirstAsk(offset)) {
        for (int k = 0; k < 3; ++k) {
            vec::Place(matrix, triangles[offset].vertex[k], out.corner[k]);
        }
        out.box = BoxAround(out.corner);
    }
    return out;
}

const TrianglePlane& PlacedTriangles::PlaneAt(int offset) {
    if (planeStamps.FirstAsk(offset)) {
        const PlacedTriangle& t = At(offset);
        planes[offset] = PlaneOfTriangle(t.corner[0], t.corner[1], t.corner[2]);
    }
    return planes[offset];
}

bool PlacedTrianglesMeet(PlacedTriangles& mine, int a, PlacedTriangles& other, int b,
                         float margin) {
    const PlacedTriangle& s = mine.At(a);
    const PlacedTriangle& t = other.At(b);
    if (BoxesSeparated(s.box, t.box, margin)) {
        return false;
    }
    return NoDivTriTriIsectWithPlanes(s.corner[0], s.corner[1], s.corner[2], mine.PlaneAt(a),
                                      t.corner[0], t.corner[1], t.corner[2], other.PlaneAt(b)) != 0;
}

namespace {

// The box around every placed corner of a leaf, corner by corner from the
// first, so that a NaN corner after the first changes nothing.
Box LeafBox(PlacedTriangles& triangles, TriangleRun leaf) {
    const float* seed = triangles.At(leaf.first).corner[0];
    Box box{{seed[0], seed[1], seed[2]}, {seed[0], seed[1], seed[2]}};
    for (int i = leaf.first; i < leaf.first + leaf.count; ++i) {
        for (const float* corner : triangles.At(i).corner) {
            Extend(&box, Box{{corner[0], corner[1], corner[2]}, {corner[0], corner[1], corner[2]}});
        }
    }
    return box;
}

}  // namespace

// The other leaf's triangles that come near this leaf's box are gathered
// first, with the box around them: no other triangle can come near any of
// ours. Then every triangle of this leaf near that box is tried against
// them, in order.
bool LeavesMeet(PlacedTriangles& mine, TriangleRun mineLeaf, PlacedTriangles& other,
                TriangleRun otherLeaf, float margin) {
    if (mineLeaf.count <= 0 || otherLeaf.count <= 0) {
        return false;
    }
    if (mineLeaf.count == 1 && otherLeaf.count == 1) {
        return PlacedTrianglesMeet(mine, mineLeaf.first, other, otherLeaf.first, margin);
    }
    const Box mineBox = LeafBox(mine, mineLeaf);
    const Box otherBox = LeafBox(other, otherLeaf);
    if (BoxesSeparated(mineBox, otherBox, margin)) {
        return false;
    }
    int localNear[kMaxLeafTriangles];
    std::vector<int> largeNear;
    int* near = localNear;
    if (otherLeaf.count > kMaxLeafTriangles) {
        largeNear.resize(otherLeaf.count);
        near = largeNear.data();
    }
    int nearCount = 0;
    Box nearBox{};
    for (int j = otherLeaf.first; j < otherLeaf.first + otherLeaf.count; ++j) {
        const Box& box = other.At(j).box;
        if (BoxesSeparated(box, mineBox, margin) ||
            PlaneSeparatesBox(other.PlaneAt(j), mineBox.lo, mineBox.hi)) {
            continue;
        }
        if (nearCount == 0) {
            nearBox = box;
        } else {
            Extend(&nearBox, box);
        }
        near[nearCount++] = j;
    }
    if (nearCount == 0) {
        return false;
    }
    for (int i = mineLeaf.first; i < mineLeaf.first + mineLeaf.count; ++i) {
        if (BoxesSeparated(mine.At(i).box, nearBox, margin) ||
            PlaneSeparatesBox(mine.PlaneAt(i), otherBox.lo, otherBox.hi)) {
            continue;
        }
        for (int n = 0; n < nearCount; ++n) {
            if (PlacedTrianglesMeet(mine, i, other, near[n], margin)) {
                return true;
            }
        }
    }
    return false;
}

}  // namespace snowsled
