// Tree against tree: both trees are walked together, every pair of nodes is
// pruned by a separating-axis test of the two placed boxes, and pairs of
// leaves end in the exact triangle test.
//
// The walk is depth first with an explicit stack rather than recursion, so
// that a lopsided tree cannot exhaust the call stack; it visits the pairs in
// the recursive order (receiving tree first, left before right) and stops
// at the first pair of triangles that meet.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <vector>

#include "bvh/AABB.h"
#include "bvh/AABB_layout.h"
#include "bvh/fittedTree.h"
#include "bvh/orientedBox.h"
#include "bvh/smallStack.h"
#include "math/tritri.h"
#include "math/vectorOps.h"

namespace {

// On a collision, the receiving tree's node at this depth on the path is
// handed back to the caller.
constexpr int kRecordedDepth = 8;

// The other model's fitted boxes near a node of the receiving tree are
// divided while their squared size is more than this many times the node's
// (four times its length): dividing them down to the node's own size costs
// more tests on the way to the first leaves than it saves at them.
constexpr double kNarrowedSize = 16.0;

// Pairs of fitted boxes the search over both whole models may divide before
// the walk in order takes over. A near miss ends well within them, and so
// does a contact the search happens upon early; a contact it keeps missing
// is found sooner by the walk itself, which needs no second pass.
constexpr int kFittedSearchBudget = 28;

// A node's box centre placed by its model's matrix, in double.
struct PlacedCentre {
    double at[3];
};

inline PlacedCentre PlaceCentre(float (*m)[4], const BoundingVolume& volume) {
    PlacedCentre out;
    const double c[3] = {volume.center.x, volume.center.y, volume.center.z};
    for (int r = 0; r < 3; ++r) {
        out.at[r] = m[r][0] * c[0] + m[r][1] * c[1] + m[r][2] * c[2] + m[r][3];
    }
    return out;
}

// A node's box placed by its model's matrix is a parallelepiped in the
// world (an oriented box under rotations and translations). Two of them are
// apart when their projections onto some line do not meet; the lines tried
// are those of the OBBTree separating-axis test (Gottschalk, Lin and Manocha,
// SIGGRAPH 1996): the three edge directions of each and the nine cross
// products of one edge direction of each. Projecting onto any line is sound
// whatever the matrices hold (scale, shear, mirroring, even a flattening
// one), so the same test serves every matrix; it is tightest for rotations.
//
// Everything that depends only on the two matrices is worked out once per
// query: per line its unit direction and the lengths of both models' three
// matrix columns projected on it. A pair of nodes then costs the placed
// centre of the side that changed and at most 15 sums of six products.
//
// Soundness: a pair is ruled out only when the placed boxes are further
// apart along a line than `margin`, which covers the float rounding of the
// placed corners (the leaves place triangles in float), of the boxes'
// centres and half-lengths, and of the triangle test's own plane distances,
// all relative to the largest placed coordinate, plus an absolute part that
// covers the test's 1e-8 in-plane threshold for any triangle of doubled area
// 0.01 or more. Every pair of placed triangles that share a point, or lie
// within that margin, is thus tried. The float triangle test also reports
// some pairs far apart as meeting (nearly parallel triangles whose crossing
// line it finds from a tiny cross product, or tiny and degenerate triangles
// whose threshold makes them thick); such pairs may be ruled out here, and
// false is then the sound answer. NaN or infinite values never rule a pair
// out.
class SeparatingAxes {
  public:
    // `queryMargin` is Margin() of the two models' roots.
    SeparatingAxes(float (*m)[4], float (*otherM)[4], double queryMargin) : margin(queryMargin) {
        double a[3][3];  // a[k] is column k of the first matrix
        double b[3][3];
        for (int k = 0; k < 3; ++k) {
            for (int r = 0; r < 3; ++r) {
                a[k][r] = m[r][k];
                b[k][r] = otherM[r][k];
            }
        }
        for (int k = 0; k < 3; ++k) {
            columnLength[k] = Length(a[k]);
            otherColumnLength[k] = Length(b[k]);
        }
        count = 0;
        for (int k = 0; k < 3; ++k) {
            AddAxis(a[k], a, b);
        }
        for (int k = 0; k < 3; ++k) {
            AddAxis(b[k], a, b);
        }
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 3; ++j) {
                double c[3];
                vec::Cross(a[i], b[j], c);
                // Nearly parallel edges give a direction made of rounding;
                // it would still be sound, but separates nothing.
                if (Length(c) > 1e-6 * Length(a[i]) * Length(b[j])) {
                    AddAxis(c, a, b);
                }
            }
        }
    }

    // True unless some line separates the two placed boxes by more than the
    // margin. `centre` and `otherCentre` are the placed centres.
    bool Overlap(const double* centre, const float* half, const double* otherCentre,
                 const float* otherHalf) const {
        double d[3];
        vec::Sub(otherCentre, centre, d);
        for (int k = 0; k < count; ++k) {
            const Axis& axis = axes[k];
            const double distance = std::fabs(vec::Dot(axis.dir, d));
            const double reach = axis.mine[0] * half[0] + axis.mine[1] * half[1] +
                                 axis.mine[2] * half[2] + axis.theirs[0] * otherHalf[0] +
                                 axis.theirs[1] * otherHalf[1] + axis.theirs[2] * otherHalf[2] +
                                 margin;
            if (distance > reach) {
                return false;
            }
        }
        return true;
    }

    // The margin as a float for the leaves' boxes of placed corners; an
    // infinite margin rules nothing out.
    float LeafMargin() const { return static_cast<float>(margin); }
    double Margin() const { return margin; }

    // How large a node's placed box is, to choose which of two to divide.
    double Size(const float* half) const {
        return columnLength[0] * half[0] + columnLength[1] * half[1] + columnLength[2] * half[2];
    }
    double OtherSize(const float* half) const {
        return otherColumnLength[0] * half[0] + otherColumnLength[1] * half[1] +
               otherColumnLength[2] * half[2];
    }

    // The world's three axes alone, on the two roots: a cheap first look
    // that settles most queries between models far apart before the lines
    // are worked out. The same margin; true when apart.
    static bool RootsApart(float (*m)[4], const BoundingVolume& root, float (*otherM)[4],
                           const BoundingVolume& otherRoot, double margin) {
        const PlacedCentre c = PlaceCentre(m, root);
        const PlacedCentre oc = PlaceCentre(otherM, otherRoot);
        for (int r = 0; r < 3; ++r) {
            double extent = margin;
            for (int k = 0; k < 3; ++k) {
                extent += std::fabs(static_cast<double>(m[r][k])) * root.halfLength[k] +
                          std::fabs(static_cast<double>(otherM[r][k])) * otherRoot.halfLength[k];
            }
            if (std::fabs(oc.at[r] - c.at[r]) > extent) {
                return true;
            }
        }
        return false;
    }

    // The margin for two models whose roots are given: infinite, so that no
    // pair is ruled out, for NaN, infinite or overflowing coordinates.
    static double Margin(float (*m)[4], const BoundingVolume& root, float (*otherM)[4],
                         const BoundingVolume& otherRoot) {
        const double reach = Reach(m, root);
        const double otherReach = Reach(otherM, otherRoot);
        if (!(reach < kLargestReach && otherReach < kLargestReach)) {
            return std::numeric_limits<double>::infinity();
        }
        return kRelativeMargin * std::max(reach, otherReach) + kAbsoluteMargin;
    }

  private:
    // Beyond this a placed float corner may overflow.
    static constexpr double kLargestReach = 1e30;

    // The relative part is about 10 times the rounding it covers: placing a
    // corner (4 float roundings), the box's centre and half-lengths (2), the
    // triangle test's plane distances (measured below 1.5e-7 of the largest
    // coordinate).
    static constexpr double kRelativeMargin = 4e-6;
    static constexpr double kAbsoluteMargin = 1e-6;

    struct Axis {
        double dir[3];
        double mine[3];    // |dir · column k| of the first matrix
        double theirs[3];  // the same for the second
    };

    static double Length(const double* v) { return std::sqrt(vec::Dot(v, v)); }

    // The largest coordinate any point of the root's box can reach when
    // placed, and so a bound on every placed corner and centre.
    static double Reach(float (*m)[4], const BoundingVolume& root) {
        double extent = 0.0;
        const float* c = &root.center.x;
        for (int k = 0; k < 3; ++k) {
            extent = std::max(extent, std::fabs(static_cast<double>(c[k])) + root.halfLength[k]);
        }
        double reach = 0.0;
        for (int r = 0; r < 3; ++r) {
            double row = std::fabs(static_cast<double>(m[r][3]));
            for (int k = 0; k < 3; ++k) {
                row += std::fabs(static_cast<double>(m[r][k])) * extent;
            }
            // NaN stays NaN, which makes the margin infinite.
            reach = std::isnan(row) ? row : std::max(reach, row);
        }
        return reach;
    }

    void AddAxis(const double* v, const double (*a)[3], const double (*b)[3]) {
        const double length = Length(v);
        if (!(length > 0.0) || !std::isfinite(length)) {
            return;
        }
        Axis& axis = axes[count++];
        for (int r = 0; r < 3; ++r) {
            axis.dir[r] = v[r] / length;
        }
        for (int k = 0; k < 3; ++k) {
            axis.mine[k] = std::fabs(vec::Dot(axis.dir, a[k]));
            axis.theirs[k] = std::fabs(vec::Dot(axis.dir, b[k]));
        }
    }

    Axis axes[15];
    double columnLength[3];
    double otherColumnLength[3];
    int count = 0;
    double margin = 0.0;
};

