// The default scene: terrain, sled, two trees, the layout and the snow
// image, generated deterministically from a seed.
#pragma once

#include <string>
#include <vector>

#include "math/geometry.h"

struct SceneOptions {
    unsigned int seed = 1;
    int trees = 150;          // scenery instances in the layout (at most 196)
    float halfSize = 60.0f;   // the terrain covers x and z in [-halfSize, halfSize]
    int cellsPerSide = 120;   // two triangles per cell
};

// World height of the hillside at (x, z); downhill towards -z.
float TerrainHeight(const SceneOptions& options, float x, float z);
// Terrain triangles in model coordinates: world (x, y, z) written as
// (x, z, -y), so that the program's 90 degree turn about X stands it up.
std::vector<Triangle> MakeTerrain(const SceneOptions& options);
// A sled about 1.2 long with runners and a seat, front towards -z, in
// world-aligned model coordinates.
std::vector<Triangle> MakeSled();
// Trees with their origin 0.75 above their base.
std::vector<Triangle> MakePine();
std::vector<Triangle> MakeFir();

// Writes a model file; false (with a message on stderr) when it cannot.
bool WriteModelFile(const std::string& path, const std::vector<Triangle>& triangles);
// Writes the whole scene directory; returns 0 on success, otherwise prints
// a clear message on stderr and returns non-zero.
int WriteScene(const std::string& directory, const SceneOptions& options);
