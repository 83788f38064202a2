#include "bvh/treeBuilder.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <limits>
#include <mutex>
#include <new>
#include <thread>
#include <utility>
#include <vector>

#include "math/hugePages.h"
#include "math/vectorOps.h"

namespace snowsled {

namespace {

// Below this step the search stops moving the plane and turns it.
constexpr float kFinestStep = 1e-05f;
// A finite step falls below the finest one after at most ~150 halvings
// (from FLT_MAX), so a full round over three axes stays far below this. An
// infinite or NaN extent never halves; this bound ends those searches too.
constexpr int kMaxTrials = 3 * 200;

// A tree has at most one node per this many triangles, but for small or
// lopsided models: the lists of nodes are reserved at that.
constexpr int kNodesPerTriangleDivisor = 3;

// PointAbovePlane, inline: (p - q) . n >= 0, in the same operations.
inline bool Above(const Vertex& n, const Vertex& q, const Vertex& p) {
    return vec::Dot(vec::Sub(p, q), n) >= 0.0f;
}

// The builder's planes have a normal of 1 or -1 along one axis and zeros
// along the others. For a finite centroid and plane point, PointAbovePlane,
// (c - q) . n >= 0, is then (c - q) . n along that axis alone: the other two
// products are zeros, which leave a nonzero sum as it is, and a zero of
// either sign passes. Calls work(above) with the test that fits.
template <typename Work>
void WithPlaneTest(const Vertex& n, const Vertex& q, bool centroidsFinite, Work&& work) {
    const float* normal = &n.x;
    const float* point = &q.x;
    const int axis = normal[0] != 0.0f ? 0 : normal[1] != 0.0f ? 1 : 2;
    const float sign = normal[axis];
    const float at = point[axis];
    if (centroidsFinite && std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) &&
        (sign == 1.0f || sign == -1.0f)) {
        work([=](const Vertex& c) { return ((&c.x)[axis] - at) * sign >= 0.0f; });
    } else {
        work([&](const Vertex& c) { return Above(n, q, c); });
    }
}

// FindMinMaxCoords' extremes, kept from infinite bounds with a strict
// comparison per corner, so that NaN coordinates leave them alone and of
// equal values the first one stays; Seeded puts the first triangle's first
// corner in front of them.
inline void Include(float* lo, float* hi, const Triangle& t) {
#pragma GCC unroll 3
    for (const Vertex& v : t.vertex) {
        const float* p = &v.x;
#pragma GCC unroll 3
        for (int k = 0; k < 3; ++k) {
            lo[k] = p[k] < lo[k] ? p[k] : lo[k];
            hi[k] = p[k] > hi[k] ? p[k] : hi[k];
        }
    }
}

// The extremes FindMinMaxCoords finds over triangles whose first corner is
// `seed`, from what Include kept over all of their corners: the seed comes
// first, so it stays unless a corner lies strictly beyond it, and a NaN seed
// stays whatever comes after it.
inline void Seeded(float* lo, float* hi, const Vertex& seed) {
    const float* s = &seed.x;
    for (int k = 0; k < 3; ++k) {
        lo[k] = lo[k] < s[k] ? lo[k] : s[k];
        hi[k] = hi[k] > s[k] ? hi[k] : s[k];
    }
}

void SetBox(AABB* node, const Triangle* triangles, int count) {
    float minimum[3] = {0.0f, 0.0f, 0.0f};
    float maximum[3] = {0.0f, 0.0f, 0.0f};
    node->FindMinMaxCoords(minimum, maximum, const_cast<Triangle*>(triangles), count);
    node->SetBoundingBox(minimum, maximum);
}

}  // namespace