struct PlacedTriangle {
    float corner[3][3];
    float lo[3];  // the box around the placed corners
    float hi[3];
};

// A leaf's triangles placed in the world, with each one's plane and the box
// around all their corners: what every pair of triangles of two leaves needs.
// The same floats as placing the triangles pair by pair.
struct PlacedLeaf {
    int size;
    const PlacedTriangle* placed;
    // Each triangle's plane, worked out when first asked for: most placed
    // triangles lie too far from the other leaf to need one.
    TrianglePlane* planes;
    unsigned char* planeReady;
    float lo[3];
    float hi[3];
};

// The leaves of one tree placed by one matrix during one query, each placed
// once however many leaves of the other tree it meets. Kept per thread and
// reused, so that a query allocates nothing once the buffers have grown.
class PlacedLeafCache {
  public:
    void Start(float (*m)[4]) {
        matrix = m;
        ++generation;
        used = 0;
        placed.clear();
        planes.clear();
        planeReady.clear();
        if (slots.empty()) {
            slots.resize(256);
        }
    }

    PlacedLeaf Get(const void* leaf, const Triangle* triangles, int count) {
        Slot* slot = Find(leaf);
        if (slot->generation != generation) {
            if (2 * (used + 1) > static_cast<int>(slots.size())) {
                Grow();
                slot = Find(leaf);
            }
            Fill(slot, leaf, triangles, count);
        }
        PlacedLeaf view;
        view.size = slot->count;
        view.placed = placed.data() + slot->first;
        view.planes = planes.data() + slot->first;
        view.planeReady = planeReady.data() + slot->first;
        for (int axis = 0; axis < 3; ++axis) {
            view.lo[axis] = slot->lo[axis];
            view.hi[axis] = slot->hi[axis];
        }
        return view;
    }

