#include "bvh/fittedTree.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "bvh/smallStack.h"

namespace {

// Centroid bins per axis for choosing where to divide a node.
constexpr int kSplitBins = 16;
constexpr double kHuge = std::numeric_limits<double>::infinity();

// The eigenvectors of a symmetric 3x3 matrix, as the columns of v, by
// cyclic Jacobi rotations (Numerical Recipes, 11.1). Whatever the rounding,
// v stays orthonormal, which is all a fitted box needs to be sound; the
// eigenvectors only make it tight.
void SymmetricEigenvectors(double a[3][3], double v[3][3]) {
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            v[r][c] = r == c ? 1.0 : 0.0;
        }
    }
    for (int sweep = 0; sweep < 32; ++sweep) {
        const double off = a[0][1] * a[0][1] + a[0][2] * a[0][2] + a[1][2] * a[1][2];
        const double diagonal = a[0][0] * a[0][0] + a[1][1] * a[1][1] + a[2][2] * a[2][2];
        if (!(off > 1e-30 * diagonal)) {
            return;
        }
        for (int p = 0; p < 2; ++p) {
            for (int q = p + 1; q < 3; ++q) {
                if (a[p][q] == 0.0) {
                    continue;
                }
                const double theta = (a[q][q] - a[p][p]) / (2.0 * a[p][q]);
                double t = std::fabs(theta) > 1e150
                               ? 0.5 / std::fabs(theta)
                               : 1.0 / (std::fabs(theta) + std::sqrt(theta * theta + 1.0));
                if (theta < 0.0) {
                    t = -t;
                }
                const double c = 1.0 / std::sqrt(t * t + 1.0);
                const double s = t * c;
                // a = J^T a J and v = v J, J the rotation in the (p, q) plane.
                for (int k = 0; k < 3; ++k) {
                    const double akp = a[k][p];
                    const double akq = a[k][q];
                    a[k][p] = c * akp - s * akq;
                    a[k][q] = s * akp + c * akq;
                }
                for (int k = 0; k < 3; ++k) {
                    const double apk = a[p][k];
                    const double aqk = a[q][k];
                    a[p][k] = c * apk - s * aqk;
                    a[q][k] = s * apk + c * aqk;
                }
                for (int k = 0; k < 3; ++k) {
                    const double vkp = v[k][p];
                    const double vkq = v[k][q];
                    v[k][p] = c * vkp - s * vkq;
                    v[k][q] = s * vkp + c * vkq;
                }
            }
        }
    }
}

// The box along the principal axes of the corners of the listed triangles
// that encloses them all (the corners must be finite).
FittedBox FitBox(const Triangle* triangles, const int* list, int count) {
    FittedBox box;
    double mean[3] = {0.0, 0.0, 0.0};
    double largest = 0.0;
    for (int i = 0; i < count; ++i) {
        for (const Vertex& p : triangles[list[i]].vertex) {
            const double c[3] = {p.x, p.y, p.z};
            for (int r = 0; r < 3; ++r) {
                mean[r] += c[r];
                largest = std::max(largest, std::fabs(c[r]));
            }
        }
    }
    for (double& m : mean) {
        m /= 3.0 * count;
    }
    double covariance[3][3] = {};
    for (int i = 0; i < count; ++i) {
        for (const Vertex& p : triangles[list[i]].vertex) {
            const double d[3] = {p.x - mean[0], p.y - mean[1], p.z - mean[2]};
            for (int r = 0; r < 3; ++r) {
                for (int c = 0; c < 3; ++c) {
                    covariance[r][c] += d[r] * d[c];
                }
            }
        }
    }
    double v[3][3];
    SymmetricEigenvectors(covariance, v);
    double lo[3];
    double hi[3];
    for (int k = 0; k < 3; ++k) {
        for (int r = 0; r < 3; ++r) {
            box.axis[k][r] = v[r][k];
        }
        lo[k] = std::numeric_limits<double>::infinity();
        hi[k] = -lo[k];
    }
    for (int i = 0; i < count; ++i) {
        for (const Vertex& p : triangles[list[i]].vertex) {
            const double d[3] = {p.x - mean[0], p.y - mean[1], p.z - mean[2]};
            for (int k = 0; k < 3; ++k) {
                const double t = vec::Dot(box.axis[k], d);
                lo[k] = std::min(lo[k], t);
                hi[k] = std::max(hi[k], t);
            }
        }
    }
    // The double rounding of the projections, and of the axes' lengths and
    // angles, is some 1e-15 of the coordinates; the pad is far above it.
    const double pad = 1e-9 * largest;
    for (int r = 0; r < 3; ++r) {
        box.center[r] = mean[r];
    }
    for (int k = 0; k < 3; ++k) {
        const double middle = 0.5 * (lo[k] + hi[k]);
        for (int r = 0; r < 3; ++r) {
            box.center[r] += middle * box.axis[k][r];
        }
        box.half[k] = 0.5 * (hi[k] - lo[k]) + pad;
    }
    return box;
}

