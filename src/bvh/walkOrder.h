// The walk order of tree against tree and the node recorded on a collision:
// the one place that knows them.
//
// The walk goes down the receiving tree first, depth first and left before
// right, to a leaf; only below a leaf does it divide the other tree. Of the
// receiving tree's leaves whose triangles meet the other model, the first in
// that order is the collision a query reports. The receiving tree's node at
// depth 8 (the root has depth 1) on the path to it is handed back to the
// caller when that node divided further: an inner node, or a leaf that met
// the other tree below its root; a leaf that met a lone leaf is not recorded.
//
// A divided tree keeps every leaf's triangles in one array, leaf after leaf
// in walk order, so the order of two leaves is the order of their triangles'
// offsets there. The fitted search (fittedSearch.h) finds the first leaf by
// those offsets, through the fitted trees; the walk itself, below, runs only
// where a model has no fitted trees.
#pragma once

#include <vector>

#include "bvh/AABB.h"
#include "bvh/placedTriangles.h"
#include "bvh/placement.h"

// The depth of the node handed back on a collision.
constexpr int kRecordedDepth = 8;

// The leaf triangles below a node: from the first leaf's first triangle to
// the last leaf's last, in walk order.
struct TriangleSpan {
    const Triangle* first = nullptr;
    int count = 0;
};
TriangleSpan TrianglesBelow(AABB* node);

// Every leaf below the root, in walk order, as a run of offsets into
// TrianglesBelow(root); empty when the leaves' triangles do not lie there
// leaf after leaf.
std::vector<TriangleRun> LeavesInWalkOrder(AABB* root);

// For a collision found at the leaf holding `triangle` by a query that
// started at `start`: writes the node to record, if any, into *recorded
// (which may be null). `otherIsLeaf` tells whether the other tree was a lone
// leaf.
void RecordCollision(AABB* start, const Triangle* triangle, bool otherIsLeaf, AABB** recorded);

// One query as the walk sees it.
struct WalkQuery {
    const QueryFrame& frame;
    float triangleMargin;
    PlacedTriangles& mineTriangles;   // started on TrianglesBelow(mine)
    PlacedTriangles& otherTriangles;  // started on TrianglesBelow(other)
};

// The walk itself, over the two bounding-box trees from `mine` and `other`:
// each pair of nodes is pruned by the box test in the query's frame, and a
// pair of leaves ends in LeavesMeet. Returns the first leaf of the receiving
// tree that meets the other model, or null. A pair of leaves either of which
// holds no triangles prints "Error: No primitives enclosed" and pairs with
// nothing.
AABB* FirstMeetingLeafInWalk(AABB* mine, AABB* other, const WalkQuery& query);
