// Tree against tree: both trees are walked together, every pair of nodes is
// pruned by an overlap test of two world-aligned cubes, and pairs of leaves
// end in the exact triangle test.
//
// The walk is depth first with an explicit stack rather than recursion, so
// that a lopsided tree cannot exhaust the call stack; it visits the pairs in
// the recursive order (receiving tree first, left before right) and stops
// at the first pair of triangles that meet.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "bvh/AABB.h"
#include "math/tritri.h"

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

// A leaf's triangles placed in the world, with each one's plane and the box
// around all their corners: what every pair of triangles of two leaves needs.
// The same floats as placing the triangles pair by pair.
struct PlacedLeaf {
    int size;
    const PlacedTriangle* placed;
    const TrianglePlane* planes;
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
                PlacePoint(matrix, triangles[i].vertex[k], t.corner[k]);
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
            planes.push_back(PlaneOfTriangle(t.corner[0], t.corner[1], t.corner[2]));
        }
    }

    float (*matrix)[4] = nullptr;
    unsigned generation = 0;
    int used = 0;
    std::vector<Slot> slots;  // open addressing, a power of two long
    std::vector<PlacedTriangle> placed;
    std::vector<TrianglePlane> planes;
};

// One cache for the receiving tree's leaves, one for the other tree's.
struct LeafCaches {
    PlacedLeafCache mine;
    PlacedLeafCache other;
};

LeafCaches& ThreadLeafCaches() {
    thread_local LeafCaches caches;
    return caches;
}

// Every triangle of the first leaf against every triangle of the second, in
// that order, until a pair meets. Pairs that a plane rules out for a whole
// leaf's box are skipped: the test would answer 0 for them.
bool LeavesMeet(const PlacedLeaf& mine, const PlacedLeaf& other) {
    enum : unsigned char { kUnknown, kTest, kSkip };
    unsigned char localState[kUsualLeafSize];
    std::vector<unsigned char> largeState;
    unsigned char* state = localState;
    if (other.size > kUsualLeafSize) {
        largeState.resize(other.size);
        state = largeState.data();
    }
    std::fill(state, state + other.size, kUnknown);
    for (int i = 0; i < mine.size; ++i) {
        if (PlaneSeparatesBox(mine.planes[i], other.lo, other.hi)) {
            continue;
        }
        const PlacedTriangle& a = mine.placed[i];
        for (int j = 0; j < other.size; ++j) {
            if (state[j] == kUnknown) {
                state[j] = PlaneSeparatesBox(other.planes[j], mine.lo, mine.hi) ? kSkip : kTest;
            }
            if (state[j] == kSkip) {
                continue;
            }
            const PlacedTriangle& b = other.placed[j];
            if (NoDivTriTriIsectWithPlanes(a.corner[0], a.corner[1], a.corner[2], mine.planes[i],
                                           b.corner[0], b.corner[1], b.corner[2],
                                           other.planes[j]) != 0) {
                return true;
            }
        }
    }
    return false;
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
    LeafCaches& caches = ThreadLeafCaches();
    caches.mine.Start(matrix);
    caches.other.Start(otherMatrix);
    PlacedLeaf mineLeaf{};
    const AABB* placedMine = nullptr;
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
            if (mine->triangles == nullptr || theirs->triangles == nullptr) {
                std::printf("Error: No primitives enclosed\n");
                continue;
            }
            // The receiving leaf stays while the other tree is descended.
            if (placedMine != mine) {
                mineLeaf = caches.mine.Get(mine, mine->triangles, mine->numTriangles);
                placedMine = mine;
            }
            const PlacedLeaf otherLeaf =
                caches.other.Get(theirs, theirs->triangles, theirs->numTriangles);
            if (LeavesMeet(mineLeaf, otherLeaf)) {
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
    LeafCaches& caches = ThreadLeafCaches();
    caches.mine.Start(matrix);
    caches.other.Start(otherMatrix);
    const PlacedLeaf mine = caches.mine.Get(this, triangles, numTriangles);
    return LeavesMeet(mine, caches.other.Get(other, other->triangles, other->numTriangles));
}
