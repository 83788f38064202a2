// What the scene loader does with the files it reads, for the programs that
// write those files: it stands the terrain file up by a quarter turn about
// X, and it stands every scenery instance with its origin above the ground.
#pragma once

#include "math/geometry.h"

// The layout file, read from the working directory.
constexpr const char* kLayoutFile = "map_layout.map";

// Scenery origins stand this far above the ground under them, so a model's
// base belongs this far below its origin.
constexpr float kSceneryStandHeight = 0.75f;

// The terrain file lies in its own x-y plane; the loader turns it by this
// many degrees about X, before the sled or any scenery meets it.
constexpr float kTerrainTurnDegrees = 90.0f;

// Where the turn takes a point or a direction of the terrain file: model
// (x, y, z) stands as world (x, -z, y). TerrainFromWorld is the way back, for
// writing a world-aligned surface as a terrain file.
inline Vertex WorldFromTerrain(Vertex model) {
    return Vertex{model.x, -model.z, model.y};
}
inline Vertex TerrainFromWorld(Vertex world) {
    return Vertex{world.x, world.z, -world.y};
}
