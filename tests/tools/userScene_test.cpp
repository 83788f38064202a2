// Scenes from the user's own parts: terrain from PNG heightmaps written at
// test time through libpng, meshes from hand-written OBJ files, the whole
// scene assembled in the engine the way the program does it, and failures
// that leave an earlier scene whole.
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "app/layout.h"
#include "assets/Model.h"
#include "math/Matrix.h"
#include "scene/sceneGraph.h"
#include "scenegen/heightmap.h"
#include "scenegen/userParts.h"
#include "support/capture.h"

namespace fs = std::filesystem;

namespace {

class Folder {
  public:
    explicit Folder(const std::string& name)
        : path(fs::path(testing::TempDir()) / ("user_" + std::to_string(getpid()) + "_" + name)) {
        fs::remove_all(path);
        fs::create_directories(path);
    }
    ~Folder() { fs::remove_all(path); }
    std::string operator/(const std::string& name) const { return (path / name).string(); }
    const fs::path& Path() const { return path; }

  private:
    fs::path path;
};

void WriteText(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

std::string Bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Writes a PNG through libpng's simplified writer; `format` is a
// PNG_FORMAT_* value, `pixels` its samples (bytes or 16-bit words).
template <typename Sample>
void WritePng(const std::string& path, int width, int height, png_uint_32 format,
              const std::vector<Sample>& pixels) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = width;
    image.height = height;
    image.format = format;
    ASSERT_TRUE(png_image_write_to_file(&image, path.c_str(), 0, pixels.data(), 0, nullptr))
        << image.message;
}

HeightImage Read(const std::string& path) {
    HeightImage image;
    std::string error;
    EXPECT_TRUE(ReadHeightImage(path, &image, &error)) << error;
    return image;
}

TEST(Heightmap, GreyLevelsOfEveryDepthColourByLuminanceAndAlphaOverBlack) {
    Folder folder("levels");
    WritePng(folder / "grey8.png", 3, 2, PNG_FORMAT_GRAY,
             std::vector<png_byte>{0, 51, 255, 102, 204, 153});
    WritePng(folder / "grey16.png", 3, 2, PNG_FORMAT_LINEAR_Y,
             std::vector<png_uint_16>{0, 1, 65535, 32768, 100, 65534});
    // Pure grey colours keep their level; red counts by its luminance.
    WritePng(folder / "rgb.png", 2, 2, PNG_FORMAT_RGB,
             std::vector<png_byte>{0, 0, 0, 255, 255, 255, 102, 102, 102, 255, 0, 0});

    // Transparent pixels are composed over black.
    WritePng(folder / "alpha.png", 2, 2, PNG_FORMAT_GA,
             std::vector<png_byte>{200, 0, 100, 255, 255, 255, 40, 255});

    const HeightImage alpha = Read(folder / "alpha.png");
    EXPECT_FLOAT_EQ(0.0f, alpha.levels[0]);
    EXPECT_FLOAT_EQ(100.0f / 255, alpha.levels[1]);
    EXPECT_FLOAT_EQ(1.0f, alpha.levels[2]);

    const HeightImage grey8 = Read(folder / "grey8.png");
    ASSERT_EQ(3, grey8.width);
    ASSERT_EQ(2, grey8.height);
    const float levels8[] = {0, 0.2f, 1, 0.4f, 0.8f, 0.6f};
    for (int k = 0; k < 6; ++k)
        EXPECT_FLOAT_EQ(levels8[k], grey8.levels[k]) << k;

    // Sixteen bits keep every step.
    const HeightImage grey16 = Read(folder / "grey16.png");
    const float levels16[] = {0, 1, 65535, 32768, 100, 65534};
    for (int k = 0; k < 6; ++k)
        EXPECT_FLOAT_EQ(levels16[k] / 65535.0f, grey16.levels[k]) << k;

    const HeightImage rgb = Read(folder / "rgb.png");
    EXPECT_FLOAT_EQ(0.0f, rgb.levels[0]);
    EXPECT_FLOAT_EQ(1.0f, rgb.levels[1]);
    EXPECT_NEAR(0.4f, rgb.levels[2], 1.0f / 255);
    // sRGB red's luminance is 0.2126 of white in linear light, about 127
    // of 255 once encoded again.
    EXPECT_NEAR(127.0f / 255, rgb.levels[3], 3.0f / 255);
}

TEST(Heightmap, OneVertexPerPixelTwoTrianglesPerCellAndSlopeNormals) {
    // 6 x 4 pixels; the level rises by 0.2 a column and is the same down
    // each column: a plane rising along +x. Five and three cells: no grid
    // line runs through the origin.
    std::vector<float> levels;
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 6; ++i)
            levels.push_back(0.2f * i);
    const HeightImage image{6, 4, levels};
    const float half = 12.0f, relief = 8.0f;
    const std::vector<Triangle> terrain = MakeHeightmapTerrain(image, half, relief);
    ASSERT_EQ(2u * 5 * 3, terrain.size());