// Whether box b lies further than the margin from box a along one of a's
// face normals; d runs from a's centre to b's.
bool ApartAlongFacesOf(const PlacedBox& a, const PlacedBox& b, const double* d, double margin) {
    for (int k = 0; k < 3; ++k) {
        const double* n = a.normal[k];
        const double reach = a.reach[k] + std::fabs(vec::Dot(n, b.edge[0])) +
                             std::fabs(vec::Dot(n, b.edge[1])) + std::fabs(vec::Dot(n, b.edge[2])) +
                             margin;
        if (std::fabs(vec::Dot(n, d)) > reach) {
            return true;
        }
    }
    return false;
}

// Two placed fitted boxes further apart than the margin along a face normal
// of either (projection onto any line is sound). NaN rules nothing out.
bool PlacedBoxesApart(const PlacedBox& a, const PlacedBox& b, double margin) {
    double d[3];
    vec::Sub(b.centre, a.centre, d);
    return ApartAlongFacesOf(a, b, d, margin) || ApartAlongFacesOf(b, a, d, margin);
}

// A triangle's centroid (times three) along a unit direction.
double CentroidAlong(const Triangle& t, const double* direction) {
    const Vertex* v = t.vertex;
    const double c[3] = {static_cast<double>(v[0].x) + v[1].x + v[2].x,
                         static_cast<double>(v[0].y) + v[1].y + v[2].y,
                         static_cast<double>(v[0].z) + v[1].z + v[2].z};
    return vec::Dot(direction, c);
}

// Where a node is divided: along one of its box's axes, between two of
// kSplitBins equal bins of the centroids' range.
struct SplitPlane {
    int axis = -1;  // -1: no plane divides the centroids
    double low = 0.0;
    double binWidth = 1.0;
    int lastLeftBin = 0;
};

int BinOf(double along, const SplitPlane& split) {
    const int bin = static_cast<int>((along - split.low) / split.binWidth);
    return std::min(std::max(bin, 0), kSplitBins - 1);
}

// The box around some corners, in a node's own frame, and its surface.
struct FrameBox {
    double lo[3] = {kHuge, kHuge, kHuge};
    double hi[3] = {-kHuge, -kHuge, -kHuge};
    void Add(const FrameBox& other) {
        for (int k = 0; k < 3; ++k) {
            lo[k] = std::min(lo[k], other.lo[k]);
            hi[k] = std::max(hi[k], other.hi[k]);
        }
    }
    double Area() const {
        const double x = hi[0] - lo[0], y = hi[1] - lo[1], z = hi[2] - lo[2];
        return x * y + y * z + z * x;
    }
};

// The binned surface-area split (as in Wald's binned SAH builders): for each
// of the box's axes the centroids fall into equal bins, and of the planes
// between bins the one with the least sum, over both sides, of a side's
// surface times its triangle count is taken. Sides bounded in the node's own
// frame stand in for the fitted boxes, which would cost a fit per plane.
// Compared with halving at the mean, this leaves a trunk apart from the
// boughs around it and a thin part apart from a broad one, so a near miss is
// ruled out a few boxes down.
SplitPlane ChooseSplit(const Triangle* triangles, const int* list, int count,
                       const FittedBox& box) {
    SplitPlane best;
    double bestCost = 0.0;
    for (int axis = 0; axis < 3; ++axis) {
        double low = kHuge, high = -kHuge;
        for (int i = 0; i < count; ++i) {
            const double along = CentroidAlong(triangles[list[i]], box.axis[axis]);
            low = std::min(low, along);
            high = std::max(high, along);
        }
        if (!(high > low)) {
            continue;
        }
        SplitPlane plane;
        plane.axis = axis;
        plane.low = low;
        plane.binWidth = (high - low) / kSplitBins;
        FrameBox bins[kSplitBins];
        int counts[kSplitBins] = {};
        for (int i = 0; i < count; ++i) {
            const Triangle& t = triangles[list[i]];
            const int bin = BinOf(CentroidAlong(t, box.axis[axis]), plane);
            ++counts[bin];
            for (const Vertex& p : t.vertex) {
                const double c[3] = {p.x, p.y, p.z};
                for (int k = 0; k < 3; ++k) {
                    const double x = vec::Dot(box.axis[k], c);
                    bins[bin].lo[k] = std::min(bins[bin].lo[k], x);
                    bins[bin].hi[k] = std::max(bins[bin].hi[k], x);
                }
            }
        }
        // The right side's cost for each plane, swept from the right.
        double rightCost[kSplitBins] = {};
        FrameBox right;
        int rightCount = 0;
        for (int bin = kSplitBins - 1; bin > 0; --bin) {
            right.Add(bins[bin]);
            rightCount += counts[bin];
            rightCost[bin] = rightCount > 0 ? right.Area() * rightCount : 0.0;
        }
        FrameBox left;
        int leftCount = 0;
        for (int bin = 0; bin + 1 < kSplitBins; ++bin) {
            left.Add(bins[bin]);
            leftCount += counts[bin];
            if (leftCount == 0 || leftCount == count) {
                continue;
            }
            const double cost = left.Area() * leftCount + rightCost[bin + 1];
            if (best.axis < 0 || cost < bestCost) {
                best = plane;
                best.lastLeftBin = bin;
                bestCost = cost;
            }
        }
    }
    return best;
}

}  // namespace

