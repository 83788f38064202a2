// A scene from the user's own parts: a terrain mesh or a heightmap image, a
// sled and two trees, each a mesh file of any format the importer reads or
// a model file; whatever is not given is generated as usual.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "import/meshImport.h"
#include "math/geometry.h"
#include "scenegen/heightmap.h"
#include "scenegen/scenegen.h"

struct UserParts {
    std::string terrain;    // a mesh, placed as terrain
    std::string heightmap;  // or a PNG
    float relief = kDefaultRelief;
    bool reliefGiven = false;
    std::string sled;
    std::string tree1;  // scenery kind 1
    std::string tree2;  // scenery kind 2
    // How long and how much memory the mesh reader may take for each part.
    snowsled::ReaderLimits limits;

    bool Empty() const {
        return terrain.empty() && heightmap.empty() && sled.empty() && tree1.empty() &&
               tree2.empty() && !reliefGiven;
    }
};

enum class PartOption { NotMine, Taken, Refused };
// Takes argv[*i] (and its value, advancing *i) when it names a part, the
// relief or a limit of the mesh reader; Refused after a message on stderr.
PartOption TakeUserPartOption(int argc, const char* const* argv, int* i, UserParts* parts);
void PrintUserPartUsage(FILE* to);

// Vertical lines through a terrain, for placing things over it.
class TerrainProbe {
  public:
    // Triangles in the terrain file's turned model coordinates; the probe
    // keeps referring to them.
    explicit TerrainProbe(const std::vector<Triangle>& terrainModel);
    // True when the vertical line through (x, z) meets a triangle at least
    // `inset` (a fraction of the triangle) inside its edges; *height is
    // then the world height met.
    bool Find(double x, double z, double inset, double* height) const;
    float minX = 0, maxX = 0, minZ = 0, maxZ = 0;

  private:
    // A triangle in world coordinates: its ground plan and heights.
    struct Flat {
        double x[3], z[3], y[3];
    };
    Flat FlatOf(unsigned int n) const;
    int Column(double x) const;
    int Row(double z) const;

    const std::vector<Triangle>& terrain;
    // The triangles over each cell of a grid over the ground plan, in
    // terrain order: those of cell k are at [cellStart[k], cellStart[k + 1])
    // of cellTriangles.
    std::vector<std::size_t> cellStart;
    std::vector<unsigned int> cellTriangles;
    int columns = 1, rows = 1;
    double cellX = 1, cellZ = 1;
};

// options.trees positions where the terrain lies under each tree and around
// it, inside its edge and outside the start's clear zone. Fewer when the
// terrain has no room for them.
SceneLayout MakeLayoutOver(const SceneOptions& options, const TerrainProbe& ground);
// True when every vertical probe the program drops from the sled's box at
// its start (four bottom corners and the bottom centre) meets the terrain.
bool TerrainUnderSledStart(const TerrainProbe& ground, const std::vector<Triangle>& sled);
// True when one of those probes runs along (or very near) an edge shared by
// two triangles, where the program's float test may miss both.
bool SledStartOnATerrainEdge(const TerrainProbe& ground, const std::vector<Triangle>& sled);

// Reads one part: a model file as it stands, any other file through the
// importer (contained, under the limits) with the role's placement. False
// with a one-line reason.
bool LoadPart(const std::string& path, MeshRole role, const snowsled::ReaderLimits& limits,
              std::vector<Triangle>* triangles, std::string* error);

// Writes the scene from the parts; 0, or 2 after "snowscene: FILE: reason"
// when a part is refused, 1 when the folder cannot be written. A scene
// already in the folder stays whole on every failure.
int WriteUserScene(const std::string& directory, const SceneOptions& options,
                   const UserParts& parts, SceneSummary* summary = nullptr);
