// Construction, destruction and accessors of the bounding-box tree.
//
// The division search works on a list of triangle indices instead of copying
// triangles from level to level: every triangle's centroid is computed once,
// each trial only counts sides, and a node's triangles are copied once, when
// it turns out to be a leaf, into one array shared by all leaves in walk
// order. Splits, leaves and their order are those of a search that copies
// the triangles at every trial.
//
// A node's list range is its subtree's range of the shared leaf array, so
// subtrees are independent once their node is divided: a large model's
// subtrees are built on two threads, with the same nodes as on one.
#include "bvh/AABB.h"

#include "bvh/AABB_layout.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "math/hugePages.h"
#include "math/vectorOps.h"

namespace {

// Below this step the search stops moving the plane and turns it.
constexpr float kFinestStep = 1e-05f;
// A finite step falls below the finest one after at most ~150 halvings
// (from FLT_MAX), so a full round over three axes stays far below this. An
// infinite or NaN extent never halves; this bound ends those searches too.
constexpr int kMaxTrials = 3 * 200;
// A division over fewer triangles is over before a second thread has started.
constexpr int kTwoThreadMinimum = 1 << 16;
// The top of a large tree is divided on one thread until there are this many
// subtrees to share out, so that two threads finish close together even when
// the first divisions are lopsided; each gives back its part of the working
// lists once built.
constexpr std::size_t kSharedSubtrees = 32;

void Seed(float* minimum, float* maximum, const Vertex& v) {
    minimum[0] = maximum[0] = v.x;
    minimum[1] = maximum[1] = v.y;
    minimum[2] = maximum[2] = v.z;
}

// PointAbovePlane, inline: (p - q) . n >= 0, in the same operations.
inline bool Above(const Vertex& n, const Vertex& q, const Vertex& p) {
    return vec::Dot(vec::Sub(p, q), n) >= 0.0f;
}

// The extremes of some triangles' corners, in the order the triangles come,
// as FindMinMaxCoords finds them: seeded with the first triangle's first
// corner, then every corner compared in turn.
struct Extremes {
    float minimum[3] = {};
    float maximum[3] = {};
    bool seeded = false;

    void Add(const Triangle& t) {
        if (!seeded) {
            Seed(minimum, maximum, t.vertex[0]);
            seeded = true;
        }
        vec::Include(minimum, maximum, t.vertex[0]);
        vec::Include(minimum, maximum, t.vertex[1]);
        vec::Include(minimum, maximum, t.vertex[2]);
    }
};

}  // namespace

// Builds the subtree below one node over the triangles of `source`.
class AABB::Builder {
  public:
    Builder(const Triangle* source, int count)
        : source(source),
          count(count),
          lists{pages::NewLargeArray<Entry>(static_cast<std::size_t>(count)),
                pages::NewLargeArray<Entry>(static_cast<std::size_t>(count))},
          leafTriangles(pages::NewLargeArray<Triangle>(static_cast<std::size_t>(count))) {
        for (int i = 0; i < count; ++i)
            lists[0][i] = Entry{TriangleCentroid(source[i]), i};
    }

    // Divides `top` on this thread. Returns false when its centroids cannot
    // be separated; it is then left untouched.
    bool Divide(AABB* top) {
        std::vector<Job> jobs;
        if (!DivideTop(top, &jobs, 1))
            return false;
        Build(std::move(jobs), nodeBlocks);
        Finish(top);
        return true;
    }