// The tree of fitted boxes over the listed triangles, each box divided by
// the binned surface-area split, down to single triangles. Returns the
// root's index.
int BuildFittedNodes(const Triangle* triangles, int* list, int count, int offsetOfFirst,
                     std::vector<FittedNode>* nodes) {
    const int index = static_cast<int>(nodes->size());
    nodes->push_back(FittedNode{FitBox(triangles, list, count), -1, -1, -1});
    if (count == 1) {
        (*nodes)[index].triangle = offsetOfFirst + list[0];
        return index;
    }
    const SplitPlane split = ChooseSplit(triangles, list, count, (*nodes)[index].box);
    int half = 0;
    if (split.axis >= 0) {
        const FittedBox& box = (*nodes)[index].box;
        half = static_cast<int>(
            std::partition(list, list + count,
                           [&](int t) {
                               return BinOf(CentroidAlong(triangles[t], box.axis[split.axis]),
                                            split) <= split.lastLeftBin;
                           }) -
            list);
    }
    if (half == 0 || half == count) {
        // Centroids that no plane tells apart: an even split in list order.
        half = count / 2;
    }
    const int left = BuildFittedNodes(triangles, list, half, offsetOfFirst, nodes);
    const int right = BuildFittedNodes(triangles, list + half, count - half, offsetOfFirst, nodes);
    (*nodes)[index].left = left;
    (*nodes)[index].right = right;
    return index;
}

bool AllCornersFinite(const Triangle* triangles, int count) {
    for (int i = 0; i < count; ++i) {
        for (const Vertex& p : triangles[i].vertex) {
            if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) {
                return false;
            }
        }
    }
    return true;
}

PlacedBox PlaceBox(float (*m)[4], const FittedBox& box) {
    PlacedBox out;
    double column[3][3];  // the box's axes placed
    for (int r = 0; r < 3; ++r) {
        out.centre[r] =
            m[r][0] * box.center[0] + m[r][1] * box.center[1] + m[r][2] * box.center[2] + m[r][3];
        for (int k = 0; k < 3; ++k) {
            column[k][r] =
                m[r][0] * box.axis[k][0] + m[r][1] * box.axis[k][1] + m[r][2] * box.axis[k][2];
        }
    }
    for (int k = 0; k < 3; ++k) {
        for (int r = 0; r < 3; ++r) {
            out.edge[k][r] = column[k][r] * box.half[k];
        }
    }
    for (int k = 0; k < 3; ++k) {
        double* n = out.normal[k];
        vec::Cross(column[(k + 1) % 3], column[(k + 2) % 3], n);
        const double length = std::sqrt(vec::Dot(n, n));
        const bool usable = length > 0.0 && std::isfinite(length);
        for (int r = 0; r < 3; ++r) {
            n[r] = usable ? n[r] / length : 0.0;
        }
        out.reach[k] = std::fabs(vec::Dot(n, out.edge[0])) + std::fabs(vec::Dot(n, out.edge[1])) +
                       std::fabs(vec::Dot(n, out.edge[2]));
    }
    return out;
}

