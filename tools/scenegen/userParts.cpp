/*
 * Builds a snow scene from a mix of the user's own mesh or heightmap files and generated parts.
 * TakeUserPartOption collects the command line into a UserParts, and WriteUserScene then fills one
 * SceneContent from it, terrain first, then sled and trees. Over the generated hillside the usual
 * layout is used; over a brought terrain a TerrainProbe indexes the triangles, the sled's start is
 * checked against it and trees are scattered only where it finds ground. That layout step reads
 * the loaded terrain and sled, so both must be complete before the folder is written.
 */
#include "scenegen/userParts.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "app/sceneLoader.h"
#include "math/hugePages.h"
#include "math/vectorOps.h"
#include "scenegen/random.h"
#include "scenegen/sceneOutput.h"

namespace {

// The status WriteUserScene returns for input it turns down. It also tests WriteSceneFolder's
// result against this value, to tell when a message is still to be printed.
constexpr int kRefused = 2;
// A tree needs the terrain this far around its foot on every side.
constexpr double kTreeFootprint = 1.0;
// Bounds the search in MakeLayoutOver, which would otherwise not end on a terrain with no
// acceptable spot, where shrinking the spacing cannot help.
constexpr int kMaxTries = 200000;

// Prints the reason and hands back Refused, so a caller can report and leave in one return
// statement.
PartOption Refuse(const std::string& message) {
    std::fprintf(stderr, "snowscene: %s\n", message.c_str());
    return PartOption::Refused;
}

}  // namespace

void PrintUserPartUsage(FILE* to) {
    std::fprintf(to,
                 "  --terrain FILE    the terrain from a mesh (OBJ, STL, PLY, glTF, COLLADA, FBX,\n"
                 "                    3DS, ... or .mod), y up, centred on x and z\n"
                 "  --heightmap FILE  the terrain from a greyscale PNG over -HALF..HALF; top row\n"
                 "                    at -z, black at height 0, white at the relief\n"
                 "  --relief H        height of white in the heightmap (default %g)\n"
                 "  --sled FILE       the sled from a mesh or .mod\n"
                 "  --tree1 FILE      the first kind of tree from a mesh or .mod\n"
                 "  --tree2 FILE      the second kind of tree from a mesh or .mod\n",
                 static_cast<double>(kDefaultRelief));
    snowsled::PrintReaderLimitUsage(to);
}

// On Taken for the options handled here, *i is left on the option's value, so the caller's own
// increment moves to the next option. A file option given twice keeps the last name.
PartOption TakeUserPartOption(int argc, const char* const* argv, int* i, UserParts* parts) {
    std::string problem;
    const snowsled::LimitOption limit =
        snowsled::TakeReaderLimitOption(argc, argv, i, &parts->limits, &problem);
    // The reader's limits get the first look at the argument; only what they do not claim is
    // compared with the names below.
    if (limit != snowsled::LimitOption::NotMine)
        return limit == snowsled::LimitOption::Taken ? PartOption::Taken : Refuse(problem);
    const std::string option = argv[*i];
    std::string* file = option == "--terrain"     ? &parts->terrain
                        : option == "--heightmap" ? &parts->heightmap
                        : option == "--sled"      ? &parts->sled
                        : option == "--tree1"     ? &parts->tree1
                        : option == "--tree2"     ? &parts->tree2
                                                  : nullptr;
    // Decided before looking for a value, so an option that belongs to another parser is passed
    // over without a complaint about a missing value.
    if (!file && option != "--relief")
        return PartOption::NotMine;
    if (*i + 1 == argc)
        return Refuse(option + " needs a value");
    const char* value = argv[++*i];
    if (file) {
        if (*value == '\0')
            return Refuse(option + " needs a file name");
        *file = value;
    } else {
        char* end = nullptr;
        const float relief = std::strtof(value, &end);
        // An empty value or one without a number leaves end at value, and "12m" leaves it at the
        // m. Text such as "inf", "nan" or the overflowing "1e99" does convert, and is caught by
        // isfinite.
        if (end == value || *end != '\0' || !std::isfinite(relief) || relief < 0.0f)
            return Refuse(std::string("--relief needs a number of 0 or more, got '") + value + "'");
        parts->relief = relief;
        // Kept apart from the number because --relief may come before --heightmap, so whether it
        // applies is only known once all options are read; WriteUserScene checks it then.
        parts->reliefGiven = true;
    }
    // Checked after each option taken, so the clash is found whichever of the two comes first.
    if (!parts->terrain.empty() && !parts->heightmap.empty())
        return Refuse("--terrain and --heightmap both give the terrain; choose one");
    return PartOption::Taken;
}