    // The construction of `node` over a large model on two threads: a second
    // thread works out the box, divides the top of the tree and starts on
    // its subtrees while this one runs `meanwhile`; then both share what is
    // left. Every subtree owns its ranges of the lists and of the leaf
    // array, so the two never write to the same place.
    static void BuildAlongside(AABB* node, Triangle* triangles, int count,
                               const std::function<void()>& meanwhile) {
        Queue queue;
        std::unique_ptr<Builder> builder;
        NodeBlocks helperBlocks;
        std::exception_ptr failure;
        std::thread helper([&] {
            try {
                SetBox(node, triangles, count);
                builder = std::make_unique<Builder>(triangles, count);
                std::vector<Job> subtrees;
                builder->DivideTop(node, &subtrees, kSharedSubtrees);
                queue.Publish(std::move(subtrees));
                builder->BuildShared(&queue, helperBlocks);
            } catch (...) {
                failure = std::current_exception();
                queue.Publish({});
            }
        });
        try {
            meanwhile();
            // The helper set `builder` before it published the subtrees.
            if (queue.WaitForSubtrees())
                builder->BuildShared(&queue, builder->nodeBlocks);
        } catch (...) {
            queue.Drain();
            helper.join();
            Abandon(node, builder.get(), &helperBlocks);
            throw;
        }
        helper.join();
        if (failure) {
            Abandon(node, builder.get(), &helperBlocks);
            std::rethrow_exception(failure);
        }
        if (node->IsLeaf()) {
            node->triangles = triangles;
            node->numTriangles = count;
            return;
        }
        builder->nodeBlocks.Adopt(std::move(helperBlocks));
        builder->Finish(node);
    }

    // The box over the triangles, then a leaf of them or a division.
    static void Construct(AABB* node, Triangle* triangles, int count) {
        SetBox(node, triangles, count);
        if (count > kMaxLeafTriangles) {
            node->DivideAABB(triangles, count);
        } else {
            node->triangles = triangles;
            node->numTriangles = count;
        }
    }

    static void SetBox(AABB* node, Triangle* triangles, int count) {
        float minimum[3] = {0.0f, 0.0f, 0.0f};
        float maximum[3] = {0.0f, 0.0f, 0.0f};
        node->FindMinMaxCoords(minimum, maximum, triangles, count);
        node->SetBoundingBox(minimum, maximum);
    }

  private:
    // A position of the index list: a triangle and its centroid, moved
    // together so that the trials read the centroids in sequence.
    struct Entry {
        Vertex centroid;
        int triangle;
    };

    // A node to divide or make a leaf, over positions [begin, end) of the
    // index list `list`. Each division writes its two ranges into the other
    // list, so that both sides land in place in one pass.
    struct Job {
        AABB* node;
        int begin;
        int end;
        int list;
    };

    // Where a division found its plane, and how many triangles lie below.
    struct Cut {
        Vertex normal;
        Vertex point;
        int numBelow;
    };

    // Divides the job's node, or makes it a leaf. `blocks` are the calling
    // thread's.
    void Run(const Job& job, std::vector<Job>* pending, NodeBlocks& blocks) {
        Cut cut;
        if (job.end - job.begin > kMaxLeafTriangles && FindCut(job, &cut)) {
            Split(job, cut, pending, blocks);
        } else {
            MakeLeaf(job);
        }
    }

    // Divides every job and what comes of it; left subtrees first.
    void Build(std::vector<Job> pending, NodeBlocks& blocks) {
        while (!pending.empty()) {
            const Job job = pending.back();
            pending.pop_back();
            Run(job, &pending, blocks);
        }
    }

    // Divides the top node, then the largest pending node while there are
    // fewer than `subtrees` nodes pending; answers false, with nothing
    // pending, when the top's centroids cannot be separated.
    bool DivideTop(AABB* top, std::vector<Job>* pending, std::size_t subtrees) {
        const Job whole{top, 0, count, 0};
        Cut cut;
        if (!FindCut(whole, &cut))
            return false;
        Split(whole, cut, pending, nodeBlocks);
        while (!pending->empty() && pending->size() < subtrees) {
            auto largest = std::max_element(pending->begin(), pending->end(), Smaller);
            const Job job = *largest;
            pending->erase(largest);
            Run(job, pending, nodeBlocks);
        }
        return true;
    }