namespace {

// The two trees of fitted boxes walked together, always dividing the box
// that reaches further, down to pairs of single triangles, which get the
// exact test when their placed corners come within `triangleMargin`. Pairs
// are tested as they are made, and of two overlapping ones the deeper goes
// first: where the models touch, that tends to lead to a meeting pair soon.
// The order cannot change the answer, only how soon it is found. After
// `budget` pairs (none: -1) the search gives up undecided. `Boxes` places a
// node's box (Place), measures how deep two placed boxes overlap, negative
// when apart (Depth), and sizes one (Size).
template <typename Boxes>
FittedSearch SearchFitted(PlacedFitted& mine, int mineRoot, PlacedFitted& other, int otherRoot,
                          const Boxes& boxes, float triangleMargin, int budget, int* mineTriangle) {
    struct Pair {
        int mine;
        int other;
    };
    if (boxes.Depth(boxes.Place(mine, mineRoot), boxes.Place(other, otherRoot)) < 0.0) {
        return FittedSearch::kApart;
    }
    SmallStack<Pair, 64> pending;
    pending.Push({mineRoot, otherRoot});
    while (!pending.Empty()) {
        if (budget >= 0 && --budget < 0) {
            return FittedSearch::kUndecided;
        }
        const Pair pair = pending.Pop();
        const FittedNode& an = mine.Tree().nodes[pair.mine];
        const FittedNode& bn = other.Tree().nodes[pair.other];
        if (an.left < 0 && bn.left < 0) {
            const PlacedFitted::PlacedCorners& at = mine.Triangle(pair.mine);
            const PlacedFitted::PlacedCorners& bt = other.Triangle(pair.other);
            if (!CornerBoxesApart(at.lo, at.hi, bt.lo, bt.hi, triangleMargin) &&
                NoDivTriTriIsectWithPlanes(at.corner[0], at.corner[1], at.corner[2], at.plane,
                                           bt.corner[0], bt.corner[1], bt.corner[2],
                                           bt.plane) != 0) {
                *mineTriangle = an.triangle;
                return FittedSearch::kMeet;
            }
            continue;
        }
        Pair first;
        Pair second;
        if (bn.left < 0 || (an.left >= 0 && boxes.Size(boxes.Place(mine, pair.mine)) >=
                                                boxes.Size(boxes.Place(other, pair.other)))) {
            first = {an.left, pair.other};
            second = {an.right, pair.other};
        } else {
            first = {pair.mine, bn.left};
            second = {pair.mine, bn.right};
        }
        double firstDepth =
            boxes.Depth(boxes.Place(mine, first.mine), boxes.Place(other, first.other));
        double secondDepth =
            boxes.Depth(boxes.Place(mine, second.mine), boxes.Place(other, second.other));
        if (secondDepth > firstDepth) {
            std::swap(first, second);
            std::swap(firstDepth, secondDepth);
        }
        if (secondDepth >= 0.0) {
            pending.Push(second);
        }
        if (firstDepth >= 0.0) {
            pending.Push(first);
        }
    }
    return FittedSearch::kApart;
}

// Boxes placed by any matrix, parted along their face normals.
struct GeneralBoxes {
    double margin;
    const PlacedBox& Place(PlacedFitted& tree, int node) const { return tree.Box(node); }
    // Negative when apart; otherwise larger the nearer the centres.
    double Depth(const PlacedBox& a, const PlacedBox& b) const {
        return PlacedBoxesApart(a, b, margin)
                   ? -1.0
                   : 1.0 / (1.0 + vec::SquaredDistance(a.centre, b.centre));
    }
    static double Size(const PlacedBox& box) { return box.reach[0] + box.reach[1] + box.reach[2]; }
};

// Boxes placed by a similarity, parted on the 15 lines.
struct SimilarBoxes {
    double margin;
    const OrientedBox& Place(PlacedFitted& tree, int node) const { return tree.Oriented(node); }
    double Depth(const OrientedBox& a, const OrientedBox& b) const {
        return OrientedBoxesOverlap(a, b, margin);
    }
    static double Size(const OrientedBox& box) { return box.half[0] + box.half[1] + box.half[2]; }
};

}  // namespace

bool FittedTrianglesMeet(PlacedFitted& mine, int mineRoot, PlacedFitted& other, int otherRoot,
                         double margin) {
    int mineTriangle = -1;
    return SearchFitted(mine, mineRoot, other, otherRoot, GeneralBoxes{margin},
                        static_cast<float>(margin), -1, &mineTriangle) == FittedSearch::kMeet;
}

FittedSearch OrientedTrianglesMeet(PlacedFitted& mine, PlacedFitted& other, double margin,
                                   float triangleMargin, int budget, int* mineTriangle) {
    return SearchFitted(mine, mine.Tree().wholeRoot, other, other.Tree().wholeRoot,
                        SimilarBoxes{margin}, triangleMargin, budget, mineTriangle);
}
