/*
 * Fills in one query's placed triangles on demand and decides from them whether two leaves meet.
 * Start must come first, since it sizes the buffers and takes a new query number; corners, boxes
 * and planes are then worked out as they are asked for. LeavesMeet narrows the work in stages,
 * from leaf boxes to single triangles against a box to pairs, and leaves the verdict on a pair to
 * PlacedTrianglesMeet.
 */
#include "bvh/placement.h"

#include <algorithm>
#include <cstddef>

#include "bvh/treeBuilder.h"
#include "math/vectorOps.h"

namespace snowsled {

// Keeps only the pointers to the matrix and the triangles and places nothing yet, so both must
// stay valid and unchanged until the query ends.
void PlacedModel::Start(const float (*m)[4], const Triangle* first, int count,
                        std::size_t boxCount) {
    matrix = m;
    triangles = first;
    if (++query == 0) {
        // The counter wrapped: forget every entry rather than mistake one.
        for (std::vector<unsigned>* stamps : {&placedIn, &planeIn, &boxIn}) {
            std::fill(stamps->begin(), stamps->end(), 0u);
        }
        query = 1;
    }
    const auto size = static_cast<std::size_t>(count);
    // The buffers only grow, and new stamps are 0. As query is at least 1 by now, a new entry
    // reads as not yet filled.
    if (triangleBoxes.size() < size) {
        corners.resize(9 * size);
        triangleBoxes.resize(size);
        planes.resize(size);
        placedIn.resize(size, 0u);
        planeIn.resize(size, 0u);
    }
    if (boxes.size() < boxCount) {
        boxes.resize(boxCount);
        boxIn.resize(boxCount, 0u);
    }
}

void PlacedModel::PlaceTriangle(int offset) {
    // One stamp covers corners and box, which are filled together, so either may be asked for
    // first.
    if (FirstAsk(&placedIn, static_cast<std::size_t>(offset))) {
        // Nine floats a triangle: offset 2 starts at 18, and its corners lie at 18, 21 and 24.
        float* corner = &corners[9 * static_cast<std::size_t>(offset)];
        for (int k = 0; k < 3; ++k) {
            vec::Place(matrix, triangles[offset].vertex[k], corner + 3 * k);
        }
        triangleBoxes[offset] = BoxAround(corner);
    }
}

const TrianglePlane& PlacedModel::PlaneAt(int offset) {
    if (FirstAsk(&planeIn, static_cast<std::size_t>(offset))) {
        // CornersAt places the triangle if nothing has yet, so a plane may be the first thing
        // asked for.
        const float* c = CornersAt(offset);
        planes[offset] = PlaneOfTriangle(c, c + 3, c + 6);
    }
    return planes[offset];
}

bool PlacedTrianglesMeet(PlacedModel& mine, int a, PlacedModel& other, int b, float margin) {
    if (BoxesSeparated(mine.TriangleBoxAt(a), other.TriangleBoxAt(b), margin)) {
        return false;
    }
    // These pointers survive the PlaneAt calls below, because only Start resizes the buffers.
    const float* s = mine.CornersAt(a);
    const float* t = other.CornersAt(b);
    return NoDivTriTriIsectWithPlanes(s, s + 3, s + 6, mine.PlaneAt(a), t, t + 3, t + 6,
                                      other.PlaneAt(b)) != 0;
}

namespace {

// The box around every placed corner of a leaf, corner by corner from the
// first, so that a NaN corner after the first changes nothing.
Box LeafBox(PlacedModel& triangles, int first, int count) {
    // Read before the loop, so the run must not be empty; LeavesMeet returns early for empty
    // leaves.
    const float* seed = triangles.CornersAt(first);
    Box box{{seed[0], seed[1], seed[2]}, {seed[0], seed[1], seed[2]}};
    for (int i = first; i < first + count; ++i) {
        const float* c = triangles.CornersAt(i);
        for (const float* corner : {c, c + 3, c + 6}) {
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
        const Box& box = other.TriangleBoxAt(j);
        if (BoxesSeparated(box, mineBox, margin) ||
            PlaneSeparatesBox(other.PlaneAt(j), mineBox.lo, mineBox.hi)) {
            continue;
        }
        // The first box replaces the zeroed one instead of extending it, which would draw in the
        // origin: a lone box from 5 to 6 would become 0 to 6.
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
        // The box test comes first, so a plane is worked out only for a triangle whose box is
        // near.
        if (BoxesSeparated(mine.TriangleBoxAt(i), nearBox, margin) ||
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
