// Tree against tree: whether two placed models touch, and the first leaf of
// the receiving tree, in walk order, where they do (collision.h).
//
// The placed roots (or the node a query starts from) lying apart along a
// world axis settle it at once: models far from each other, most of a
// collision pass, end there. Otherwise the one search finds the answer and
// the first leaf together. Its boxes live in the receiving model's own frame
// when both matrices are similarities, in the world otherwise
// (placement.h).
#include <cmath>
#include <cstdio>
#include <limits>
#include <utility>

#include "bvh/AABB.h"
#include "bvh/collision.h"
#include "bvh/placement.h"
#include "bvh/smallStack.h"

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

// Whether two leaves meet. One that holds no triangles prints "Error: No
// primitives enclosed" and meets nothing.
bool LeafPairMeets(CollisionScratch& scratch, const CollisionNode& mine,
                   const CollisionNode& other) {
    if (mine.triangle < 0 || other.triangle < 0) {
        std::printf("Error: No primitives enclosed\n");
        return false;
    }
    return LeavesMeet(scratch.mine, mine.triangle, mine.count, scratch.other, other.triangle,
                      other.count, scratch.triangleMargin);
}

// Which side of a pair of overlapping nodes (a of the receiving tree, b of
// the other) the search divides: the larger box, and a receiving node that
// holds leaves from `bound` on, which are no longer looked for.
bool DivideMine(CollisionScratch& scratch, const CollisionNode* mine, int a,
                const CollisionNode* other, int b, int bound) {
    const CollisionNode& m = mine[a];
    const CollisionNode& o = other[b];
    return o.left < 0 || (m.left >= 0 && (m.lastLeaf >= bound ||
                                          SurfaceMeasure(scratch.mine.BoxAt(a, m.box)) >=
                                              SurfaceMeasure(scratch.other.BoxAt(b, o.box))));
}

// The first leaf of the receiving tree `mine` from `firstLeaf` to
// `lastLeaf` (each named by its first triangle's offset) that meets the
// tree `other`; -1 when none does. The scratch holds the placed triangles
// and boxes, and the query's margins.
int FirstMeetingLeaf(CollisionScratch& scratch, const CollisionNode* mine,
                     const CollisionNode* other, int firstLeaf, int lastLeaf) {
    using Pair = std::pair<int, int>;
    const auto depth = [&](const Pair& p) {
        return OverlapDepth(scratch.mine.BoxAt(p.first, mine[p.first].box),
                            scratch.other.BoxAt(p.second, other[p.second].box), scratch.boxMargin);
    };
    int bound = lastLeaf + 1;  // leaves from here on are left out
    // Whether a receiving node holds a leaf still looked for.
    const auto wanted = [&](int a) {
        return mine[a].firstLeaf < bound && mine[a].lastLeaf >= firstLeaf;
    };
    int found = -1;
    SmallStack<Pair, 64> pending;
    if (wanted(0) && !(depth({0, 0}) < 0.0)) {
        pending.Push({0, 0});
    }
    while (!pending.Empty()) {
        const auto [a, b] = pending.Pop();
        const CollisionNode& m = mine[a];
        const CollisionNode& o = other[b];
        if (!wanted(a)) {
            continue;
        }
        if (m.left < 0 && o.left < 0) {
            if (LeafPairMeets(scratch, m, o)) {
                bound = found = m.firstLeaf;
            }
            continue;
        }
        const bool divideMine = DivideMine(scratch, mine, a, other, b, bound);
        Pair first = divideMine ? Pair{m.left, b} : Pair{a, o.left};
        Pair second = divideMine ? Pair{m.right, b} : Pair{a, o.right};
        // A child that holds only leaves not looked for costs no test.
        double firstDepth = wanted(first.first) ? depth(first) : -1.0;
        double secondDepth = wanted(second.first) ? depth(second) : -1.0;
        if (divideMine ? mine[second.first].firstLeaf < mine[first.first].firstLeaf
                       : secondDepth > firstDepth) {
            std::swap(first, second);
            std::swap(firstDepth, secondDepth);
        }
        // NaN parts nothing.
        if (!(secondDepth < 0.0)) {
            pending.Push(second);
        }
        if (!(firstDepth < 0.0)) {
            pending.Push(first);
        }
    }
    return found;
}

// The nodes the search walks for one model: its collision tree (the
// receiving one or the other) when `trees` holds them, and otherwise the
// bounding-box tree below `top`, written into *written. *size receives how
// many nodes there are.
const CollisionNode* SearchedNodes(AABB* top, const std::vector<CollisionNode>* trees,
                                   bool receiving, std::vector<CollisionNode>* written,
                                   std::size_t* size) {
    if (trees != nullptr) {
        *size = trees->size() / 2;
        return trees->data() + (receiving ? 0 : *size);
    }
    BoxTreeNodes(top, written);
    *size = written->size();
    return written->data();
}

