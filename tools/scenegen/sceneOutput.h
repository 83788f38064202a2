// Writing a scene folder so that a failure loses nothing: every file is
// written into a fresh folder beside the destination first and only then
// moved into place.
#pragma once

#include <functional>
#include <optional>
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
    unsigned int seed = 1;                   // of the snow image
    std::optional<snowsled::Course> course;  // course.map, when there is one
};

// Works out a scene's layout; false drops the scene.
using LayOut = std::function<bool(SceneLayout*)>;

// Writes terrain.mod, dolphin.mod, pine.mod, fir.mod, map_layout.map,
// snowfield2.rgb and, with a course, course.map into the folder (created
// when missing); other files in it are left alone. Returns 0, or 1 after a message on stderr, with
// the folder as it was before.
//
// Given `layOut`, content.layout is left to it: it runs on a thread of its
// own while the model files are written, since laying trees out over a big
// terrain takes a while. When it drops the scene, the answer is 2, with the
// folder as it was before.
int WriteSceneFolder(const std::string& directory, SceneContent& content,
                     const LayOut& layOut = nullptr);