// Turns one triangle from the terrain file's coordinates back to world ones, with y up. The
// constructor and Find both go through here, so grid and queries share the same coordinates.
TerrainProbe::Flat TerrainProbe::FlatOf(unsigned int n) const {
    Flat f;
    for (int k = 0; k < 3; ++k) {
        const Vertex world = WorldFromTerrain(terrain[n].vertex[k]);
        f.x[k] = world.x;
        f.y[k] = world.y;
        f.z[k] = world.z;
    }
    return f;
}

// The far edge x = maxX divides out to the column count itself, one past the end; the clamp puts
// it in the last column. Row does the same for z.
int TerrainProbe::Column(double x) const {
    return std::clamp(static_cast<int>((x - minX) / cellX), 0, columns - 1);
}

int TerrainProbe::Row(double z) const {
    return std::clamp(static_cast<int>((z - minZ) / cellZ), 0, rows - 1);
}

// Builds a grid index in two passes over the triangles. An empty terrain leaves it unbuilt, which
// is why Find tests for that before touching the grid.
TerrainProbe::TerrainProbe(const std::vector<Triangle>& terrainModel) : terrain(terrainModel) {
    if (terrain.empty())
        return;
    double low[3], high[3];
    for (int a = 0; a < 3; ++a) {
        low[a] = std::numeric_limits<double>::infinity();
        high[a] = -low[a];
    }
    for (unsigned int n = 0; n < terrain.size(); ++n) {
        const Flat f = FlatOf(n);
        for (int k = 0; k < 3; ++k) {
            const double p[3] = {f.x[k], f.y[k], f.z[k]};
            vec::Include(low, high, p);
        }
    }
    const double lowX = low[0], highX = high[0], lowZ = low[2], highZ = high[2];
    minX = static_cast<float>(lowX);
    maxX = static_cast<float>(highX);
    minZ = static_cast<float>(lowZ);
    maxZ = static_cast<float>(highZ);
    // A square grid over the ground plan, a cell for about eight triangles.
    // A triangle is listed under every cell its ground plan's box covers:
    // with cells twice as wide as a grid terrain's triangles that is about
    // two cells a triangle, against four with cells as wide as they are.
    const int side = std::clamp(static_cast<int>(std::sqrt(terrain.size() / 8.0)), 1, 2048);
    // For example, 20000 triangles give sqrt(2500) = 50 cells a side. Fewer than eight would give
    // 0 and are raised to one cell, and the cap of 2048 takes hold from about 33.5 million
    // triangles.
    columns = rows = side;
    // The floor keeps the divisions in Column and Row from being by zero when the terrain has no
    // extent along an axis, as with a single upright wall.
    cellX = std::max(highX - lowX, 1e-9) / columns;
    cellZ = std::max(highZ - lowZ, 1e-9) / rows;
    // Each triangle goes to every cell its ground plan's box covers: counted
    // first, then placed.
    const std::size_t cells = static_cast<std::size_t>(columns) * rows;
    // One entry more than there are cells: cell k's triangles will occupy cellTriangles from
    // cellStart[k] up to, not including, cellStart[k + 1].
    cellStart.assign(cells + 1, 0);
    // Shared by the counting and the placing pass, which must visit exactly the same cells or the
    // slots would not match the counts.
    auto eachCell = [&](const Flat& f, auto&& visit) {
        const int c0 = Column(std::min({f.x[0], f.x[1], f.x[2]}));
        const int c1 = Column(std::max({f.x[0], f.x[1], f.x[2]}));
        const int r0 = Row(std::min({f.z[0], f.z[1], f.z[2]}));
        const int r1 = Row(std::max({f.z[0], f.z[1], f.z[2]}));
        for (int r = r0; r <= r1; ++r)
            for (int c = c0; c <= c1; ++c)
                visit(static_cast<std::size_t>(r) * columns + c);
    };
    for (unsigned int n = 0; n < terrain.size(); ++n)
        eachCell(FlatOf(n), [&](std::size_t k) { ++cellStart[k + 1]; });
    // Counts were stored one place up, so a running sum turns them into starts: counts 2, 0, 3 are
    // held as 0, 2, 0, 3 and become 0, 2, 2, 5.
    for (std::size_t k = 0; k < cells; ++k)
        cellStart[k + 1] += cellStart[k];
    cellTriangles = pages::LargeVector<unsigned int>(cellStart[cells]);
    // A moving copy of the starts, since Find still needs cellStart unchanged. Each cell ends up
    // listing its triangles in ascending order.
    std::vector<std::size_t> next(cellStart.begin(), cellStart.end() - 1);
    for (unsigned int n = 0; n < terrain.size(); ++n)
        eachCell(FlatOf(n), [&](std::size_t k) { cellTriangles[next[k]++] = n; });
}