    // World height 8 * 0.2 per column of 4.8 units: slope 1/3 along x.
    const double slope = relief * 0.2 / (2 * half / 5);
    const double length = std::sqrt(slope * slope + 1);
    for (const Triangle& t : terrain) {
        for (int k = 0; k < 3; ++k) {
            // Model (x, y, z) stands up as world (x, -z, y).
            const float x = t.vertex[k].x, z = t.vertex[k].y, y = -t.vertex[k].z;
            EXPECT_GE(x, -half);
            EXPECT_LE(x, half);
            EXPECT_GE(z, -half);
            EXPECT_LE(z, half);
            EXPECT_NEAR(slope * (x + half), y, 1e-5);
            EXPECT_NEAR(-slope / length, t.normal[k].x, 1e-6);
            EXPECT_NEAR(0.0, t.normal[k].y, 1e-6);
            EXPECT_NEAR(-1.0 / length, t.normal[k].z, 1e-6);
        }
        // Wound counter-clockwise from above once stood up: the winding's
        // front, (p1 - p0) x (p2 - p0), faces up like the normals.
        const Vertex front = CrossProduct(SubtractVertices(t.vertex[1], t.vertex[0]),
                                          SubtractVertices(t.vertex[2], t.vertex[0]));
        EXPECT_LT(front.z, 0.0f);
    }
    // The corners reach the edges exactly; the top row lies at -z.
    EXPECT_FLOAT_EQ(-half, terrain[0].vertex[0].x);
    EXPECT_FLOAT_EQ(-half, terrain[0].vertex[0].y);
    EXPECT_FLOAT_EQ(half, terrain.back().vertex[1].x);
    EXPECT_FLOAT_EQ(half, terrain.back().vertex[1].y);
    EXPECT_NEAR(slope * 5.0, HeightmapSurface(image, half, relief, -7.0f, 3.0f), 1e-5);
}

// Pixel by pixel against the PNG the test writes, not against the
// generator's own surface function: each pixel becomes the terrain corner
// at its place on the grid, its height its 16-bit level times the relief.
// The top row lies at -z, the left column at -x; a picture read upside down
// or mirrored puts the wrong level at these corners.
TEST(Heightmap, EachPixelIsTheCornerAtItsPlaceWithItsOwnHeight) {
    Folder folder("pixels");
    const int w = 7, h = 5;
    std::vector<png_uint_16> pixels;
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i)
            pixels.push_back(static_cast<png_uint_16>(9000 * j + 1300 * i + 7 * (i * j % 3)));
    WritePng(folder / "slopes.png", w, h, PNG_FORMAT_LINEAR_Y, pixels);
    const float half = 30.0f, relief = 12.0f;
    const std::vector<Triangle> terrain =
        MakeHeightmapTerrain(Read(folder / "slopes.png"), half, relief);
    ASSERT_EQ(2u * (w - 1) * (h - 1), terrain.size());

    // The corner nearest to where pixel (i, j) belongs on an even grid over
    // +-half (a middle line may sit a hundredth of a cell off it).
    auto cornerAt = [&](int i, int j) {
        const float x = -half + 2 * half * i / (w - 1), z = -half + 2 * half * j / (h - 1);
        Vertex best = terrain[0].vertex[0];
        for (const Triangle& t : terrain)
            for (const Vertex& p : t.vertex)
                if (std::hypot(p.x - x, p.y - z) < std::hypot(best.x - x, best.y - z))
                    best = p;
        EXPECT_NEAR(x, best.x, 0.05f * half / (w - 1)) << i << ", " << j;
        EXPECT_NEAR(z, best.y, 0.05f * half / (h - 1)) << i << ", " << j;
        return best;
    };
    const struct {
        int i, j;
    } samples[] = {{0, 0}, {w - 1, 0}, {0, h - 1}, {w - 1, h - 1}, {2, 1}, {5, 3}, {1, 4}};
    for (const auto& p : samples) {
        SCOPED_TRACE(std::to_string(p.i) + ", " + std::to_string(p.j));
        const double level = pixels[static_cast<size_t>(p.j) * w + p.i] / 65535.0;
        // Model (x, y, z) stands up as world (x, -z, y): the height is -z.
        EXPECT_NEAR(level * relief, -cornerAt(p.i, p.j).z, 1e-5 * relief);
    }
}

