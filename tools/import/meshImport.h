// Meshes from the files modelling tools write, read through the Open Asset
// Import Library and placed the way the program expects each kind of part.
#pragma once

#include <string>
#include <vector>

#include "import/containedRead.h"
#include "math/geometry.h"

// What a mesh becomes in the scene; each role has its own placement.
enum class MeshRole {
    Scenery,  // centred on x and z, lowest point at y = -kSceneryStandHeight
    Sled,     // centred on x and z, lowest point at y = 0
    Terrain,  // centred on x and z, written turned for the terrain file
};

struct ImportOptions {
    MeshRole role = MeshRole::Scenery;
    // The file's up axis is +z (most CAD tools, Blender's raw data): turn it
    // to +y.
    bool zUp = false;
    // How long and how much memory the mesh reader may take.
    snowsled::ReaderLimits limits;
};

// "scenery", "sled" or "terrain"; false for anything else.
bool ParseMeshRole(const std::string& text, MeshRole* role);

// Reads every mesh of the file with its node transforms applied,
// triangulated, with the file's normals or smooth ones where it has none,
// in the file's units, and places the result for the role. The library
// reads in a child process under the options' limits (ReadContained): a
// file that makes it crash, abort, run out of memory or overrun its time is
// refused like any other. On failure answers false and sets *error to one
// line: the reason, assimp's own words where it has some.
bool ImportMesh(const std::string& path, const ImportOptions& options,
                std::vector<Triangle>* triangles, std::string* error);

// The same read in this process, without the limits: a crash of the library
// takes the caller with it. What ImportMesh runs in its child; for
// measuring what the containment costs.
bool ReadMeshInProcess(const std::string& path, const ImportOptions& options,
                       std::vector<Triangle>* triangles, std::string* error);

// Reads a model file that must be well formed: a count, then 18 finite
// numbers per triangle, nothing but white space after them. The triangles
// are taken as they stand, with the reader's face normals.
bool ReadModelFileStrict(const std::string& path, std::vector<Triangle>* triangles,
                         std::string* error);

// Turns world-aligned triangles (y up) into the role's placement; for the
// terrain also into the terrain file's convention, world (x, y, z) written
// as (x, z, -y), so that the program's quarter turn about X stands it up.
// Face normals are recomputed as the model reader computes them.
void PlaceForRole(std::vector<Triangle>* triangles, MeshRole role);

// Empty when the triangles can make a model; otherwise why not (none, a
// coordinate that is not finite, no triangle with an area).
std::string MeshProblem(const std::vector<Triangle>& triangles);

// True when the path names a model file (".mod", any case).
bool IsModelFilePath(const std::string& path);
