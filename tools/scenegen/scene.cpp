// Checks the options and writes every file of a scene directory.
#include <cmath>
#include <cstdio>
#include <string>

#include "scenegen/sceneOutput.h"
#include "scenegen/scenegen.h"

// Vets a scene's options, puts its terrain into words and, in WriteScene, builds the scene's parts
// in memory before handing them to WriteSceneFolder. SceneOptionsProblem stops at the first rule
// broken and returns its message, so an empty string means that they all hold. WriteScene asks it
// before generating anything, and MakeLayout repeats the check for itself.
std::string SceneOptionsProblem(const SceneOptions& options) {
    char message[256];
    if (options.trees < 0) {
        std::snprintf(message, sizeof message, "the number of trees cannot be negative (got %d)",
                      options.trees);
        return message;
    }
    if (options.trees > kMaxSceneryInstances) {
        std::snprintf(message, sizeof message,
                      "at most %d trees fit in the scene graph beside the terrain and the sled "
                      "(got %d)",
                      kMaxSceneryInstances, options.trees);
        return message;
    }
    // NaN compares false with kMinHalfSize and infinity lies above it, so the comparison alone
    // would let both through.
    if (!std::isfinite(options.halfSize) || options.halfSize < kMinHalfSize) {
        std::snprintf(message, sizeof message,
                      "the terrain half-size must be at least %g so that the terrain lies under "
                      "the sled's start with room around it (got %g)",
                      static_cast<double>(kMinHalfSize), static_cast<double>(options.halfSize));
        return message;
    }
    // An odd count puts the origin mid-cell: 151 cells put it 75.5 cells from the edge, 150 would
    // put it at 75, on a grid line.
    if (options.cellsPerSide < 1 || options.cellsPerSide > kMaxCellsPerSide ||
        options.cellsPerSide % 2 == 0) {
        std::snprintf(message, sizeof message,
                      "the terrain needs an odd number of cells per side from 1 to %d, so that "
                      "the sled starts inside a cell (got %d)",
                      kMaxCellsPerSide, options.cellsPerSide);
        return message;
    }
    return "";
}

std::string TerrainSize(const SceneOptions& options) {
    char text[64];
    // Doubled as a double, so that a huge but finite float cannot overflow to infinity.
    const double side = 2.0 * static_cast<double>(options.halfSize);
    std::snprintf(text, sizeof text, "%g x %g", side, side);
    return text;
}

std::string GeneratedTerrainWords(const SceneOptions& options) {
    const std::string cells = std::to_string(options.cellsPerSide);
    return TerrainSize(options) + " in " + cells + " x " + cells + " cells";
}

int WriteScene(const std::string& directory, const SceneOptions& options, SceneSummary* summary) {
    const std::string problem = SceneOptionsProblem(options);
    if (!problem.empty()) {
        std::fprintf(stderr, "snowscene: refusing to write the scene: %s\n", problem.c_str());
        return 2;
    }
    SceneContent content;
    content.terrain = MakeTerrain(options);
    content.sled = MakeSled();
    content.pine = MakePine();
    content.fir = MakeFir();
    content.layout = MakeLayout(options);
    content.seed = options.seed;
    if (options.course) {
        content.course = MakeCourse(options);
    }
    // The layout is finished by now, so no LayOut is passed and the status can only be 0 or 1; a 2
    // from WriteScene therefore means refused options.
    const int status = WriteSceneFolder(directory, content);
    if (status == 0 && summary != nullptr) {
        summary->terrain = GeneratedTerrainWords(options);
        summary->terrainTriangles = content.terrain.size();
        summary->trees = content.layout.Trees();
    }
    return status;
}