// What ImageMagick reads at a pixel of a PNG, as a 16-bit sample.
long ImageMagickSample(const std::string& png, int i, int j) {
    const std::string command = "convert '" + png + "' -format '%[fx:round(p{" + std::to_string(i) +
                                "," + std::to_string(j) + "}.r*65535)]' info:";
    std::FILE* pipe = popen(command.c_str(), "r");
    long sample = -1;
    if (pipe == nullptr || std::fscanf(pipe, "%ld", &sample) != 1)
        ADD_FAILURE() << command;
    if (pipe != nullptr)
        pclose(pipe);
    return sample;
}

// A 16-bit heightmap as image tools write it, with the gamma they declare
// (ImageMagick writes 1/2.2): its levels are the samples ImageMagick reads
// back at each pixel, not light with that gamma taken out.
TEST(Heightmap, SixteenBitLevelsAreTheSamplesImageMagickReads) {
    ASSERT_EQ(0, std::system("command -v convert >/dev/null 2>&1"))
        << "ImageMagick's convert is not installed (scripts/deps.sh test)";
    Folder folder("magick16");
    const int w = 9, h = 6;
    std::string pgm = "P2 " + std::to_string(w) + " " + std::to_string(h) + " 65535\n";
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i)
            pgm += std::to_string(11000 * j + 613 * i + 1) + (i + 1 < w ? " " : "\n");
    WriteText(folder / "ramp.pgm", pgm);
    const std::string png = folder / "ramp.png";
    ASSERT_EQ(0, std::system(("convert '" + folder / "ramp.pgm" + "' -depth 16 " +
                              "-define png:color-type=0 '" + png + "'")
                                 .c_str()));
    ASSERT_NE(std::string::npos, Bytes(png).find("gAMA")) << "the file declares no gamma";

    const HeightImage image = Read(png);
    ASSERT_EQ(w, image.width);
    ASSERT_EQ(h, image.height);
    const struct {
        int i, j;
    } pixels[] = {{0, 0}, {1, 0}, {w - 1, 0}, {3, 2}, {0, h - 1}, {w - 1, h - 1}};
    for (const auto& p : pixels) {
        SCOPED_TRACE(std::to_string(p.i) + ", " + std::to_string(p.j));
        const long expected = ImageMagickSample(png, p.i, p.j);
        EXPECT_EQ(11000 * p.j + 613 * p.i + 1, expected);  // ImageMagick kept the samples
        EXPECT_FLOAT_EQ(static_cast<float>(expected) / 65535.0f,
                        image.levels[static_cast<size_t>(p.j) * w + p.i]);
    }
}