// Gives the ground height at (x, z), or returns false and leaves *height alone. Each barycentric
// coordinate must reach inset: 0 accepts a triangle's edges, a larger value keeps away from them,
// and above 1/3 no point qualifies. Where triangles overlap seen from above, the first in the
// model wins, not the highest.
bool TerrainProbe::Find(double x, double z, double inset, double* height) const {
    if (terrain.empty() || x < minX || x > maxX || z < minZ || z > maxZ)
        return false;
    // One cell is enough: a triangle holding the point has it within its box, and so was listed
    // under the point's cell.
    const std::size_t cell = static_cast<std::size_t>(Row(z)) * columns + Column(x);
    for (std::size_t k = cellStart[cell]; k < cellStart[cell + 1]; ++k) {
        const Flat f = FlatOf(cellTriangles[k]);
        // Barycentric coordinates of (x, z) in the triangle's ground plan.
        const double det =
            (f.x[1] - f.x[0]) * (f.z[2] - f.z[0]) - (f.x[2] - f.x[0]) * (f.z[1] - f.z[0]);
        if (det == 0.0)
            continue;  // a wall: seen from above it has no inside
        // Dividing by the signed det makes either winding work. With corners (0, 0), (4, 0), (0,
        // 4) and the point (1, 1), det is 16, b1 and b2 are 0.25 and b0 is 0.5; corner heights 0,
        // 2, 4 then give 1.5.
        const double b1 =
            ((x - f.x[0]) * (f.z[2] - f.z[0]) - (f.x[2] - f.x[0]) * (z - f.z[0])) / det;
        const double b2 =
            ((f.x[1] - f.x[0]) * (z - f.z[0]) - (x - f.x[0]) * (f.z[1] - f.z[0])) / det;
        const double b0 = 1.0 - b1 - b2;
        if (b0 >= inset && b1 >= inset && b2 >= inset) {
            *height = b0 * f.y[0] + b1 * f.y[1] + b2 * f.y[2];
            return true;
        }
    }
    return false;
}

// Scatters trees by trial: draw a spot, reject it if it is in the clear zone, lacks ground or is
// too near an earlier tree, and relax the spacing as rejections add up. It may return fewer trees
// than asked for, and none when the terrain is narrower than two edge margins.
SceneLayout MakeLayoutOver(const SceneOptions& options, const TerrainProbe& ground) {
    SceneLayout layout;
    SceneRandom random(options.seed, 3);
    const double lowX = ground.minX + kTreeEdgeMargin, highX = ground.maxX - kTreeEdgeMargin;
    const double lowZ = ground.minZ + kTreeEdgeMargin, highZ = ground.maxZ - kTreeEdgeMargin;
    if (lowX > highX || lowZ > highZ)
        return layout;
    // The foot must lie clear of its triangle's edges, while the four points around it need only
    // some ground. The heights found are not used.
    auto grounded = [&](double x, double z) {
        double height;
        if (!ground.Find(x, z, kTreeEdgeClearance, &height))
            return false;
        for (const double d : {-kTreeFootprint, kTreeFootprint}) {
            if (!ground.Find(x + d, z, 0.0, &height) || !ground.Find(x, z + d, 0.0, &height))
                return false;
        }
        return true;
    };
    std::vector<GroundPosition> placed;
    double spacing = kTreeStartSpacing;
    int failures = 0;
    for (int tries = 0; static_cast<int>(placed.size()) < options.trees && tries < kMaxTries;
         ++tries) {
        // All three draws come before the tests, so each try makes the same calls on the generator
        // whether or not its spot is accepted.
        const float x = static_cast<float>(random.Uniform(lowX, highX));
        const float z = static_cast<float>(random.Uniform(lowZ, highZ));
        const bool pine = random.Unit() < 0.5;
        bool free = !InTreeClearZone(x, z) && grounded(x, z);
        for (size_t k = 0; free && k < placed.size(); ++k) {
            const double dx = placed[k].x - x, dz = placed[k].z - z;
            free = dx * dx + dz * dz >= spacing * spacing;
        }
        if (free) {
            placed.push_back({x, z});
            (pine ? layout.pines : layout.firs).push_back({x, z});
        } else if (++failures == kTreeTriesPerSpacing) {
            // Failures count up across successes in between. Each shrink takes a fifth off, 1 to
            // 0.8 to 0.64, and below 0.1 the spacing drops to 0, where the distance test passes
            // for every spot. Trees already placed stay put.
            failures = 0;
            spacing = spacing < 0.1 ? 0.0 : spacing * 0.8;
        }
    }
    return layout;
}

