#include "bvh/collisionTree.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace snowsled {

namespace {

// Centroid bins per axis for choosing where to divide a node.
constexpr int kSplitBins = 16;

// What the builder divides: a run of consecutive leaf triangles (a whole
// leaf, or one triangle) and its leaf, named by its first triangle.
struct Item {
    int first;
    int count;
    int leaf;
};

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
void ForEachCorner(const Triangle* triangles, const Item* items, int count, F&& f) {
    for (int i = 0; i < count; ++i) {
        for (int t = items[i].first; t < items[i].first + items[i].count; ++t) {
            for (const Vertex& p : triangles[t].vertex) {
                const double c[3] = {p.x, p.y, p.z};
                f(c);
            }
        }
    }
}

// The box along the principal axes of the items' corners that encloses them
// all (the corners must be finite).
OrientedBox FitBox(const Triangle* triangles, const Item* items, int count) {
    double mean[3] = {0.0, 0.0, 0.0};
    double largest = 0.0;
    int corners = 0;
    ForEachCorner(triangles, items, count, [&](const double* c) {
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
    ForEachCorner(triangles, items, count, [&](const double* c) {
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
    ForEachCorner(triangles, items, count, [&](const double* c) {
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
double CentroidAlong(const Triangle* triangles, const Item& item, const double* direction) {
    double sum = 0.0;
    for (int t = item.first; t < item.first + item.count; ++t) {
        const Vertex* v = triangles[t].vertex;
        const double c[3] = {static_cast<double>(v[0].x) + v[1].x + v[2].x,
                             static_cast<double>(v[0].y) + v[1].y + v[2].y,
                             static_cast<double>(v[0].z) + v[1].z + v[2].z};
        sum += vec::Dot(direction, c);
    }
    return item.count == 1 ? sum : sum / item.count;
}

// The box around an item's corners, measured along a node's axes.
Box BoxAlong(const Triangle* triangles, const Item& item, const OrientedBox& node) {
    Box box = EmptyBox();
    ForEachCorner(triangles, &item, 1, [&](const double* c) {
        for (int k = 0; k < 3; ++k) {
            const float x = static_cast<float>(vec::Dot(node.axis[k], c));
            box.lo[k] = std::min(box.lo[k], x);
            box.hi[k] = std::max(box.hi[k], x);
        }
    });
    return box;
}

// Where a node is divided: along one of its box's axes, between two of
// kSplitBins equal bins of the items' centroids.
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

// The binned surface-area split (as in Wald's binned SAH builders): for each
// of the box's axes the centroids fall into equal bins, and of the planes
// between bins the one with the least sum, over both sides, of a side's
// surface times its triangle count is taken. Sides bounded in the node's own
// frame stand in for the fitted boxes, which would cost a fit per plane.
// Compared with halving at the mean, this leaves a trunk apart from the
// boughs around it and a thin part apart from a broad one, so a near miss is
// ruled out a few boxes down.
SplitPlane ChooseSplit(const Triangle* triangles, const Item* items, int count,
                       const OrientedBox& box) {
    SplitPlane best;
    double bestCost = 0.0;
    int total = 0;
    for (int i = 0; i < count; ++i) {
        total += items[i].count;
    }
    for (int axis = 0; axis < 3; ++axis) {
        double low = std::numeric_limits<double>::infinity(), high = -low;
        for (int i = 0; i < count; ++i) {
            const double along = CentroidAlong(triangles, items[i], box.axis[axis]);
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
        Box bins[kSplitBins];
        int counts[kSplitBins] = {};
        std::fill(bins, bins + kSplitBins, EmptyBox());
        for (int i = 0; i < count; ++i) {
            const int bin = BinOf(CentroidAlong(triangles, items[i], box.axis[axis]), plane);
            counts[bin] += items[i].count;
            Extend(&bins[bin], BoxAlong(triangles, items[i], box));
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
        Box left = EmptyBox();
        int leftCount = 0;
        for (int bin = 0; bin + 1 < kSplitBins; ++bin) {
            Extend(&left, bins[bin]);
            leftCount += counts[bin];
            if (leftCount == 0 || leftCount == total) {
                continue;
            }
            const double cost = SurfaceMeasure(left) * leftCount + rightCost[bin + 1];
            if (best.axis < 0 || cost < bestCost) {
                best = plane;
                best.lastLeftBin = bin;
                bestCost = cost;
            }
        }
    }
    return best;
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
int DivideBySweep(const Triangle* triangles, Item* items, int count, const OrientedBox& box) {
    double bestCost = 0.0;
    int bestCut = 0;
    std::vector<Item> best;
    std::vector<std::pair<double, int>> order(count);
    std::vector<Box> boxes(count);
    std::vector<double> rightCost(count + 1);
    for (int axis = 0; axis < 3; ++axis) {
        for (int i = 0; i < count; ++i) {
            order[i] = {CentroidAlong(triangles, items[i], box.axis[axis]), i};
        }
        std::sort(order.begin(), order.end());
        for (int i = 0; i < count; ++i) {
            boxes[i] = BoxAlong(triangles, items[order[i].second], box);
        }
        Box side = EmptyBox();
        int sideCount = 0;
        for (int i = count - 1; i > 0; --i) {
            Extend(&side, boxes[i]);
            sideCount += items[order[i].second].count;
            rightCost[i] = SurfaceMeasure(side) * sideCount;
        }
        side = EmptyBox();
        sideCount = 0;
        for (int i = 0; i + 1 < count; ++i) {
            Extend(&side, boxes[i]);
            sideCount += items[order[i].second].count;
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
int Divide(const Triangle* triangles, Item* items, int count, const OrientedBox& box,
           bool wholeLeaves) {
    if (wholeLeaves) {
        const int cut = DivideBySweep(triangles, items, count, box);
        return cut == 0 ? count / 2 : cut;
    }
    const SplitPlane split = ChooseSplit(triangles, items, count, box);
    int half = 0;
    if (split.axis >= 0) {
        const double* direction = box.axis[split.axis];
        half = static_cast<int>(
            std::partition(items, items + count,
                           [&](const Item& item) {
                               return BinOf(CentroidAlong(triangles, item, direction), split) <=
                                      split.lastLeftBin;
                           }) -
            items);
    }
    return half == 0 || half == count ? count / 2 : half;
}

}  // namespace

namespace {

// Every leaf of the bounding-box tree, in walk order, as a whole item (or
// as one item a triangle); *first is the first leaf's first triangle, from
// which the leaves' triangles lie leaf after leaf.
std::vector<Item> LeafItems(AABB& root, bool wholeLeaves, const Triangle** first) {
    std::vector<Item> items;
    *first = nullptr;
    for (std::vector<AABB*> pending{&root}; !pending.empty();) {
        AABB* node = pending.back();
        pending.pop_back();
        if (!node->IsLeaf()) {
            pending.push_back(node->GetRightChild());
            pending.push_back(node->GetLeftChild());
            continue;
        }
        if (*first == nullptr) {
            *first = node->GetTriangles();
        }
        const int at = static_cast<int>(node->GetTriangles() - *first);
        const int count = node->GetNumTriangles();
        for (int t = at; t < at + count; t += wholeLeaves ? count : 1) {
            items.push_back(Item{t, wholeLeaves ? count : 1, at});
        }
    }
    return items;
}

// Each inner node's range of leaves, from its children's: children come
// after their parents, so bottom up is from the end.
void SetLeafRanges(CollisionTree* tree) {
    for (int i = static_cast<int>(tree->nodes.size()) - 1; i >= 0; --i) {
        CollisionNode& node = tree->nodes[i];
        if (node.left >= 0) {
            node.firstLeaf =
                std::min(tree->nodes[node.left].firstLeaf, tree->nodes[node.right].firstLeaf);
            node.lastLeaf =
                std::max(tree->nodes[node.left].lastLeaf, tree->nodes[node.right].lastLeaf);
        }
    }
}

// The tree over the leaves of `root`; with `keepLeavesWhole`, every node
// above the leaves' own subtrees holds whole leaves.
CollisionTree BuildTree(AABB& root, bool keepLeavesWhole) {
    const Triangle* span = nullptr;
    std::vector<Item> items = LeafItems(root, keepLeavesWhole, &span);
    const int count = items.empty() ? 0 : items.back().first + items.back().count;
    CollisionTree tree;
    if (count == 0 || !AllCornersFinite(span, count)) {
        return tree;
    }
    // Depth first with an explicit stack, so that a lopsided split cannot
    // exhaust the call stack. Each job is a node made but not yet divided,
    // and its run of items.
    struct Job {
        int node;
        int begin;
        int end;
        bool wholeLeaves;  // the items are whole leaves, not single triangles
    };
    const auto makeNode = [&](int begin, int end) {
        tree.nodes.push_back(
            CollisionNode{FitBox(span, items.data() + begin, end - begin), -1, -1, -1, 0, 0});
        return static_cast<int>(tree.nodes.size()) - 1;
    };
    tree.root = makeNode(0, static_cast<int>(items.size()));
    std::vector<Job> jobs{{tree.root, 0, static_cast<int>(items.size()), keepLeavesWhole}};
    while (!jobs.empty()) {
        Job job = jobs.back();
        jobs.pop_back();
        if (job.end - job.begin == 1) {
            const Item item = items[job.begin];
            if (item.count == 1) {
                CollisionNode& node = tree.nodes[job.node];
                node.triangle = item.first;
                node.firstLeaf = node.lastLeaf = item.leaf;
                continue;
            }
            // A whole leaf alone: below here its triangles divide freely.
            job.begin = static_cast<int>(items.size());
            for (int t = item.first; t < item.first + item.count; ++t) {
                items.push_back(Item{t, 1, item.leaf});
            }
            job.end = static_cast<int>(items.size());
            job.wholeLeaves = false;
        }
        const int middle = job.begin + Divide(span, items.data() + job.begin, job.end - job.begin,
                                              tree.nodes[job.node].box, job.wholeLeaves);
        const int left = makeNode(job.begin, middle);
        const int right = makeNode(middle, job.end);
        tree.nodes[job.node].left = left;
        tree.nodes[job.node].right = right;
        jobs.push_back({right, middle, job.end, job.wholeLeaves});
        jobs.push_back({left, job.begin, middle, job.wholeLeaves});
    }
    SetLeafRanges(&tree);
    return tree;
}

}  // namespace

CollisionTrees BuildCollisionTrees(AABB& root) {
    return CollisionTrees{BuildTree(root, true), BuildTree(root, false)};
}

}  // namespace snowsled
