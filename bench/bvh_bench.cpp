// The bounding-box tree on heightfield terrains: building it (time and peak
// memory) and dropping vertical probes through it, beside testing every
// triangle and beside Embree on the same lines and triangles.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "bvh/AABB.h"
#include "bvh/ground.h"
#include "bvh/treeBuilder.h"
#include "math/Matrix.h"
#include "math/geometry.h"
#include "math/vectorOps.h"
#include "scenegen/scenegen.h"

#ifdef SNOWSLED_HAVE_EMBREE
#include "support/embreeMesh.h"
#endif

namespace {
// The tree over a model built on two threads.
std::unique_ptr<AABB> BuildOnTwoThreads(Triangle* triangles, int count) {
    snowsled::BuildConfig twoThreads;
    twoThreads.threads = 2;
    return snowsled::BuildTree(triangles, count, twoThreads);
}
}  // namespace

// Live and peak heap bytes of the whole program, for the build's peak.
namespace {
// Updated by the replaced global operators new and delete below, so allocations made inside the
// tree's code count too. Atomic because any thread may allocate.
std::atomic<long long> liveBytes{0};
std::atomic<long long> peakBytes{0};

void* Counted(std::size_t size) {
    // malloc(0) may return null, which the next check would take for running out of memory, so an
    // empty request asks for one byte.
    void* p = std::malloc(size == 0 ? 1 : size);
    if (!p)
        throw std::bad_alloc();
    // Counts the block's usable size, not the requested one, because Uncounted can ask the
    // allocator for that same number again and no size has to be stored beside the block.
    long long now = liveBytes += static_cast<long long>(malloc_usable_size(p));
    long long peak = peakBytes.load(std::memory_order_relaxed);
    // Raises the peak to now unless it is already as high. A failed exchange reloads peak with the
    // current value, so the loop ends as soon as this thread has stored its figure or another has
    // stored a larger one.
    while (now > peak && !peakBytes.compare_exchange_weak(peak, now)) {
    }
    return p;
}

void Uncounted(void* p) {
    if (!p)
        return;
    // The size must be read before free, while the block still belongs to the program.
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
// The sized forms ignore the size they are given: it is the requested one, while the counters hold
// usable sizes.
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
        // The quarter turn about X takes (x, y, z) to (x, -z, y), so a stored (x, z, -h) comes out
        // as (x, h, z) with the height along y.
        return Vertex{x, z, -Height(x, z)};
    };
    for (int i = 0; i < cellsX; ++i) {
        for (int j = 0; j < cellsZ; ++j) {
            // The cell is split along the diagonal from (i + 1, j) to (i, j + 1), which both
            // triangles share, so they cover it without gap or overlap.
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
    // Two triangles a cell: 160 x 100 cells give 32,000. Otherwise 1000 cells one way and
    // triangles / 2000 the other, so 1,000,000 gives 1000 x 500; the count should be a multiple of
    // 2000 to come out exactly.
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
        // The peak restarts from the bytes live now, the model array included, so the difference
        // taken below is only what the build adds on top. It is read while root still exists, and
        // the last iteration's figure is the one reported. Root is destroyed at the end of each
        // pass, so the time covers building and freeing.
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
    // root is built from model's data, so model must stay declared before it: members are
    // initialised in declaration order.
    ProbeScene() : model(Terrain(160, 100, 60.0f)), root(model.data(), int(model.size()), 1) {
        CreateRotateXMatrix(90, matrix);
        for (const Triangle& t : model) {
            Triangle w{};
            for (int k = 0; k < 3; ++k)
                w.vertex[k] = TransformPoint(matrix, t.vertex[k]);
            world.push_back(w);
        }
        // A fixed seed gives the same points on every run. They stay within 59 of the centre on a
        // terrain reaching 60, and start at height 50, above its highest possible point (3 + 0.8 +
        // 0.15 * 60 = 12.8), so each downward probe has ground beneath it.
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

// Built on the first call. The benchmarks call this before their timing loop, so the set-up is not
// timed.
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
        // A heightfield has one surface point below each probe, so the first triangle hit gives
        // the answer and no nearest-hit search is needed. The height then comes from crossing the
        // line with that triangle's plane.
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
    // Takes the triangles already placed in the world, since Probe is given no matrix; the tree
    // instead keeps model coordinates and gets the matrix with each query.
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
    // Times all rounds with one pair of clock readings, so the clock's own cost is spread over
    // them: 4096 points in 20 rounds make 81,920 probes.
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
    // Testing every triangle is so much slower that it gets 256 points and one round. Both figures
    // are per probe, so the ratio still holds.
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
        // A probe disagrees when only one side reports a hit, or when the heights differ by more
        // than 0.001. Both points start at zero, so a height left unset compares as 0.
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

#ifdef SNOWSLED_HAVE_EMBREE
// Beside Embree on heightfields of growing size and on the default scene's
// terrain, every figure measured in rounds that take the two in turn (the
// machine is shared), each quoted as the median over the rounds:
// - vertical probes, one thread each, the terrain turned as the program
//   holds it (a quarter turn about X): nanoseconds per probe and the ratio;
// - the build, one thread against Embree on one and two against two;
// - the bytes the tree keeps per triangle, the leaves' copies included.
namespace {

constexpr int kCompareRounds = 7;

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The model triangles of the compared terrains: heightfields by triangle
// count, 0 for the default scene's terrain.
std::vector<Triangle> ComparedTerrain(int64_t triangles) {
    if (triangles == 0) {
        return MakeTerrain(SceneOptions{});
    }
    // Cells across x, then the cells along z that make up the count.
    const int cellsX = triangles <= 32000 ? 160 : triangles <= 250000 ? 500 : 2000;
    return Terrain(cellsX, static_cast<int>(triangles / 2 / cellsX), 60.0f);
}

std::vector<Triangle> Placed(const std::vector<Triangle>& model, float (*m)[4]) {
    std::vector<Triangle> world(model.size());
    for (size_t i = 0; i < model.size(); ++i) {
        for (int k = 0; k < 3; ++k) {
            world[i].vertex[k] = TransformPoint(m, model[i].vertex[k]);
        }
    }
    return world;
}

double SecondsOf(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_ProbeBesideEmbree(benchmark::State& state) {
    const std::vector<Triangle> model = ComparedTerrain(state.range(0));
    float turn[4][4];
    CreateRotateXMatrix(90, turn);
    const std::vector<Triangle> world = Placed(model, turn);
    float lo[3] = {INFINITY, INFINITY, INFINITY}, hi[3] = {-INFINITY, -INFINITY, -INFINITY};
    for (const Triangle& t : world) {
        for (const Vertex& v : t.vertex) {
            vec::Include(lo, hi, v);
        }
    }
    AABB root(const_cast<Triangle*>(model.data()), static_cast<int>(model.size()), 1);
    EmbreeMesh embree(world);
    std::mt19937 random(5);
    std::uniform_real_distribution<float> ux(lo[0], hi[0]), uz(lo[2], hi[2]);
    std::vector<Vertex> points;
    for (int i = 0; i < 4096; ++i) {
        points.push_back({ux(random), hi[1] + 10.0f, uz(random)});
    }
    const auto tree = [&](Vertex p, Vertex* hit) {
        return root.VectorIntercept(kDown, p, turn, hit);
    };
    const auto theirs = [&](Vertex p, Vertex* hit) { return embree.Probe(p, hit); };
    std::vector<double> ours, embrees, ratios;
    for (auto _ : state) {
        for (int round = 0; round < kCompareRounds; ++round) {
            ours.push_back(NanosPerProbe(points, 10, tree));
            embrees.push_back(NanosPerProbe(points, 10, theirs));
            ratios.push_back(ours.back() / embrees.back());
        }
    }
    int disagree = 0;
    for (const Vertex& p : points) {
        Vertex a{}, b{};
        if (tree(p, &a) != theirs(p, &b) || std::fabs(a.y - b.y) > 1e-3f) {
            ++disagree;
        }
    }
    state.SetLabel(state.range(0) == 0 ? "default scene's terrain" : "heightfield");
    state.counters["triangles"] = static_cast<double>(model.size());
    state.counters["tree_ns"] = Median(ours);
    state.counters["embree_ns"] = Median(embrees);
    state.counters["ratio"] = Median(ratios);
    state.counters["ratio_min"] = *std::min_element(ratios.begin(), ratios.end());
    state.counters["ratio_max"] = *std::max_element(ratios.begin(), ratios.end());
    state.counters["disagree"] = disagree;
}
BENCHMARK(BM_ProbeBesideEmbree)
    ->ArgName("triangles")
    ->Arg(32000)
    ->Arg(250000)
    ->Arg(1000000)
    ->Arg(4000000)
    ->Arg(0)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// Embree's build over the world triangles on `threads` threads, in seconds.
double EmbreeBuildSeconds(const std::vector<Triangle>& world, int threads) {
    const std::string config = "threads=" + std::to_string(threads);
    RTCDevice device = rtcNewDevice(config.c_str());
    RTCScene scene = rtcNewScene(device);
    RTCGeometry geometry = NewEmbreeTriangles(device, world.data(), world.size());
    rtcAttachGeometry(scene, geometry);
    rtcReleaseGeometry(geometry);
    const double seconds = SecondsOf([&] { rtcCommitScene(scene); });
    rtcReleaseScene(scene);
    rtcReleaseDevice(device);
    return seconds;
}

// The build alone on one thread and on two, and the bytes a tree keeps.
void BM_BuildBesideEmbree(benchmark::State& state) {
    std::vector<Triangle> model = ComparedTerrain(state.range(0));
    const int count = static_cast<int>(model.size());
    float turn[4][4];
    CreateRotateXMatrix(90, turn);
    const std::vector<Triangle> world = Placed(model, turn);
    std::vector<double> one, embreeOne, two, embreeTwo, ratioOne, ratioTwo;
    double keptOne = 0.0, keptTwo = 0.0;
    const int rounds = count > 2000000 ? 3 : 5;
    for (auto _ : state) {
        for (int round = 0; round < rounds; ++round) {
            long long before = liveBytes.load();
            std::unique_ptr<AABB> tree;
            one.push_back(
                SecondsOf([&] { tree = std::make_unique<AABB>(model.data(), count, 1); }));
            keptOne = static_cast<double>(liveBytes.load() - before) / count;
            tree.reset();
            embreeOne.push_back(EmbreeBuildSeconds(world, 1));
            before = liveBytes.load();
            two.push_back(SecondsOf([&] { tree = BuildOnTwoThreads(model.data(), count); }));
            keptTwo = static_cast<double>(liveBytes.load() - before) / count;
            tree.reset();
            embreeTwo.push_back(EmbreeBuildSeconds(world, 2));
            ratioOne.push_back(one.back() / embreeOne.back());
            ratioTwo.push_back(two.back() / embreeTwo.back());
        }
    }
    state.SetLabel(state.range(0) == 0 ? "default scene's terrain" : "heightfield");
    state.counters["triangles"] = count;
    state.counters["one_ms"] = 1e3 * Median(one);
    state.counters["embree_one_ms"] = 1e3 * Median(embreeOne);
    state.counters["ratio_one"] = Median(ratioOne);
    state.counters["two_ms"] = 1e3 * Median(two);
    state.counters["embree_two_ms"] = 1e3 * Median(embreeTwo);
    state.counters["ratio_two"] = Median(ratioTwo);
    state.counters["kept_B_per_tri"] = keptOne;
    state.counters["kept_two_B_per_tri"] = keptTwo;
}
BENCHMARK(BM_BuildBesideEmbree)
    ->ArgName("triangles")
    ->Arg(32000)
    ->Arg(250000)
    ->Arg(1000000)
    ->Arg(4000000)
    ->Arg(0)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
#endif