// Builds the nodes below one top node, on one thread or two. While it works,
// a node is a record of its box's extremes, its run [begin, end) of the
// index lists and its children's places. The nodes near the top are divided
// one at a time, each by whichever thread takes it, and their children go
// back to a pool; a node small enough is built whole, as a subtree of its
// own, by the thread that took it. At the end the nodes are laid out in
// walk order. Which thread divides which node changes nothing in what is
// built: a division reads only its own node's run and writes only its
// children's.
class TreeBuilder {
  public:
    TreeBuilder(AABB* top, const Triangle* source, int count, const BuildConfig& config)
        : top(top),
          source(source),
          count(count),
          config(config),
          lists{pages::NewLargeArray<Entry>(static_cast<std::size_t>(count)),
                pages::NewLargeArray<Entry>(static_cast<std::size_t>(count))},
          leafTriangles(pages::NewLargeArray<Triangle>(static_cast<std::size_t>(count))),
          pieces(1) {
        // Nodes larger than this go back to the pool once divided.
        pooledSize = std::max(config.leafSize, count / std::max(1, config.sharedSubtrees));
    }

    // Builds on `threads` threads, this one running `meanwhile` first; with
    // `setBox`, the top's box is worked out first, on the other thread.
    // False when the top's centroids cannot be separated (the top is then
    // left as it was).
    bool Build(int threads, bool setBox, const std::function<void()>& meanwhile) {
        boxFirst = setBox;
        if (threads < 2) {
            if (meanwhile) {
                meanwhile();
            }
            Work(true);
        } else {
            std::thread helper([&] { Work(true); });
            try {
                if (meanwhile) {
                    meanwhile();
                }
            } catch (...) {
                Stop(std::current_exception());
            }
            Work(false);
            helper.join();
        }
        if (failure) {
            std::rethrow_exception(failure);
        }
        if (!divided) {
            return false;
        }
        Finish();
        return true;
    }

  private:
    // A position of the index lists: a triangle and its centroid, moved
    // together so that the trials read the centroids in sequence.
    struct Entry {
        Vertex centroid;
        int triangle;
    };

    // A node while the tree is built. `left` and `right` are places in the
    // same piece (-1 at a leaf); a node built as a subtree of its own has
    // `subtree`, the piece that holds it from its first place on.
    struct Node {
        float lo[3];
        float hi[3];
        int begin;
        int end;
        int depth;
        int left = -1;
        int right = -1;
        int subtree = 0;
    };

    // A node to divide or make a leaf: its piece and place, and which index
    // list holds its run. A division writes its two runs into the other list,
    // so that both sides land in place in one pass.
    struct Job {
        int piece;
        int node;
        int list;
    };

    // The centroids, the facts, and the top's box when asked for; then the
    // top goes into the pool.
    void Prepare() {
        if (boxFirst) {
            SetBox(top, source, count);
        }
        float corners = 0.0f, centroids = 0.0f;
        for (int i = 0; i < count; ++i) {
            // TriangleCentroid, in the same operations.
            const Vertex* v = source[i].vertex;
            const Vertex c{(v[0].x + v[1].x + v[2].x) / 3.0f, (v[0].y + v[1].y + v[2].y) / 3.0f,
                           (v[0].z + v[1].z + v[2].z) / 3.0f};
            lists[0][i] = Entry{c, i};
            for (int k = 0; k < 3; ++k) {
                corners += (v[k].x - v[k].x) + (v[k].y - v[k].y) + (v[k].z - v[k].z);
            }
            centroids += (c.x - c.x) + (c.y - c.y) + (c.z - c.z);  // NaN unless finite
        }
        cornersFinite = corners == 0.0f;
        centroidsFinite = centroids == 0.0f;
        Node whole{};
        whole.end = count;
        whole.depth = top->depth;
        std::lock_guard<std::mutex> lock(mutex);
        pieces[0].reserve(static_cast<std::size_t>(std::max(1, config.sharedSubtrees)) * 4);
        pieces[0].push_back(whole);
        pool.push_back(Job{0, 0, 0});
        prepared = true;
        changed.notify_all();
    }

    // Takes nodes from the pool until the tree is built.
    void Work(bool prepare) {
        try {
            if (prepare) {
                Prepare();
            }
            Job job{};
            Node node{};
            while (Take(&job, &node)) {
                if (job.piece == 0 && (job.node == 0 || Size(node) > pooledSize)) {
                    DivideInPool(job, node);
                } else {
                    BuildSubtree(job, node);
                }
                std::lock_guard<std::mutex> lock(mutex);
                --working;
                changed.notify_all();
            }
        } catch (...) {
            Stop(std::current_exception());
        }
    }

