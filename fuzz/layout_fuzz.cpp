// The scene loader on arbitrary scenes: one input holds the layout file, the
// terrain and sled model files, a string of keys and the two scenery model
// files, as sections split by a line "%%". The loader's own code runs on
// real files in a scratch folder; its GL calls are answered by gl_stub.cpp.
#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/driver.h"
#include "app/layout.h"
#include "assets/Model.h"
#include "camera/NavCam.h"
#include "fuzz_support.h"
#include "gl_stub.h"
#include "scene/sceneGraph.h"

namespace {

using fuzz::Check;

constexpr char kSeparator[] = "\n%%\n";
// Section order in an input. Scenery files get fixed names, and the layout
// names them (or other files, which then cannot be opened).
enum Section { kLayout, kTerrain, kSled, kKeys, kKindA, kKindB, kSections };
const char* const kFileNames[kSections] = {"map_layout.map", "terrain.mod", "dolphin.mod",
                                           nullptr,          "a.mod",       "b.mod"};
constexpr size_t kMaxKeys = 400;

std::vector<std::string> Split(const uint8_t* data, size_t size) {
    std::vector<std::string> sections;
    const std::string text(reinterpret_cast<const char*>(data), size);
    const size_t sepLength = sizeof kSeparator - 1;
    size_t from = 0;
    while (sections.size() + 1 < kSections) {
        const size_t at = text.find(kSeparator, from);
        if (at == std::string::npos) {
            break;
        }
        sections.push_back(text.substr(from, at - from));
        from = at + sepLength;
    }
    sections.push_back(text.substr(from));
    return sections;
}

void ResetProgramState() {
    delete navCam;
    navCam = nullptr;
    // The trees work on the models' triangles: the graph goes first.
    delete sceneGraph;
    sceneGraph = new SceneGraph();
    sceneModels.clear();
    terrainTiles.clear();
    collideWithScenery = false;
    sledTouchesScenery = false;
    delete[] tree1Objects;
    tree1Objects = nullptr;
    delete[] tree2Objects;
    tree2Objects = nullptr;
    terrainModel = sledModel = tree1Model = tree2Model = 0;
    posX = posY = posZ = rot = 0.0f;
    fuzz::ResetGl();
}

int TrianglesIn(const char* file) {
    Model model(file, 0, 0, true, false, true);
    return model.getNumTriangles();
}

bool SameBits(float a, float b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Equal as numbers: applying a move to the identity adds +0 terms, which
// turn a -0 coordinate into +0.
bool SameValue(float a, float b) {
    return a == b || (std::isnan(a) && std::isnan(b));
}

void CheckTarget() {
    const Vertex c = sceneGraph->GetSledCenter();
    Check(SameBits(posX, c.x) && SameBits(posY, c.y) && SameBits(posZ, c.z),
          "the chase-view target is not the sled's centre");
}

// What the layout asks for, against what the loader built.
void CheckScene() {
    std::FILE* in = std::fopen(kFileNames[kLayout], "r");
    Check(in != nullptr, "the layout file vanished");
    const Layout layout = ReadLayout(in, kFileNames[kLayout]);
    std::fclose(in);

    SceneGraph& graph = *sceneGraph;
    Check(graph.nodes[0] != nullptr && graph.nodes[1] != nullptr && graph.nodes[2] != nullptr,
          "the sled or the terrain is missing");
    CheckTarget();

    const fuzz::GlRecord& gl = fuzz::Gl();
    long corners = 3L * (TrianglesIn(kFileNames[kTerrain]) + TrianglesIn(kFileNames[kSled]));
    // The terrain's list calls one list per tile.
    const unsigned int tiles = static_cast<unsigned int>(terrainTiles.size());
    unsigned int compiled = 2 + tiles;
    Check(gl.listsGenerated == 2 + layout.kinds.size() + tiles,
          "one display list per kind and per terrain tile is not made");
    Check(gl.listsCalled == tiles, "the terrain's list does not call each tile once");

    int* const slotArrays[kSceneryKinds] = {tree1Objects, tree2Objects};
    int lastSlot = 2;
    for (size_t k = 0; k < layout.kinds.size(); ++k) {
        const SceneryKind& kind = layout.kinds[k];
        // Each file is read once and its list compiled once.
        if (!kind.positions.empty()) {
            ++compiled;
            corners += 3L * TrianglesIn(kind.modelFile.c_str());
        }
        for (size_t i = 0; i < kind.positions.size(); ++i) {
            const int slot = slotArrays[k][i];
            if (slot == SceneGraph::kFullSlot) {
                lastSlot = SceneGraph::kFullSlot;
                continue;
            }
            Check(slot == lastSlot + 1, "scenery slots are not handed out in file order");
            lastSlot = slot;
            SceneGraph::SceneGraphNode* node = graph.nodes[slot];
            Check(node != nullptr, "a scenery slot without its node");
            // The instance stands 0.75 above the terrain under it, or at 0.75
            // where its vertical misses the terrain. (An infinite coordinate
            // turns the identity's zeros into NaN when the move is applied.)
            const GroundPosition at = kind.positions[i];
            if (!std::isfinite(at.x) || !std::isfinite(at.z)) {
                continue;
            }
            const float d = graph.GetDistanceToTerrain(NewVertex(at.x, 0.0f, at.z));
            const float y = std::isnan(d) ? 0.75f : 0.75f - d;
            Check(SameValue(node->transformation[0][3], at.x) &&
                      SameValue(node->transformation[1][3], y) &&
                      SameValue(node->transformation[2][3], at.z),
                  "a scenery instance does not stand where the layout puts it");
        }
    }
    Check(gl.listsCompiled == compiled, "a display list per model file is not compiled");
    Check(gl.vertices == corners, "the display lists do not hold every corner");
}

// Keys starting with an odd byte ride with the trees stopping the sled.
void RideKeys(const std::string& keys) {
    navCam = new NavCam();
    navCam->move(create3dVector(0.0f, 5.5f, 2.0f));
    if (!keys.empty() && (keys[0] & 1) != 0) {
        collideWithScenery = true;
        CheckSledAgainstScenery();
    }
    for (size_t i = 0; i < keys.size() && i < kMaxKeys; ++i) {
        HandleKey(static_cast<unsigned char>(keys[i]));
        CheckTarget();
    }
}

}  // namespace

// Every name the loader uses is relative to the working directory, which is
// the scratch folder while one input runs (libFuzzer's own paths stay
// relative to where it was started).
class InScratchDir {
  public:
    InScratchDir() : previous(open(".", O_RDONLY | O_DIRECTORY)) {
        Check(previous >= 0 && chdir(fuzz::ScratchDir::Get().path().c_str()) == 0,
              "cannot enter the scratch folder");
    }
    ~InScratchDir() {
        Check(fchdir(previous) == 0, "cannot leave the scratch folder");
        close(previous);
    }
    InScratchDir(const InScratchDir&) = delete;
    InScratchDir& operator=(const InScratchDir&) = delete;

  private:
    int previous;
};

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const fuzz::ScratchDir& dir = fuzz::ScratchDir::Get();
    const InScratchDir inside;
    std::vector<std::string> sections = Split(data, size);
    // Names stay inside the scratch folder: a '/' could reach any file on
    // the machine (or a device that never ends).
    for (char& c : sections[kLayout]) {
        if (c == '/') {
            c = '_';
        }
    }
    for (int s = 0; s < kSections; ++s) {
        if (kFileNames[s] == nullptr) {
            continue;
        }
        if (s < static_cast<int>(sections.size())) {
            const std::string& text = sections[s];
            dir.Write(kFileNames[s], reinterpret_cast<const uint8_t*>(text.data()), text.size());
        } else {
            dir.Remove(kFileNames[s]);
        }
    }

    ResetProgramState();
    InitModels();
    CheckScene();
    if (sections.size() > kKeys) {
        RideKeys(sections[kKeys]);
    }
    return 0;
}
