// Construction, destruction and accessors of the bounding-box tree.
//
// The division search works on a list of triangle indices instead of copying
// triangles from level to level: every triangle's centroid is computed once,
// each trial only counts sides, and a node's triangles are copied once, when
// it turns out to be a leaf, into one array shared by all leaves in walk
// order. Splits, leaves and their order are those of the plain
// copy-per-trial search.
#include "bvh/AABB.h"

#include "bvh/AABB_layout.h"

#include <cstdint>
#include <cstdio>
#include <utility>
#include <vector>

namespace {

// Below this step the search stops moving the plane and turns it.
constexpr float kFinestStep = 1e-05f;
// A finite step falls below the finest one after at most ~150 halvings
// (from FLT_MAX), so a full round over three axes stays far below this. An
// infinite or NaN extent never halves; this bound ends those searches too.
constexpr int kMaxTrials = 3 * 200;

inline void Extend(float* minimum, float* maximum, const Vertex& v) {
    if (v.x < minimum[0])
        minimum[0] = v.x;
    if (v.x > maximum[0])
        maximum[0] = v.x;
    if (v.y < minimum[1])
        minimum[1] = v.y;
    if (v.y > maximum[1])
        maximum[1] = v.y;
    if (v.z < minimum[2])
        minimum[2] = v.z;
    if (v.z > maximum[2])
        maximum[2] = v.z;
}

void Seed(float* minimum, float* maximum, const Vertex& v) {
    minimum[0] = maximum[0] = v.x;
    minimum[1] = maximum[1] = v.y;
    minimum[2] = maximum[2] = v.z;
}

}  // namespace

// Builds the subtree below one node over the triangles of `source`.
class AABB::Builder {
  public:
    Builder(const Triangle* source, int count)
        : source(source),
          centroids(static_cast<size_t>(count)),
          order(static_cast<size_t>(count)),
          aboveScratch(static_cast<size_t>(count)),
          centroidScratch(static_cast<size_t>(count)),
          above(static_cast<size_t>(count)),
          leafTriangles(new Triangle[static_cast<size_t>(count)]) {
        for (int i = 0; i < count; ++i) {
            centroids[i] = TriangleCentroid(source[i]);
            order[i] = i;
        }
    }

    // Returns false when the top node's centroids cannot be separated; the
    // top node is then left untouched.
    bool Divide(AABB* top) {
        int count = static_cast<int>(order.size());
        int numBelow = 0;
        if (!FindSplit(top, 0, count, &numBelow))
            return false;
        // Left subtrees first, so that the ranges of the index list, and with
        // them the leaves' slices of the shared array, follow the walk order.
        std::vector<Pending> pending;
        Split(top, 0, count, numBelow, &pending);
        while (!pending.empty()) {
            Pending job = pending.back();
            pending.pop_back();
            if (job.end - job.begin > kMaxLeafTriangles &&
                FindSplit(job.node, job.begin, job.end, &numBelow)) {
                Split(job.node, job.begin, job.end, numBelow, &pending);
            } else {
                MakeLeaf(job.node, job.begin, job.end);
            }
        }
        top->layout.reset(new Layout());
        top->layout->leafTriangles = std::move(leafTriangles);
        LayOutRayNodes(top, &top->layout->rayNodes);
        return true;
    }

  private:
    struct Pending {
        AABB* node;
        int begin;
        int end;
    };

    // The bisection search for a dividing plane. On success the sides of
    // the last trial are in `above` and the number below in *numBelow.
    bool FindSplit(AABB* node, int begin, int end, int* numBelow) {
        Vertex first;
        Vertex second;
        Vertex point;
        node->FindDividingPlane(&first, &second, &point);
        Vertex normal = CalculateNormal(first, second);
        float step = node->volume.maxHalfLength;
        int turns = 0;
        int count = end - begin;
        for (int trial = 0; trial < kMaxTrials; ++trial) {
            int numAbove = 0;
            for (int i = begin; i < end; ++i) {
                bool side = PointAbovePlane(normal, point, centroids[i]);
                above[i] = side;
                numAbove += side;
            }
            if (numAbove > 0 && numAbove < count) {
                *numBelow = count - numAbove;
                return true;
            }
            if (step < kFinestStep) {
                // Every axis has been searched down to the finest step: the
                // centroids lie too close together to be told apart.
                if (turns == 2)
                    return false;
                node->RotateAxis(&normal, &step);
                ++turns;
            } else {
                node->SplitAxis(normal, step, numAbove == 0 ? -1 : 1, &point);
            }
            step = step * 0.5f;
        }
        return false;
    }