    // Waits for a node to take, the largest first; false once nothing is
    // left to take or to come.
    bool Take(Job* job, Node* node) {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] { return stopped || !pool.empty() || (prepared && working == 0); });
        if (stopped || pool.empty()) {
            return false;
        }
        auto largest = std::max_element(pool.begin(), pool.end(), [&](const Job& a, const Job& b) {
            return Size(NodeOf(a)) < Size(NodeOf(b));
        });
        *job = *largest;
        pool.erase(largest);
        *node = NodeOf(*job);
        ++working;
        return true;
    }

    void Stop(std::exception_ptr error) {
        std::lock_guard<std::mutex> lock(mutex);
        if (!failure) {
            failure = error;
        }
        stopped = true;
        changed.notify_all();
    }

    // Divides a node near the top and hands its children to the pool; the
    // top itself stays as it was when its centroids cannot be separated.
    void DivideInPool(const Job& job, const Node& node) {
        Vertex normal, point;
        int numBelow = 0;
        const bool isTop = job.node == 0;
        const BoundingVolume volume = isTop ? top->volume : VolumeOf(node);
        if (!(isTop || Size(node) > config.leafSize) ||
            !FindCut(volume, node, job.list, &normal, &point, &numBelow)) {
            if (!isTop) {
                MakeLeaf(node, job.list);
            }
            return;
        }
        Node below{}, above{};
        Split(node, job.list, normal, point, numBelow, &below, &above);
        std::lock_guard<std::mutex> lock(mutex);
        std::vector<Node>& nodes = pieces[0];
        const int left = static_cast<int>(nodes.size());
        nodes.push_back(below);
        nodes.push_back(above);
        nodes[job.node].left = left;
        nodes[job.node].right = left + 1;
        pool.push_back({0, left + 1, 1 - job.list});
        pool.push_back({0, left, 1 - job.list});
        divided = true;
    }

    // Builds the node's whole subtree in a piece of its own, depth first.
    // Then gives back the large pages wholly inside its runs of the two
    // lists, which nothing reads again: the leaves built after it take them
    // over.
    void BuildSubtree(const Job& job, const Node& node) {
        std::vector<Node>* nodes = nullptr;
        int piece = 0;
        {
            std::lock_guard<std::mutex> lock(mutex);
            piece = static_cast<int>(pieces.size());
            NodeOf(job).subtree = piece;
            pieces.emplace_back();
            nodes = &pieces.back();
        }
        nodes->reserve(static_cast<std::size_t>(Size(node)) / kNodesPerTriangleDivisor + 2);
        nodes->push_back(node);
        std::vector<Job> pending{{piece, 0, job.list}};
        while (!pending.empty()) {
            const Job next = pending.back();
            pending.pop_back();
            Node& n = (*nodes)[next.node];
            Vertex normal, point;
            int numBelow = 0;
            if (Size(n) <= config.leafSize ||
                !FindCut(VolumeOf(n), n, next.list, &normal, &point, &numBelow)) {
                MakeLeaf(n, next.list);
                continue;
            }
            Node below{}, above{};
            Split(n, next.list, normal, point, numBelow, &below, &above);
            const int left = static_cast<int>(nodes->size());
            (*nodes)[next.node].left = left;
            (*nodes)[next.node].right = left + 1;
            nodes->push_back(below);
            nodes->push_back(above);
            pending.push_back({piece, left + 1, 1 - next.list});
            pending.push_back({piece, left, 1 - next.list});
        }
        const std::size_t bytes = sizeof(Entry) * static_cast<std::size_t>(Size(node));
        for (const std::unique_ptr<Entry[]>& list : lists) {
            pages::ReleaseLarge(&list[node.begin], bytes);
        }
    }

    static BoundingVolume VolumeOf(const Node& node) {
        AABB box;
        box.SetBoundingBox(const_cast<float*>(node.lo), const_cast<float*>(node.hi));
        return box.volume;
    }

    Node& NodeOf(const Job& job) { return pieces[job.piece][job.node]; }
    static int Size(const Node& node) { return node.end - node.begin; }

    // The bisection search for a dividing plane, on the node's box: on
    // success the plane of the last trial and how many centroids lie below.
    bool FindCut(const BoundingVolume& volume, const Node& node, int list, Vertex* normal,
                 Vertex* point, int* numBelow) const {
        AABB box;
        box.volume = volume;
        Vertex first, second;
        box.FindDividingPlane(&first, &second, point);
        *normal = CalculateNormal(first, second);
        float step = box.volume.maxHalfLength;
        int turns = 0;
        const Entry* entries = lists[list].get();
        const int size = Size(node);
        for (int trial = 0; trial < kMaxTrials; ++trial) {
            int numAbove = 0;
            WithPlaneTest(*normal, *point, centroidsFinite, [&](auto above) {
                for (int i = node.begin; i < node.end; ++i) {
                    numAbove += above(entries[i].centroid);
                }
            });
            if (numAbove > 0 && numAbove < size) {
                *numBelow = size - numAbove;
                return true;
            }
            if (step < kFinestStep) {
                // Every axis has been searched down to the finest step: the
                // centroids lie too close together to be told apart.
                if (turns == 2) {
                    return false;
                }
                box.RotateAxis(normal, &step);
                ++turns;
            } else {
                box.SplitAxis(*normal, step, numAbove == 0 ? -1 : 1, point);
            }
            step = step * 0.5f;
        }
        return false;
    }

    // Writes the node's entries into the other list, below the plane first,
    // each side in its old order, and makes the two children with the
    // extremes of their triangles: the left one below, the right one above.
    void Split(const Node& parent, int list, const Vertex& normal, const Vertex& point,
               int numBelow, Node* below, Node* above) const {
        const Entry* from = lists[list].get();
        Entry* to = lists[1 - list].get();
        const int middle = parent.begin + numBelow;
        below->begin = parent.begin;
        below->end = above->begin = middle;
        above->end = parent.end;
        below->depth = above->depth = parent.depth + 1;
        WithPlaneTest(normal, point, centroidsFinite, [&](auto isAbove) {
            // The extremes live in this frame, where no store to the lists
            // can reach them, so that they stay in registers.
            const float inf = std::numeric_limits<float>::infinity();
            float belowLo[3] = {inf, inf, inf}, belowHi[3] = {-inf, -inf, -inf};
            float aboveLo[3] = {inf, inf, inf}, aboveHi[3] = {-inf, -inf, -inf};
            int b = parent.begin, a = middle;
            for (int i = parent.begin; i < parent.end; ++i) {
                const Entry e = from[i];
                if (isAbove(e.centroid)) {
                    to[a++] = e;
                    Include(aboveLo, aboveHi, source[e.triangle]);
                } else {
                    to[b++] = e;
                    Include(belowLo, belowHi, source[e.triangle]);
                }
            }
            std::copy(belowLo, belowLo + 3, below->lo);
            std::copy(belowHi, belowHi + 3, below->hi);
            std::copy(aboveLo, aboveLo + 3, above->lo);
            std::copy(aboveHi, aboveHi + 3, above->hi);
        });
        Seeded(below->lo, below->hi, source[to[parent.begin].triangle].vertex[0]);
        Seeded(above->lo, above->hi, source[to[middle].triangle].vertex[0]);
    }

    void MakeLeaf(const Node& node, int list) {
        const Entry* entries = lists[list].get();
        for (int i = node.begin; i < node.end; ++i) {
            leafTriangles[i] = source[entries[i].triangle];
        }
    }

    // Lays the nodes below the top out in walk order, in one array, and
    // hands it and the leaf array to the top.
    void Finish() {
        lists[0].reset();
        lists[1].reset();
        std::size_t total = 0;
        for (const std::vector<Node>& piece : pieces) {
            total += piece.size();
        }
        total -= pieces.size();  // the top, and each subtree's root twice
        char* block = static_cast<char*>(::operator new(kFactsBytes + total * sizeof(AABB)));
        pages::AdviseHuge(block, kFactsBytes + total * sizeof(AABB));
        static_assert(sizeof(TreeFacts) <= kFactsBytes, "the facts fit in front of the nodes");
        new (block) TreeFacts{cornersFinite};
        AABB* nodes = reinterpret_cast<AABB*>(block + kFactsBytes);
        const Job whole = Resolve(Job{0, 0, 0});
        // Each node to lay out, and the child pointer of its parent that
        // is to hold it.
        std::vector<std::pair<Job, AABB**>> pending{
            {{whole.piece, NodeOf(whole).right, 0}, &top->right},
            {{whole.piece, NodeOf(whole).left, 0}, &top->left}};
        AABB* next = nodes;
        while (!pending.empty()) {
            const Job at = Resolve(pending.back().first);
            AABB** slot = pending.back().second;
            pending.pop_back();
            const Node* n = &NodeOf(at);
            AABB* node = new (next++) AABB();
            node->SetBoundingBox(const_cast<float*>(n->lo), const_cast<float*>(n->hi));
            node->depth = n->depth;
            *slot = node;
            if (n->left < 0) {
                node->triangles = &leafTriangles[n->begin];
                node->numTriangles = n->end - n->begin;
                continue;
            }
            pending.push_back({{at.piece, n->right, 0}, &node->right});
            pending.push_back({{at.piece, n->left, 0}, &node->left});
        }
        top->triangles = nullptr;
        top->numTriangles = 0;
        leafTriangles.release();
    }

    // Where a node is: in the piece of its own subtree when it has one.
    Job Resolve(const Job& job) {
        const int subtree = NodeOf(job).subtree;
        return subtree > 0 ? Job{subtree, 0, 0} : job;
    }

    AABB* const top;
    const Triangle* const source;
    const int count;
    const BuildConfig& config;
    int pooledSize;
    bool boxFirst = false;  // the top's box is to be worked out first
    std::unique_ptr<Entry[]> lists[2];
    std::unique_ptr<Triangle[]> leafTriangles;
    // Piece 0 holds the top (first) and the nodes divided in the pool; each
    // subtree built whole has a piece of its own. A deque, so that a new
    // piece moves none that a thread is filling.
    std::deque<std::vector<Node>> pieces;
    bool cornersFinite = false;
    bool centroidsFinite = false;

    // The pool, and what the threads say to each other, under `mutex`.
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<Job> pool;
    int working = 0;  // nodes taken from the pool and not yet done
    bool prepared = false;
    bool divided = false;  // the top was divided
    bool stopped = false;
    std::exception_ptr failure;

  public:
    static std::unique_ptr<AABB> MakeTree(Triangle* triangles, int count,
                                          const BuildConfig& config) {
        std::unique_ptr<AABB> tree(new AABB());
        tree->depth = 1;
        const bool two = config.threads >= 2 && count >= config.twoThreadMinimum;
        if (count <= config.leafSize) {
            if (config.meanwhile) {
                config.meanwhile();
            }
            SetBox(tree.get(), triangles, count);
        } else if (TreeBuilder(tree.get(), triangles, count, config)
                       .Build(two ? 2 : 1, true, config.meanwhile)) {
            return tree;
        }
        tree->triangles = triangles;
        tree->numTriangles = count;
        return tree;
    }

    static bool Below(AABB* top, const Triangle* triangles, int count, const BuildConfig& config) {
        return TreeBuilder(top, triangles, count, config).Build(1, false, nullptr);
    }
};

std::unique_ptr<AABB> BuildTree(Triangle* triangles, int count, const BuildConfig& config) {
    return TreeBuilder::MakeTree(triangles, count, config);
}

bool BuildBelow(AABB* top, const Triangle* triangles, int count, const BuildConfig& config) {
    return TreeBuilder::Below(top, triangles, count, config);
}

void ReleaseBelow(AABB* top) {
    AABB* first = top->GetLeftChild();
    AABB* leaf = first;
    while (!leaf->IsLeaf()) {
        leaf = leaf->GetLeftChild();
    }
    // The first leaf in walk order holds the start of the leaf array.
    delete[] leaf->GetTriangles();
    ::operator delete(reinterpret_cast<char*>(first) - kFactsBytes);
}

}  // namespace snowsled
