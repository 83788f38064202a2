#include "bvh/collisionTree.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <utility>

#include "bvh/placement.h"

namespace snowsled {

namespace {

// Centroid bins per axis for choosing where to divide a node.
constexpr int kSplitBins = 16;

// What the builder divides are items: runs of consecutive leaf triangles,
// a whole leaf or one triangle, each named by its first triangle's offset t
// and ending before end[t], where `end` holds either every leaf triangle's
// leaf end (for whole leaves) or every offset plus one (for one triangle).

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

// Calls f(corner) for every corner, as three doubles, of the items' triangles.
template <typename F>
void ForEachCorner(const Triangle* triangles, const int* end, const int* items, int count, F&& f) {
    for (int i = 0; i < count; ++i) {
        for (int t = items[i]; t < end[items[i]]; ++t) {
            for (const Vertex& p : triangles[t].vertex) {
                const double c[3] = {p.x, p.y, p.z};
                f(c);
            }
        }
    }
}

// The box along the principal axes of the items' corners that encloses them
// all (the corners must be finite).
OrientedBox FitBox(const Triangle* triangles, const int* end, const int* items, int count) {
    double mean[3] = {0.0, 0.0, 0.0};
    double largest = 0.0;
    int corners = 0;
    ForEachCorner(triangles, end, items, count, [&](const double* c) {
        for (int r = 0; r < 3; ++r) {
            mean[r] += c[r];
            largest = std::max(largest, std::fabs(c[r]));
        }
        ++corners;
    });
    for (double& m : mean) {
        m /= corners;
    }
    double covariance[3][3] = {};
    ForEachCorner(triangles, end, items, count, [&](const double* c) {
        const double d[3] = {c[0] - mean[0], c[1] - mean[1], c[2] - mean[2]};
        for (int r = 0; r < 3; ++r) {
            for (int k = 0; k < 3; ++k) {
                covariance[r][k] += d[r] * d[k];
            }
        }
    });
    double v[3][3];
    SymmetricEigenvectors(covariance, v);
    OrientedBox box;
    double lo[3], hi[3];
    for (int k = 0; k < 3; ++k) {
        lo[k] = std::numeric_limits<double>::infinity();
        hi[k] = -lo[k];
    }
    for (int k = 0; k < 3; ++k) {
        for (int r = 0; r < 3; ++r) {
            box.axis[k][r] = v[r][k];
        }
    }
    ForEachCorner(triangles, end, items, count, [&](const double* c) {
        const double d[3] = {c[0] - mean[0], c[1] - mean[1], c[2] - mean[2]};
        for (int k = 0; k < 3; ++k) {
            const double x = vec::Dot(box.axis[k], d);
            lo[k] = std::min(lo[k], x);
            hi[k] = std::max(hi[k], x);
        }
    });
    // The double rounding of the projections, and of the axes' lengths and
    // angles, is some 1e-15 of the coordinates; the pad is far above it.
    const double pad = 1e-9 * largest;
    for (int r = 0; r < 3; ++r) {
        box.centre[r] = mean[r];
    }
    for (int k = 0; k < 3; ++k) {
        const double middle = 0.5 * (lo[k] + hi[k]);
        for (int r = 0; r < 3; ++r) {
            box.centre[r] += middle * box.axis[k][r];
        }
        box.half[k] = 0.5 * (hi[k] - lo[k]) + pad;
    }
    return box;
}

// An item's centroid (times three) along a unit direction.
double CentroidAlong(const Triangle* triangles, const int* end, int item, const double* direction) {
    double sum = 0.0;
    for (int t = item; t < end[item]; ++t) {
        const Vertex* v = triangles[t].vertex;
        const double c[3] = {static_cast<double>(v[0].x) + v[1].x + v[2].x,
                             static_cast<double>(v[0].y) + v[1].y + v[2].y,
                             static_cast<double>(v[0].z) + v[1].z + v[2].z};
        sum += vec::Dot(direction, c);
    }
    const int count = end[item] - item;
    return count == 1 ? sum : sum / count;
}

// The box around an item's corners, measured along a node's axes.
Box BoxAlong(const Triangle* triangles, const int* end, int item, const OrientedBox& node) {
    Box box = EmptyBox();
    ForEachCorner(triangles, end, &item, 1, [&](const double* c) {
        for (int k = 0; k < 3; ++k) {
            const float x = static_cast<float>(vec::Dot(node.axis[k], c));
            box.lo[k] = std::min(box.lo[k], x);
            box.hi[k] = std::max(box.hi[k], x);
        }
    });
    return box;
}

// The bin of a centroid `along` an axis, of kSplitBins equal bins of
// `width` from `low` on.
int BinOf(double along, double low, double width) {
    const int bin = static_cast<int>((along - low) / width);
    return std::min(std::max(bin, 0), kSplitBins - 1);
}

// The binned surface-area cost (as in Wald's binned SAH builders) along one
// axis of the node's box: the centroids fall into kSplitBins equal bins
// from *low on, *width wide, and of the planes between bins the one with the
// least sum, over both sides, of a side's surface times its triangle count
// is taken. Sides bounded in the node's own frame stand in for the fitted
// boxes, which would cost a fit per plane. Returns the last bin left of the
// plane, its cost in *cost; -1 when no plane divides the centroids.
int CheapestBin(const Triangle* triangles, const int* end, const int* items, int count, int total,
                const double* axis, const OrientedBox& box, double* low, double* width,
                double* cost) {
    *low = std::numeric_limits<double>::infinity();
    double high = -*low;
    for (int i = 0; i < count; ++i) {
        const double along = CentroidAlong(triangles, end, items[i], axis);
        *low = std::min(*low, along);
        high = std::max(high, along);
    }
    if (!(high > *low)) {
        return -1;
    }
    *width = (high - *low) / kSplitBins;
    Box bins[kSplitBins];
    int counts[kSplitBins] = {};
    std::fill(bins, bins + kSplitBins, EmptyBox());
    for (int i = 0; i < count; ++i) {
        const int bin = BinOf(CentroidAlong(triangles, end, items[i], axis), *low, *width);
        counts[bin] += end[items[i]] - items[i];
        Extend(&bins[bin], BoxAlong(triangles, end, items[i], box));
    }
    // The right side's cost for each plane, swept from the right.
    double rightCost[kSplitBins] = {};
    Box right = EmptyBox();
    int rightCount = 0;
    for (int bin = kSplitBins - 1; bin > 0; --bin) {
        Extend(&right, bins[bin]);
        rightCount += counts[bin];
        rightCost[bin] = rightCount > 0 ? SurfaceMeasure(right) * rightCount : 0.0;
    }
    int best = -1;
    Box left = EmptyBox();
    int leftCount = 0;
    for (int bin = 0; bin + 1 < kSplitBins; ++bin) {
        Extend(&left, bins[bin]);
        leftCount += counts[bin];
        const double sum = SurfaceMeasure(left) * leftCount + rightCost[bin + 1];
        if (leftCount != 0 && leftCount != total && (best < 0 || sum < *cost)) {
            best = bin;
            *cost = sum;
        }
    }
    return best;
}

// Divides single triangles by the cheapest plane between bins over the
// box's three axes, the earlier one on equal costs (compared with halving
// at the mean, this leaves a trunk apart from the boughs around it and a
// thin part apart from a broad one, so a near miss is ruled out a few boxes
// down). Returns where the right side begins; 0 when no plane divides them.
int DivideByBins(const Triangle* triangles, const int* end, int* items, int count,
                 const OrientedBox& box) {
    int total = 0;
    for (int i = 0; i < count; ++i) {
        total += end[items[i]] - items[i];
    }
    int bestAxis = -1, bestBin = 0;
    double bestCost = 0.0, bestLow = 0.0, bestWidth = 1.0;
    for (int axis = 0; axis < 3; ++axis) {
        double low = 0.0, width = 1.0, cost = 0.0;
        const int bin = CheapestBin(triangles, end, items, count, total, box.axis[axis], box, &low,
                                    &width, &cost);
        if (bin >= 0 && (bestAxis < 0 || cost < bestCost)) {
            bestAxis = axis;
            bestBin = bin;
            bestCost = cost;
            bestLow = low;
            bestWidth = width;
        }
    }
    if (bestAxis < 0) {
        return 0;
    }
    const double* direction = box.axis[bestAxis];
    return static_cast<int>(
        std::partition(items, items + count,
                       [&](int item) {
                           return BinOf(CentroidAlong(triangles, end, item, direction), bestLow,
                                        bestWidth) <= bestBin;
                       }) -
        items);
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

// The same cost over every place between items sorted by their centroids
// along each axis: exact where a node holds few items. Returns where the
// right side begins, the items in the order of the chosen axis; 0 when no
// place divides them.
int DivideBySweep(const Triangle* triangles, const int* end, int* items, int count,
                  const OrientedBox& box) {
    double bestCost = 0.0;
    int bestCut = 0;
    std::vector<int> best;
    std::vector<std::pair<double, int>> order(count);
    std::vector<Box> boxes(count);
    std::vector<double> rightCost(count + 1);
    for (int axis = 0; axis < 3; ++axis) {
        for (int i = 0; i < count; ++i) {
            order[i] = {CentroidAlong(triangles, end, items[i], box.axis[axis]), i};
        }
        std::sort(order.begin(), order.end());
        for (int i = 0; i < count; ++i) {
            boxes[i] = BoxAlong(triangles, end, items[order[i].second], box);
        }
        Box side = EmptyBox();
        int sideCount = 0;
        for (int i = count - 1; i > 0; --i) {
            Extend(&side, boxes[i]);
            sideCount += end[items[order[i].second]] - items[order[i].second];
            rightCost[i] = SurfaceMeasure(side) * sideCount;
        }
        side = EmptyBox();
        sideCount = 0;
        for (int i = 0; i + 1 < count; ++i) {
            Extend(&side, boxes[i]);
            sideCount += end[items[order[i].second]] - items[order[i].second];
            const double cost = SurfaceMeasure(side) * sideCount + rightCost[i + 1];
            if (order[i].first < order[i + 1].first && (bestCut == 0 || cost < bestCost)) {
                bestCost = cost;
                bestCut = i + 1;
                best.clear();
                for (const auto& entry : order) {
                    best.push_back(items[entry.second]);
                }
            }
        }
    }
    std::copy(best.begin(), best.end(), items);
    return bestCut;
}

// Divides the items' node: whole leaves, which are few, by the exact sweep;
// single triangles by the binned split. Items that no plane tells apart are
// halved in list order. Returns where the right side begins.
int Divide(const Triangle* triangles, const int* end, int* items, int count, const OrientedBox& box,
           bool wholeLeaves) {
    if (wholeLeaves) {
        const int cut = DivideBySweep(triangles, end, items, count, box);
        return cut == 0 ? count / 2 : cut;
    }
    const int half = DivideByBins(triangles, end, items, count, box);
    return half == 0 || half == count ? count / 2 : half;
}

}  // namespace

namespace {

// Every leaf of the bounding-box tree, in walk order: for each leaf
// triangle, its leaf (named by the leaf's first triangle) in *leafOf and
// where that leaf ends in *leafEnd. Returns the first leaf's first triangle,
// from which the leaves' triangles lie leaf after leaf.
const Triangle* LeafRuns(AABB& root, std::vector<int>* leafOf, std::vector<int>* leafEnd) {
    const Triangle* first = nullptr;
    for (std::vector<AABB*> pending{&root}; !pending.empty();) {
        AABB* node = pending.back();
        pending.pop_back();
        if (!node->IsLeaf()) {
            pending.push_back(node->GetRightChild());
            pending.push_back(node->GetLeftChild());
            continue;
        }
        if (first == nullptr) {
            first = node->GetTriangles();
        }
        const int at = static_cast<int>(node->GetTriangles() - first);
        const int count = node->GetNumTriangles();
        if (count > 0) {
            leafOf->resize(at + count);
            leafEnd->resize(at + count);
            std::fill(leafOf->begin() + at, leafOf->end(), at);
            std::fill(leafEnd->begin() + at, leafEnd->end(), at + count);
        }
    }
    return first;
}

// Each inner node's range of leaves, from its children's: children come
// after their parents, so bottom up is from the end.
void SetLeafRanges(std::vector<CollisionNode>* tree) {
    for (int i = static_cast<int>(tree->size()) - 1; i >= 0; --i) {
        CollisionNode& node = (*tree)[i];
        if (node.left >= 0) {
            node.firstLeaf = std::min((*tree)[node.left].firstLeaf, (*tree)[node.right].firstLeaf);
            node.lastLeaf = std::max((*tree)[node.left].lastLeaf, (*tree)[node.right].lastLeaf);
        }
    }
}

// The tree over the leaves of `root`; with `keepLeavesWhole`, every node
// above the leaves' own subtrees holds whole leaves.
std::vector<CollisionNode> BuildTree(AABB& root, bool keepLeavesWhole) {
    std::vector<int> leafOf, leafEnd;
    const Triangle* span = LeafRuns(root, &leafOf, &leafEnd);
    const int count = static_cast<int>(leafOf.size());
    std::vector<CollisionNode> tree;
    if (count == 0 || !AllCornersFinite(span, count)) {
        return tree;
    }
    std::vector<int> nextOne(count), items;
    std::iota(nextOne.begin(), nextOne.end(), 1);
    for (int t = 0; t < count; t = keepLeavesWhole ? leafEnd[t] : t + 1) {
        items.push_back(t);
    }
    // Each node's run of items, [begin, end); items from `wholeItems` on are
    // single triangles. Depth first with an explicit stack, so that a
    // lopsided split cannot exhaust the call stack.
    std::vector<int> begin, end;
    const int wholeItems = keepLeavesWhole ? static_cast<int>(items.size()) : 0;
    const auto endsOf = [&](int from) {
        return from < wholeItems ? leafEnd.data() : nextOne.data();
    };
    const auto makeNode = [&](int from, int to) {
        const OrientedBox box = FitBox(span, endsOf(from), items.data() + from, to - from);
        tree.push_back(CollisionNode{box, -1, -1, -1, 0, 0, 0});
        begin.push_back(from);
        end.push_back(to);
        return static_cast<int>(tree.size()) - 1;
    };
    for (std::vector<int> pending{makeNode(0, static_cast<int>(items.size()))}; !pending.empty();) {
        const int n = pending.back();
        pending.pop_back();
        int from = begin[n], to = end[n];
        if (to - from == 1) {
            const int item = items[from];
            const int itemEnd = endsOf(from)[item];
            if (itemEnd - item == 1) {
                tree[n].triangle = item;
                tree[n].count = 1;
                tree[n].firstLeaf = tree[n].lastLeaf = leafOf[item];
                continue;
            }
            // A whole leaf alone: below here its triangles divide freely.
            from = static_cast<int>(items.size());
            items.resize(items.size() + (itemEnd - item));
            std::iota(items.begin() + from, items.end(), item);
            to = static_cast<int>(items.size());
        }
        const int middle = from + Divide(span, endsOf(from), items.data() + from, to - from,
                                         tree[n].box, from < wholeItems);
        const int left = makeNode(from, middle);
        const int right = makeNode(middle, to);
        tree[n].left = left;
        tree[n].right = right;
        pending.push_back(right);
        pending.push_back(left);
    }
    SetLeafRanges(&tree);
    return tree;
}

}  // namespace

std::vector<CollisionNode> BuildCollisionTrees(AABB& root) {
    std::vector<CollisionNode> trees = BuildTree(root, true);
    const std::vector<CollisionNode> other = BuildTree(root, false);
    trees.insert(trees.end(), other.begin(), other.end());
    return trees;
}

// Node n is `top` (0) or the node n - 1 places after top's left child: a
// subtree lies in walk order in the tree's one node array.
void BoxTreeNodes(AABB* top, std::vector<CollisionNode>* nodes) {
    int count = 0;
    const Triangle* base = LeafTriangles(top, &count);
    AABB* first = top->GetLeftChild();
    const auto index = [&](AABB* node) {
        return node == top ? 0 : static_cast<int>(node - first) + 1;
    };
    const auto offset = [&](AABB* leaf) {
        return base == nullptr || leaf->GetTriangles() == nullptr
                   ? 0
                   : static_cast<int>(leaf->GetTriangles() - base);
    };
    nodes->resize(top->IsLeaf() ? 1 : static_cast<std::size_t>(index(LeafAt(top, false))) + 1);
    // Children come after their parents.
    for (int n = static_cast<int>(nodes->size()) - 1; n >= 0; --n) {
        AABB* node = n == 0 ? top : first + (n - 1);
        CollisionNode& out = (*nodes)[n];
        out.box = BoxOf(node->GetBoundingVolume());
        if (node->IsLeaf()) {
            out.left = out.right = -1;
            out.triangle = node->GetTriangles() == nullptr ? -1 : offset(node);
            out.count = node->GetNumTriangles();
            out.firstLeaf = out.lastLeaf = offset(node);
        } else {
            out.left = n + 1;
            out.right = index(node->GetRightChild());
            out.firstLeaf = (*nodes)[out.left].firstLeaf;
            out.lastLeaf = (*nodes)[out.right].lastLeaf;
        }
    }
}

}  // namespace snowsled