  private:
    struct Slot {
        const void* leaf = nullptr;
        unsigned generation = 0;
        int first = 0;
        int count = 0;
        float lo[3];
        float hi[3];
    };

    Slot* Find(const void* leaf) {
        const size_t mask = slots.size() - 1;
        size_t h = (reinterpret_cast<std::uintptr_t>(leaf) >> 4) * 0x9E3779B97F4A7C15ull >> 20;
        for (;; ++h) {
            Slot& slot = slots[h & mask];
            if (slot.generation != generation || slot.leaf == leaf) {
                return &slot;
            }
        }
    }

    void Grow() {
        std::vector<Slot> old(slots.size() * 2);
        old.swap(slots);
        for (const Slot& s : old) {
            if (s.generation == generation) {
                *Find(s.leaf) = s;
            }
        }
    }

    void Fill(Slot* slot, const void* leaf, const Triangle* triangles, int count) {
        ++used;
        slot->leaf = leaf;
        slot->generation = generation;
        slot->first = static_cast<int>(placed.size());
        slot->count = count;
        for (int axis = 0; axis < 3; ++axis) {
            slot->lo[axis] = 0.0f;
            slot->hi[axis] = 0.0f;
        }
        for (int i = 0; i < count; ++i) {
            PlacedTriangle t;
            for (int k = 0; k < 3; ++k) {
                vec::Place(matrix, triangles[i].vertex[k], t.corner[k]);
            }
            for (int axis = 0; axis < 3; ++axis) {
                t.lo[axis] = std::min({t.corner[0][axis], t.corner[1][axis], t.corner[2][axis]});
                t.hi[axis] = std::max({t.corner[0][axis], t.corner[1][axis], t.corner[2][axis]});
            }
            for (int k = 0; k < 3; ++k) {
                for (int axis = 0; axis < 3; ++axis) {
                    const float c = t.corner[k][axis];
                    if ((i == 0 && k == 0) || c < slot->lo[axis]) {
                        slot->lo[axis] = c;
                    }
                    if ((i == 0 && k == 0) || c > slot->hi[axis]) {
                        slot->hi[axis] = c;
                    }
                }
            }
            placed.push_back(t);
            planes.emplace_back();
            planeReady.push_back(0);
        }
    }

