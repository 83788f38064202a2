// One sled key press on the generated hillside: the move of the sled pose
// and its placement on the terrain (five vertical probes through the
// terrain's tree). For scale, the same five probes tested against every
// terrain triangle.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "assets/Model.h"
#include "bench_models.h"
#include "math/Matrix.h"
#include "scene/sceneGraph.h"
#include "scenegen/scenegen.h"

namespace {

// 127 cells a side, two triangles each: 32,258 triangles.
SceneOptions BenchTerrainOptions() {
    SceneOptions options;
    options.cellsPerSide = 127;
    return options;
}

// The program's scene without scenery: terrain stood up, then the sled.
struct SledScene {
    SledScene() {
        terrain = LoadThroughFile(MakeTerrain(BenchTerrainOptions()));
        sled = LoadThroughFile(MakeSled());
        graph = std::make_unique<SceneGraph>();
        AddTerrainAndSled(*graph, terrain.get(), sled.get());
    }

    std::unique_ptr<Model> terrain, sled;
    std::unique_ptr<SceneGraph> graph;
};

SledScene& Scene() {
    static SledScene scene;
    return scene;
}

// "y" steps forward; every other press is "h" back, so the sled stays on
// the same stretch of hillside however long the run.
void BM_SledKey_Step(benchmark::State& state) {
    SceneGraph& graph = *Scene().graph;
    float forward[4][4];
    float back[4][4];
    CreateTranslateMatrix(0, 0, -0.1f, forward);
    CreateTranslateMatrix(0, 0, 0.1f, back);
    bool out = true;
    for (auto _ : state) {
        benchmark::DoNotOptimize(graph.MoveSled(out ? forward : back));
        out = !out;
    }
    state.counters["terrainTriangles"] = Scene().terrain->getNumTriangles();
}
BENCHMARK(BM_SledKey_Step);

// "g": a one-degree turn.
void BM_SledKey_Turn(benchmark::State& state) {
    SceneGraph& graph = *Scene().graph;
    float turn[4][4];
    CreateRotateYMatrix(1, turn);
    for (auto _ : state) {
        benchmark::DoNotOptimize(graph.MoveSled(turn));
    }
}
BENCHMARK(BM_SledKey_Turn);

// The five probe points of the current placement, each tested against all
// terrain triangles in the world: what the tree saves.
void BM_FiveProbes_EveryTriangle(benchmark::State& state) {
    SledScene& scene = Scene();
    SceneGraph& graph = *scene.graph;
    std::vector<Triangle> world(scene.terrain->getTriangles(),
                                scene.terrain->getTriangles() + scene.terrain->getNumTriangles());
    for (Triangle& t : world) {
        for (Vertex& v : t.vertex) {
            v = TransformPoint(graph.nodes[SceneGraph::kTerrainSlot]->transformation, v);
        }
    }
    const BoundingVolume box =
        graph.nodes[SceneGraph::kSledPoseSlot]->aabbTree->GetBoundingVolume();
    const Vertex c = box.center;
    const float* h = box.halfLength;
    const float minY = c.y - h[1];
    Vertex probes[5] = {{c.x - h[0], minY, c.z - h[2]},
                        {c.x + h[0], minY, c.z - h[2]},
                        {c.x + h[0], minY, c.z + h[2]},
                        {c.x - h[0], minY, c.z + h[2]},
                        {c.x, minY, c.z}};
    for (Vertex& p : probes) {
        p = TransformPoint(graph.nodes[SceneGraph::kSledPoseSlot]->transformation, p);
    }
    const Vertex down{0, -1, 0};
    for (auto _ : state) {
        int found = 0;
        for (const Vertex& p : probes) {
            for (const Triangle& t : world) {
                if (RayTriangleIntersection(t, down, p)) {
                    ++found;
                    break;
                }
            }
        }
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(BM_FiveProbes_EveryTriangle);

}  // namespace
