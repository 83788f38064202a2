// The running program's costs on the default scene: start-up split into
// reading the model files, building the trees and compiling the display
// lists; one sled key; one step of a riding sled; one frame at 1024x768,
// culled and whole, its parts (BM_FrameParts), beside an empty frame. The GL
// cases need an X display (run under xvfb-run).
// SNOWSLED_BENCH_CELLS=N gives the scene a terrain of N x N cells instead
// (707: about a million triangles); SNOWSLED_BENCH_SCENE=DIR runs them in a
// scene folder written beforehand, for instance from a heightmap.
// BM_StartupPhases times the start-up's steps one by one, and
// BM_EmbreeBuildTerrain Embree's one-thread build over the same terrain.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/freeglut.h>
#include <GL/glext.h>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/driver.h"
#include "app/layout.h"
#include "app/sceneLoader.h"
#include "assets/Model.h"
#include "math/Matrix.h"
#include "ride/sledRide.h"
#include "scene/sceneGraph.h"
#include "scene/sledContact.h"
#include "scene/viewCulling.h"
#include "scenegen/scenegen.h"

#ifdef SNOWSLED_HAVE_EMBREE
#include "support/embreeMesh.h"
#endif

namespace {

// Sends a standard stream to /dev/null while it lives: the scene graph and
// the key handler print progress and positions, the collision pass its
// "Collision!".
class Quiet {
  public:
    explicit Quiet(std::FILE* stream = stdout) : stream_(stream) {
        std::fflush(stream_);
        saved_ = dup(fileno(stream_));
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, fileno(stream_));
        close(null);
    }
    ~Quiet() {
        std::fflush(stream_);
        dup2(saved_, fileno(stream_));
        close(saved_);
    }
    Quiet(const Quiet&) = delete;
    Quiet& operator=(const Quiet&) = delete;

  private:
    std::FILE* stream_;
    int saved_;
};

// The default scene, written once into a temporary directory that the
// benchmarks run in.
class DefaultScene {
  public:
    static bool Enter() {
        if (const char* given = std::getenv("SNOWSLED_BENCH_SCENE")) {
            return chdir(given) == 0;
        }
        static DefaultScene scene;
        return scene.ok_ && chdir(scene.dir_.c_str()) == 0;
    }

  private:
    DefaultScene() {
        char pattern[] = "/tmp/snowsled_bench_XXXXXX";
        if (mkdtemp(pattern) == nullptr) {
            return;
        }
        dir_ = pattern;
        SceneOptions options;
        if (const char* cells = std::getenv("SNOWSLED_BENCH_CELLS")) {
            options.cellsPerSide = std::atoi(cells);
        }
        ok_ = WriteScene(dir_, options) == 0;
    }
    ~DefaultScene() {
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }
    std::string dir_;
    bool ok_ = false;
};

// CPU time of every thread of the process.
double ProcessCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// One 1024x768 GLUT window for every GL case.
bool HaveWindow() {
    static const bool ok = [] {
        if (std::getenv("DISPLAY") == nullptr) {
            return false;
        }
        int argc = 1;
        char name[] = "snowsled_bench";
        char* argv[] = {name, nullptr};
        glutInit(&argc, argv);
        glutInitDisplayMode(GLUT_RGB | GLUT_DOUBLE | GLUT_DEPTH);
        glutInitWindowSize(1024, 768);
        glutInitWindowPosition(100, 100);
        glutCreateWindow(name);
        glutDisplayFunc([] {});
        glutMainLoopEvent();
        InitGL();
        ReSizeGLScene(1024, 768);
        return true;
    }();
    return ok;
}

bool Prepare(benchmark::State& state, bool needsWindow) {
    if (!DefaultScene::Enter()) {
        state.SkipWithError("the default scene could not be written");
        return false;
    }
    if (needsWindow && !HaveWindow()) {
        state.SkipWithError("no X display");
        return false;
    }
    return true;
}

Layout ReadDefaultLayout() {
    std::FILE* in = std::fopen("map_layout.map", "r");
    Layout layout = ReadLayout(in, "map_layout.map");
    std::fclose(in);
    return layout;
}

// Every model file name in the order the loader first reads it, once each.
std::vector<std::string> ModelFilesRead(const Layout& layout) {
    std::vector<std::string> files = {"terrain.mod", "dolphin.mod"};
    for (const SceneryKind& kind : layout.kinds) {
        if (!kind.positions.empty() &&
            std::find(files.begin(), files.end(), kind.modelFile) == files.end()) {
            files.push_back(kind.modelFile);
        }
    }
    return files;
}

// One entry per node: terrain, sled, then every instance.
std::vector<std::string> ModelUses(const Layout& layout) {
    std::vector<std::string> uses = {"terrain.mod", "dolphin.mod"};
    for (const SceneryKind& kind : layout.kinds) {
        uses.insert(uses.end(), kind.positions.size(), kind.modelFile);
    }
    return uses;
}

void ReleaseScene() {
    glDeleteLists(terrainModel, 1);
    glDeleteLists(sledModel, 1);
    glDeleteLists(tree1Model, 1);
    glDeleteLists(tree2Model, 1);
    terrainModel = sledModel = tree1Model = tree2Model = 0;
    delete sceneGraph;
    sceneGraph = nullptr;
    delete[] tree1Objects;
    tree1Objects = nullptr;
    delete[] tree2Objects;
    tree2Objects = nullptr;
    sceneModels.clear();
    for (const PartList& tile : terrainTiles) {
        glDeleteLists(tile.listId, 1);
    }
    terrainTiles.clear();
}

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

double SecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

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
            sceneGraph->ShareTree(
                terrain, std::make_unique<AABB>(
                             terrain->getTriangles(), terrain->getNumTriangles(), 1,
                             [terrain] { CompileTiledDisplayList(terrainModel, *terrain); }));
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

// A loaded default scene in the window, kept for the key and frame cases.
bool LoadDefaultScene() {
    if (sceneGraph != nullptr && sceneGraph->numNodes > 0) {
        return true;
    }
    Quiet quiet;
    delete sceneGraph;
    sceneGraph = new SceneGraph();
    InitModels();
    return sceneGraph->numNodes > 3;
}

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

// One fixed step of a riding sled (--ride): the slope under it, the move
// and its placement, and the collision pass. The sled slides down the
// default hill from the start; each time a tree or the terrain's edge stops
// it, it goes back to the start and is pushed off again, outside the
// timing. The goal is 20 us a step.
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
        graph.DrawModel(node);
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
