// Checks the options and writes every file of a scene directory.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "scenegen/scenegen.h"

namespace {

std::string Join(const std::string& directory, const char* name) {
    return (std::filesystem::path(directory) / name).string();
}

bool WriteBinaryFile(const std::string& path, const std::vector<unsigned char>& bytes) {
    FILE* file = std::fopen(path.c_str(), "wb");
    bool ok = file && std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    if (file && std::fclose(file) != 0)
        ok = false;
    if (!ok)
        std::fprintf(stderr, "Cannot write image file %s: %s\n", path.c_str(),
                     std::strerror(errno));
    return ok;
}

}  // namespace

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
    if (!std::isfinite(options.halfSize) || options.halfSize < kMinHalfSize) {
        std::snprintf(message, sizeof message,
                      "the terrain half-size must be at least %g so that the terrain lies under "
                      "the sled's start with room around it (got %g)",
                      static_cast<double>(kMinHalfSize), static_cast<double>(options.halfSize));
        return message;
    }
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

int WriteScene(const std::string& directory, const SceneOptions& options) {
    const std::string problem = SceneOptionsProblem(options);
    if (!problem.empty()) {
        std::fprintf(stderr, "snowscene: refusing to write the scene: %s\n", problem.c_str());
        return 2;
    }
    std::error_code error;
    std::filesystem::create_directories(directory, error);
    if (error) {
        std::fprintf(stderr, "snowscene: cannot create the scene folder %s: %s\n",
                     directory.c_str(), error.message().c_str());
        return 1;
    }
    const bool written = WriteModelFile(Join(directory, "terrain.mod"), MakeTerrain(options)) &&
                         WriteModelFile(Join(directory, "dolphin.mod"), MakeSled()) &&
                         WriteModelFile(Join(directory, "pine.mod"), MakePine()) &&
                         WriteModelFile(Join(directory, "fir.mod"), MakeFir()) &&
                         WriteLayoutFile(Join(directory, "map_layout.map"), MakeLayout(options),
                                         "pine.mod", "fir.mod") &&
                         WriteBinaryFile(Join(directory, "snowfield2.rgb"),
                                         EncodeSgiImage(MakeSnowImage(options.seed), kSnowImageSize,
                                                        kSnowImageSize, 3));
    return written ? 0 : 1;
}
