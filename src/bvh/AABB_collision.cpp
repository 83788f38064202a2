// Tree against tree: whether two placed models touch, and the first leaf of
// the receiving tree, in walk order, where they do (walkOrder.h says what
// that order is and which node a collision records).
//
// Which path runs when:
// - The placed roots lie apart along a world axis: false at once. Models far
//   from each other, most of a collision pass, end here.
// - Both nodes own fitted trees (each is the root of a divided tree) and the
//   coordinates are finite: the fitted search (fittedSearch.h) over both
//   models' fitted trees finds the answer and the first leaf together. Its
//   boxes live in the receiving model's own frame when both matrices are
//   similarities, in the world otherwise (placement.h). Every query between
//   two real models takes this path.
// - Otherwise the walk in order over the bounding-box trees themselves
//   (walkOrder.h): a receiving node below its root, as the collision pass's
//   re-test hands in; a model of at most 14 triangles, which is one leaf;
//   coordinates that are not finite.
// Why a model has fitted trees beside its bounding-box tree: fittedTree.h.
#include <cmath>
#include <cstdio>

#include "bvh/AABB.h"
#include "bvh/boxes.h"
#include "bvh/fittedSearch.h"
#include "bvh/fittedTree.h"
#include "bvh/placedTriangles.h"
#include "bvh/placement.h"
#include "bvh/walkOrder.h"

namespace {

// What a query places, kept per thread and reused.
struct QueryBuffers {
    PlacedTriangles mineTriangles;
    PlacedTriangles otherTriangles;
    PlacedBoxes mineBoxes;
    PlacedBoxes otherBoxes;
};

QueryBuffers& ThreadBuffers() {
    thread_local QueryBuffers buffers;
    return buffers;
}

// One query: the receiving node and the other, their matrices, the margin
// in the world and the frame the boxes are compared in.
struct CollisionQuery {
    AABB* mine;
    AABB* other;
    float (*mineMatrix)[4];
    float (*otherMatrix)[4];
    double margin;
    QueryFrame frame;
};

const Triangle* FittedFirstTriangle(const CollisionQuery& query, const FittedTree& mine,
                                    const FittedTree& other) {
    QueryBuffers& buffers = ThreadBuffers();
    buffers.mineTriangles.Start(query.mineMatrix, mine.triangles, mine.triangleCount);
    buffers.otherTriangles.Start(query.otherMatrix, other.triangles, other.triangleCount);
    buffers.otherBoxes.Start(other, query.frame.other);
    const FittedSide<PlacedBoxes> otherSide{other, buffers.otherBoxes, buffers.otherTriangles};
    const float triangleMargin = static_cast<float>(query.margin);
    int found;
    if (query.frame.mine.IsOwnFrame()) {
        OwnFrameBoxes mineBoxes(mine);
        found =
            FirstMeetingTriangle(FittedSide<OwnFrameBoxes>{mine, mineBoxes, buffers.mineTriangles},
                                 otherSide, query.frame.boxMargin, triangleMargin);
    } else {
        buffers.mineBoxes.Start(mine, query.frame.mine);
        found = FirstMeetingTriangle(
            FittedSide<PlacedBoxes>{mine, buffers.mineBoxes, buffers.mineTriangles}, otherSide,
            query.frame.boxMargin, triangleMargin);
    }
    return found < 0 ? nullptr : mine.triangles + found;
}

const Triangle* WalkFirstTriangle(const CollisionQuery& query) {
    QueryBuffers& buffers = ThreadBuffers();
    const TriangleSpan mine = TrianglesBelow(query.mine);
    const TriangleSpan other = TrianglesBelow(query.other);
    buffers.mineTriangles.Start(query.mineMatrix, mine.first, mine.count);
    buffers.otherTriangles.Start(query.otherMatrix, other.first, other.count);
    const WalkQuery walk{query.frame, static_cast<float>(query.margin), buffers.mineTriangles,
                         buffers.otherTriangles};
    AABB* leaf = FirstMeetingLeafInWalk(query.mine, query.other, walk);
    return leaf == nullptr ? nullptr : leaf->GetTriangles();
}

// A triangle of the first leaf in walk order that meets the other model,
// through the fitted trees where both nodes own them; null when none meets.
const Triangle* FirstMeetingTriangle(const CollisionQuery& query, FittedTrees* mineTrees,
                                     FittedTrees* otherTrees) {
    if (mineTrees != nullptr && otherTrees != nullptr && std::isfinite(query.margin)) {
        const FittedTree& mine = mineTrees->Receiving(query.mine);
        const FittedTree& other = otherTrees->Other(query.other);
        if (mine.root >= 0 && other.root >= 0) {
            return FittedFirstTriangle(query, mine, other);
        }
    }
    return WalkFirstTriangle(query);
}

}  // namespace

bool AABB::FindBVIntersect(AABB* other, float (*matrix)[4], float (*otherMatrix)[4]) {
    const double margin = QueryMargin(matrix, volume, otherMatrix, other->volume);
    if (RootsSeparated(matrix, volume, otherMatrix, other->volume, margin)) {
        return false;
    }
    const QueryFrame frame = QueryFrame::For(matrix, volume, otherMatrix, other->volume, margin);
    return !OrientedBoxesSeparated(frame.mine.Place(BoxOf(volume)),
                                   frame.other.Place(BoxOf(other->volume)), frame.boxMargin);
}

bool AABB::DetectCollision(AABB* other, float (*matrix)[4], float (*otherMatrix)[4],
                           AABB** recorded) {
    const double margin = QueryMargin(matrix, volume, otherMatrix, other->volume);
    if (RootsSeparated(matrix, volume, otherMatrix, other->volume, margin)) {
        return false;
    }
    const CollisionQuery query{
        this,        other,  matrix,
        otherMatrix, margin, QueryFrame::For(matrix, volume, otherMatrix, other->volume, margin)};
    // Only the node a division started from owns fitted trees.
    FittedTrees* mineTrees = nullptr;
    FittedTrees* otherTrees = nullptr;
    const Triangle* first = FirstMeetingTriangle(query, mineTrees, otherTrees);
    if (first == nullptr) {
        return false;
    }
    RecordCollision(this, first, other->IsLeaf(), recorded);
    return true;
}

bool AABB::PrimitiveIntersection(AABB* other, float (*matrix)[4], float (*otherMatrix)[4]) {
    if (triangles == nullptr || other->triangles == nullptr) {
        std::printf("Error: No primitives enclosed\n");
        return false;
    }
    QueryBuffers& buffers = ThreadBuffers();
    buffers.mineTriangles.Start(matrix, triangles, numTriangles);
    buffers.otherTriangles.Start(otherMatrix, other->triangles, other->numTriangles);
    // Two leaves need only the margin, not their boxes' lines.
    const float margin =
        static_cast<float>(QueryMargin(matrix, volume, otherMatrix, other->volume));
    return LeavesMeet(buffers.mineTriangles, TriangleRun{0, numTriangles}, buffers.otherTriangles,
                      TriangleRun{0, other->numTriangles}, margin);
}