    float (*matrix)[4] = nullptr;
    unsigned generation = 0;
    int used = 0;
    std::vector<Slot> slots;  // open addressing, a power of two long
    std::vector<PlacedTriangle> placed;
    std::vector<TrianglePlane> planes;
    std::vector<unsigned char> planeReady;
};

// The plane of a placed leaf's triangle, as the triangle test computes it.
const TrianglePlane& PlaneOf(const PlacedLeaf& leaf, int i) {
    if (!leaf.planeReady[i]) {
        const PlacedTriangle& t = leaf.placed[i];
        leaf.planes[i] = PlaneOfTriangle(t.corner[0], t.corner[1], t.corner[2]);
        leaf.planeReady[i] = 1;
    }
    return leaf.planes[i];
}

// One cache for the receiving tree's leaves, one for the other tree's.
struct LeafCaches {
    PlacedLeafCache mine;
    PlacedLeafCache other;
    PlacedFitted mineFitted;
    PlacedFitted otherFitted;
    std::vector<int> nearFitted;
};

LeafCaches& ThreadLeafCaches() {
    thread_local LeafCaches caches;
    return caches;
}

// Every triangle of the first leaf against every triangle of the second, in
// that order, until a pair meets. Pairs that a plane rules out for a whole
// leaf's box are skipped: the test would answer 0 for them. So are pairs
// whose placed triangles lie further apart than the margin, as the node
// test does.
bool LeavesMeet(const PlacedLeaf& mine, const PlacedLeaf& other, float margin) {
    if (CornerBoxesApart(mine.lo, mine.hi, other.lo, other.hi, margin)) {
        return false;
    }
    // The other leaf's triangles that come near this leaf's box, in order,
    // and the box around them: no other triangle can come near any of ours.
    int localNear[AABB::kMaxLeafTriangles];
    std::vector<int> largeNear;
    int* near = localNear;
    if (other.size > AABB::kMaxLeafTriangles) {
        largeNear.resize(other.size);
        near = largeNear.data();
    }
    int nearCount = 0;
    float nearLo[3];
    float nearHi[3];
    for (int j = 0; j < other.size; ++j) {
        const PlacedTriangle& b = other.placed[j];
        if (CornerBoxesApart(b.lo, b.hi, mine.lo, mine.hi, margin) ||
            PlaneSeparatesBox(PlaneOf(other, j), mine.lo, mine.hi)) {
            continue;
        }
        for (int axis = 0; axis < 3; ++axis) {
            nearLo[axis] = nearCount == 0 ? b.lo[axis] : std::min(nearLo[axis], b.lo[axis]);
            nearHi[axis] = nearCount == 0 ? b.hi[axis] : std::max(nearHi[axis], b.hi[axis]);
        }
        near[nearCount++] = j;
    }
    if (nearCount == 0) {
        return false;
    }
    for (int i = 0; i < mine.size; ++i) {
        const PlacedTriangle& a = mine.placed[i];
        if (CornerBoxesApart(a.lo, a.hi, nearLo, nearHi, margin) ||
            PlaneSeparatesBox(PlaneOf(mine, i), other.lo, other.hi)) {
            continue;
        }
        for (int n = 0; n < nearCount; ++n) {
            const int j = near[n];
            const PlacedTriangle& b = other.placed[j];
            if (CornerBoxesApart(a.lo, a.hi, b.lo, b.hi, margin)) {
                continue;
            }
            if (NoDivTriTriIsectWithPlanes(a.corner[0], a.corner[1], a.corner[2], PlaneOf(mine, i),
                                           b.corner[0], b.corner[1], b.corner[2],
                                           PlaneOf(other, j)) != 0) {
                return true;
            }
        }
    }
    return false;
}

// One pair of nodes still to be tried. The placed centre of the side that
// did not change from the parent pair is carried along instead of placed
// again.
struct PendingPair {
    AABB* mine;
    AABB* other;
    PlacedCentre kept;
    bool keptIsMine;
    // The receiving tree's node at the recorded depth among the pair's
    // ancestors, if any: the one written back when a collision is found.
    AABB* recordable;
};

// The radius of a ball about the model's origin that holds the root's box,
// and so every corner of the model.
double RadiusOf(const BoundingVolume& root) {
    const float* c = &root.center.x;
    double squares = 0.0;
    for (int k = 0; k < 3; ++k) {
        const double reach = std::fabs(static_cast<double>(c[k])) + root.halfLength[k];
        squares += reach * reach;
    }
    return std::sqrt(squares);
}