    // Stable partition of the node's range, below first, then its children.
    void Split(AABB* node, int begin, int end, int numBelow, std::vector<Pending>* pending) {
        int written = begin;
        int numAbove = 0;
        for (int i = begin; i < end; ++i) {
            if (above[i]) {
                centroidScratch[numAbove] = centroids[i];
                aboveScratch[numAbove++] = order[i];
            } else {
                centroids[written] = centroids[i];
                order[written++] = order[i];
            }
        }
        for (int i = 0; i < numAbove; ++i) {
            order[written + i] = aboveScratch[i];
            centroids[written + i] = centroidScratch[i];
        }

        int middle = begin + numBelow;
        node->right = MakeChild(node, middle, end);
        node->left = MakeChild(node, begin, middle);
        pending->push_back({node->right.get(), middle, end});
        pending->push_back({node->left.get(), begin, middle});
    }

    std::unique_ptr<AABB> MakeChild(AABB* parent, int begin, int end) {
        std::unique_ptr<AABB> child(new AABB());
        child->depth = parent->depth + 1;
        float minimum[3];
        float maximum[3];
        Seed(minimum, maximum, source[order[begin]].vertex[0]);
        for (int i = begin; i < end; ++i) {
            const Triangle& t = source[order[i]];
            Extend(minimum, maximum, t.vertex[0]);
            Extend(minimum, maximum, t.vertex[1]);
            Extend(minimum, maximum, t.vertex[2]);
        }
        child->SetBoundingBox(minimum, maximum);
        return child;
    }

    void MakeLeaf(AABB* node, int begin, int end) {
        for (int i = begin; i < end; ++i)
            leafTriangles[i] = source[order[i]];
        node->triangles = &leafTriangles[begin];
        node->numTriangles = end - begin;
    }

    // The compact copy for the line walk, in walk order.
    static void LayOutRayNodes(AABB* top, std::vector<Layout::RayNode>* nodes) {
        struct Visit {
            AABB* node;
            int parent;  // the node whose right child this is, or -1
        };
        std::vector<Visit> pending{{top, -1}};
        while (!pending.empty()) {
            Visit visit = pending.back();
            pending.pop_back();
            int index = static_cast<int>(nodes->size());
            if (visit.parent >= 0)
                (*nodes)[visit.parent].right = index;
            AABB* node = visit.node;
            nodes->push_back({node->volume.center, node->volume.maxHalfLength, node->triangles,
                              node->numTriangles, -1});
            if (node->IsLeaf())
                continue;
            pending.push_back({node->right.get(), index});
            pending.push_back({node->left.get(), -1});
        }
    }

    const Triangle* source;
    // Each position's triangle index and centroid, partitioned together so
    // that the trials read the centroids in sequence.
    std::vector<Vertex> centroids;
    std::vector<int> order;  // triangle indices, each node's a contiguous range
    std::vector<int> aboveScratch;
    std::vector<Vertex> centroidScratch;
    std::vector<std::uint8_t> above;  // side of each position in the last trial
    std::unique_ptr<Triangle[]> leafTriangles;
};

AABB::AABB(Triangle* triangles, int numTriangles, int depth) : depth(depth) {
    if (depth != 1)
        ownedTriangles.reset(triangles);
    float minimum[3] = {0.0f, 0.0f, 0.0f};
    float maximum[3] = {0.0f, 0.0f, 0.0f};
    FindMinMaxCoords(minimum, maximum, triangles, numTriangles);
    SetBoundingBox(minimum, maximum);
    if (numTriangles > kMaxLeafTriangles) {
        DivideAABB(triangles, numTriangles);
        // The children hold copies now; a node that could not be divided
        // keeps the array as a leaf.
        if (!IsLeaf())
            ownedTriangles.reset();
    } else {
        this->triangles = triangles;
        this->numTriangles = numTriangles;
    }
}

AABB::~AABB() {
    // Subtrees are taken apart with an explicit stack, so that a deep tree
    // cannot exhaust the call stack.
    std::vector<std::unique_ptr<AABB>> doomed;
    if (left)
        doomed.push_back(std::move(left));
    if (right)
        doomed.push_back(std::move(right));
    while (!doomed.empty()) {
        std::unique_ptr<AABB> node = std::move(doomed.back());
        doomed.pop_back();
        if (node->left)
            doomed.push_back(std::move(node->left));
        if (node->right)
            doomed.push_back(std::move(node->right));
    }
}

