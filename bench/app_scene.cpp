/*
 * Puts the process into a scene folder and, for GL cases, a window, then loads the scene there
 * into the program's globals and takes it down again. Prepare has to come first, because it
 * changes the working directory and map_layout.map is opened by a relative name. LoadDefaultScene
 * keeps a filled sceneGraph for later cases until ReleaseScene clears it. Folder and window are
 * each set up at most once per process, by function statics that also remember a failure.
 */
#include "app_scene.h"

#include <GL/freeglut.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <system_error>

#include "app/driver.h"
#include "scene/sceneGraph.h"
#include "scenegen/scenegen.h"

namespace {

// The default scene, written once into a temporary directory that the
// benchmarks run in.
class DefaultScene {
  public:
    static bool Enter() {
        // A folder given in the environment wins, and the static below is then never constructed,
        // so nothing is written or removed.
        if (const char* given = std::getenv("SNOWSLED_BENCH_SCENE")) {
            return chdir(given) == 0;
        }
        static DefaultScene scene;
        return scene.ok_ && chdir(scene.dir_.c_str()) == 0;
    }

  private:
    DefaultScene() {
        // mkdtemp fills in the X's in place, so this must be a writable array, copied to dir_ only
        // afterwards.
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

// One 1024x768 GLUT window for every GL case.
bool HaveWindow() {
    static const bool ok = [] {
        // Checked before glutInit, which ends the whole process when it cannot open a display.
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
        // One pass over pending window events, without handing over control as glutMainLoop would.
        // InitGL follows because it needs the context that glutCreateWindow made current.
        glutMainLoopEvent();
        InitGL();
        ReSizeGLScene(1024, 768);
        return true;
    }();
    return ok;
}

}  // namespace

namespace appbench {

Quiet::Quiet(std::FILE* stream) : stream_(stream) {
    // Text already buffered must go to the real stream before the descriptor is swapped.
    std::fflush(stream_);
    saved_ = dup(fileno(stream_));
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, fileno(stream_));
    close(null);
}

Quiet::~Quiet() {
    // Text buffered while quiet is flushed into /dev/null first; otherwise it would appear on the
    // restored stream.
    std::fflush(stream_);
    dup2(saved_, fileno(stream_));
    close(saved_);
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

std::vector<std::string> ModelUses(const Layout& layout) {
    std::vector<std::string> uses = {"terrain.mod", "dolphin.mod"};
    for (const SceneryKind& kind : layout.kinds) {
        // Adds one copy per position: a kind with three positions gives three entries, one with
        // none gives none.
        uses.insert(uses.end(), kind.positions.size(), kind.modelFile);
    }
    return uses;
}

void ReleaseScene() {
    glDeleteLists(terrainModel, 1);
    glDeleteLists(sledModel, 1);
    glDeleteLists(tree1Model, 1);
    glDeleteLists(tree2Model, 1);
    // Zeroed ids and a null graph make the next LoadDefaultScene load afresh.
    terrainModel = sledModel = tree1Model = tree2Model = 0;
    delete sceneGraph;
    sceneGraph = nullptr;
    FreeScenerySlots();
    sceneModels.clear();
    for (const PartList& tile : terrainTiles) {
        glDeleteLists(tile.listId, 1);
    }
    terrainTiles.clear();
}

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

double ProcessCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

double SecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace appbench