OrientedBox PlaceVolume(const SimilarPlacement& placement, const BoundingVolume& volume) {
    static constexpr double kModelAxes[3][3] = {{1.0, 0.0, 0.0}, {0.0, 1.0, 0.0}, {0.0, 0.0, 1.0}};
    const double centre[3] = {volume.center.x, volume.center.y, volume.center.z};
    const double half[3] = {volume.halfLength[0], volume.halfLength[1], volume.halfLength[2]};
    return PlaceOriented(placement, centre, kModelAxes, half);
}

// Whether a placed leaf of the receiving tree meets any triangle of the other
// model, searched through the other model's fitted boxes placed as oriented
// boxes. The same triangle pairs are tried as between two leaves: those
// whose placed corners come within the margin, the receiving leaf's
// triangle first.
bool LeafMeetsFitted(const PlacedLeaf& leaf, const OrientedBox& leafBox, PlacedFitted& other,
                     int otherRoot, double margin, float triangleMargin) {
    SmallStack<int, 64> pending;
    pending.Push(otherRoot);
    while (!pending.Empty()) {
        const int index = pending.Pop();
        if (OrientedBoxesApart(leafBox, other.Oriented(index), margin)) {
            continue;
        }
        const FittedNode& node = other.Tree().nodes[index];
        if (node.left >= 0) {
            const bool leftFirst =
                vec::SquaredDistance(other.Oriented(node.left).centre, leafBox.centre) <=
                vec::SquaredDistance(other.Oriented(node.right).centre, leafBox.centre);
            pending.Push(leftFirst ? node.right : node.left);
            pending.Push(leftFirst ? node.left : node.right);
            continue;
        }
        const PlacedFitted::PlacedCorners& b = other.Triangle(index);
        if (CornerBoxesApart(b.lo, b.hi, leaf.lo, leaf.hi, triangleMargin) ||
            PlaneSeparatesBox(b.plane, leaf.lo, leaf.hi)) {
            continue;
        }
        for (int i = 0; i < leaf.size; ++i) {
            const PlacedTriangle& a = leaf.placed[i];
            if (CornerBoxesApart(a.lo, a.hi, b.lo, b.hi, triangleMargin)) {
                continue;
            }
            if (NoDivTriTriIsectWithPlanes(a.corner[0], a.corner[1], a.corner[2], PlaneOf(leaf, i),
                                           b.corner[0], b.corner[1], b.corner[2], b.plane) != 0) {
                return true;
            }
        }
    }
    return false;
}

// The first triangle under a node, in walk order.
const Triangle* FirstTriangleUnder(AABB* node) {
    while (!node->IsLeaf()) {
        node = node->HasLeftChild() ? node->GetLeftChild() : node->GetRightChild();
    }
    return node->GetTriangles();
}

}  // namespace

bool AABB::FindBVIntersect(AABB* other, float (*matrix)[4], float (*otherMatrix)[4]) {
    const double margin = SeparatingAxes::Margin(matrix, volume, otherMatrix, other->volume);
    if (SeparatingAxes::RootsApart(matrix, volume, otherMatrix, other->volume, margin)) {
        return false;
    }
    const SeparatingAxes axes(matrix, otherMatrix, margin);
    const PlacedCentre mine = PlaceCentre(matrix, volume);
    const PlacedCentre theirs = PlaceCentre(otherMatrix, other->volume);
    return axes.Overlap(mine.at, volume.halfLength, theirs.at, other->volume.halfLength);
}