    // Subtrees waiting to be built, largest first, shared by two threads.
    class Queue {
      public:
        void Publish(std::vector<Job> subtrees) {
            std::sort(subtrees.begin(), subtrees.end(),
                      [](const Job& a, const Job& b) { return Smaller(b, a); });
            {
                const std::lock_guard<std::mutex> lock(mutex);
                jobs = std::move(subtrees);
                published = true;
            }
            ready.notify_all();
        }
        // Waits until the subtrees are known; false when there are none.
        bool WaitForSubtrees() {
            std::unique_lock<std::mutex> lock(mutex);
            ready.wait(lock, [this] { return published; });
            return !jobs.empty();
        }
        bool Take(Job* job) {
            const std::lock_guard<std::mutex> lock(mutex);
            if (closed || next == jobs.size())
                return false;
            *job = jobs[next++];
            return true;
        }
        // Leaves nothing more to take, now or once published.
        void Drain() {
            const std::lock_guard<std::mutex> lock(mutex);
            closed = true;
        }

      private:
        std::mutex mutex;
        std::condition_variable ready;
        std::vector<Job> jobs;
        std::size_t next = 0;
        bool published = false;
        bool closed = false;
    };

    void BuildShared(Queue* queue, NodeBlocks& blocks) {
        for (Job job; queue->Take(&job);)
            BuildSubtree(job, blocks);
    }

    // Builds one subtree of the top's division, then gives back the large
    // pages wholly inside its ranges of the two lists, which nothing reads
    // again: the leaves built after it take them over.
    void BuildSubtree(const Job& subtree, NodeBlocks& blocks) {
        Build({subtree}, blocks);
        const std::size_t bytes =
            sizeof(Entry) * static_cast<std::size_t>(subtree.end - subtree.begin);
        for (const std::unique_ptr<Entry[]>& list : lists)
            pages::ReleaseLarge(&list[subtree.begin], bytes);
    }

    // After a failure: the nodes made so far live in the builder's blocks,
    // so they go before the blocks do.
    static void Abandon(AABB* node, Builder* builder, NodeBlocks* helperBlocks) {
        node->left.reset();
        node->right.reset();
        if (builder != nullptr)
            builder->nodeBlocks.Adopt(std::move(*helperBlocks));
    }

    // Hands the leaves, the nodes' blocks and the line walk's copy to `top`.
    void Finish(AABB* top) {
        // The line walk's copy takes over the lists' pages.
        lists[0].reset();
        lists[1].reset();
        top->layout.reset(new Layout());
        top->layout->leafTriangles = std::move(leafTriangles);
        top->layout->nodeBlocks.Adopt(std::move(nodeBlocks));
        LayOutRayNodes(top, nodeCount.load(), &top->layout->rayNodes);
    }

    static bool Smaller(const Job& a, const Job& b) { return a.end - a.begin < b.end - b.begin; }

