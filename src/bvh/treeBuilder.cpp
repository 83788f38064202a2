#include "bvh/treeBuilder.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstring>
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
// index lists and its children. The nodes near the top are divided one at a
// time, each by whichever thread takes it, and their children go back to a
// pool; a node small enough is built whole, as a subtree, by the thread that
// takes it. At the end the nodes are laid out in walk order. Which thread
// divides which node changes nothing in what is built: a division reads
// only its own node's run and writes only its children's.
class TreeBuilder {
  public:
    TreeBuilder(AABB* top, const Triangle* source, int count, const BuildConfig& config)
        : top(top), source(source), count(count), config(config) {
        const auto size = static_cast<std::size_t>(count);
        for (int list = 0; list < 2; ++list) {
            centroids[list] = pages::NewLargeArray<Vertex>(size);
            triangles[list] = pages::NewLargeArray<int>(size);
        }
        leafTriangles = pages::NewLargeArray<Triangle>(size);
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
            Work(0);
        } else {
            std::thread helper([&] { Work(0); });
            try {
                if (meanwhile) {
                    meanwhile();
                }
            } catch (...) {
                Stop(std::current_exception());
            }
            Work(1);
            helper.join();
        }
        if (failure) {
            std::rethrow_exception(failure);
        }
        if (whole.left == nullptr) {
            return false;
        }
        Finish();
        return true;
    }

  private:
    // A node while the tree is built; its children are null at a leaf. Its
    // run lies in list 0 for the top and in the other list for each child,
    // since a division writes its children's runs into the other list, so
    // that both sides land in place in one pass.
    struct Node {
        float lo[3];
        float hi[3];
        int begin;
        int end;
        int depth;
        Node* left = nullptr;
        Node* right = nullptr;
    };

    int ListOf(const Node& node) const { return (node.depth - whole.depth) & 1; }
    static int Size(const Node& node) { return node.end - node.begin; }

    // The centroids, the facts, and the top's box when asked for; then the
    // top goes into the pool.
    void Prepare() {
        if (boxFirst) {
            SetBox(top, source, count);
        }
        float corners = 0.0f, sums = 0.0f;
        for (int i = 0; i < count; ++i) {
            // TriangleCentroid, in the same operations.
            const Vertex* v = source[i].vertex;
            const Vertex c{(v[0].x + v[1].x + v[2].x) / 3.0f, (v[0].y + v[1].y + v[2].y) / 3.0f,
                           (v[0].z + v[1].z + v[2].z) / 3.0f};
            centroids[0][i] = c;
            triangles[0][i] = i;
            for (int k = 0; k < 3; ++k) {
                corners += (v[k].x - v[k].x) + (v[k].y - v[k].y) + (v[k].z - v[k].z);
            }
            const float inf = std::numeric_limits<float>::infinity();
            float lo[3] = {inf, inf, inf}, hi[3] = {-inf, -inf, -inf};
            Include(lo, hi, source[i]);
            for (int k = 0; k < 3; ++k) {
                triangleExtent[k] = std::max(triangleExtent[k], hi[k] - lo[k]);
            }
            sums += (c.x - c.x) + (c.y - c.y) + (c.z - c.z);  // NaN unless finite
        }
        cornersFinite = corners == 0.0f;
        centroidsFinite = sums == 0.0f;
        whole.end = count;
        whole.depth = top->depth;
        std::lock_guard<std::mutex> lock(mutex);
        pool.push_back(&whole);
        prepared = true;
        changed.notify_all();
    }

    // Takes nodes from the pool until the tree is built; the first worker
    // prepares the pool.
    void Work(int worker) {
        try {
            if (worker == 0) {
                Prepare();
            }
            while (Node* node = Take()) {
                if (node == &whole || Size(*node) > pooledSize) {
                    DivideInPool(worker, node);
                } else {
                    BuildSubtree(worker, node);
                }
                std::lock_guard<std::mutex> lock(mutex);
                --working;
                changed.notify_all();
            }
        } catch (...) {
            Stop(std::current_exception());
        }
    }

    // Waits for a node to take, the largest first; null once nothing is left
    // to take or to come.
    Node* Take() {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] { return stopped || !pool.empty() || (prepared && working == 0); });
        if (stopped || pool.empty()) {
            return nullptr;
        }
        auto largest = std::max_element(pool.begin(), pool.end(),
                                        [](Node* a, Node* b) { return Size(*a) < Size(*b); });
        Node* node = *largest;
        pool.erase(largest);
        ++working;
        return node;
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
    void DivideInPool(int worker, Node* node) {
        const bool isTop = node == &whole;
        if (!Divide(worker, node, isTop ? top->volume : VolumeOf(*node))) {
            if (!isTop) {
                MakeLeaf(*node);
            }
            return;
        }
        std::lock_guard<std::mutex> lock(mutex);
        pool.push_back(node->right);
        pool.push_back(node->left);
    }

    // Builds the node's whole subtree, depth first. Then gives back the
    // large pages wholly inside its runs of the lists, which nothing reads
    // again: the leaves built after it take them over.
    void BuildSubtree(int worker, Node* node) {
        for (std::vector<Node*> pending{node}; !pending.empty();) {
            Node* next = pending.back();
            pending.pop_back();
            if (!Divide(worker, next, VolumeOf(*next))) {
                MakeLeaf(*next);
                continue;
            }
            pending.push_back(next->right);
            pending.push_back(next->left);
        }
        const auto from = static_cast<std::size_t>(node->begin);
        const auto size = static_cast<std::size_t>(Size(*node));
        for (int list = 0; list < 2; ++list) {
            pages::ReleaseLarge(&centroids[list][from], size * sizeof(Vertex));
            pages::ReleaseLarge(&triangles[list][from], size * sizeof(int));
        }
    }

    static BoundingVolume VolumeOf(const Node& node) {
        AABB box;
        box.SetBoundingBox(const_cast<float*>(node.lo), const_cast<float*>(node.hi));
        return box.volume;
    }

    // Gives the node its two children, made by the worker, when it is large
    // enough and a plane separates its centroids.
    bool Divide(int worker, Node* node, const BoundingVolume& volume) {
        Vertex normal, point;
        int numBelow = 0;
        if ((node != &whole && Size(*node) <= config.leafSize) ||
            !FindCut(volume, *node, &normal, &point, &numBelow)) {
            return false;
        }
        std::deque<Node>& nodes = made[worker];
        nodes.emplace_back();
        Node* below = &nodes.back();
        nodes.emplace_back();
        Node* above = &nodes.back();
        Split(*node, normal, point, numBelow, below, above);
        node->left = below;
        node->right = above;
        return true;
    }

    // The bisection search for a dividing plane, on the node's box: on
    // success the plane of the last trial and how many centroids lie below.
    bool FindCut(const BoundingVolume& volume, const Node& node, Vertex* normal, Vertex* point,
                 int* numBelow) const {
        AABB box;
        box.volume = volume;
        Vertex first, second;
        box.FindDividingPlane(&first, &second, point);
        *normal = CalculateNormal(first, second);
        float step = box.volume.maxHalfLength;
        int turns = 0;
        const Vertex* at = centroids[ListOf(node)].get();
        const int size = Size(node);
        for (int trial = 0; trial < kMaxTrials; ++trial) {
            int numAbove = 0;
            WithPlaneTest(*normal, *point, centroidsFinite, [&](auto above) {
                for (int i = node.begin; i < node.end; ++i) {
                    numAbove += above(at[i]);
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
    void Split(const Node& parent, const Vertex& normal, const Vertex& point, int numBelow,
               Node* below, Node* above) const {
        const int list = ListOf(parent);
        const Vertex* fromCentroid = centroids[list].get();
        const int* fromTriangle = triangles[list].get();
        Vertex* toCentroid = centroids[1 - list].get();
        int* toTriangle = triangles[1 - list].get();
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
                const Vertex c = fromCentroid[i];
                const int t = fromTriangle[i];
                if (isAbove(c)) {
                    toCentroid[a] = c;
                    toTriangle[a++] = t;
                    Include(aboveLo, aboveHi, source[t]);
                } else {
                    toCentroid[b] = c;
                    toTriangle[b++] = t;
                    Include(belowLo, belowHi, source[t]);
                }
            }
            std::copy(belowLo, belowLo + 3, below->lo);
            std::copy(belowHi, belowHi + 3, below->hi);
            std::copy(aboveLo, aboveLo + 3, above->lo);
            std::copy(aboveHi, aboveHi + 3, above->hi);
        });
        Seeded(below->lo, below->hi, source[toTriangle[parent.begin]].vertex[0]);
        Seeded(above->lo, above->hi, source[toTriangle[middle]].vertex[0]);
    }

    void MakeLeaf(const Node& node) {
        const int* at = triangles[ListOf(node)].get();
        for (int i = node.begin; i < node.end; ++i) {
            leafTriangles[i] = source[at[i]];
        }
    }

    // Lays the nodes below the top out in walk order, in one array, and
    // hands it and the leaf array to the top.
    void Finish() {
        for (int list = 0; list < 2; ++list) {
            centroids[list].reset();
            triangles[list].reset();
        }
        const std::size_t total = made[0].size() + made[1].size();
        char* block = static_cast<char*>(::operator new(kFactsBytes + total * sizeof(AABB)));
        pages::AdviseHuge(block, kFactsBytes + total * sizeof(AABB));
        static_assert(sizeof(TreeFacts) <= kFactsBytes, "the facts fit in front of the nodes");
        new (block)
            TreeFacts{cornersFinite, {triangleExtent[0], triangleExtent[1], triangleExtent[2]}};
        AABB* next = reinterpret_cast<AABB*>(block + kFactsBytes);
        // Each node to lay out, and the child pointer of its parent that
        // is to hold it.
        std::vector<std::pair<const Node*, AABB**>> pending{{whole.right, &top->right},
                                                            {whole.left, &top->left}};
        while (!pending.empty()) {
            const Node* n = pending.back().first;
            AABB** slot = pending.back().second;
            pending.pop_back();
            AABB* node = new (next++) AABB();
            node->SetBoundingBox(const_cast<float*>(n->lo), const_cast<float*>(n->hi));
            node->depth = n->depth;
            *slot = node;
            if (n->left == nullptr) {
                node->triangles = &leafTriangles[n->begin];
                node->numTriangles = n->end - n->begin;
                continue;
            }
            pending.push_back({n->right, &node->right});
            pending.push_back({n->left, &node->left});
        }
        top->triangles = nullptr;
        top->numTriangles = 0;
        leafTriangles.release();
    }

    AABB* const top;
    const Triangle* const source;
    const int count;
    const BuildConfig& config;
    int pooledSize;
    bool boxFirst = false;  // the top's box is to be worked out first
    // The two index lists: each position holds a triangle and its centroid.
    std::unique_ptr<Vertex[]> centroids[2];
    std::unique_ptr<int[]> triangles[2];
    std::unique_ptr<Triangle[]> leafTriangles;
    Node whole{};  // the top's
    // The nodes each worker made, which stay where they are as it adds more.
    std::deque<Node> made[2];
    bool cornersFinite = false;
    float triangleExtent[3] = {0.0f, 0.0f, 0.0f};
    bool centroidsFinite = false;

    // The pool, and what the workers say to each other, under `mutex`.
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<Node*> pool;
    int working = 0;  // nodes taken from the pool and not yet done
    bool prepared = false;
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
