// Tree against tree: whether two placed models touch, and the first leaf of
// the receiving tree, in walk order, where they do.
//
// The placed roots (or the node a query starts from) lying apart along a
// world axis settle it at once: models far from each other, most of a
// collision pass, end there. Otherwise the one search (collisionSearch.h)
// finds the answer and the first leaf together, over each model's collision
// tree where the caller offers one and the coordinates are finite, over its
// bounding-box tree otherwise. Its boxes live in the receiving model's own
// frame when both matrices are similarities, in the world otherwise
// (placement.h).
#include <cstdio>
#include <limits>

#include "bvh/AABB.h"
#include "bvh/collision.h"
#include "bvh/collisionSearch.h"
#include "bvh/placement.h"

namespace snowsled {

namespace {

// The depth of the node handed back on a collision (the root has depth 1).
constexpr int kRecordedDepth = 8;

// The node to record for a collision found at the leaf holding `triangle`
// by a query that started at `start`: the node at depth 8 on the path to it
// when that node divided further (an inner node, or a leaf that met the
// other tree below its root); a leaf that met a lone leaf is not recorded.
void RecordCollision(AABB* start, const Triangle* triangle, bool otherIsLeaf, AABB** recorded) {
    AABB* node = start;
    AABB* record = nullptr;
    while (!node->IsLeaf()) {
        if (node->GetDepth() == kRecordedDepth) {
            record = node;
        }
        AABB* right = node->GetRightChild();
        const bool inRight = triangle >= BoxTreeView::LeafAt(right, true)->GetTriangles();
        node = inRight ? right : node->GetLeftChild();
    }
    if (node->GetDepth() == kRecordedDepth && !otherIsLeaf) {
        record = node;
    }
    if (record != nullptr && recorded != nullptr) {
        *recorded = record;
    }
}

// The search over the two views, with the query's buffers started for
// them: the first meeting triangle of the receiving model, or null.
template <typename Mine, typename Other>
const Triangle* Search(CollisionScratch& scratch, Mine mine, Other other, const Collider& a,
                       const Collider& b, const QueryFrame& frame, SearchLimits limits) {
    scratch.mineTriangles.Start(a.matrix, mine.Base(), mine.Count());
    scratch.otherTriangles.Start(b.matrix, other.Base(), other.Count());
    scratch.mineBoxes.Start(mine.Size(), frame.mine);
    scratch.otherBoxes.Start(other.Size(), frame.other);
    const int found =
        FirstMeetingLeaf(mine, other, scratch.mineTriangles, scratch.otherTriangles, limits);
    return found < 0 ? nullptr : mine.Base() + found;
}

// The other side's view chosen, as the receiving side's was.
template <typename Mine>
const Triangle* SearchWith(CollisionScratch& scratch, Mine mine, const Collider& a,
                           const Collider& b, const QueryFrame& frame, const SearchLimits& limits,
                           bool fitted) {
    if (fitted && b.collisionTrees != nullptr && b.collisionTrees->other.root >= 0) {
        const CollisionTreeView other(b.collisionTrees->other, b.tree, scratch.otherBoxes);
        return Search(scratch, mine, other, a, b, frame, limits);
    }
    return Search(scratch, mine, BoxTreeView(b.tree, scratch.otherBoxes), a, b, frame, limits);
}

}  // namespace

bool DetectCollision(CollisionScratch& scratch, const Collider& mine, const Collider& other,
                     AABB** recorded, AABB* below) {
    AABB* start = below != nullptr ? below : mine.tree;
    const BoundingVolume volume = start->GetBoundingVolume();
    const BoundingVolume otherVolume = other.tree->GetBoundingVolume();
    const double margin = QueryMargin(mine.matrix, volume, other.matrix, otherVolume);
    if (RootsSeparated(mine.matrix, volume, other.matrix, otherVolume, margin)) {
        return false;
    }
    const QueryFrame frame =
        QueryFrame::For(mine.matrix, volume, other.matrix, otherVolume, margin);
    SearchLimits limits{0, std::numeric_limits<int>::max() - 1, frame.boxMargin,
                        static_cast<float>(margin)};
    // The collision trees hold boxes fitted in finite coordinates.
    const bool fitted = std::isfinite(margin);
    const Triangle* first = nullptr;
    if (fitted && mine.collisionTrees != nullptr && mine.collisionTrees->receiving.root >= 0) {
        const CollisionTreeView view(mine.collisionTrees->receiving, mine.tree, scratch.mineBoxes);
        limits.firstLeaf =
            static_cast<int>(BoxTreeView::LeafAt(start, true)->GetTriangles() - view.Base());
        limits.lastLeaf =
            static_cast<int>(BoxTreeView::LeafAt(start, false)->GetTriangles() - view.Base());
        first = SearchWith(scratch, view, mine, other, frame, limits, fitted);
    } else {
        first = SearchWith(scratch, BoxTreeView(start, scratch.mineBoxes), mine, other, frame,
                           limits, fitted);
    }
    if (first == nullptr) {
        return false;
    }
    RecordCollision(start, first, other.tree->IsLeaf(), recorded);
    return true;
}

}  // namespace snowsled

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
    snowsled::CollisionScratch scratch;
    return snowsled::DetectCollision(scratch, {this, nullptr, matrix},
                                     {other, nullptr, otherMatrix}, recorded);
}

bool AABB::PrimitiveIntersection(AABB* other, float (*matrix)[4], float (*otherMatrix)[4]) {
    if (triangles == nullptr || other->triangles == nullptr) {
        std::printf("Error: No primitives enclosed\n");
        return false;
    }
    snowsled::PlacedTriangles mine, theirs;
    mine.Start(matrix, triangles, numTriangles);
    theirs.Start(otherMatrix, other->triangles, other->numTriangles);
    // Two leaves need only the margin, not their boxes' lines.
    const float margin =
        static_cast<float>(QueryMargin(matrix, volume, otherMatrix, other->volume));
    return snowsled::LeavesMeet(mine, snowsled::TriangleRun{0, numTriangles}, theirs,
                                snowsled::TriangleRun{0, other->numTriangles}, margin);
}
