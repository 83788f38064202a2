#include "bvh/placedTriangles.h"

#include <algorithm>
#include <cstddef>

#include "bvh/treeBuilder.h"
#include "math/vectorOps.h"

namespace snowsled {

void PlacedModel::Start(const float (*m)[4], const Triangle* first, int count, std::size_t boxCount,
                        const BoxPlacement& to) {
    matrix = m;
    triangles = first;
    placement = to;
    if (++query == 0) {
        // The counter wrapped: forget every entry rather than mistake one.
        for (std::vector<unsigned>* stamps : {&placedIn, &planeIn, &boxIn}) {
            std::fill(stamps->begin(), stamps->end(), 0u);
        }
        query = 1;
    }
    const auto size = static_cast<std::size_t>(count);
    if (placed.size() < size) {
        placed.resize(size);
        planes.resize(size);
        placedIn.resize(size, 0u);
        planeIn.resize(size, 0u);
    }
    if (boxes.size() < boxCount) {
        boxes.resize(boxCount);
        boxIn.resize(boxCount, 0u);
    }
}

const PlacedTriangle& PlacedModel::At(int offset) {
    PlacedTriangle& out = placed[offset];
    if (FirstAsk(&placedIn, static_cast<std::size_t>(offset))) {
        for (int k = 0; k < 3; ++k) {
            vec::Place(matrix, triangles[offset].vertex[k], out.corner[k]);
        }
        out.box = BoxAround(out.corner);
    }
    return out;
}

const TrianglePlane& PlacedModel::PlaneAt(int offset) {
    if (FirstAsk(&planeIn, static_cast<std::size_t>(offset))) {
        const PlacedTriangle& t = At(offset);
        planes[offset] = PlaneOfTriangle(t.corner[0], t.corner[1], t.corner[2]);
    }
    return planes[offset];
}

bool PlacedTrianglesMeet(PlacedModel& mine, int a, PlacedModel& other, int b, float margin) {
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
Box LeafBox(PlacedModel& triangles, int first, int count) {
    const float* seed = triangles.At(first).corner[0];
    Box box{{seed[0], seed[1], seed[2]}, {seed[0], seed[1], seed[2]}};
    for (int i = first; i < first + count; ++i) {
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
bool LeavesMeet(PlacedModel& mine, int mineFirst, int mineCount, PlacedModel& other, int otherFirst,
                int otherCount, float margin) {
    if (mineCount <= 0 || otherCount <= 0) {
        return false;
    }
    if (mineCount == 1 && otherCount == 1) {
        return PlacedTrianglesMeet(mine, mineFirst, other, otherFirst, margin);
    }
    const Box mineBox = LeafBox(mine, mineFirst, mineCount);
    const Box otherBox = LeafBox(other, otherFirst, otherCount);
    if (BoxesSeparated(mineBox, otherBox, margin)) {
        return false;
    }
    int localNear[kMaxLeafTriangles];
    std::vector<int> largeNear;
    int* near = localNear;
    if (otherCount > kMaxLeafTriangles) {
        largeNear.resize(otherCount);
        near = largeNear.data();
    }
    int nearCount = 0;
    Box nearBox{};
    for (int j = otherFirst; j < otherFirst + otherCount; ++j) {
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
    for (int i = mineFirst; i < mineFirst + mineCount; ++i) {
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