namespace {

struct GroundSpot {
    double x, z;
};

// Where the program probes under the sled at its start: the four bottom
// corners of its box, then the bottom centre.
std::vector<GroundSpot> SledProbes(const std::vector<Triangle>& sled) {
    // Seeds the box with a real corner, so the sled must have at least one triangle.
    const Vertex first = sled[0].vertex[0];
    float low[3] = {first.x, first.y, first.z}, high[3] = {first.x, first.y, first.z};
    for (const Triangle& t : sled) {
        for (const Vertex& p : t.vertex) {
            vec::Include(low, high, p);
        }
    }
    const float lowX = low[0], highX = high[0], lowZ = low[2], highZ = high[2];
    return {{lowX, lowZ},
            {highX, lowZ},
            {highX, highZ},
            {lowX, highZ},
            {0.5 * (double(lowX) + highX), 0.5 * (double(lowZ) + highZ)}};
}

// Closer than this fraction of a triangle to an edge, the program's probe
// may slip between the two triangles that share it.
constexpr double kEdgeInset = 1e-4;

}  // namespace

// An inset of 0 counts a probe exactly on an edge as over the terrain; SledStartOnATerrainEdge
// picks out those cases separately.
bool TerrainUnderSledStart(const TerrainProbe& ground, const std::vector<Triangle>& sled) {
    if (sled.empty())
        return false;
    double height;
    for (const GroundSpot& p : SledProbes(sled)) {
        if (!ground.Find(p.x, p.z, 0.0, &height))
            return false;
    }
    return true;
}

// A probe on a shared edge has a coordinate of 0, which passes the plain check but not this inset.
// A probe off the terrain also gives true, so the answer means an edge only after
// TerrainUnderSledStart has accepted the same sled, which also rules out an empty one.
bool SledStartOnATerrainEdge(const TerrainProbe& ground, const std::vector<Triangle>& sled) {
    double height;
    for (const GroundSpot& p : SledProbes(sled)) {
        if (!ground.Find(p.x, p.z, kEdgeInset, &height))
            return true;
    }
    return false;
}

// Model files go to the strict reader, and role and limits play no part for them; they matter only
// to the mesh importer.
bool LoadPart(const std::string& path, MeshRole role, const snowsled::ReaderLimits& limits,
              std::vector<Triangle>* triangles, std::string* error) {
    if (IsModelFilePath(path))
        return ReadModelFileStrict(path, triangles, error);
    ImportOptions options;
    options.role = role;
    options.limits = limits;
    return ImportMesh(path, options, triangles, error);
}

namespace {

// Trees over a terrain the user brought (in `file`), which must lie under the
// sled's start; notes on stderr what the program may trip over.
bool LayOutOverUserTerrain(const SceneOptions& options, const std::string& file,
                           const SceneContent& content, SceneLayout* layout, std::string* error) {
    const TerrainProbe ground(content.terrain);
    if (!TerrainUnderSledStart(ground, content.sled)) {
        *error =
            "the terrain does not lie under the sled at its start (the sled starts at the "
            "origin; centre the terrain there)";
        return false;
    }
    if (SledStartOnATerrainEdge(ground, content.sled))
        std::fprintf(stderr,
                     "snowscene: %s: note: a probe under the sled's start runs along an edge "
                     "of the terrain's triangles, where the program may not find the ground; "
                     "move the mesh a little if the sled is reported off the terrain\n",
                     file.c_str());
    *layout = MakeLayoutOver(options, ground);
    // Too few trees is only worth a note: the scene is still written with those that found room.
    const int placed = static_cast<int>(layout->Trees());
    if (placed < options.trees)
        std::fprintf(stderr, "snowscene: %s: room for %d of the %d trees only\n", file.c_str(),
                     placed, options.trees);
    return true;
}

}  // namespace

