// Scene assembly: terrain, then the sled on it, then every scenery instance
// stood on the ground where the layout file puts it.
#include <GL/gl.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include "app/driver.h"
#include "app/layout.h"
#include "app/sceneLoader.h"
#include "assets/Model.h"
#include "bvh/treeBuilder.h"
#include "math/Matrix.h"
#include "scene/sceneGraph.h"
#include "scene/terrainTiles.h"
#include "scene/viewCulling.h"

namespace {

constexpr const char* kTerrainFile = "terrain.mod";
constexpr const char* kSledFile = "dolphin.mod";

std::unique_ptr<Model> LoadModel(const char* file, unsigned int listId, unsigned int textureId) {
    return std::make_unique<Model>(file, listId, textureId, true, false, true);
}

// The scene graph's trees keep working on the model's triangles.
Model* Keep(std::unique_ptr<Model> model) {
    sceneModels.push_back(std::move(model));
    return sceneModels.back().get();
}

// Each distinct model file is read once: its one Model compiles the display
// list and serves every node made from the file. The Model takes the list
// and texture of the use at hand before each node copies them.
class ModelFiles {
  public:
    Model* Use(const std::string& file, unsigned int listId, unsigned int textureId) {
        auto found = byFile_.find(file);
        Model* model = found != byFile_.end() ? found->second : nullptr;
        if (model == nullptr) {
            model = Keep(LoadModel(file.c_str(), listId, textureId));
            byFile_.emplace(file, model);
        }
        model->setDisplayListIndex(listId);
        model->setTextureIndex(textureId);
        return model;
    }

  private:
    std::map<std::string, Model*> byFile_;
};

// Adds one instance and moves it to its place; answers the slot AddModel gave.
int PlaceScenery(const SceneryKind& kind, int kindNumber, int index, Model* model) {
    const char* file = kind.modelFile.c_str();
    const int slot = sceneGraph->AddModel(model);
    if (slot == SceneGraph::kFullSlot) {
        std::printf("Error: %s: scenery kind %d, instance %d (%s) left out: the scene is full\n",
                    kLayoutFile, kindNumber, index + 1, file);
        return slot;
    }

    const GroundPosition& at = kind.positions[index];
    const Vertex probe = NewVertex(at.x, 0.0f, at.z);
    // A vertical that misses the terrain answers NaN; such an instance
    // stands at its height above world zero instead.
    const float d = sceneGraph->GetDistanceToTerrain(probe);
    float y = kSceneryStandHeight;
    if (!std::isnan(d)) {
        y = kSceneryStandHeight - d;
    } else {
        std::printf(
            "Error: %s: scenery kind %d, instance %d at (%f, %f) is not over the terrain; "
            "it stands at height %f\n",
            kLayoutFile, kindNumber, index + 1, at.x, at.z, y);
    }
    float place[4][4];
    CreateTranslateMatrix(at.x, y, at.z, place);
    sceneGraph->MoveModel(slot, place);
    return slot;
}

}  // namespace

void InitModels() {
    std::FILE* in = std::fopen(kLayoutFile, "r");
    if (in == nullptr) {
        std::printf("Could not read layout map\n");
        return;
    }
    const Layout layout = ReadLayout(in, kLayoutFile);
    std::fclose(in);

    ModelFiles files;
    terrainModel = glGenLists(1);
    Model* terrain = files.Use(kTerrainFile, terrainModel, snowTexture);
    // The terrain's tree is built on a second thread while this one compiles
    // the terrain's display list; both only read the model's triangles, and
    // the tree is the one AddTerrain would build.
    snowsled::BuildConfig twoThreads;
    twoThreads.threads = 2;
    twoThreads.meanwhile = [terrain] { CompileTiledDisplayList(terrainModel, *terrain); };
    sceneGraph->ShareTree(terrain, snowsled::BuildTree(terrain->getTriangles(),
                                                       terrain->getNumTriangles(), twoThreads));
    sceneGraph->AddTerrain(terrain);
    // The terrain file lies in its own x-y plane; standing it up comes before
    // any probe, so the sled and the scenery meet the turned surface.
    float standUp[4][4];
    CreateRotateXMatrix(kTerrainTurnDegrees, standUp);
    sceneGraph->MoveTerrain(standUp);

    sledModel = glGenLists(1);
    Model* sled = files.Use(kSledFile, sledModel, 0);
    CompileModelDisplayList(sledModel, *sled);
    sceneGraph->AddSled(sled);

    const Vertex centre = sceneGraph->GetSledCenter();
    posX = centre.x;
    posY = centre.y;
    posZ = centre.z;

    unsigned int* listIds[kSceneryKinds] = {&tree1Model, &tree2Model};
    int** slotArrays[kSceneryKinds] = {&tree1Objects, &tree2Objects};
    for (std::size_t k = 0; k < layout.kinds.size(); ++k) {
        const SceneryKind& kind = layout.kinds[k];
        const int n = static_cast<int>(kind.positions.size());
        int* slots = new int[n];
        delete[] * slotArrays[k];
        *slotArrays[k] = slots;
        *listIds[k] = glGenLists(1);
        if (n == 0) {
            continue;  // the kind's file is never opened
        }
        Model* model = files.Use(kind.modelFile, *listIds[k], 0);
        CompileModelDisplayList(*listIds[k], *model);
        for (int i = 0; i < n; ++i) {
            slots[i] = PlaceScenery(kind, static_cast<int>(k) + 1, i, model);
        }
    }

    if (!layout.error.empty()) {
        std::printf("%s\n", layout.error.c_str());
    }
}

void CreateModelDisplayList(unsigned int listId, const char* fileName, unsigned int textureId) {
    const std::unique_ptr<Model> model = LoadModel(fileName, listId, textureId);
    CompileModelDisplayList(listId, *model);
}

namespace {

void SendTriangle(const Triangle& t) {
    for (int k = 0; k < 3; ++k) {
        glNormal3f(t.normal[k].x, t.normal[k].y, t.normal[k].z);
        glVertex3f(t.vertex[k].x, t.vertex[k].y, t.vertex[k].z);
    }
}

}  // namespace

void CompileModelDisplayList(unsigned int listId, Model& model) {
    const Triangle* triangles = model.getTriangles();
    const int count = model.getNumTriangles();

    glNewList(listId, GL_COMPILE);
    glBegin(GL_TRIANGLES);
    for (int t = 0; t < count; ++t) {
        SendTriangle(triangles[t]);
    }
    glEnd();
    glEndList();
}

void CompileTiledDisplayList(unsigned int listId, Model& model) {
    const Triangle* triangles = model.getTriangles();
    const std::vector<TerrainTile> tiles =
        CutIntoTiles(triangles, model.getNumTriangles(), kTerrainTilesPerSide);
    const GLuint first = tiles.empty() ? 0 : glGenLists(static_cast<GLsizei>(tiles.size()));
    terrainTiles.clear();
    for (std::size_t i = 0; i < tiles.size(); ++i) {
        const GLuint tileList = first + static_cast<GLuint>(i);
        glNewList(tileList, GL_COMPILE);
        glBegin(GL_TRIANGLES);
        for (const int t : tiles[i].triangles) {
            SendTriangle(triangles[t]);
        }
        glEnd();
        glEndList();
        terrainTiles.push_back(PartList{tileList, tiles[i].box});
    }
    glNewList(listId, GL_COMPILE);
    for (const PartList& tile : terrainTiles) {
        glCallList(tile.listId);
    }
    glEndList();
}
