// Meshes of the common formats through the importer: files written at test
// time, by hand (OBJ) or by assimp's own exporter (STL, PLY, glTF,
// COLLADA), read back with their counts, bounds, normals and placement.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <assimp/Exporter.hpp>
#include <assimp/Importer.hpp>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "import/meshImport.h"

namespace fs = std::filesystem;

namespace {

class Folder {
  public:
    Folder() : path(fs::path(testing::TempDir()) / ("import_" + std::to_string(getpid()))) {
        fs::create_directories(path);
    }
    ~Folder() { fs::remove_all(path); }
    std::string operator/(const std::string& name) const { return (path / name).string(); }

  private:
    fs::path path;
};

void WriteText(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// A box 4 wide (x), 2 high (y) and 6 deep (z) from (1, 2, 3) to (5, 4, 9),
// six quads wound outwards, no normals: twelve triangles once cut.
const char* const kBoxObj =
    "# a box\n"
    "v 1 2 3\nv 5 2 3\nv 5 4 3\nv 1 4 3\nv 1 2 9\nv 5 2 9\nv 5 4 9\nv 1 4 9\n"
    "f 1 4 3 2\nf 5 6 7 8\nf 1 2 6 5\nf 4 8 7 3\nf 1 5 8 4\nf 2 3 7 6\n";

struct Bounds {
    Vertex low{1e30f, 1e30f, 1e30f}, high{-1e30f, -1e30f, -1e30f};
};

Bounds BoundsOf(const std::vector<Triangle>& triangles) {
    Bounds b;
    for (const Triangle& t : triangles) {
        for (const Vertex& p : t.vertex) {
            b.low =
                NewVertex(std::min(b.low.x, p.x), std::min(b.low.y, p.y), std::min(b.low.z, p.z));
            b.high = NewVertex(std::max(b.high.x, p.x), std::max(b.high.y, p.y),
                               std::max(b.high.z, p.z));
        }
    }
    return b;
}

void ExpectBounds(const std::vector<Triangle>& triangles, Vertex low, Vertex high) {
    const Bounds b = BoundsOf(triangles);
    EXPECT_NEAR(low.x, b.low.x, 1e-5f);
    EXPECT_NEAR(low.y, b.low.y, 1e-5f);
    EXPECT_NEAR(low.z, b.low.z, 1e-5f);
    EXPECT_NEAR(high.x, b.high.x, 1e-5f);
    EXPECT_NEAR(high.y, b.high.y, 1e-5f);
    EXPECT_NEAR(high.z, b.high.z, 1e-5f);
}

// Every corner normal of a convex, centred solid is of unit length and
// points away from the centre of the face it belongs to... from the solid's
// centre, which lies inside.
void ExpectOutwardUnitNormals(const std::vector<Triangle>& triangles, Vertex centre) {
    for (const Triangle& t : triangles) {
        const Vertex mid = TriangleCentroid(t);
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(1.0f, VectorLength(t.normal[k]), 1e-4f);
            EXPECT_GT(CalculateDotProduct(t.normal[k], SubtractVertices(mid, centre)), 0.0f);
        }
    }
}

// Reads the hand-written box with assimp, with flat normals, and writes it
// again in a format of its exporter, optionally under a transform of the
// root node and one of the node below it, which holds the mesh. (A glTF
// file without normals gets normals from assimp's glTF reader itself, flat
// and not always outwards, so the files here carry their own.)
std::string Export(const Folder& folder, const std::string& formatId, const std::string& name,
                   const aiMatrix4x4* root = nullptr, const aiMatrix4x4* child = nullptr) {
    const std::string obj = folder / "source.obj";
    WriteText(obj, kBoxObj);
    Assimp::Importer importer;
    const aiScene* scene = importer.ReadFile(obj, aiProcess_GenNormals);
    EXPECT_NE(nullptr, scene) << importer.GetErrorString();
    std::unique_ptr<aiScene> owned(importer.GetOrphanedScene());
    if (root)
        owned->mRootNode->mTransformation = *root * owned->mRootNode->mTransformation;
    if (child) {
        EXPECT_EQ(1u, owned->mRootNode->mNumChildren);
        aiNode* holder = owned->mRootNode->mChildren[0];
        holder->mTransformation = *child * holder->mTransformation;
    }
    Assimp::Exporter exporter;
    const std::string path = folder / name;
    EXPECT_EQ(AI_SUCCESS, exporter.Export(owned.get(), formatId, path))
        << exporter.GetErrorString();
    return path;
}

std::vector<Triangle> Import(const std::string& path, MeshRole role = MeshRole::Sled,
                             bool zUp = false) {
    ImportOptions options;
    options.role = role;
    options.zUp = zUp;
    std::vector<Triangle> triangles;
    std::string error;
    EXPECT_TRUE(ImportMesh(path, options, &triangles, &error)) << path << ": " << error;
    return triangles;
}

TEST(ImportMesh, EveryFormatGivesTheBoxCutIntoTwelveTrianglesWithOutwardNormals) {
    Folder folder;
    const struct {
        const char* format;  // assimp's exporter id; "" for the hand-written OBJ
        const char* file;
    } cases[] = {{"", "box.obj"},     {"stl", "box.stl"},    {"stlb", "box_binary.stl"},
                 {"ply", "box.ply"},  {"plyb", "box_b.ply"}, {"gltf2", "box.gltf"},
                 {"glb2", "box.glb"}, {"collada", "box.dae"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        std::string path = folder / c.file;
        if (*c.format)
            path = Export(folder, c.format, c.file);
        else
            WriteText(path, kBoxObj);
        const std::vector<Triangle> box = Import(path);
        EXPECT_EQ(12u, box.size());
        // As a sled: centred on x and z, standing on y = 0, in the file's units.
        ExpectBounds(box, NewVertex(-2, 0, -3), NewVertex(2, 2, 3));
        ExpectOutwardUnitNormals(box, NewVertex(0, 1, 0));
        for (const Triangle& t : box) {
            // The face normal is the reader's: (p2 - p0) x (p1 - p0), unit.
            const Vertex expected = CalculateNormal(SubtractVertices(t.vertex[2], t.vertex[0]),
                                                    SubtractVertices(t.vertex[1], t.vertex[0]));
            EXPECT_EQ(expected.x, t.faceNormal.x);
            EXPECT_EQ(expected.y, t.faceNormal.y);
            EXPECT_EQ(expected.z, t.faceNormal.z);
        }
    }
}

TEST(ImportMesh, EachRolePlacesTheBoxByItsConvention) {
    Folder folder;
    const std::string path = folder / "box.obj";
    WriteText(path, kBoxObj);
    ExpectBounds(Import(path, MeshRole::Scenery), NewVertex(-2, -0.75f, -3),
                 NewVertex(2, 1.25f, 3));
    ExpectBounds(Import(path, MeshRole::Sled), NewVertex(-2, 0, -3), NewVertex(2, 2, 3));
    // The terrain keeps its heights and is written turned: world (x, y, z)
    // as model (x, z, -y), normals too.
    const std::vector<Triangle> terrain = Import(path, MeshRole::Terrain);
    ExpectBounds(terrain, NewVertex(-2, -3, -4), NewVertex(2, 3, -2));
    for (const Triangle& t : terrain) {
        for (int k = 0; k < 3; ++k) {
            const Vertex world = NewVertex(t.vertex[k].x, -t.vertex[k].z, t.vertex[k].y);
            const Vertex normal = NewVertex(t.normal[k].x, -t.normal[k].z, t.normal[k].y);
            EXPECT_GT(CalculateDotProduct(normal, SubtractVertices(world, NewVertex(0, 3, 0))),
                      0.0f);
        }
    }
}

TEST(ImportMesh, ZUpTurnsTheFilesUpAxisToY) {
    Folder folder;
    const std::string path = folder / "box.obj";
    WriteText(path, kBoxObj);
    // File z (6 deep) becomes the height; file y becomes -z.
    const std::vector<Triangle> box = Import(path, MeshRole::Sled, true);
    ExpectBounds(box, NewVertex(-2, 0, -1), NewVertex(2, 6, 1));
    ExpectOutwardUnitNormals(box, NewVertex(0, 3, 0));
}

TEST(ImportMesh, NodeTransformsAreApplied) {
    Folder folder;
    // Twice the size, then moved; the sled role recentres but keeps the size.
    aiMatrix4x4 scale, move;
    aiMatrix4x4::Scaling(aiVector3D(2, 2, 2), scale);
    aiMatrix4x4::Translation(aiVector3D(10, 20, 30), move);
    const aiMatrix4x4 root = move * scale;
    for (const char* format : {"collada", "gltf2"}) {
        SCOPED_TRACE(format);
        const std::string path = Export(
            folder, format, std::string("moved.") + (format[0] == 'c' ? "dae" : "gltf"), &root);
        ExpectBounds(Import(path), NewVertex(-4, 0, -6), NewVertex(4, 4, 6));
        // The scenery role shows the transform's lift is gone as well.
        ExpectBounds(Import(path, MeshRole::Scenery), NewVertex(-4, -0.75f, -6),
                     NewVertex(4, 3.25f, 6));
    }
}

// The node above turns what the node below has scaled: 8 wide once scaled
// along x, the box stands 8 high once turned about z. (Applied the other
// way round it would be 4 wide and 4 high.)
TEST(ImportMesh, ANodesTransformActsAfterThoseBelowIt) {
    Folder folder;
    aiMatrix4x4 turn, stretch;
    aiMatrix4x4::RotationZ(static_cast<float>(M_PI / 2), turn);
    aiMatrix4x4::Scaling(aiVector3D(2, 1, 1), stretch);
    const std::string path = Export(folder, "collada", "nested.dae", &turn, &stretch);
    ExpectBounds(Import(path), NewVertex(-1, 0, -3), NewVertex(1, 8, 3));
}

// Under a transform that turns, stretches unevenly and mirrors, the file's
// normals turn with the surface: still across every triangle (the inverse
// transpose, not the transform itself), of unit length, and on the side the
// corners' winding calls the front (a mirror turns the winding over, so the
// corners trade places).
TEST(ImportMesh, NormalsFollowTheSurfaceUnderATransformThatMirrors) {
    Folder folder;
    aiMatrix4x4 turn, stretchAndMirror;
    aiMatrix4x4::RotationY(static_cast<float>(M_PI / 6), turn);
    aiMatrix4x4::Scaling(aiVector3D(-2, 1, 1), stretchAndMirror);
    const aiMatrix4x4 root = stretchAndMirror * turn;
    for (const char* format : {"collada", "gltf2"}) {
        SCOPED_TRACE(format);
        const std::string path = Export(
            folder, format, std::string("mirrored.") + (format[0] == 'c' ? "dae" : "gltf"), &root);
        const std::vector<Triangle> box = Import(path);
        ASSERT_EQ(12u, box.size());
        ExpectOutwardUnitNormals(box, NewVertex(0, 1, 0));
        for (const Triangle& t : box) {
            const Vertex e1 = SubtractVertices(t.vertex[1], t.vertex[0]);
            const Vertex e2 = SubtractVertices(t.vertex[2], t.vertex[0]);
            const Vertex front = CrossProduct(e1, e2);
            for (const Vertex& n : t.normal) {
                EXPECT_NEAR(0.0f, CalculateDotProduct(n, e1) / VectorLength(e1), 1e-5f);
                EXPECT_NEAR(0.0f, CalculateDotProduct(n, e2) / VectorLength(e2), 1e-5f);
                EXPECT_GT(CalculateDotProduct(n, front), 0.0f);
            }
        }
    }
}

// Scenes the library's readers make with parts missing: a light whose node
// the scene lacks (the library's own pre-transform step stops the process
// on it), and a second group whose node the raw-triangle reader loses, so
// that no node places its mesh. Every triangle the reader read is taken.
TEST(ImportMesh, MeshesOfScenesWithMissingNodesAreAllTaken) {
    Folder folder;
    WriteText(folder / "lamp.ogex",
              "Metric (key = \"distance\") {float {1}}\n"
              "Metric (key = \"up\") {string {\"y\"}}\n"
              "GeometryNode $node1 {\n"
              "  Name {string {\"Tent\"}}\n"
              "  ObjectRef {ref {$geometry1}}\n"
              "  Transform {float[16] {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}}}\n"
              "}\n"
              "LightNode $node2 {\n"
              "  Name {string {\"Lamp\"}}\n"
              "  ObjectRef {ref {$light1}}\n"
              "  Transform {float[16] {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 4, 5, 6, 1}}}\n"
              "}\n"
              "GeometryObject $geometry1 {\n"
              "  Mesh (primitive = \"triangles\") {\n"
              "    VertexArray (attrib = \"position\") {\n"
              "      float[3] {{0, 0, 0}, {2, 0, 0}, {1, 1, 0}, {1, 1, -2}}\n"
              "    }\n"
              "    IndexArray {unsigned_int32[3] {{0, 1, 2}, {0, 2, 3}}}\n"
              "  }\n"
              "}\n"
              "LightObject $light1 (type = \"point\") {\n"
              "  Color (attrib = \"light\") {float[3] {{1, 1, 1}}}\n"
              "}\n");
    WriteText(folder / "groups.raw", "Front\n0 0 0 2 0 0 1 1 0\n\nBack\n0 0 0 1 1 0 1 1 -2\n");
    for (const char* file : {"lamp.ogex", "groups.raw"}) {
        SCOPED_TRACE(file);
        // Both triangles of the tent: from (0, 0, 0) to (2, 1, 0) and back
        // to z = -2, centred as a sled.
        const std::vector<Triangle> tent = Import(folder / file);
        EXPECT_EQ(2u, tent.size());
        ExpectBounds(tent, NewVertex(-1, 0, -1), NewVertex(1, 1, 1));
    }
}

TEST(ImportMesh, NormalsInTheFileAreKeptAndMissingOnesAreSmooth) {
    Folder folder;
    // One quad with tilted normals given per corner.
    const std::string given = folder / "given.obj";
    WriteText(given,
              "v 0 0 0\nv 1 0 0\nv 1 0 -1\nv 0 0 -1\nvn 0.6 0.8 0\n"
              "f 1//1 2//1 3//1 4//1\n");
    for (const Triangle& t : Import(given)) {
        for (const Vertex& n : t.normal) {
            EXPECT_FLOAT_EQ(0.6f, n.x);
            EXPECT_FLOAT_EQ(0.8f, n.y);
            EXPECT_FLOAT_EQ(0.0f, n.z);
        }
    }
    // A tent without normals: the ridge corners get the mean of both slopes.
    const std::string tent = folder / "tent.obj";
    WriteText(tent,
              "v 0 0 0\nv 0 0 -2\nv 1 1 -2\nv 1 1 0\nv 2 0 -2\nv 2 0 0\n"
              "f 1 4 3 2\nf 4 6 5 3\n");
    const std::vector<Triangle> smooth = Import(tent);
    ASSERT_EQ(4u, smooth.size());
    int ridgeCorners = 0;
    for (const Triangle& t : smooth) {
        for (int k = 0; k < 3; ++k) {
            // The ridge is at x = 0 once centred, y = 1.
            if (std::fabs(t.vertex[k].x) < 1e-6f && std::fabs(t.vertex[k].y - 1.0f) < 1e-6f) {
                ++ridgeCorners;
                EXPECT_NEAR(0.0f, t.normal[k].x, 1e-5f);
                EXPECT_NEAR(1.0f, t.normal[k].y, 1e-5f);
            } else {
                EXPECT_NEAR(1.0f / std::sqrt(2.0f), std::fabs(t.normal[k].x), 1e-5f);
            }
        }
    }
    EXPECT_EQ(6, ridgeCorners);
}

TEST(ImportMesh, RefusesWhatIsNoMeshWithTheReason) {
    Folder folder;
    WriteText(folder / "empty.obj", "");
    WriteText(folder / "garbage.obj", "this is not a mesh at all, only words\n");
    WriteText(folder / "points.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\np 1 2 3\n");
    WriteText(folder / "lines.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nl 1 2 3\n");
    WriteText(folder / "nothing.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\n");
    WriteText(folder / "flat.obj", "v 0 0 0\nv 1 1 1\nv 2 2 2\nf 1 2 3\n");
    WriteText(folder / "picture.png", "\x89PNG\r\n\x1a\n");
    WriteText(folder / "nan.obj", "v 0 0 0\nv 1 0 0\nv nan 1 0\nf 1 2 3\n");
    fs::create_directories(folder / "folder.obj");
    const struct {
        const char* file;
        const char* reason;  // part of the message
    } cases[] = {
        {"missing.obj", "No such file"},
        {"folder.obj", "directory"},
        {"empty.obj", ""},
        {"garbage.obj", ""},
        {"points.obj", "only points and lines, no triangles"},
        {"lines.obj", "only points and lines, no triangles"},
        {"nothing.obj", ""},
        {"flat.obj", "degenerate"},
        {"picture.png", "No suitable reader"},
        {"nan.obj", ""},
        // A named pipe no one writes to: opening it waits for ever.
        {"pipe.obj", "gave up after 1 s"},
    };
    ASSERT_EQ(0, mkfifo((folder / "pipe.obj").c_str(), 0600));
    ImportOptions options;
    options.limits.seconds = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        std::vector<Triangle> triangles(1);
        std::string error;
        EXPECT_FALSE(ImportMesh(folder / c.file, options, &triangles, &error));
        EXPECT_TRUE(triangles.empty());
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(std::string::npos, error.find('\n')) << error;
        EXPECT_NE(std::string::npos, error.find(c.reason)) << error;
    }
}

TEST(ReadModelFileStrict, TakesOnlyWellFormedModelFiles) {
    Folder folder;
    const std::string triangle = "0 0 1 0 0 0 0 0 1 1 0 0 0 0 1 0 1 0\n";
    const struct {
        const char* text;
        bool good;
        const char* reason;
    } cases[] = {
        {"1\n", false, "triangle 1 of 1"},
        {"x", false, "count"},
        {"-1", false, "count"},
        {"0", false, "no triangles"},
        {"2\n0 0 1 0 0 0 0 0 1 1 0 0 0 0 1 0 1 0\n0 0 1", false, "triangle 2 of 2"},
        {"1\n0 0 1 0 0 0 0 0 1 1 0 0 0 0 1 0 1 0\nextra", false, "more after"},
        {"1\n0 0 1 0 0 0 0 0 1 1 0 0 0 0 1 0 1 inf\n", false, "finite"},
        {"1\n0 0 1 0 0 0 0 0 1 1 0 0 0 0 1 0 1 0\n\n", true, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        WriteText(folder / "m.mod", c.text);
        std::vector<Triangle> triangles;
        std::string error;
        EXPECT_EQ(c.good, ReadModelFileStrict(folder / "m.mod", &triangles, &error));
        EXPECT_NE(std::string::npos, error.find(c.reason)) << error;
        EXPECT_EQ(c.good ? 1u : 0u, triangles.size());
    }
}

}  // namespace