// The triangles the leaves of one model's searched tree are named among:
// every leaf's below `top`, leaf after leaf; *count receives how many. The
// model's collision trees `trees`, when searched, cover its n triangles
// with 2n - 1 nodes each.
const Triangle* NamedTriangles(AABB* top, const std::vector<CollisionNode>* trees, int* count) {
    if (trees != nullptr) {
        *count = static_cast<int>((trees->size() / 2 + 1) / 2);
        return LeafAt(top, true)->GetTriangles();
    }
    return LeafTriangles(top, count);
}

}  // namespace

bool DetectCollision(CollisionScratch& scratch, AABB* tree, float (*matrix)[4],
                     const std::vector<CollisionNode>* collisionTrees, AABB* otherTree,
                     float (*otherMatrix)[4], const std::vector<CollisionNode>* otherCollisionTrees,
                     AABB** recorded, AABB* below) {
    AABB* start = below != nullptr ? below : tree;
    const BoundingVolume volume = start->GetBoundingVolume();
    const BoundingVolume otherVolume = otherTree->GetBoundingVolume();
    const double margin = QueryMargin(matrix, volume, otherMatrix, otherVolume);
    if (RootsSeparated(matrix, volume, otherMatrix, otherVolume, margin)) {
        return false;
    }
    scratch.boxMargin =
        PlaceQuery(matrix, volume, otherMatrix, otherVolume, margin, &scratch.mine, &scratch.other);
    scratch.triangleMargin = static_cast<float>(margin);
    // The collision trees hold boxes fitted in finite coordinates, and each
    // covers its whole model: the leaves below `start` are a range of them.
    const auto offered = [&](const std::vector<CollisionNode>* trees) {
        return std::isfinite(margin) && trees != nullptr && !trees->empty() ? trees : nullptr;
    };
    const std::vector<CollisionNode>* mineTrees = offered(collisionTrees);
    std::size_t mineSize = 0, otherSize = 0;
    const CollisionNode* mine =
        SearchedNodes(start, mineTrees, true, &scratch.mineNodes, &mineSize);
    const std::vector<CollisionNode>* otherTrees = offered(otherCollisionTrees);
    const CollisionNode* other =
        SearchedNodes(otherTree, otherTrees, false, &scratch.otherNodes, &otherSize);
    int mineCount = 0, otherCount = 0;
    const Triangle* mineBase =
        NamedTriangles(mineTrees != nullptr ? tree : start, mineTrees, &mineCount);
    const Triangle* otherBase = NamedTriangles(otherTree, otherTrees, &otherCount);
    scratch.mine.Start(matrix, mineBase, mineCount, mineSize);
    scratch.other.Start(otherMatrix, otherBase, otherCount, otherSize);
    int firstLeaf = 0, lastLeaf = std::numeric_limits<int>::max() - 1;
    if (mineTrees != nullptr && start != tree) {
        firstLeaf = static_cast<int>(LeafAt(start, true)->GetTriangles() - mineBase);
        lastLeaf = static_cast<int>(LeafAt(start, false)->GetTriangles() - mineBase);
    }
    const int found = FirstMeetingLeaf(scratch, mine, other, firstLeaf, lastLeaf);
    if (found < 0) {
        return false;
    }
    RecordCollision(start, mineBase + found, otherTree->IsLeaf(), recorded);
    return true;
}

}  // namespace snowsled

using snowsled::BoxOf;
using snowsled::PlaceQuery;
using snowsled::QueryMargin;
using snowsled::RootsSeparated;

bool AABB::FindBVIntersect(AABB* other, float (*matrix)[4], float (*otherMatrix)[4]) {
    const double margin = QueryMargin(matrix, volume, otherMatrix, other->volume);
    if (RootsSeparated(matrix, volume, otherMatrix, other->volume, margin)) {
        return false;
    }
    snowsled::PlacedModel mine, theirs;
    const double boxMargin =
        PlaceQuery(matrix, volume, otherMatrix, other->volume, margin, &mine, &theirs);
    return !OrientedBoxesSeparated(mine.Place(BoxOf(volume)), theirs.Place(BoxOf(other->volume)),
                                   boxMargin);
}

bool AABB::DetectCollision(AABB* other, float (*matrix)[4], float (*otherMatrix)[4],
                           AABB** recorded) {
    snowsled::CollisionScratch scratch;
    return snowsled::DetectCollision(scratch, this, matrix, nullptr, other, otherMatrix, nullptr,
                                     recorded);
}

bool AABB::PrimitiveIntersection(AABB* other, float (*matrix)[4], float (*otherMatrix)[4]) {
    if (triangles == nullptr || other->triangles == nullptr) {
        std::printf("Error: No primitives enclosed\n");
        return false;
    }
    snowsled::PlacedModel mine, theirs;
    mine.Start(matrix, triangles, numTriangles, 0);
    theirs.Start(otherMatrix, other->triangles, other->numTriangles, 0);
    // Two leaves need only the margin, not their boxes' lines.
    const float margin =
        static_cast<float>(QueryMargin(matrix, volume, otherMatrix, other->volume));
    return snowsled::LeavesMeet(mine, 0, numTriangles, theirs, 0, other->numTriangles, margin);
}
