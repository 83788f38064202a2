// Tree against tree: both trees are walked together, every pair of nodes is
// pruned by an overlap test of two world-aligned cubes, and pairs of leaves
// end in the exact triangle test.
//
// The walk is depth first with an explicit stack rather than recursion, so
// that a lopsided tree cannot exhaust the call stack; it visits the pairs in
// the recursive order (receiving tree first, left before right) and stops
// at the first pair of triangles that meet.
#include <cstdio>
#include <vector>

#include "bvh/AABB.h"

namespace {

// On a collision, the receiving tree's node at this depth on the path is
// handed back to the caller.
constexpr int kRecordedDepth = 8;

// Leaves hold at most this many triangles unless their centroids cannot be
// told apart; only such larger leaves need a heap buffer.
constexpr int kUsualLeafSize = 14;

// A point placed by a matrix: the same products, summed from zero in the same
// order, as MatrixTimesVector, so the walk sees exactly the same floats.
inline void PlacePoint(float (*m)[4], const Vertex& p, float* out) {
    for (int j = 0; j < 3; ++j) {
        float sum = 0.0f;
        sum += m[j][0] * p.x;
        sum += m[j][1] * p.y;
        sum += m[j][2] * p.z;
        sum += m[j][3] * 1.0f;
        out[j] = sum;
    }
}

// A node's box as the collision test sees it: the cube of the box's largest
// half-length around the placed centre. The matrix moves the centre only;
// the cube is neither turned nor scaled.
struct Cube {
    float centre[3];
    float half;
};

inline Cube PlaceCube(float (*m)[4], const BoundingVolume& volume) {
    Cube cube;
    PlacePoint(m, volume.center, cube.centre);
    cube.half = volume.maxHalfLength;
    return cube;
}

// Cubes that only touch overlap.
inline bool CubesOverlap(const Cube& a, const Cube& b) {
    for (int axis = 0; axis < 3; ++axis) {
        if (b.centre[axis] + b.half < a.centre[axis] - a.half) {
            return false;
        }
        if (a.centre[axis] + a.half < b.centre[axis] - b.half) {
            return false;
        }
    }
    return true;
}

struct PlacedTriangle {
    float corner[3][3];
};

inline void PlaceTriangle(float (*m)[4], const Triangle& t, PlacedTriangle* out) {
    PlacePoint(m, t.vertex[0], out->corner[0]);
    PlacePoint(m, t.vertex[1], out->corner[1]);
    PlacePoint(m, t.vertex[2], out->corner[2]);
}

// A stack that lives in the caller's frame and moves to the heap only when a
// tree is deeper than usual.
template <typename T, int N>
class ScratchStack {
  public:
    bool Empty() const { return size == 0; }
    void Push(const T& value) {
        if (size < N) {
            local[size] = value;
        } else {
            spill.push_back(value);
        }
        ++size;
    }
    T Pop() {
        --size;
        if (size < N) {
            return local[size];
        }
        T value = spill.back();
        spill.pop_back();
        return value;
    }

  private:
    T local[N];
    std::vector<T> spill;
    int size = 0;
};

// One pair of nodes still to be tried. The cube of the side that did not
// change from the parent pair is carried along instead of placed again.
struct PendingPair {
    AABB* mine;
    AABB* other;
    Cube kept;
    bool keptIsMine;
    // The receiving tree's node at the recorded depth among the pair's
    // ancestors, if any: the one written back when a collision is found.
    AABB* recordable;
};

}  // namespace

bool AABB::FindBVIntersect(AABB* other, float (*matrix)[4], float (*otherMatrix)[4]) {
    return CubesOverlap(PlaceCube(matrix, volume), PlaceCube(otherMatrix, other->volume));
}

bool AABB::DetectCollision(AABB* other, float (*matrix)[4], float (*otherMatrix)[4],
                           AABB** recorded) {
    // Trees from real meshes are about 20 levels deep; a pending pair is kept
    // for at most every level of the two paths.
    ScratchStack<PendingPair, 96> pending;
    const auto isLeaf = [](const AABB* node) { return !node->left && !node->right; };
    const Cube first = PlaceCube(matrix, volume);
    pending.Push({this, other, first, true, nullptr});
    while (!pending.Empty()) {
        const PendingPair pair = pending.Pop();
        AABB* mine = pair.mine;
        AABB* theirs = pair.other;
        const Cube mineCube = pair.keptIsMine ? pair.kept : PlaceCube(matrix, mine->volume);
        const Cube theirCube = pair.keptIsMine ? PlaceCube(otherMatrix, theirs->volume) : pair.kept;
        if (!CubesOverlap(mineCube, theirCube)) {
            continue;
        }
        if (isLeaf(mine) && isLeaf(theirs)) {
            if (mine->PrimitiveIntersection(theirs, matrix, otherMatrix)) {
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
                pending.Push({mine, theirs->right.get(), mineCube, true, recordable});
            }
            if (theirs->left) {
                pending.Push({mine, theirs->left.get(), mineCube, true, recordable});
            }
        } else {
            if (mine->right) {
                pending.Push({mine->right.get(), theirs, theirCube, false, recordable});
            }
            if (mine->left) {
                pending.Push({mine->left.get(), theirs, theirCube, false, recordable});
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
    const int otherCount = other->numTriangles;

    // The other leaf's triangles are placed once per pair of leaves, while
    // this leaf's first triangle meets them, and reused for the rest.
    PlacedTriangle local[kUsualLeafSize];
    std::vector<PlacedTriangle> large;
    PlacedTriangle* placed = local;
    if (otherCount > kUsualLeafSize) {
        large.resize(otherCount);
        placed = large.data();
    }

    PlacedTriangle a;
    for (int i = 0; i < numTriangles; ++i) {
        PlaceTriangle(matrix, triangles[i], &a);
        for (int j = 0; j < otherCount; ++j) {
            PlacedTriangle& b = placed[j];
            if (i == 0) {
                PlaceTriangle(otherMatrix, other->triangles[j], &b);
            }
            if (NoDivTriTriIsect(a.corner[0], a.corner[1], a.corner[2], b.corner[0], b.corner[1],
                                 b.corner[2]) != 0) {
                return true;
            }
        }
    }
    return false;
}
