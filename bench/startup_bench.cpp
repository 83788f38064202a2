// Start-up on the scene: reading the model files, building the trees and
// compiling the display lists, each alone; the loader's whole work with its
// first frame; the window alone. BM_StartupPhases times the start-up's steps
// one by one in one process, and BM_EmbreeBuildTerrain Embree's one-thread
// build over the same terrain, for scale. The GL cases need an X display.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/freeglut.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "app/driver.h"
#include "app/layout.h"
#include "app/sceneLoader.h"
#include "app_scene.h"
#include "assets/Model.h"
#include "bvh/AABB.h"
#include "bvh/treeBuilder.h"
#include "math/Matrix.h"
#include "scene/sceneGraph.h"

#ifdef SNOWSLED_HAVE_EMBREE
#include "support/embreeMesh.h"
#endif

namespace {

using namespace appbench;

// The loader reads each distinct file once.
void BM_StartupReadModels(benchmark::State& state) {
    if (!Prepare(state, false)) {
        return;
    }
    const std::vector<std::string> files = ModelFilesRead(ReadDefaultLayout());
    Quiet quiet;
    for (auto _ : state) {
        for (const std::string& file : files) {
            Model model(file.c_str(), 0, 0, true, false, true);
            benchmark::DoNotOptimize(model.getTriangles());
        }
    }
    state.counters["files"] = static_cast<double>(files.size());
}
BENCHMARK(BM_StartupReadModels)->Unit(benchmark::kMillisecond);

// Trees over models already read: terrain, sled placement, every instance
// stood on the ground.
void BM_StartupBuildTrees(benchmark::State& state) {
    if (!Prepare(state, false)) {
        return;
    }
    const Layout layout = ReadDefaultLayout();
    std::vector<std::unique_ptr<Model>> models;
    for (const std::string& file : ModelUses(layout)) {
        models.push_back(std::make_unique<Model>(file.c_str(), 0, 0, true, false, true));
    }
    std::vector<GroundPosition> positions;
    for (const SceneryKind& kind : layout.kinds) {
        positions.insert(positions.end(), kind.positions.begin(), kind.positions.end());
    }
    Quiet quiet;
    for (auto _ : state) {
        SceneGraph graph;
        graph.AddTerrain(models[0].get());
        float standUp[4][4];
        CreateRotateXMatrix(kTerrainTurnDegrees, standUp);
        graph.MoveTerrain(standUp);
        graph.AddSled(models[1].get());
        for (std::size_t i = 0; i < positions.size(); ++i) {
            const int slot = graph.AddModel(models[i + 2].get());
            const float d =
                graph.GetDistanceToTerrain(NewVertex(positions[i].x, 0, positions[i].z));
            float place[4][4];
            CreateTranslateMatrix(positions[i].x, kSceneryStandHeight - d, positions[i].z, place);
            graph.MoveModel(slot, place);
        }
        benchmark::DoNotOptimize(graph.numNodes);
    }
}
BENCHMARK(BM_StartupBuildTrees)->Unit(benchmark::kMillisecond);

// Every display list the loader compiles: one per distinct file, from the
// Model already read.
void BM_StartupCompileLists(benchmark::State& state) {
    if (!Prepare(state, true)) {
        return;
    }
    std::vector<std::unique_ptr<Model>> models;
    for (const std::string& file : ModelFilesRead(ReadDefaultLayout())) {
        models.push_back(std::make_unique<Model>(file.c_str(), 0, 0, true, false, true));
    }
    const unsigned int list = glGenLists(1);
    Quiet quiet;
    for (auto _ : state) {
        for (const std::unique_ptr<Model>& model : models) {
            CompileModelDisplayList(list, *model);
        }
        glFinish();
    }
    glDeleteLists(list, 1);
}
BENCHMARK(BM_StartupCompileLists)->Unit(benchmark::kMillisecond);

// The whole assembly and the first frame, as start-up runs them after the
// window exists.
void BM_StartupInitModelsAndFirstFrame(benchmark::State& state) {
    if (!Prepare(state, true)) {
        return;
    }
    Quiet quiet;
    for (auto _ : state) {
        delete sceneGraph;
        sceneGraph = new SceneGraph();
        InitModels();
        DrawGLScene();
        glFinish();
        state.PauseTiming();
        ReleaseScene();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_StartupInitModelsAndFirstFrame)->Unit(benchmark::kMillisecond);

// The start-up's steps, each timed on its own: reading every model file,
// compiling the display lists (the terrain's in tiles), building the trees
// with the terrain stood up, the sled placed and every instance stood on
// the ground, then the first frame, finished. Argument 0 runs them one after
// the other on this thread; 1 as the loader does, the terrain's tree built
// alongside its display list (so lists_s holds both, and trees_s the rest).
// The sum misses only the window and GL set-up (BM_StartupWindow) and the
// program's loading.
void BM_StartupPhases(benchmark::State& state) {
    const bool alongside = state.range(0) != 0;
    if (!Prepare(state, true)) {
        return;
    }
    const Layout layout = ReadDefaultLayout();
    const std::vector<std::string> files = ModelFilesRead(layout);
    double read = 0, lists = 0, trees = 0, frame = 0;
    Quiet quiet;
    for (auto _ : state) {
        ReleaseScene();
        sceneGraph = new SceneGraph();
        auto start = std::chrono::steady_clock::now();
        std::vector<Model*> models;
        for (const std::string& file : files) {
            sceneModels.push_back(std::make_unique<Model>(file.c_str(), 0, 0, true, false, true));
            models.push_back(sceneModels.back().get());
        }
        read = SecondsSince(start);

        start = std::chrono::steady_clock::now();
        terrainModel = glGenLists(1);
        if (alongside) {
            Model* terrain = models[0];
            snowsled::BuildConfig twoThreads;
            twoThreads.threads = 2;
            twoThreads.meanwhile = [terrain] { CompileTiledDisplayList(terrainModel, *terrain); };
            sceneGraph->ShareTree(
                terrain, snowsled::BuildTree(terrain->getTriangles(), terrain->getNumTriangles(),
                                             twoThreads));
        } else {
            CompileTiledDisplayList(terrainModel, *models[0]);
        }
        std::vector<unsigned int> listIds = {terrainModel};
        for (std::size_t i = 1; i < models.size(); ++i) {
            listIds.push_back(glGenLists(1));
            CompileModelDisplayList(listIds.back(), *models[i]);
            models[i]->setDisplayListIndex(listIds.back());
        }
        sledModel = listIds[1];
        tree1Model = listIds.size() > 2 ? listIds[2] : 0;
        tree2Model = listIds.size() > 3 ? listIds[3] : 0;
        models[0]->setDisplayListIndex(terrainModel);
        glFinish();
        lists = SecondsSince(start);

        start = std::chrono::steady_clock::now();
        sceneGraph->AddTerrain(models[0]);
        float standUp[4][4];
        CreateRotateXMatrix(kTerrainTurnDegrees, standUp);
        sceneGraph->MoveTerrain(standUp);
        sceneGraph->AddSled(models[1]);
        const Vertex centre = sceneGraph->GetSledCenter();
        posX = centre.x;
        posY = centre.y;
        posZ = centre.z;
        for (const SceneryKind& kind : layout.kinds) {
            const auto file = std::find(files.begin(), files.end(), kind.modelFile);
            for (const GroundPosition& at : kind.positions) {
                const int slot = sceneGraph->AddModel(models[file - files.begin()]);
                const float d = sceneGraph->GetDistanceToTerrain(NewVertex(at.x, 0, at.z));
                float place[4][4];
                CreateTranslateMatrix(at.x, kSceneryStandHeight - d, at.z, place);
                sceneGraph->MoveModel(slot, place);
            }
        }
        trees = SecondsSince(start);

        start = std::chrono::steady_clock::now();
        DrawGLScene();
        glFinish();
        frame = SecondsSince(start);
    }
    state.counters["read_s"] = read;
    state.counters["lists_s"] = lists;
    state.counters["trees_s"] = trees;
    state.counters["frame_s"] = frame;
    state.counters["sum_s"] = read + lists + trees + frame;
    state.counters["terrain_triangles"] =
        sceneModels.empty() ? 0.0 : static_cast<double>(sceneModels[0]->getNumTriangles());
    ReleaseScene();
    sceneGraph = new SceneGraph();
}
BENCHMARK(BM_StartupPhases)
    ->ArgName("loader")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

#ifdef SNOWSLED_HAVE_EMBREE
// Embree's build of its bounding-volume hierarchy over the scene's terrain
// triangles on one thread, its default quality, for scale beside our own
// start-up. Only the build is timed: the file is read and the vertex and
// index buffers are filled before.
void BM_EmbreeBuildTerrain(benchmark::State& state) {
    if (!Prepare(state, false)) {
        return;
    }
    std::unique_ptr<Model> terrain;
    {
        Quiet quiet;
        terrain = std::make_unique<Model>("terrain.mod", 0, 0, true, false, true);
    }
    const Triangle* triangles = terrain->getTriangles();
    const std::size_t count = static_cast<std::size_t>(terrain->getNumTriangles());
    double build = 0;
    for (auto _ : state) {
        state.PauseTiming();
        RTCDevice device = rtcNewDevice("threads=1");
        RTCScene scene = rtcNewScene(device);
        RTCGeometry geometry = NewEmbreeTriangles(device, triangles, count);
        rtcAttachGeometry(scene, geometry);
        rtcReleaseGeometry(geometry);
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        rtcCommitScene(scene);
        build = SecondsSince(start);
        state.PauseTiming();
        rtcReleaseScene(scene);
        rtcReleaseDevice(device);
        state.ResumeTiming();
    }
    state.counters["build_s"] = build;
    state.counters["terrain_triangles"] = static_cast<double>(count);
}
BENCHMARK(BM_EmbreeBuildTerrain)->Unit(benchmark::kMillisecond)->Iterations(1);
#endif

// Window creation, fixed state, the first reshape and an empty first frame.
void BM_StartupWindow(benchmark::State& state) {
    if (!Prepare(state, true)) {
        return;
    }
    const int main = glutGetWindow();
    for (auto _ : state) {
        const int window = glutCreateWindow("snowsled_bench_window");
        glutDisplayFunc([] {});
        InitGL();
        ReSizeGLScene(1024, 768);
        DrawGLScene();
        glFinish();
        state.PauseTiming();
        glutDestroyWindow(window);
        glutMainLoopEvent();
        delete sceneGraph;
        sceneGraph = nullptr;
        state.ResumeTiming();
    }
    glutSetWindow(main);
    sceneGraph = new SceneGraph();
}
BENCHMARK(BM_StartupWindow)->Unit(benchmark::kMillisecond);

}  // namespace