TEST(Heightmap, RefusesWhatIsNoUsableImageWithTheReason) {
    Folder folder("bad");
    WritePng(folder / "good.png", 4, 4, PNG_FORMAT_GRAY, std::vector<png_byte>(16, 7));
    const std::string good = Bytes(folder / "good.png");
    WriteText(folder / "cut.png", good.substr(0, good.size() / 2));
    WriteText(folder / "words.png", "not a picture");
    WriteText(folder / "empty.png", "");
    WritePng(folder / "line.png", 1, 9, PNG_FORMAT_GRAY, std::vector<png_byte>(9, 7));
    const struct {
        const char* file;
        const char* reason;
    } cases[] = {{"missing.png", "No such file"},
                 {"cut.png", ""},
                 {"words.png", "Not a PNG"},
                 {"empty.png", ""},
                 {"line.png", "1 x 9 pixels"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        HeightImage image;
        std::string error;
        EXPECT_FALSE(ReadHeightImage(folder / c.file, &image, &error));
        EXPECT_FALSE(error.empty());
        EXPECT_NE(std::string::npos, error.find(c.reason)) << error;
    }
}

// A ramp rising towards +z by 4 levels of 255 per row, 64 pixels square:
// a plane, so the height under any point is exact.
void WriteRamp(const std::string& path) {
    std::vector<png_byte> pixels;
    for (int j = 0; j < 64; ++j)
        for (int i = 0; i < 64; ++i)
            pixels.push_back(static_cast<png_byte>(4 * j));
    WritePng(path, 64, 64, PNG_FORMAT_GRAY, pixels);
}

const char* const kBlockObj =
    "v -1 5 -2\nv 1 5 -2\nv 1 5.5 -2\nv -1 5.5 -2\nv -1 5 2\nv 1 5 2\nv 1 5.5 2\nv -1 5.5 2\n"
    "f 1 4 3 2\nf 5 6 7 8\nf 1 2 6 5\nf 4 8 7 3\nf 1 5 8 4\nf 2 3 7 6\n";

// The written scene in the engine: terrain turned, sled placed, as the
// program's start-up does it.
struct Assembled {
    explicit Assembled(const fs::path& folder)
        : terrain(Load(folder / "terrain.mod")), sled(Load(folder / "dolphin.mod")) {
        output = CaptureStdout([&] {
            graph.AddTerrain(terrain.get());
            float turn[4][4];
            CreateRotateXMatrix(90.0f, turn);
            graph.MoveTerrain(turn);
            graph.AddSled(sled.get());
        });
    }
    static std::unique_ptr<Model> Load(const fs::path& path) {
        return std::make_unique<Model>(path.string().c_str(), 0, 0, true, false, true);
    }
    std::unique_ptr<Model> terrain, sled;
    SceneGraph graph;
    std::string output;
};

// The trees' ground positions, read by the program's own layout reader.
std::vector<GroundPosition> ReadLayoutPoints(const std::string& path) {
    std::vector<GroundPosition> points;
    std::FILE* in = std::fopen(path.c_str(), "r");
    if (in == nullptr) {
        ADD_FAILURE() << "cannot open " << path;
        return points;
    }
    const Layout layout = ReadLayout(in, path.c_str());
    std::fclose(in);
    for (const SceneryKind& kind : layout.kinds) {
        points.insert(points.end(), kind.positions.begin(), kind.positions.end());
    }
    return points;
}

TEST(Heightmap, TheSledStartsInsideACellWhereAGridLineWouldCrossTheOrigin) {
    // 65 pixels: 64 cells a side, so the middle lines would meet at the
    // origin, where the program's probe can slip between the triangles.
    Folder folder("odd");
    std::vector<png_byte> pixels;
    for (int j = 0; j < 65; ++j)
        for (int i = 0; i < 65; ++i)
            pixels.push_back(static_cast<png_byte>(3 * j + (i % 7)));
    WritePng(folder / "odd.png", 65, 65, PNG_FORMAT_GRAY, pixels);
    UserParts parts;
    parts.heightmap = folder / "odd.png";
    SceneOptions options;
    options.halfSize = 20.0f;
    options.trees = 0;
    ASSERT_EQ(0, WriteUserScene(folder / "scene", options, parts));

    HeightImage image;
    std::string error;
    ASSERT_TRUE(ReadHeightImage(parts.heightmap, &image, &error));
    const std::vector<Triangle> terrain = MakeHeightmapTerrain(image, 20.0f, kDefaultRelief);
    for (const Triangle& t : terrain) {
        for (const Vertex& p : t.vertex) {
            EXPECT_NE(0.0f, p.x);
            EXPECT_NE(0.0f, p.y);  // world z
            // Every corner is where the surface function puts it.
            EXPECT_NEAR(-p.z, HeightmapSurface(image, 20.0f, kDefaultRelief, p.x, p.y), 1e-4);
        }
    }

    // The sled is placed at its start and rides down the middle line.
    Assembled scene(folder.Path() / "scene");
    const std::string ride = CaptureStdout([&] {
        for (int step = 0; step < 50; ++step) {
            float forward[4][4];
            CreateTranslateMatrix(0.0f, 0.0f, -0.1f, forward);
            scene.graph.MoveSled(forward);
        }
    });
    EXPECT_EQ(std::string::npos, (scene.output + ride).find("Error")) << scene.output << ride;
    EXPECT_NEAR(-5.0f, scene.graph.GetSledCenter().z, 0.2f);
}

TEST(UserScene, TheSledRestsOnTheHeightmapAndEveryTreeStandsOnIt) {
    Folder folder("ride");
    WriteRamp(folder / "ramp.png");
    WriteText(folder / "block.obj", kBlockObj);
    UserParts parts;
    parts.heightmap = folder / "ramp.png";
    parts.sled = folder / "block.obj";
    parts.tree1 = folder / "block.obj";
    SceneOptions options;
    options.halfSize = 20.0f;
    options.trees = 40;
    ASSERT_EQ(0, WriteUserScene(folder / "scene", options, parts));

    Assembled scene(folder.Path() / "scene");
    EXPECT_EQ(std::string::npos, scene.output.find("Error")) << scene.output;
    HeightImage image;
    std::string error;
    ASSERT_TRUE(ReadHeightImage(parts.heightmap, &image, &error));
    // The block sled, 0.5 high, imported standing on y = 0: its bottom
    // centre rests on the surface, tilted to the slope about X.
    const double slope = 10.0 * 4 / 255 * 63 / 40;
    const double tilt = std::atan(0.7 * -2 * slope);
    const Vertex centre = scene.graph.GetSledCenter();
    EXPECT_NEAR(HeightmapSurface(image, 20.0f, kDefaultRelief, 0, 0) + 0.25 * std::cos(tilt),
                centre.y, 1e-4);
    EXPECT_NEAR(0.25 * std::sin(tilt), centre.z, 1e-4);
    EXPECT_NEAR(0.0, centre.x, 1e-5);

    // Every tree's probe finds the surface the image gives under it, and
    // the tree's base (0.75 below its origin) meets it.
    const std::vector<GroundPosition> trees = ReadLayoutPoints(folder / "scene/map_layout.map");
    EXPECT_EQ(40u, trees.size());
    for (const GroundPosition& p : trees) {
        const float distance = scene.graph.GetDistanceToTerrain(NewVertex(p.x, 0.0f, p.z));
        EXPECT_NEAR(-HeightmapSurface(image, 20.0f, kDefaultRelief, p.x, p.z), distance, 1e-4)
            << p.x << ", " << p.z;
    }
}

TEST(UserScene, TreesStandOnlyWhereTheTerrainLiesUnderThem) {
    Folder folder("hole");
    // A 40 x 40 ground of 4 x 4 quads with the quad from (10, 10) to
    // (20, 20) left out.
    std::string obj;
    for (int j = 0; j <= 4; ++j)
        for (int i = 0; i <= 4; ++i)
            obj +=
                "v " + std::to_string(-20 + 10 * i) + " 0 " + std::to_string(-20 + 10 * j) + "\n";
    for (int j = 0; j < 4; ++j) {
        for (int i = 0; i < 4; ++i) {
            if (i == 3 && j == 3)
                continue;
            const int a = j * 5 + i + 1;
            obj += "f " + std::to_string(a) + " " + std::to_string(a + 5) + " " +
                   std::to_string(a + 6) + " " + std::to_string(a + 1) + "\n";
        }
    }
    WriteText(folder / "ground.obj", obj);
    UserParts parts;
    parts.terrain = folder / "ground.obj";
    SceneOptions options;
    options.trees = 120;
    ASSERT_EQ(0, WriteUserScene(folder / "scene", options, parts));
    const std::vector<GroundPosition> trees = ReadLayoutPoints(folder / "scene/map_layout.map");
    EXPECT_EQ(120u, trees.size());
    for (const GroundPosition& p : trees) {
        EXPECT_FALSE(p.x > 9.0f && p.z > 9.0f) << p.x << ", " << p.z;
        EXPECT_LE(std::fabs(p.x), 17.0f);
        EXPECT_LE(std::fabs(p.z), 17.0f);
        EXPECT_FALSE(InTreeClearZone(p.x, p.z)) << p.x << ", " << p.z;
    }
    Assembled scene(folder.Path() / "scene");
    EXPECT_EQ(std::string::npos, scene.output.find("Error")) << scene.output;
}

TEST(UserScene, AStartOnAnEdgeOfTheTerrainIsPointedOut) {
    Folder folder("edge");
    const struct {
        float middleX, middleZ;  // the inner lines of a two-by-two grid over +-20
        bool noted;
    } cases[] = {{0.0f, 0.0f, true}, {3.0f, 5.0f, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.noted);
        const float xs[] = {-20.0f, c.middleX, 20.0f}, zs[] = {-20.0f, c.middleZ, 20.0f};
        std::string obj;
        for (float z : zs)
            for (float x : xs)
                obj += "v " + std::to_string(x) + " 0 " + std::to_string(z) + "\n";
        obj += "f 1 4 5 2\nf 2 5 6 3\nf 4 7 8 5\nf 5 8 9 6\n";
        WriteText(folder / "grid.obj", obj);
        UserParts parts;
        parts.terrain = folder / "grid.obj";
        SceneOptions options;
        options.trees = 0;
        int status = -1;
        const std::string said =
            CaptureStderr([&] { status = WriteUserScene(folder / "scene", options, parts); });
        EXPECT_EQ(0, status) << said;
        EXPECT_EQ(c.noted, said.find("runs along an edge") != std::string::npos) << said;
    }
}

TEST(UserScene, ARefusedPartLeavesTheEarlierSceneWhole) {
    Folder folder("keep");
    ASSERT_EQ(0, WriteUserScene(folder / "scene", SceneOptions(), UserParts()));
    WriteText(folder / "scene/notes.txt", "mine");
    std::vector<std::string> before;
    for (const char* file : {"terrain.mod", "dolphin.mod", "map_layout.map", "notes.txt"})
        before.push_back(Bytes((folder.Path() / "scene" / file).string()));

    WriteText(folder / "garbage.obj", "no mesh here\n");
    WriteText(folder / "far.obj", "v 100 0 100\nv 110 0 100\nv 110 0 110\nf 1 2 3\n");
    WriteRamp(folder / "ramp.png");
    const struct {
        const char* option;
        std::string file;
        const char* reason;
    } cases[] = {
        {"--sled", folder / "garbage.obj", "garbage.obj: "},
        {"--tree2", folder / "missing.stl", "missing.stl: No such file"},
        {"--heightmap", folder / "garbage.obj", "garbage.obj: Not a PNG"},
        {"--terrain", folder / "ramp.png", "ramp.png: No suitable reader"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.option);
        const std::string out = folder / "scene";
        const char* argv[] = {"snowscene", "--out", out.c_str(), c.option, c.file.c_str()};
        int status = 0;
        const std::string message = CaptureStderr([&] { status = RunSnowScene(5, argv); });
        EXPECT_EQ(2, status);
        EXPECT_NE(std::string::npos, message.find(c.reason)) << message;
        EXPECT_EQ(1, std::count(message.begin(), message.end(), '\n')) << message;
    }
    // A terrain that lies away from the sled's start is refused too.
    std::string message = CaptureStderr([&] {
        UserParts far;
        far.terrain = folder / "far.obj";
        // Centred, the small triangle no longer lies far away: its corner
        // (the sled box's corner probe) misses it.
        EXPECT_EQ(2, WriteUserScene(folder / "scene", SceneOptions(), far));
    });
    EXPECT_NE(std::string::npos, message.find("does not lie under the sled")) << message;

    int k = 0;
    for (const char* file : {"terrain.mod", "dolphin.mod", "map_layout.map", "notes.txt"})
        EXPECT_EQ(before[k++], Bytes((folder.Path() / "scene" / file).string())) << file;
    // Nothing is left beside the scene.
    int entries = 0;
    for (const auto& entry : fs::directory_iterator(folder.Path()))
        entries += entry.path().filename().string()[0] == '.';
    EXPECT_EQ(0, entries);

    // A new scene replaces the scene's files and keeps the user's own.
    ASSERT_EQ(0, WriteUserScene(folder / "scene", SceneOptions(), [&] {
                  UserParts p;
                  p.heightmap = folder / "ramp.png";
                  return p;
              }()));
    EXPECT_NE(before[0], Bytes(folder / "scene/terrain.mod"));
    EXPECT_EQ("mine", Bytes(folder / "scene/notes.txt"));
}

// The generator's closing line says what it made: the terrain's size and
// source (cells, the heightmap's pixels, the mesh file), the terrain
// triangles written and the trees placed, which may be fewer than asked.
TEST(UserScene, TheClosingLineSaysWhatWasWritten) {
    Folder folder("said");
    WriteRamp(folder / "ramp.png");
    // A ground too small for more than a few trees 3 units in from its edge.
    WriteText(folder / "small.obj",
              "v -4.5 0 -4.5\nv 4.5 0 -4.5\nv 4.5 0 4.5\nv -4.5 0 4.5\nf 1 4 3 2\n");
    const std::string out = folder / "scene";
    const struct {
        std::vector<std::string> args;
        std::string said;
    } cases[] = {
        {{"--cells", "31", "--trees", "12"},
         "(seed 1, terrain 120 x 120 in 31 x 31 cells, 1922 terrain triangles, 12 trees)"},
        {{"--heightmap", folder / "ramp.png", "--size", "20", "--trees", "7", "--seed", "4"},
         "(seed 4, terrain 40 x 40 from a 64 x 64 heightmap, 7938 terrain triangles, 7 trees)"},
        {{"--terrain", folder / "small.obj", "--size", "10", "--trees", "50"},
         "(seed 1, terrain from " + folder / "small.obj" + ", 2 terrain triangles, 0 trees)"},
    };
    for (const auto& c : cases) {
        std::vector<const char*> argv = {"snowscene", "--out", out.c_str()};
        for (const std::string& a : c.args)
            argv.push_back(a.c_str());
        int status = -1;
        std::string said;
        CaptureStderr([&] {
            said = CaptureStdout(
                [&] { status = RunSnowScene(static_cast<int>(argv.size()), argv.data()); });
        });
        EXPECT_EQ(0, status);
        EXPECT_EQ("snowscene: wrote the scene to " + out + " " + c.said + "\n", said);
    }
}

TEST(UserScene, ConflictingOrIncompleteOptionsAreRefused) {
    const struct {
        std::vector<const char*> args;
        const char* reason;
    } cases[] = {
        {{"--terrain", "a.obj", "--heightmap", "b.png"}, "choose one"},
        {{"--relief", "-1"}, "--relief needs a number"},
        {{"--relief", "5"}, "only to a --heightmap"},
        {{"--sled"}, "--sled needs a value"},
        {{"--tree1", ""}, "needs a file name"},
    };
    for (const auto& c : cases) {
        std::vector<const char*> argv = {"snowscene", "--out", "/nonexistent/never"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        int status = 0;
        const std::string message = CaptureStderr(
            [&] { status = RunSnowScene(static_cast<int>(argv.size()), argv.data()); });
        EXPECT_EQ(2, status) << c.reason;
        EXPECT_NE(std::string::npos, message.find(c.reason)) << message;
    }
}

}  // namespace
