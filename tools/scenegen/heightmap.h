// Terrain from a greyscale image: one vertex per pixel, black at height 0,
// white at the relief.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "math/geometry.h"

// Pixels per side the terrain accepts: two to make a cell, and a limit that
// keeps the terrain file within a few gigabytes.
constexpr int kMinHeightmapSide = 2;
constexpr int kMaxHeightmapSide = 4096;
constexpr float kDefaultRelief = 10.0f;

struct HeightImage {
    int width = 0;
    int height = 0;
    // Grey levels from 0 (black) to 1 (white), top row first.
    std::vector<float> levels;
};

// Reads a PNG through libpng: 8- or 16-bit grey as it stands, colour by its
// luminance, alpha ignored. False with a one-line reason on failure.
bool ReadHeightImage(const std::string& path, HeightImage* image, std::string* error);
bool DecodeHeightImage(const void* bytes, size_t size, HeightImage* image, std::string* error);

// The terrain over x and z from -halfSize to halfSize: the image's top row
// at z = -halfSize (the far end, downhill from the start when it is dark),
// its left column at x = -halfSize; heights from 0 to relief. Two triangles
// per cell, per-corner normals from the height field's slopes. Model
// coordinates, turned for the program's quarter turn about X. The grid is
// even but for a middle line through the origin, which moves a hundredth of
// a cell (x) or two (z) off it so that the sled's start lies inside a cell.
std::vector<Triangle> MakeHeightmapTerrain(const HeightImage& image, float halfSize, float relief);

// World height of the surface the terrain above draws at (x, z), for
// checks: the height of the triangle under the point.
float HeightmapSurface(const HeightImage& image, float halfSize, float relief, float x, float z);