bool AABB::DetectCollision(AABB* other, float (*matrix)[4], float (*otherMatrix)[4],
                           AABB** recorded) {
    // A tree's tree of fitted boxes, worked out on its first query.
    const auto FittedTreeOf = [](Layout* tree) {
        FittedTree view;
        if (tree == nullptr) {
            return view;
        }
        std::call_once(tree->fittedOnce, [tree]() {
            int triangleCount = 0;
            for (const Layout::RayNode& node : tree->rayNodes) {
                if (node.right < 0) {
                    triangleCount += node.count;
                }
            }
            if (AllCornersFinite(tree->leafTriangles.get(), triangleCount)) {
                std::vector<int> list(triangleCount);
                for (int i = 0; i < triangleCount; ++i) {
                    list[i] = i;
                }
                tree->fittedWholeRoot = BuildFittedNodes(tree->leafTriangles.get(), list.data(),
                                                         triangleCount, 0, &tree->fittedNodes);
            }
        });
        view.first = tree->leafTriangles.get();
        view.nodes = tree->fittedNodes.data();
        view.nodeCount = static_cast<int>(tree->fittedNodes.size());
        view.wholeRoot = tree->fittedWholeRoot;
        return view;
    };
    const double margin = SeparatingAxes::Margin(matrix, volume, otherMatrix, other->volume);
    if (SeparatingAxes::RootsApart(matrix, volume, otherMatrix, other->volume, margin)) {
        return false;
    }
    const auto isLeaf = [](const AABB* node) { return !node->left && !node->right; };
    LeafCaches& caches = ThreadLeafCaches();

    // Where both models have fitted boxes and both matrices are scaled
    // rotations or mirrorings (to a tiny slack), a search over both models'
    // fitted boxes, placed as oriented boxes, first asks whether the models
    // touch at all, as the well-known libraries do: a near miss ends after a
    // few pairs of boxes. On a contact the collision the walk would find
    // first is worked out: the first leaf of the receiving tree, in walk
    // order, that meets the other model, sought only left of the leaf the
    // search found. If the search stays undecided, the walk in order over
    // the receiving tree seeks that leaf from the start. Every test rules out
    // only pairs of triangles further apart than the margin, as the walk's
    // tests do, so the answer and the recorded node are the walk's.
    const FittedTree mineTree = FittedTreeOf(layout.get());
    const FittedTree otherTree = FittedTreeOf(other->layout.get());
    if (mineTree.wholeRoot >= 0 && otherTree.wholeRoot >= 0) {
        const SimilarPlacement mineSimilar = SimilarPartOf(matrix, RadiusOf(volume));
        const SimilarPlacement otherSimilar = SimilarPartOf(otherMatrix, RadiusOf(other->volume));
        if (mineSimilar.usable && otherSimilar.usable && std::isfinite(margin)) {
            const double boxMargin = margin + mineSimilar.slack + otherSimilar.slack;
            const float triangleMargin = static_cast<float>(margin);
            caches.mineFitted.Start(matrix, mineTree, &mineSimilar);
            caches.otherFitted.Start(otherMatrix, otherTree, &otherSimilar);
            int foundOffset = -1;
            const FittedSearch search =
                OrientedTrianglesMeet(caches.mineFitted, caches.otherFitted, boxMargin,
                                      triangleMargin, kFittedSearchBudget, &foundOffset);
            if (search == FittedSearch::kApart) {
                return false;
            }
            // A leaf that meets a leaf is recorded itself only when the
            // walk divided the other tree below it.
            const auto record = [&](AABB* leaf, AABB* ancestor) {
                AABB* node = leaf->depth == kRecordedDepth && !isLeaf(other) ? leaf : ancestor;
                if (node != nullptr && recorded != nullptr) {
                    *recorded = node;
                }
            };
            caches.mine.Start(matrix);
            // The first leaf under `start`, in walk order, that meets the
            // other model. Each node of the walk carries the other model's
            // fitted boxes that come near it, divided while they are much
            // larger than it, so that no leaf searches the other model from
            // its root.
            std::vector<int>& near = caches.nearFitted;
            struct Visit {
                AABB* node;
                AABB* recordable;  // the ancestor at the recorded depth, if any
                int first;         // its parent's near boxes in `near`
                int count;
            };
            const auto size = [](const OrientedBox& box) { return vec::Dot(box.half, box.half); };
            const auto firstLeafUnder = [&](AABB* start, AABB* startRecordable,
                                            AABB** leafRecordable) -> AABB* {
                near.clear();
                near.push_back(otherTree.wholeRoot);
                SmallStack<Visit> visits;
                visits.Push({start, startRecordable, 0, 1});
                while (!visits.Empty()) {
                    const Visit visit = visits.Pop();
                    AABB* node = visit.node;
                    const OrientedBox box = PlaceVolume(mineSimilar, node->volume);
                    const double nodeSize = size(box);
                    const int first = static_cast<int>(near.size());
                    SmallStack<int> narrowing;
                    for (int i = visit.first + visit.count - 1; i >= visit.first; --i) {
                        narrowing.Push(near[i]);
                    }
                    while (!narrowing.Empty()) {
                        const int index = narrowing.Pop();
                        const OrientedBox& candidate = caches.otherFitted.Oriented(index);
                        if (OrientedBoxesApart(box, candidate, boxMargin)) {
                            continue;
                        }
                        const FittedNode& fitted = otherTree.nodes[index];
                        if (fitted.left >= 0 && size(candidate) > kNarrowedSize * nodeSize) {
                            narrowing.Push(fitted.right);
                            narrowing.Push(fitted.left);
                        } else {
                            near.push_back(index);
                        }
                    }
                    const int count = static_cast<int>(near.size()) - first;
                    if (count == 0) {
                        continue;
                    }
                    if (isLeaf(node)) {
                        const PlacedLeaf placed =
                            caches.mine.Get(node, node->triangles, node->numTriangles);
                        for (int i = first; i < first + count; ++i) {
                            if (LeafMeetsFitted(placed, box, caches.otherFitted, near[i], boxMargin,
                                                triangleMargin)) {
                                *leafRecordable = visit.recordable;
                                return node;
                            }
                        }
                        continue;
                    }
                    AABB* recordable = node->depth == kRecordedDepth ? node : visit.recordable;
                    if (node->right) {
                        visits.Push({node->right.get(), recordable, first, count});
                    }
                    if (node->left) {
                        visits.Push({node->left.get(), recordable, first, count});
                    }
                }
                return nullptr;
            };
            if (search == FittedSearch::kUndecided) {
                AABB* leafRecordable = nullptr;
                if (AABB* leaf = firstLeafUnder(this, nullptr, &leafRecordable)) {
                    record(leaf, leafRecordable);
                    return true;
                }
                return false;
            }
            const Triangle* found = layout->leafTriangles.get() + foundOffset;
            // Down the path to the leaf that holds the meeting triangle: only
            // the subtrees hanging to the left of the path come before it in
            // walk order. If none of them meets the other model, that leaf is
            // the first collision (even where a box test would rule its pair
            // out: the triangle test called it meeting).
            AABB* node = this;
            AABB* recordable = nullptr;
            while (!isLeaf(node)) {
                AABB* below = node->depth == kRecordedDepth ? node : recordable;
                AABB* left = node->left.get();
                AABB* right = node->right.get();
                const bool toRight =
                    right != nullptr && (left == nullptr || found >= FirstTriangleUnder(right));
                if (toRight && left != nullptr) {
                    AABB* leafRecordable = nullptr;
                    if (AABB* leaf = firstLeafUnder(left, below, &leafRecordable)) {
                        record(leaf, leafRecordable);
                        return true;
                    }
                }
                node = toRight ? right : left;
                recordable = below;
            }
            record(node, recordable);
            return true;
        }
    }

    // Both trees' triangles lie in their roots' boxes, so the roots bound
    // the coordinates the margin has to cover.
    const SeparatingAxes axes(matrix, otherMatrix, margin);
    const PlacedCentre first = PlaceCentre(matrix, volume);
    caches.mine.Start(matrix);
    caches.other.Start(otherMatrix);
    caches.mineFitted.Start(matrix, mineTree);
    caches.otherFitted.Start(otherMatrix, otherTree);
    const auto leavesMeet = [&](const AABB* mine, const AABB* theirs) {
        const PlacedLeaf a = caches.mine.Get(mine, mine->triangles, mine->numTriangles);
        return LeavesMeet(a, caches.other.Get(theirs, theirs->triangles, theirs->numTriangles),
                          axes.LeafMargin());
    };

    // Whether any pair of leaves meets at all, always dividing the larger
    // of the two boxes, as the well-known tree libraries do: a near miss
    // ends after a few pairs. The walk below keeps the order that decides
    // which collision is found first and which node is recorded, but from a
    // small receiving node it goes down to the leaves before it divides the
    // other tree, so a near miss costs it many pairs. With the same pair and
    // leaf tests it finds a collision whenever this search does, so once it
    // has tried a few pairs without an answer, this search decides whether
    // it goes on. A lone leaf on either side leaves nothing to choose.
    //
    // Where both trees have a tree of fitted boxes over all their triangles
    // the search walks those instead: divided by place alone, they enclose
    // far less empty space than the nodes of a tree divided in its own
    // order. They rule out only pairs of triangles further apart than the
    // margin, as every other test here does.
    const auto anyLeavesMeet = [&]() {
        const int mineWhole = caches.mineFitted.Tree().wholeRoot;
        const int otherWhole = caches.otherFitted.Tree().wholeRoot;
        if (mineWhole >= 0 && otherWhole >= 0) {
            return FittedTrianglesMeet(caches.mineFitted, mineWhole, caches.otherFitted, otherWhole,
                                       axes.Margin());
        }
        struct SearchPair {
            AABB* mine;
            AABB* other;
            PlacedCentre mineCentre;
            PlacedCentre otherCentre;
        };
        SmallStack<SearchPair> search;
        search.Push({this, other, first, PlaceCentre(otherMatrix, other->volume)});
        bool any = false;
        while (!search.Empty() && !any) {
            const SearchPair pair = search.Pop();
            AABB* mine = pair.mine;
            AABB* theirs = pair.other;
            if (!axes.Overlap(pair.mineCentre.at, mine->volume.halfLength, pair.otherCentre.at,
                              theirs->volume.halfLength)) {
                continue;
            }
            const bool mineIsLeaf = isLeaf(mine);
            const bool theirsIsLeaf = isLeaf(theirs);
            if (mineIsLeaf && theirsIsLeaf) {
                // Below two roots that divided, no leaf is empty.
                any = leavesMeet(mine, theirs);
                continue;
            }
            const bool divideMine =
                theirsIsLeaf || (!mineIsLeaf && axes.Size(mine->volume.halfLength) >=
                                                    axes.OtherSize(theirs->volume.halfLength));
            if (divideMine) {
                for (AABB* child : {mine->right.get(), mine->left.get()}) {
                    search.Push(
                        {child, theirs, PlaceCentre(matrix, child->volume), pair.otherCentre});
                }
            } else {
                for (AABB* child : {theirs->right.get(), theirs->left.get()}) {
                    search.Push(
                        {mine, child, pair.mineCentre, PlaceCentre(otherMatrix, child->volume)});
                }
            }
        }
        return any;
    };
    constexpr int kPairsBeforeSearch = 32;
    int pairsTried = 0;
    const bool canSearch = !isLeaf(this) && !isLeaf(other);

    // Trees from real meshes are about 20 levels deep; a pending pair is kept
    // for at most every level of the two paths.
    SmallStack<PendingPair> pending;
    pending.Push({this, other, first, true, nullptr});
    while (!pending.Empty()) {
        if (++pairsTried == kPairsBeforeSearch && canSearch) {
            if (!anyLeavesMeet()) {
                return false;
            }
        }
        const PendingPair pair = pending.Pop();
        AABB* mine = pair.mine;
        AABB* theirs = pair.other;
        const PlacedCentre mineCentre =
            pair.keptIsMine ? pair.kept : PlaceCentre(matrix, mine->volume);
        const PlacedCentre theirCentre =
            pair.keptIsMine ? PlaceCentre(otherMatrix, theirs->volume) : pair.kept;
        if (!axes.Overlap(mineCentre.at, mine->volume.halfLength, theirCentre.at,
                          theirs->volume.halfLength)) {
            continue;
        }
        if (isLeaf(mine) && isLeaf(theirs)) {
            if (mine->triangles == nullptr || theirs->triangles == nullptr) {
                std::printf("Error: No primitives enclosed\n");
                continue;
            }
            if (leavesMeet(mine, theirs)) {
                // A leaf that meets a leaf directly is not recorded itself;
                // only an ancestor pair's node that descended further is.
                if (pair.recordable != nullptr && recorded != nullptr) {
                    *recorded = pair.recordable;
                }
                return true;
            }
            continue;
        }
        AABB* recordable = mine->depth == kRecordedDepth ? mine : pair.recordable;
        // Pushed right first, so that the left pair and all below it are
        // tried before the right one.
        if (isLeaf(mine)) {
            // The receiving tree has reached a leaf: descend the other tree.
            if (theirs->right) {
                pending.Push({mine, theirs->right.get(), mineCentre, true, recordable});
            }
            if (theirs->left) {
                pending.Push({mine, theirs->left.get(), mineCentre, true, recordable});
            }
        } else {
            if (mine->right) {
                pending.Push({mine->right.get(), theirs, theirCentre, false, recordable});
            }
            if (mine->left) {
                pending.Push({mine->left.get(), theirs, theirCentre, false, recordable});
            }
        }
    }
    return false;
}

bool AABB::PrimitiveIntersection(AABB* other, float (*matrix)[4], float (*otherMatrix)[4]) {
    if (triangles == nullptr || other->triangles == nullptr) {
        std::printf("Error: No primitives enclosed\n");
        return false;
    }
    LeafCaches& caches = ThreadLeafCaches();
    caches.mine.Start(matrix);
    caches.other.Start(otherMatrix);
    const PlacedLeaf mine = caches.mine.Get(this, triangles, numTriangles);
    // Two leaves need only the margin, not the lines between their boxes.
    const float margin =
        static_cast<float>(SeparatingAxes::Margin(matrix, volume, otherMatrix, other->volume));
    return LeavesMeet(mine, caches.other.Get(other, other->triangles, other->numTriangles), margin);
}
