// Writing a scene folder so that a failure loses nothing: every file is
// written into a fresh folder beside the destination first and only then
// moved into place.
#pragma once

#include <string>
#include <vector>

#include "math/geometry.h"
#include "scenegen/scenegen.h"

// Everything a scene folder holds, in memory.
struct SceneContent {
    std::vector<Triangle> terrain;  // model coordinates, turned
    std::vector<Triangle> sled;
    std::vector<Triangle> pine;  // scenery kind 1
    std::vector<Triangle> fir;   // scenery kind 2
    SceneLayout layout;
    unsigned int seed = 1;  // of the snow image
};

// Writes terrain.mod, dolphin.mod, pine.mod, fir.mod, map_layout.map and
// snowfield2.rgb into the folder (created when missing); other files in it
// are left alone. Returns 0, or 1 after a message on stderr, with the folder
// as it was before.
int WriteSceneFolder(const std::string& directory, const SceneContent& content);
