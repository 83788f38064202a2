#include "bvh/treeBuilder.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <exception>
#include <future>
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

// FindMinMaxCoords' extremes, one triangle at a time: seeded with the first
// triangle's first corner, then every corner compared in turn.
inline void Include(float* lo, float* hi, bool* seeded, const Triangle& t) {
    if (!*seeded) {
        const Vertex& v = t.vertex[0];
        lo[0] = hi[0] = v.x;
        lo[1] = hi[1] = v.y;
        lo[2] = hi[2] = v.z;
        *seeded = true;
    }
    vec::Include(lo, hi, t.vertex[0]);
    vec::Include(lo, hi, t.vertex[1]);
    vec::Include(lo, hi, t.vertex[2]);
}

void SetBox(AABB* node, const Triangle* triangles, int count) {
    float minimum[3] = {0.0f, 0.0f, 0.0f};
    float maximum[3] = {0.0f, 0.0f, 0.0f};
    node->FindMinMaxCoords(minimum, maximum, const_cast<Triangle*>(triangles), count);
    node->SetBoundingBox(minimum, maximum);
}

}  // namespace

// Builds the nodes below one top node. While it works, a node is a record of
// its box's extremes, its run [begin, end) of the index lists and its
// children's places; the subtrees two threads share are each a piece of
// their own. At the end the nodes are laid out in walk order.
class TreeBuilder {
  public:
    TreeBuilder(AABB* top, const Triangle* source, int count, const BuildConfig& config)
        : top(top),
          source(source),
          config(config),
          lists{pages::NewLargeArray<Entry>(static_cast<std::size_t>(count)),
                pages::NewLargeArray<Entry>(static_cast<std::size_t>(count))},
          leafTriangles(pages::NewLargeArray<Triangle>(static_cast<std::size_t>(count))),
          pieces(1) {
        float corners = 0.0f;
        for (int i = 0; i < count; ++i) {
            lists[0][i] = Entry{TriangleCentroid(source[i]), i};
            for (const Vertex& v : source[i].vertex) {
                corners += (v.x - v.x) + (v.y - v.y) + (v.z - v.z);  // NaN unless finite
            }
        }
        cornersFinite = corners == 0.0f;
        // The top's box is its own; the builder only reads its run and depth.
        Node whole{};
        whole.end = count;
        whole.depth = top->depth;
        // Room for the nodes a heightfield makes (some 0.22 a triangle), so
        // that the list of nodes seldom grows by copying.
        pieces[0].reserve(static_cast<std::size_t>(count) / kNodesPerTriangleDivisor + 2);
        pieces[0].push_back(whole);
    }

    // Divides the top on this thread; false when its centroids cannot be
    // separated (the top is then left as it was).
    bool BuildHere() {
        if (!DivideTop(1)) {
            return false;
        }
        Finish();
        return true;
    }

    // The tree over a large model on two threads: a second thread works out
    // the top's box, divides the top of the tree and starts on its subtrees
    // while this one runs `meanwhile`; then both share what is left. Every
    // subtree owns its runs of the lists and of the leaf array, and a piece
    // of nodes, so the two never write to the same place.
    static void BuildAlongside(AABB* top, Triangle* triangles, int count,
                               const BuildConfig& config) {
        std::unique_ptr<TreeBuilder> builder;
        bool divided = false;
        std::promise<void> answered;
        std::future<void> ready = answered.get_future();
        std::exception_ptr failure;
        std::thread helper([&] {
            bool told = false;
            try {
                SetBox(top, triangles, count);
                builder = std::make_unique<TreeBuilder>(top, triangles, count, config);
                divided = builder->DivideTop(config.sharedSubtrees);
                told = true;
                answered.set_value();
                if (divided) {
                    builder->BuildShared();
                }
            } catch (...) {
                failure = std::current_exception();
                if (!told) {
                    answered.set_value();
                } else {
                    builder->StopSharing();
                }
            }
        });
        try {
            if (config.meanwhile) {
                config.meanwhile();
            }
            ready.wait();
            if (divided && !failure) {
                builder->BuildShared();
            }
        } catch (...) {
            ready.wait();
            if (builder != nullptr) {
                builder->StopSharing();
            }
            helper.join();
            throw;
        }
        helper.join();
        if (failure) {
            std::rethrow_exception(failure);
        }
        if (divided) {
            builder->Finish();
        } else {
            top->triangles = triangles;
            top->numTriangles = count;
        }
    }