    // The bisection search for a dividing plane: on success *cut holds the
    // plane of the last trial.
    bool FindCut(const Job& job, Cut* cut) {
        AABB* node = job.node;
        Vertex first;
        Vertex second;
        Vertex point;
        node->FindDividingPlane(&first, &second, &point);
        Vertex normal = CalculateNormal(first, second);
        float step = node->volume.maxHalfLength;
        int turns = 0;
        const Entry* entries = lists[job.list].get();
        const int size = job.end - job.begin;
        for (int trial = 0; trial < kMaxTrials; ++trial) {
            int numAbove = 0;
            for (int i = job.begin; i < job.end; ++i)
                numAbove += Above(normal, point, entries[i].centroid);
            if (numAbove > 0 && numAbove < size) {
                *cut = Cut{normal, point, size - numAbove};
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

    // Writes the job's entries into the other list, below the plane first,
    // each side in its old order, and makes the two children with the boxes
    // of their triangles.
    void Split(const Job& job, const Cut& cut, std::vector<Job>* pending, NodeBlocks& blocks) {
        const Entry* from = lists[job.list].get();
        Entry* to = lists[1 - job.list].get();
        const int middle = job.begin + cut.numBelow;
        int below = job.begin;
        int above = middle;
        Extremes belowBox;
        Extremes aboveBox;
        for (int i = job.begin; i < job.end; ++i) {
            const Entry& e = from[i];
            if (Above(cut.normal, cut.point, e.centroid)) {
                to[above++] = e;
                aboveBox.Add(source[e.triangle]);
            } else {
                to[below++] = e;
                belowBox.Add(source[e.triangle]);
            }
        }
        AABB* node = job.node;
        node->right = MakeChild(node, aboveBox, blocks);
        node->left = MakeChild(node, belowBox, blocks);
        pending->push_back({node->right.get(), middle, job.end, 1 - job.list});
        pending->push_back({node->left.get(), job.begin, middle, 1 - job.list});
    }

    std::unique_ptr<AABB> MakeChild(AABB* parent, Extremes box, NodeBlocks& blocks) {
        std::unique_ptr<AABB> child(new (blocks) AABB());
        child->depth = parent->depth + 1;
        child->SetBoundingBox(box.minimum, box.maximum);
        ++nodeCount;
        return child;
    }

    void MakeLeaf(const Job& job) {
        const Entry* entries = lists[job.list].get();
        for (int i = job.begin; i < job.end; ++i)
            leafTriangles[i] = source[entries[i].triangle];
        job.node->triangles = &leafTriangles[job.begin];
        job.node->numTriangles = job.end - job.begin;
    }

    // The compact copy for the line walk, in walk order.
    static void LayOutRayNodes(AABB* top, int below, std::vector<Layout::RayNode>* nodes) {
        pages::ReserveLarge(nodes, static_cast<std::size_t>(below) + 1);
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
    const int count;
    std::unique_ptr<Entry[]> lists[2];
    std::unique_ptr<Triangle[]> leafTriangles;
    // The nodes below the top; the second thread takes its own and hands
    // them over when it is done.
    NodeBlocks nodeBlocks;
    std::atomic<int> nodeCount{0};
};

AABB::AABB(Triangle* triangles, int numTriangles, int depth) : depth(depth) {
    if (depth != 1)
        ownedTriangles.reset(triangles);
    Builder::Construct(this, triangles, numTriangles);
    // The children hold copies now; a node that could not be divided keeps
    // the array as a leaf.
    if (!IsLeaf())
        ownedTriangles.reset();
}

AABB::AABB(Triangle* triangles, int numTriangles, int depth, const std::function<void()>& meanwhile)
    : depth(depth) {
    if (depth != 1)
        ownedTriangles.reset(triangles);
    if (numTriangles >= kTwoThreadMinimum) {
        Builder::BuildAlongside(this, triangles, numTriangles, meanwhile);
    } else {
        meanwhile();
        Builder::Construct(this, triangles, numTriangles);
    }
    if (!IsLeaf())
        ownedTriangles.reset();
}

void AABB::FindMinMaxCoords(float* minimum, float* maximum, Triangle* triangles, int numTriangles) {
    // With no triangles the caller's starting values stay: an empty tree gets
    // a zero-size box at the origin.
    if (numTriangles <= 0)
        return;
    Seed(minimum, maximum, triangles[0].vertex[0]);
    for (int i = 0; i < numTriangles; ++i) {
        vec::Include(minimum, maximum, triangles[i].vertex[0]);
        vec::Include(minimum, maximum, triangles[i].vertex[1]);
        vec::Include(minimum, maximum, triangles[i].vertex[2]);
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
    bool divided = false;
    try {
        divided = builder.Divide(this);
    } catch (...) {
        // The children made so far live in the builder's blocks: they go
        // before the blocks do.
        left.reset();
        right.reset();
        throw;
    }
    if (!divided) {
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
