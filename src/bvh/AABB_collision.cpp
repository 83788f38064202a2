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
#include <cmath>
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
        const bool inRight = triangle >= LeafAt(right, true)->GetTriangles();
        node = inRight ? right : node->GetLeftChild();
    }
    if (node->GetDepth() == kRecordedDepth && !otherIsLeaf) {
        record = node;
    }
    if (record != nullptr && recorded != nullptr) {
        *recorded = record;
    }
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
    BoxPlacement minePlacement, otherPlacement;
    scratch.boxMargin = PlaceQuery(mine.matrix, volume, other.matrix, otherVolume, margin,
                                   &minePlacement, &otherPlacement);
    scratch.triangleMargin = static_cast<float>(margin);
    // The collision trees hold boxes fitted in finite coordinates.
    const bool fitted = std::isfinite(margin);
    const bool mineFitted =
        fitted && mine.collisionTrees != nullptr && !mine.collisionTrees->receiving.empty();
    const bool otherFitted =
        fitted && other.collisionTrees != nullptr && !other.collisionTrees->other.empty();
    // A collision tree covers the whole model: the leaves below `start` are
    // a range of its leaves.
    const auto search = [&](auto& mineView, auto& otherView) {
        scratch.mine.Start(mine.matrix, mineView.Base(), mineView.Count(), mineView.Size(),
                           minePlacement);
        scratch.other.Start(other.matrix, otherView.Base(), otherView.Count(), otherView.Size(),
                            otherPlacement);
        int firstLeaf = 0, lastLeaf = std::numeric_limits<int>::max() - 1;
        if (mineFitted && start != mine.tree) {
            firstLeaf = static_cast<int>(LeafAt(start, true)->GetTriangles() - mineView.Base());
            lastLeaf = static_cast<int>(LeafAt(start, false)->GetTriangles() - mineView.Base());
        }
        const int found = FirstMeetingLeaf(scratch, mineView, otherView, firstLeaf, lastLeaf);
        return found < 0 ? nullptr : mineView.Base() + found;
    };
    const auto withOther = [&](auto& mineView) {
        if (otherFitted) {
            TreeView<true> view(*other.collisionTrees, other.collisionTrees->other, scratch.other);
            return search(mineView, view);
        }
        TreeView<false> view(other.tree, scratch.other);
        return search(mineView, view);
    };
    const Triangle* first = nullptr;
    if (mineFitted) {
        TreeView<true> view(*mine.collisionTrees, mine.collisionTrees->receiving, scratch.mine);
        first = withOther(view);
    } else {
        TreeView<false> view(start, scratch.mine);
        first = withOther(view);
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
    BoxPlacement mine, theirs;
    const double boxMargin =
        PlaceQuery(matrix, volume, otherMatrix, other->volume, margin, &mine, &theirs);
    return !OrientedBoxesSeparated(mine.Place(BoxOf(volume)), theirs.Place(BoxOf(other->volume)),
                                   boxMargin);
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
    snowsled::PlacedModel mine, theirs;
    mine.Start(matrix, triangles, numTriangles, 0, BoxPlacement::OwnFrame());
    theirs.Start(otherMatrix, other->triangles, other->numTriangles, 0, BoxPlacement::OwnFrame());
    // Two leaves need only the margin, not their boxes' lines.
    const float margin =
        static_cast<float>(QueryMargin(matrix, volume, otherMatrix, other->volume));
    return snowsled::LeavesMeet(mine, 0, numTriangles, theirs, 0, other->numTriangles, margin);
}
