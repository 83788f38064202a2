// The bounding-box tree on heightfield terrains: building it (time and peak
// memory) and dropping vertical probes through it, beside testing every
// triangle and beside Embree on the same lines and triangles.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <new>
#include <random>
#include <vector>

#include "bvh/AABB.h"
#include "bvh/ground.h"
#include "math/Matrix.h"
#include "math/geometry.h"

#ifdef SNOWSLED_HAVE_EMBREE
#include "support/embreeMesh.h"
#endif

// Live and peak heap bytes of the whole program, for the build's peak.
namespace {
std::atomic<long long> liveBytes{0};
std::atomic<long long> peakBytes{0};

void* Counted(std::size_t size) {
    void* p = std::malloc(size == 0 ? 1 : size);
    if (!p)
        throw std::bad_alloc();
    long long now = liveBytes += static_cast<long long>(malloc_usable_size(p));
    long long peak = peakBytes.load(std::memory_order_relaxed);
    while (now > peak && !peakBytes.compare_exchange_weak(peak, now)) {
    }
    return p;
}

void Uncounted(void* p) {
    if (!p)
        return;
    liveBytes -= static_cast<long long>(malloc_usable_size(p));
    std::free(p);
}
}  // namespace

void* operator new(std::size_t size) {
    return Counted(size);
}
void* operator new[](std::size_t size) {
    return Counted(size);
}
void operator delete(void* p) noexcept {
    Uncounted(p);
}
void operator delete[](void* p) noexcept {
    Uncounted(p);
}
void operator delete(void* p, std::size_t) noexcept {
    Uncounted(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    Uncounted(p);
}

namespace {

float Height(float x, float z) {
    return 3.0f * std::sin(x * 0.11f) * std::cos(z * 0.07f) + 0.8f * std::sin(x * 0.9f + z * 0.6f) -
           0.15f * z;
}

// A heightfield of cellsX x cellsZ cells, two triangles each, over
// [-size, size] x [-size, size], in model coordinates as the program keeps
// a terrain: world (x, h, z) as (x, z, -h), stood up by a quarter turn
// about X.
std::vector<Triangle> Terrain(int cellsX, int cellsZ, float size) {
    std::vector<Triangle> out;
    out.reserve(static_cast<size_t>(cellsX) * cellsZ * 2);
    float dx = 2 * size / cellsX, dz = 2 * size / cellsZ;
    auto corner = [&](int i, int j) {
        float x = -size + i * dx, z = -size + j * dz;
        return Vertex{x, z, -Height(x, z)};
    };
    for (int i = 0; i < cellsX; ++i) {
        for (int j = 0; j < cellsZ; ++j) {
            Triangle a{}, b{};
            a.vertex[0] = corner(i, j);
            a.vertex[1] = corner(i + 1, j);
            a.vertex[2] = corner(i, j + 1);
            b.vertex[0] = corner(i + 1, j);
            b.vertex[1] = corner(i + 1, j + 1);
            b.vertex[2] = corner(i, j + 1);
            out.push_back(a);
            out.push_back(b);
        }
    }
    return out;
}

// 32,000 and 1,000,000 triangles.
void TerrainCells(int triangles, int* cellsX, int* cellsZ) {
    if (triangles == 32000) {
        *cellsX = 160;
        *cellsZ = 100;
    } else {
        *cellsX = 1000;
        *cellsZ = triangles / 2000;
    }
}

void BM_BuildTree(benchmark::State& state) {
    int cellsX, cellsZ;
    TerrainCells(static_cast<int>(state.range(0)), &cellsX, &cellsZ);
    std::vector<Triangle> model = Terrain(cellsX, cellsZ, 60.0f);
    long long peakExtra = 0;
    for (auto _ : state) {
        long long before = liveBytes.load();
        peakBytes = before;
        AABB root(model.data(), static_cast<int>(model.size()), 1);
        benchmark::DoNotOptimize(root.GetBoundingVolume());
        peakExtra = peakBytes.load() - before;
    }
    double modelBytes = static_cast<double>(model.size() * sizeof(Triangle));
    state.counters["triangles"] = static_cast<double>(model.size());
    state.counters["peak_extra_MB"] = static_cast<double>(peakExtra) / (1 << 20);
    state.counters["peak_x_model_array"] = static_cast<double>(peakExtra) / modelBytes;
}
BENCHMARK(BM_BuildTree)->Arg(32000)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_BuildTree)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(2);

// The 32,000-triangle terrain stood up in the world, and probe points over
// it, shared by the probe benchmarks.
struct ProbeScene {
    ProbeScene() : model(Terrain(160, 100, 60.0f)), root(model.data(), int(model.size()), 1) {
        CreateRotateXMatrix(90, matrix);
        for (const Triangle& t : model) {
            Triangle w{};
            for (int k = 0; k < 3; ++k)
                w.vertex[k] = TransformPoint(matrix, t.vertex[k]);
            world.push_back(w);
        }
        std::mt19937 random(3);
        std::uniform_real_distribution<float> u(-59.0f, 59.0f);
        for (int i = 0; i < 4096; ++i)
            points.push_back({u(random), 50.0f, u(random)});
    }
    std::vector<Triangle> model;
    AABB root;
    float matrix[4][4];
    std::vector<Triangle> world;
    std::vector<Vertex> points;
};

ProbeScene& Probes() {
    static ProbeScene scene;
    return scene;
}

const Vertex kDown{0, -1, 0};

// Every triangle placed by the matrix and tested in turn, up to the first
// hit: what the tree saves.
bool EveryTriangle(ProbeScene& s, Vertex origin, Vertex* hit) {
    for (const Triangle& t : s.model) {
        Triangle placed{};
        for (int k = 0; k < 3; ++k)
            placed.vertex[k] = TransformPoint(s.matrix, t.vertex[k]);
        if (RayTriangleIntersection(placed, kDown, origin)) {
            Vertex p0 = placed.vertex[0];
            Vertex n = CalculateNormal(SubtractVertices(placed.vertex[1], p0),
                                       SubtractVertices(placed.vertex[2], p0));
            return VectorPlaneIntersection(kDown, origin, n, p0, hit);
        }
    }
    return false;
}

#ifdef SNOWSLED_HAVE_EMBREE
EmbreeMesh& Embree() {
    static EmbreeMesh scene(Probes().world);
    return scene;
}
#endif

void BM_Probe_Tree(benchmark::State& state) {
    ProbeScene& s = Probes();
    size_t i = 0;
    for (auto _ : state) {
        Vertex hit;
        benchmark::DoNotOptimize(
            s.root.VectorIntercept(kDown, s.points[i++ % s.points.size()], s.matrix, &hit));
        benchmark::DoNotOptimize(hit);
    }
}
BENCHMARK(BM_Probe_Tree);

// The riding sled's ground query on the same lines: boxes and edges inclusive.
void BM_Probe_Ground(benchmark::State& state) {
    ProbeScene& s = Probes();
    size_t i = 0;
    for (auto _ : state) {
        snowsled::GroundHit hit;
        benchmark::DoNotOptimize(
            snowsled::FindGround(s.root, s.matrix, s.points[i++ % s.points.size()], &hit));
        benchmark::DoNotOptimize(hit);
    }
}
BENCHMARK(BM_Probe_Ground);

void BM_Probe_EveryTriangle(benchmark::State& state) {
    ProbeScene& s = Probes();
    size_t i = 0;
    for (auto _ : state) {
        Vertex hit;
        benchmark::DoNotOptimize(EveryTriangle(s, s.points[i++ % s.points.size()], &hit));
        benchmark::DoNotOptimize(hit);
    }
}
BENCHMARK(BM_Probe_EveryTriangle)->Unit(benchmark::kMicrosecond);

#ifdef SNOWSLED_HAVE_EMBREE
void BM_Probe_Embree(benchmark::State& state) {
    ProbeScene& s = Probes();
    EmbreeMesh& e = Embree();
    size_t i = 0;
    for (auto _ : state) {
        Vertex hit;
        benchmark::DoNotOptimize(e.Probe(s.points[i++ % s.points.size()], &hit));
        benchmark::DoNotOptimize(hit);
    }
}
BENCHMARK(BM_Probe_Embree);
#endif

// The three side by side on the same probes in one run: nanoseconds per
// probe and the ratios, plus how many probes disagree on the height.
template <typename F>
double NanosPerProbe(const std::vector<Vertex>& points, int rounds, F&& probe) {
    auto start = std::chrono::steady_clock::now();
    for (int r = 0; r < rounds; ++r) {
        for (const Vertex& p : points) {
            Vertex hit;
            benchmark::DoNotOptimize(probe(p, &hit));
            benchmark::DoNotOptimize(hit);
        }
    }
    std::chrono::duration<double, std::nano> took = std::chrono::steady_clock::now() - start;
    return took.count() / (static_cast<double>(points.size()) * rounds);
}

void BM_Probe_Compared(benchmark::State& state) {
    ProbeScene& s = Probes();
    std::vector<Vertex> few(s.points.begin(), s.points.begin() + 256);
    auto tree = [&](Vertex p, Vertex* hit) {
        return s.root.VectorIntercept(kDown, p, s.matrix, hit);
    };
    auto every = [&](Vertex p, Vertex* hit) { return EveryTriangle(s, p, hit); };
    double treeNs = 0, everyNs = 0;
    for (auto _ : state) {
        treeNs = NanosPerProbe(s.points, 20, tree);
        everyNs = NanosPerProbe(few, 1, every);
    }
    int disagree = 0;
    for (const Vertex& p : few) {
        Vertex a{}, b{};
        if (tree(p, &a) != every(p, &b) || std::fabs(a.y - b.y) > 1e-3f)
            ++disagree;
    }
    state.counters["tree_ns"] = treeNs;
    state.counters["every_triangle_ns"] = everyNs;
    state.counters["every_over_tree"] = everyNs / treeNs;
    state.counters["disagree_every"] = disagree;
#ifdef SNOWSLED_HAVE_EMBREE
    EmbreeMesh& e = Embree();
    auto embree = [&](Vertex p, Vertex* hit) { return e.Probe(p, hit); };
    double embreeNs = NanosPerProbe(s.points, 20, embree);
    int embreeDisagree = 0;
    for (const Vertex& p : s.points) {
        Vertex a{}, b{};
        if (tree(p, &a) != embree(p, &b) || std::fabs(a.y - b.y) > 1e-3f)
            ++embreeDisagree;
    }
    state.counters["embree_ns"] = embreeNs;
    state.counters["tree_over_embree"] = treeNs / embreeNs;
    state.counters["disagree_embree"] = embreeDisagree;
#endif
}
BENCHMARK(BM_Probe_Compared)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
