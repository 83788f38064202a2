// The terrain cut into square tiles for drawing, so that a frame can skip
// the parts outside the view. The scene graph still holds one terrain node;
// the tiles are only how its display list is built and drawn.
#pragma once

#include <vector>

#include "bvh/AABB.h"
#include "math/geometry.h"

struct TerrainTile {
    std::vector<int> triangles;  // indices into the model's array, in array order
    BoundingVolume box;          // encloses every corner of those triangles
};

// Tiles per side of the grid the terrain is cut into.
constexpr int kTerrainTilesPerSide = 16;

// A grid of tilesPerSide x tilesPerSide squares over the two longest sides of
// the triangles' box (for the terrain file, its own x and y): each triangle
// goes to the square holding its centroid. Only tiles that received
// triangles are returned, in grid order. Triangles whose centroid is not a
// number go to the first square.
std::vector<TerrainTile> CutIntoTiles(const Triangle* triangles, int count, int tilesPerSide);
