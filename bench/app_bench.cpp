// The running program's costs on the default scene: one sled key; one step
// of a riding sled; one frame at 1024x768, culled and whole, its parts
// (BM_FrameParts), beside an empty frame. The GL cases need an X display
// (run under xvfb-run). SNOWSLED_BENCH_CELLS=N gives the scene a terrain of
// N x N cells instead (707: about a million triangles); SNOWSLED_BENCH_SCENE=DIR
// runs them in a scene folder written beforehand, for instance from a
// heightmap. Start-up has its own file.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/freeglut.h>
#include <GL/glext.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/driver.h"
#include "app/layout.h"
#include "app/sceneLoader.h"
#include "app_scene.h"
#include "assets/Model.h"
#include "math/Matrix.h"
#include "ride/sledRide.h"
#include "scene/sceneDraw.h"
#include "scene/sceneGraph.h"
#include "scene/sledContact.h"
#include "scene/viewCulling.h"

namespace {

using namespace appbench;

// One step of the sled (MoveSled, then TrackSled printing the centre),
// alternating forwards and back so that it stays on the hillside.
void BM_SledKey(benchmark::State& state) {
    if (!Prepare(state, true) || !LoadDefaultScene()) {
        state.SkipWithError("no scene");
        return;
    }
    Quiet quiet;
    bool forwards = true;
    for (auto _ : state) {
        HandleKey(forwards ? 'y' : 'h');
        forwards = !forwards;
    }
}
BENCHMARK(BM_SledKey);

// One fixed step of a riding sled (--ride): its motion, the ground under it,
// the placement and the collision test. The sled slides down the default
// hill from the start; each time a tree or the terrain's edge stops it, it
// goes back to the start and is pushed off again, outside the timing. The
// goal is 15 us a step.
void BM_RideStep(benchmark::State& state) {
    if (!Prepare(state, true) || !LoadDefaultScene()) {
        state.SkipWithError("no scene");
        return;
    }
    Quiet quiet;
    Quiet quietErr(stderr);
    SceneGraph& graph = *sceneGraph;
    float pose[4][4];
    float drawn[4][4];
    std::memcpy(pose, graph.nodes[SceneGraph::kSledPoseSlot]->transformation, sizeof pose);
    std::memcpy(drawn, graph.nodes[SceneGraph::kDrawnSledSlot]->transformation, sizeof drawn);
    const auto setOff = [&] {
        graph.SetModelTransformation(pose, SceneGraph::kSledPoseSlot);
        graph.SetModelTransformation(drawn, SceneGraph::kDrawnSledSlot);
        SledRide ride(RideSettings(), PassFindsSledTouching(graph));
        ride.Push(kPushSpeed);
        return ride;
    };
    SledRide ride = setOff();
    std::int64_t rides = 1;
    for (auto _ : state) {
        if (ride.AtRest()) {
            state.PauseTiming();
            ride = setOff();
            ++rides;
            state.ResumeTiming();
        }
        ride.Advance(graph, 1);
    }
    state.counters["stepsPerRide"] = static_cast<double>(state.iterations()) / rides;
    // The frames after this one find the sled at the start.
    graph.SetModelTransformation(pose, SceneGraph::kSledPoseSlot);
    graph.SetModelTransformation(drawn, SceneGraph::kDrawnSledSlot);
}
BENCHMARK(BM_RideStep);

// Whole frames, finished; counts the processor time of every thread.
void DrawFrames(benchmark::State& state) {
    const double cpuBefore = ProcessCpuSeconds();
    for (auto _ : state) {
        DrawGLScene();
        glFinish();
    }
    // llvmpipe draws on threads of its own, which the CPU column misses.
    state.counters["processCpuMs"] = benchmark::Counter(1e3 * (ProcessCpuSeconds() - cpuBefore) /
                                                        static_cast<double>(state.iterations()));
}

// Argument 1: models outside the view skipped (the default); 0: --no-cull.
void BM_FrameDefaultScene(benchmark::State& state) {
    if (!Prepare(state, true) || !LoadDefaultScene()) {
        state.SkipWithError("no scene");
        return;
    }
    cullHiddenModels = state.range(0) != 0;
    DrawFrames(state);
    cullHiddenModels = true;
}
BENCHMARK(BM_FrameDefaultScene)->ArgName("cull")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// Where a default-scene frame's time goes; experiments beside the real
// frame, not pictures the program draws.
enum FramePart {
    kTerrainOnly,      // the sled and scenery left out
    kSceneryOnly,      // the terrain left out
    kBackFacesCulled,  // GL_CULL_FACE: the trees then differ in a few pixels
    kTinyViewport,     // the same triangles into 128 x 96 pixels
    kHiddenLeftOut,    // scenery in view that adds no pixel left out
};

// The scenery nodes in view that add no pixel to the frame, decided after
// the fact. A pixel shows the last fragment drawn at its nearest depth, so a
// node none of whose fragments lies at that depth can be left out without
// changing the picture. Over the finished frame's depths each node is drawn
// again inside an occlusion query, passing only fragments at exactly the
// stored depth; nodes with none are those. No culling ahead of the frame can
// skip more whole models than this.
std::vector<int> SceneryAddingNoPixel(SceneGraph& graph) {
    RenderChaseView();  // leaves the chase view's modelview matrix
    GLfloat projection[16], modelview[16];
    glGetFloatv(GL_PROJECTION_MATRIX, projection);
    glGetFloatv(GL_MODELVIEW_MATRIX, modelview);
    const ClipMatrix clip = MakeClipMatrix(projection, modelview);
    glDepthFunc(GL_EQUAL);
    glDepthMask(GL_FALSE);
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    std::vector<int> hidden;
    GLuint query = 0;
    glGenQueries(1, &query);
    for (int i = SceneGraph::kFirstScenerySlot; i < graph.numNodes; ++i) {
        SceneGraph::SceneGraphNode* node = graph.nodes[i];
        if (node == nullptr ||
            BoxOutsideView(clip, node->transformation, node->aabbTree->GetBoundingVolume())) {
            continue;
        }
        glBeginQuery(GL_SAMPLES_PASSED, query);
        DrawModel(graph, node);
        glEndQuery(GL_SAMPLES_PASSED);
        GLuint atNearest = 0;
        glGetQueryObjectuiv(query, GL_QUERY_RESULT, &atNearest);
        if (atNearest == 0) {
            hidden.push_back(i);
        }
    }
    glDeleteQueries(1, &query);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDepthMask(GL_TRUE);
    glDepthFunc(GL_LEQUAL);
    return hidden;
}

void BM_FrameParts(benchmark::State& state) {
    if (!Prepare(state, true) || !LoadDefaultScene()) {
        state.SkipWithError("no scene");
        return;
    }
    const auto part = static_cast<FramePart>(state.range(0));
    SceneGraph::SceneGraphNode* const terrain = sceneGraph->nodes[SceneGraph::kTerrainSlot];
    std::vector<SceneGraph::SceneGraphNode*> others;
    for (int i = SceneGraph::kDrawnSledSlot; i < sceneGraph->numNodes; ++i) {
        if (i != SceneGraph::kTerrainSlot) {
            others.push_back(sceneGraph->nodes[i]);
            if (part == kTerrainOnly) {
                sceneGraph->nodes[i] = nullptr;
            }
        }
    }
    if (part == kSceneryOnly) {
        sceneGraph->nodes[SceneGraph::kTerrainSlot] = nullptr;
    }
    if (part == kBackFacesCulled) {
        glEnable(GL_CULL_FACE);
    }
    if (part == kTinyViewport) {
        glViewport(0, 0, 128, 96);
    }
    std::vector<int> hidden;
    if (part == kHiddenLeftOut) {
        hidden = SceneryAddingNoPixel(*sceneGraph);
        for (const int i : hidden) {
            sceneGraph->nodes[i] = nullptr;
        }
        state.counters["leftOut"] = static_cast<double>(hidden.size());
    }
    DrawFrames(state);
    glViewport(0, 0, 1024, 768);
    glDisable(GL_CULL_FACE);
    sceneGraph->nodes[SceneGraph::kTerrainSlot] = terrain;
    std::size_t next = 0;
    for (int i = SceneGraph::kDrawnSledSlot; i < sceneGraph->numNodes; ++i) {
        if (i != SceneGraph::kTerrainSlot) {
            sceneGraph->nodes[i] = others[next++];
        }
    }
}
BENCHMARK(BM_FrameParts)
    ->ArgName("part")
    ->DenseRange(kTerrainOnly, kHiddenLeftOut)
    ->Unit(benchmark::kMillisecond);

void BM_FrameEmpty(benchmark::State& state) {
    if (!Prepare(state, true)) {
        return;
    }
    SceneGraph* loaded = sceneGraph;
    SceneGraph empty;
    sceneGraph = &empty;
    for (auto _ : state) {
        DrawGLScene();
        glFinish();
    }
    sceneGraph = loaded;
}
BENCHMARK(BM_FrameEmpty)->Unit(benchmark::kMillisecond);

}  // namespace