    // A tree's top of depth 1 over the caller's triangles.
    static std::unique_ptr<AABB> MakeTree(Triangle* triangles, int count,
                                          const BuildConfig& config) {
        std::unique_ptr<AABB> top(new AABB());
        top->depth = 1;
        if (config.threads >= 2 && count >= config.twoThreadMinimum) {
            BuildAlongside(top.get(), triangles, count, config);
            return top;
        }
        if (config.meanwhile) {
            config.meanwhile();
        }
        SetBox(top.get(), triangles, count);
        if (count <= config.leafSize || !Below(top.get(), triangles, count, config)) {
            top->triangles = triangles;
            top->numTriangles = count;
        }
        return top;
    }

    static bool Below(AABB* top, const Triangle* triangles, int count, const BuildConfig& config) {
        TreeBuilder builder(top, triangles, count, config);
        return builder.BuildHere();
    }

  private:
    // A position of the index lists: a triangle and its centroid, moved
    // together so that the trials read the centroids in sequence.
    struct Entry {
        Vertex centroid;
        int triangle;
    };

    // A node while the tree is built. `left` and `right` are places in the
    // same piece (-1 at a leaf); a node whose subtree was shared out has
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

    static BoundingVolume VolumeOf(const Node& node) {
        AABB box;
        box.SetBoundingBox(const_cast<float*>(node.lo), const_cast<float*>(node.hi));
        return box.volume;
    }

    Node& NodeOf(const Job& job) { return pieces[job.piece][job.node]; }
    int Size(const Job& job) { return NodeOf(job).end - NodeOf(job).begin; }

    // Divides the job's node, or makes it a leaf.
    void Run(const Job& job, std::vector<Job>* pending) {
        Vertex normal, point;
        int numBelow = 0;
        if (Size(job) > config.leafSize &&
            FindCut(VolumeOf(NodeOf(job)), NodeOf(job), job.list, &normal, &point, &numBelow)) {
            Split(job, normal, point, numBelow, pending);
        } else {
            MakeLeaf(NodeOf(job), job.list);
        }
    }

    // Divides every job and what comes of it, depth first.
    void Build(std::vector<Job> pending) {
        while (!pending.empty()) {
            const Job job = pending.back();
            pending.pop_back();
            Run(job, &pending);
        }
    }

    // Divides the top node, then the largest pending node while fewer than
    // `subtrees` are pending, and makes each pending node a piece of its own
    // (with one subtree, builds it all). False when the top's centroids
    // cannot be separated.
    bool DivideTop(int subtrees) {
        Vertex normal, point;
        int numBelow = 0;
        const Job whole{0, 0, 0};
        if (!FindCut(top->volume, NodeOf(whole), 0, &normal, &point, &numBelow)) {
            return false;
        }
        std::vector<Job> pending;
        Split(whole, normal, point, numBelow, &pending);
        if (subtrees <= 1) {
            Build(std::move(pending));
            return true;
        }
        while (!pending.empty() && static_cast<int>(pending.size()) < subtrees) {
            auto largest =
                std::max_element(pending.begin(), pending.end(),
                                 [&](const Job& a, const Job& b) { return Size(a) < Size(b); });
            const Job job = *largest;
            pending.erase(largest);
            Run(job, &pending);
        }
        // Largest first, so that the two threads finish close together.
        std::sort(pending.begin(), pending.end(),
                  [&](const Job& a, const Job& b) { return Size(a) > Size(b); });
        for (const Job& job : pending) {
            Node root = NodeOf(job);
            NodeOf(job).subtree = static_cast<int>(pieces.size());
            shared.push_back(Job{static_cast<int>(pieces.size()), 0, job.list});
            pieces.emplace_back();
            pieces.back().reserve(
                static_cast<std::size_t>(root.end - root.begin) / kNodesPerTriangleDivisor + 2);
            pieces.back().push_back(root);
        }
        return true;
    }

    void StopSharing() { nextShared = static_cast<int>(shared.size()); }