void AABB::FindMinMaxCoords(float* minimum, float* maximum, Triangle* triangles, int numTriangles) {
    // With no triangles the caller's starting values stay: an empty tree gets
    // a zero-size box at the origin.
    if (numTriangles <= 0)
        return;
    Seed(minimum, maximum, triangles[0].vertex[0]);
    for (int i = 0; i < numTriangles; ++i) {
        Extend(minimum, maximum, triangles[i].vertex[0]);
        Extend(minimum, maximum, triangles[i].vertex[1]);
        Extend(minimum, maximum, triangles[i].vertex[2]);
    }
}

void AABB::SetBoundingBox(float* minimum, float* maximum) {
    float best = 0.0f;
    for (int axis = 0; axis < 3; ++axis) {
        float half = (maximum[axis] - minimum[axis]) * 0.5f;
        volume.halfLength[axis] = half;
        if (half > best)
            best = half;
    }
    volume.center = NewVertex(volume.halfLength[0] + minimum[0], volume.halfLength[1] + minimum[1],
                              volume.halfLength[2] + minimum[2]);
    volume.axis[0] = NewVertex(1.0f, 0.0f, 0.0f);
    volume.axis[1] = NewVertex(0.0f, 1.0f, 0.0f);
    volume.axis[2] = NewVertex(0.0f, 0.0f, 1.0f);
    volume.maxHalfLength = best;
}

void AABB::DivideAABB(Triangle* triangles, int numTriangles) {
    left.reset();
    right.reset();
    layout.reset();
    this->triangles = nullptr;
    this->numTriangles = 0;
    Builder builder(triangles, numTriangles);
    if (!builder.Divide(this)) {
        this->triangles = triangles;
        this->numTriangles = numTriangles;
    }
}

void AABB::FindDividingPlane(Vertex* first, Vertex* second, Vertex* point) {
    // Ties go to the earlier axis; with no extent at all, x is taken.
    int longest = 0;
    float best = 0.0f;
    for (int axis = 0; axis < 3; ++axis) {
        if (volume.halfLength[axis] > best) {
            best = volume.halfLength[axis];
            longest = axis;
        }
    }
    volume.maxHalfLength = best;
    switch (longest) {
        case 0:
            *first = NewVertex(0.0f, 0.0f, 1.0f);
            *second = NewVertex(0.0f, 1.0f, 0.0f);
            break;
        case 1:
            *first = NewVertex(1.0f, 0.0f, 0.0f);
            *second = NewVertex(0.0f, 0.0f, 1.0f);
            break;
        default:
            *first = NewVertex(1.0f, 0.0f, 0.0f);
            *second = NewVertex(0.0f, 1.0f, 0.0f);
            break;
    }
    *point = volume.center;
}

void AABB::SplitAxis(Vertex normal, float step, int sign, Vertex* point) {
    float s = static_cast<float>(sign);
    point->x += s * normal.x * step * 0.5f;
    point->y += s * normal.y * step * 0.5f;
    point->z += s * normal.z * step * 0.5f;
}

void AABB::RotateAxis(Vertex* normal, float* step) {
    auto onAxis = [](float c) { return c == 1.0f || c == -1.0f; };
    int current;
    if (onAxis(normal->x)) {
        current = 0;
    } else if (onAxis(normal->y)) {
        current = 1;
    } else if (onAxis(normal->z)) {
        current = 2;
    } else {
        printf("Error: no axis normal\n");
        return;
    }
    int next = (current + 1) % 3;
    *step = volume.halfLength[next];
    *normal = NewVertex(next == 0 ? 1.0f : 0.0f, next == 1 ? 1.0f : 0.0f, next == 2 ? 1.0f : 0.0f);
}

bool AABB::IsLeaf() {
    return !left && !right;
}
bool AABB::HasLeftChild() {
    return left != nullptr;
}
bool AABB::HasRightChild() {
    return right != nullptr;
}
AABB* AABB::GetLeftChild() {
    return left.get();
}
AABB* AABB::GetRightChild() {
    return right.get();
}
BoundingVolume AABB::GetBoundingVolume() {
    return volume;
}
Triangle* AABB::GetTriangles() {
    return triangles;
}
int AABB::GetNumTriangles() {
    return numTriangles;
}
int AABB::GetDepth() {
    return depth;
}