int WriteUserScene(const std::string& directory, const SceneOptions& options,
                   const UserParts& parts, SceneSummary* summary) {
    const std::string problem = SceneOptionsProblem(options);
    if (!problem.empty()) {
        std::fprintf(stderr, "snowscene: refusing to write the scene: %s\n", problem.c_str());
        return kRefused;
    }
    if (parts.reliefGiven && parts.heightmap.empty()) {
        std::fprintf(stderr, "snowscene: --relief applies only to a --heightmap terrain\n");
        return kRefused;
    }
    std::string error;
    // Reads error at the time of the call, so whatever failed must have filled it in first.
    auto refuse = [&](const std::string& file) {
        std::fprintf(stderr, "snowscene: %s: %s\n", file.c_str(), error.c_str());
        return kRefused;
    };

    // Every part is read here, before the layout and the model writer start
    // threads of their own: the mesh reader runs in a fork of this process,
    // which holds only this thread.
    SceneContent content;
    content.seed = options.seed;
    std::string terrain;
    if (!parts.heightmap.empty()) {
        HeightImage image;
        if (!ReadHeightImage(parts.heightmap, &image, &error))
            return refuse(parts.heightmap);
        content.terrain = MakeHeightmapTerrain(image, options.halfSize, parts.relief);
        terrain = TerrainSize(options) + " from a " + std::to_string(image.width) + " x " +
                  std::to_string(image.height) + " heightmap";
    } else if (!parts.terrain.empty()) {
        if (!LoadPart(parts.terrain, MeshRole::Terrain, parts.limits, &content.terrain, &error))
            return refuse(parts.terrain);
        terrain = "from " + parts.terrain;
    } else {
        content.terrain = MakeTerrain(options);
        terrain = GeneratedTerrainWords(options);
    }
    // Each row ties a file option to its role, its destination and the generator that stands in
    // when no file was named. The first file that fails to load ends the run.
    const struct {
        const std::string& file;
        MeshRole role;
        std::vector<Triangle>* triangles;
        std::vector<Triangle> (*make)();
    } pieces[] = {{parts.sled, MeshRole::Sled, &content.sled, MakeSled},
                  {parts.tree1, MeshRole::Scenery, &content.pine, MakePine},
                  {parts.tree2, MeshRole::Scenery, &content.fir, MakeFir}};
    for (const auto& piece : pieces) {
        if (piece.file.empty())
            *piece.triangles = piece.make();
        else if (!LoadPart(piece.file, piece.role, parts.limits, piece.triangles, &error))
            return refuse(piece.file);
    }

    int status;
    // The generated terrain was shaped by MakeTerrain around MakeCourse(options), its kicker and
    // run-out included, so the course must be made from the same options to fit the ground. Over a
    // brought terrain no course is set.
    if (parts.heightmap.empty() && parts.terrain.empty()) {
        // The generated hillside, and its course.
        content.layout = MakeLayout(options);
        if (options.course) {
            content.course = MakeCourse(options);
        }
        status = WriteSceneFolder(directory, content);
    } else {
        const std::string& file = parts.heightmap.empty() ? parts.terrain : parts.heightmap;
        // The layout is left to this callback, which captures content by reference and so sees the
        // terrain and sled loaded above.
        status = WriteSceneFolder(directory, content, [&](SceneLayout* layout) {
            return LayOutOverUserTerrain(options, file, content, layout, &error);
        });
        if (status == kRefused)
            return refuse(file);
    }
    // A caller that wants no summary passes null. The tree count is taken only now because over a
    // brought terrain the layout does not exist before the write.
    if (status == 0 && summary != nullptr) {
        *summary = SceneSummary{terrain, content.terrain.size(), content.layout.Trees()};
    }
    return status;
}