    // Takes shared subtrees until none is left. Each gives back the large
    // pages wholly inside its runs of the two lists once built, which
    // nothing reads again: the leaves built after it take them over.
    void BuildShared() {
        for (int k = nextShared++; k < static_cast<int>(shared.size()); k = nextShared++) {
            const Job job = shared[k];
            const Node root = NodeOf(job);
            Build({job});
            const std::size_t bytes =
                sizeof(Entry) * static_cast<std::size_t>(root.end - root.begin);
            for (const std::unique_ptr<Entry[]>& list : lists) {
                pages::ReleaseLarge(&list[root.begin], bytes);
            }
        }
    }

    // The bisection search for a dividing plane, on the node's box: on
    // success the plane of the last trial and how many centroids lie below.
    bool FindCut(const BoundingVolume& volume, const Node& node, int list, Vertex* normal,
                 Vertex* point, int* numBelow) {
        AABB box;
        box.volume = volume;
        Vertex first, second;
        box.FindDividingPlane(&first, &second, point);
        *normal = CalculateNormal(first, second);
        float step = box.volume.maxHalfLength;
        int turns = 0;
        const Entry* entries = lists[list].get();
        const int size = node.end - node.begin;
        for (int trial = 0; trial < kMaxTrials; ++trial) {
            int numAbove = 0;
            for (int i = node.begin; i < node.end; ++i) {
                numAbove += Above(*normal, *point, entries[i].centroid);
            }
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

    // Writes the job's entries into the other list, below the plane first,
    // each side in its old order, and makes the two children with the
    // extremes of their triangles: the left one below, the right one above.
    void Split(const Job& job, const Vertex& normal, const Vertex& point, int numBelow,
               std::vector<Job>* pending) {
        const Node parent = NodeOf(job);
        const Entry* from = lists[job.list].get();
        Entry* to = lists[1 - job.list].get();
        const int middle = parent.begin + numBelow;
        Node below{}, above{};
        below.begin = parent.begin;
        below.end = above.begin = middle;
        above.end = parent.end;
        below.depth = above.depth = parent.depth + 1;
        bool belowSeeded = false, aboveSeeded = false;
        int b = parent.begin, a = middle;
        for (int i = parent.begin; i < parent.end; ++i) {
            const Entry& e = from[i];
            if (Above(normal, point, e.centroid)) {
                to[a++] = e;
                Include(above.lo, above.hi, &aboveSeeded, source[e.triangle]);
            } else {
                to[b++] = e;
                Include(below.lo, below.hi, &belowSeeded, source[e.triangle]);
            }
        }
        std::vector<Node>& nodes = pieces[job.piece];
        const int left = static_cast<int>(nodes.size());
        nodes.push_back(below);
        nodes.push_back(above);
        nodes[job.node].left = left;
        nodes[job.node].right = left + 1;
        pending->push_back({job.piece, left + 1, 1 - job.list});
        pending->push_back({job.piece, left, 1 - job.list});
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
            total += piece.size() - 1;
        }
        char* block = static_cast<char*>(::operator new(kFactsBytes + total * sizeof(AABB)));
        pages::AdviseHuge(block, kFactsBytes + total * sizeof(AABB));
        static_assert(sizeof(TreeFacts) <= kFactsBytes, "the facts fit in front of the nodes");
        new (block) TreeFacts{cornersFinite};
        AABB* nodes = reinterpret_cast<AABB*>(block + kFactsBytes);
        // Each node to lay out, and the child pointer of its parent that
        // is to hold it.
        std::vector<std::pair<Job, AABB**>> pending{{{0, pieces[0][0].right, 0}, &top->right},
                                                    {{0, pieces[0][0].left, 0}, &top->left}};
        AABB* next = nodes;
        while (!pending.empty()) {
            Job at = pending.back().first;
            AABB** slot = pending.back().second;
            pending.pop_back();
            const Node* n = &NodeOf(at);
            if (n->subtree > 0) {
                at = Job{n->subtree, 0, 0};
                n = &NodeOf(at);
            }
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

    AABB* const top;
    const Triangle* const source;
    const BuildConfig& config;
    std::unique_ptr<Entry[]> lists[2];
    std::unique_ptr<Triangle[]> leafTriangles;
    // Piece 0 holds the top (first) and the nodes above the shared
    // subtrees; each shared subtree has a piece of its own.
    std::vector<std::vector<Node>> pieces;
    std::vector<Job> shared;
    std::atomic<int> nextShared{0};
    bool cornersFinite = false;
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
