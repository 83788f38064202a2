// The default scene: terrain, sled, two trees, the layout and the snow
// image, generated deterministically from a seed.
#pragma once

#include <string>
#include <vector>

#include "app/layout.h"
#include "math/geometry.h"
#include "ride/course.h"
#include "scene/sceneGraph.h"

struct SceneOptions {
    unsigned int seed = 1;
    int trees = 150;         // scenery instances in the layout (at most 196)
    float halfSize = 60.0f;  // the terrain covers x and z in [-halfSize, halfSize]
    // Two triangles per cell. An odd count puts the start in the middle of a
    // grid column, so the sled's centre probe never runs along a grid line.
    int cellsPerSide = 151;
    // Whether the scene folder gets the course file.
    bool course = true;
};

// The scene graph leaves room for this many scenery instances.
constexpr int kMaxSceneryInstances = SceneGraph::kSceneryCapacity;
// 2 x 2047^2 triangles: about 8.4 million, a 1.2 GB terrain file.
constexpr int kMaxCellsPerSide = 2047;
// The terrain must reach at least this far from the start on every side:
// room for the sled, its clear zone and trees kept inside the edge.
constexpr float kMinHalfSize = 10.0f;
// Trees start this far apart; when the terrain is crowded the spacing
// shrinks each time this many tries in a row find no place.
constexpr double kTreeStartSpacing = 3.0;
constexpr int kTreeTriesPerSpacing = 500;
// A vertical probe on an edge shared by two triangles can slip between them
// by a rounding error; trees keep this fraction of a cell or triangle away.
constexpr double kTreeEdgeClearance = 0.02;
// The clear zone around the sled's start: no tree within this distance of
// the origin, nor in the strip |x| < kClearStripHalfWidth from z = 0 down to
// z = -kClearStripLength, the sled's straight run downhill.
constexpr float kClearRadius = 4.0f;
constexpr float kClearStripHalfWidth = 3.0f;
constexpr float kClearStripLength = 20.0f;
// True inside the clear zone widened by room for a tree's boughs.
bool InTreeClearZone(float x, float z);
// Trees stand at least this far inside the terrain's edge.
constexpr float kTreeEdgeMargin = 3.0f;

// The course of the generated hillside: gates down the hill, a finish line
// across the bottom of the run, in world x and z. Below the finish the hill
// lies level to its bottom edge: the run-out.
snowsled::Course MakeCourse(const SceneOptions& options);
// Gates are this wide between their posts: about five sleds side by side.
constexpr double kGateWidth = 6.0;
// No trunk stands nearer than this to the line from the start through the
// gates' middles down to the finish, and on down the run-out below it: a
// gate's posts stand inside, with a metre to the nearest boughs.
constexpr double kCourseCorridorHalfWidth = kGateWidth / 2 + 1.0 + 1.35;
bool InCourseCorridor(const snowsled::Course& course, double x, double z);
// Where the corridor's line crosses the height z (in x).
double CourseLineX(const snowsled::Course& course, double z);

// An empty string when the options describe a scene the program can load,
// otherwise a one-line explanation of what is wrong.
std::string SceneOptionsProblem(const SceneOptions& options);

// World height of the hillside at (x, z); downhill towards -z.
float TerrainHeight(const SceneOptions& options, float x, float z);
// Terrain triangles in model coordinates: world (x, y, z) written as
// (x, z, -y), so that the program's 90 degree turn about X stands it up.
std::vector<Triangle> MakeTerrain(const SceneOptions& options);
// Two triangles per cell of a grid of corners given row by row (columns
// corners a row, rows rows), in model coordinates, split and wound as the
// generated hillside is.
std::vector<Triangle> GridTriangles(const std::vector<Vertex>& positions,
                                    const std::vector<Vertex>& normals, int columns, int rows);
// A sled about 1.2 long with runners and a seat, front towards -z, in
// world-aligned model coordinates.
std::vector<Triangle> MakeSled();
// Trees with their origin 0.75 above their base.
std::vector<Triangle> MakePine();
std::vector<Triangle> MakeFir();

// Ground positions of the two kinds of scenery.
struct SceneLayout {
    std::vector<GroundPosition> pines;  // kind 1
    std::vector<GroundPosition> firs;   // kind 2

    std::size_t Trees() const { return pines.size() + firs.size(); }
};
// options.trees positions over the terrain, outside the clear zone; none
// when the options are refused.
SceneLayout MakeLayout(const SceneOptions& options);

// The snow image: width x height pixels of three bytes (red, green, blue),
// bottom row first. It tiles seamlessly.
constexpr int kSnowImageSize = 256;
std::vector<unsigned char> MakeSnowImage(unsigned int seed);
// A complete run-length encoded SGI image file of one byte per channel from
// interleaved pixels, bottom row first.
std::vector<unsigned char> EncodeSgiImage(const std::vector<unsigned char>& pixels, int width,
                                          int height, int channels);

// Writes a model file; false (with a message on stderr) when it cannot.
// Every number reads back exactly with "%f".
bool WriteModelFile(const std::string& path, const std::vector<Triangle>& triangles);
// The layout file with the two model file names; false (with a message on
// stderr) when it cannot be written.
bool WriteLayoutFile(const std::string& path, const SceneLayout& layout,
                     const std::string& kind1File, const std::string& kind2File);
// What a written scene holds, for the generator's closing line.
struct SceneSummary {
    std::string terrain;  // the terrain's size and where it came from, in words
    std::size_t terrainTriangles = 0;
    std::size_t trees = 0;  // scenery instances placed
};
// Writes the whole scene directory, creating it when missing; returns 0 on
// success (filling *summary when given), otherwise prints a clear message on
// stderr and returns non-zero.
int WriteScene(const std::string& directory, const SceneOptions& options,
               SceneSummary* summary = nullptr);
// The square the options give, in words ("120 x 120"), and the generated
// terrain over it ("120 x 120 in 151 x 151 cells").
std::string TerrainSize(const SceneOptions& options);
std::string GeneratedTerrainWords(const SceneOptions& options);

// The snowscene program: parses its arguments and writes the scene. Returns
// the exit status.
int RunSnowScene(int argc, const char* const* argv);
