/*
 * Walks pairs of bounding-box trees with explicit stacks and turns leaves into runs of offsets
 * into one triangle array. TrianglesBelow sets the base of those offsets, and LeavesInWalkOrder
 * confirms that the leaves really lie end to end from it. FirstMeetingLeafInWalk prunes node pairs
 * by box and passes leaf pairs to LeavesMeet. RecordCollision goes down again from a triangle's
 * address alone, so a search need not remember its path.
 */
#include "bvh/walkOrder.h"

#include <cstdio>

#include "bvh/smallStack.h"

namespace {

// Where the left child is missing the right one is followed, so an inner node needs at least one
// child.
AABB* FirstLeafBelow(AABB* node) {
    while (!node->IsLeaf()) {
        node = node->HasLeftChild() ? node->GetLeftChild() : node->GetRightChild();
    }
    return node;
}

AABB* LastLeafBelow(AABB* node) {
    while (!node->IsLeaf()) {
        node = node->HasRightChild() ? node->GetRightChild() : node->GetLeftChild();
    }
    return node;
}

// The child of an inner node on the way to the leaf holding `triangle`.
AABB* ChildToward(AABB* node, const Triangle* triangle) {
    AABB* right = node->GetRightChild();
    // Addresses stand in for walk order: if the right subtree starts at offset 5, triangle 4 goes
    // left and triangle 5 goes right. Both must lie in the same array.
    if (right != nullptr &&
        (!node->HasLeftChild() || triangle >= FirstLeafBelow(right)->GetTriangles())) {
        return right;
    }
    return node->GetLeftChild();
}

TriangleRun RunOf(AABB* leaf, const TriangleSpan& span) {
    return TriangleRun{static_cast<int>(leaf->GetTriangles() - span.first),
                       leaf->GetNumTriangles()};
}

}  // namespace

TriangleSpan TrianglesBelow(AABB* node) {
    AABB* first = FirstLeafBelow(node);
    AABB* last = LastLeafBelow(node);
    TriangleSpan span;
    span.first = first->GetTriangles();
    if (span.first != nullptr) {
        // With the last leaf at offset 12 holding 3 triangles, the count is 15. A first leaf
        // without triangles leaves the span null and empty.
        span.count = static_cast<int>(last->GetTriangles() + last->GetNumTriangles() - span.first);
    }
    return span;
}

std::vector<TriangleRun> LeavesInWalkOrder(AABB* root) {
    const TriangleSpan span = TrianglesBelow(root);
    std::vector<TriangleRun> leaves;
    std::vector<AABB*> pending{root};
    int next = 0;
    while (!pending.empty()) {
        AABB* node = pending.back();
        pending.pop_back();
        if (node->IsLeaf()) {
            // Each leaf must start where the one before ended: after leaves of 3 and 2 triangles
            // the next has to start at offset 5.
            if (node->GetTriangles() != span.first + next) {
                return {};
            }
            leaves.push_back(RunOf(node, span));
            next += node->GetNumTriangles();
            continue;
        }
        for (AABB* child : {node->GetRightChild(), node->GetLeftChild()}) {
            if (child != nullptr) {
                pending.push_back(child);
            }
        }
    }
    if (next != span.count) {
        return {};
    }
    return leaves;
}

void RecordCollision(AABB* start, const Triangle* triangle, bool otherIsLeaf, AABB** recorded) {
    AABB* node = start;
    AABB* record = nullptr;
    while (!node->IsLeaf()) {
        if (node->GetDepth() == kRecordedDepth) {
            record = node;
        }
        node = ChildToward(node, triangle);
    }
    // The loop tests inner nodes only, so a leaf at the recorded depth is judged here.
    if (node->GetDepth() == kRecordedDepth && !otherIsLeaf) {
        record = node;
    }
    // With nothing to record, *recorded keeps its old value, so the caller must set it beforehand.
    if (record != nullptr && recorded != nullptr) {
        *recorded = record;
    }
}

AABB* FirstMeetingLeafInWalk(AABB* mine, AABB* other, const WalkQuery& query) {
    const TriangleSpan mineSpan = TrianglesBelow(mine);
    const TriangleSpan otherSpan = TrianglesBelow(other);
    struct Pair {
        AABB* mine;
        AABB* other;
    };
    // Trees from real meshes are about 20 levels deep; a pending pair is
    // kept for at most every level of the two paths.
    SmallStack<Pair> pending;
    pending.Push({mine, other});
    while (!pending.Empty()) {
        const Pair pair = pending.Pop();
        const OrientedBox mineBox = query.frame.mine.Place(BoxOf(pair.mine->GetBoundingVolume()));
        const OrientedBox otherBox =
            query.frame.other.Place(BoxOf(pair.other->GetBoundingVolume()));
        if (OrientedBoxesSeparated(mineBox, otherBox, query.frame.boxMargin)) {
            continue;
        }
        const bool mineIsLeaf = pair.mine->IsLeaf();
        if (mineIsLeaf && pair.other->IsLeaf()) {
            // Comes before RunOf, which subtracts pointers and needs leaves that have triangles.
            if (pair.mine->GetTriangles() == nullptr || pair.other->GetTriangles() == nullptr) {
                std::printf("Error: No primitives enclosed\n");
                continue;
            }
            if (LeavesMeet(query.mineTriangles, RunOf(pair.mine, mineSpan), query.otherTriangles,
                           RunOf(pair.other, otherSpan), query.triangleMargin)) {
                // Pairs are popped in walk order, so the first hit is the answer and the rest can
                // be dropped.
                return pair.mine;
            }
            continue;
        }
        // The receiving tree is divided down to its leaves first. Right is
        // pushed first, so that the left pair and all below it come first.
        AABB* divided = mineIsLeaf ? pair.other : pair.mine;
        for (AABB* child : {divided->GetRightChild(), divided->GetLeftChild()}) {
            if (child != nullptr) {
                pending.Push(mineIsLeaf ? Pair{pair.mine, child} : Pair{child, pair.other});
            }
        }
    }
    return nullptr;
}
