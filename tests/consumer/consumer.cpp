// A small program on the Snowsled engine: it writes a model file, reads it,
// builds the tree, drops vertical lines onto it and tests two placed trees
// against each other. Exit status 0 when every answer is the expected one.
#include <snowsled/assets/Model.h>
#include <snowsled/bvh/AABB.h>
#include <snowsled/math/Matrix.h>
#include <snowsled/math/geometry.h>
#include <snowsled/version.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

// In umbrella.cpp, which includes the engine through <snowsled/snowsled.h>.
int TrianglesOfBox(const char* path);

namespace {

int failures = 0;

void Expect(bool ok, const std::string& what) {
    std::printf("%s: %s\n", ok ? "ok" : "FAILED", what.c_str());
    failures += ok ? 0 : 1;
}

// The plane y = 0.5 x + 0.25 z + 1 over x, z in [-4, 4], 8 x 8 cells of two
// triangles: enough for a tree of many nodes.
float Height(float x, float z) {
    return 0.5f * x + 0.25f * z + 1.0f;
}

void WriteTriangle(std::FILE* out, const Vertex (&corner)[3]) {
    for (const Vertex& p : corner) {
        std::fprintf(out, "0 1 0 %.9g %.9g %.9g\n", p.x, p.y, p.z);
    }
}

bool WriteSlope(const char* path) {
    std::FILE* out = std::fopen(path, "w");
    if (out == nullptr) {
        return false;
    }
    constexpr int kCells = 8;
    std::fprintf(out, "%d\n", kCells * kCells * 2);
    for (int i = 0; i < kCells; ++i) {
        for (int k = 0; k < kCells; ++k) {
            const float x0 = -4.0f + i, x1 = x0 + 1.0f, z0 = -4.0f + k, z1 = z0 + 1.0f;
            const Vertex a = NewVertex(x0, Height(x0, z0), z0),
                         b = NewVertex(x1, Height(x1, z0), z0);
            const Vertex c = NewVertex(x1, Height(x1, z1), z1),
                         d = NewVertex(x0, Height(x0, z1), z1);
            WriteTriangle(out, {a, b, c});
            WriteTriangle(out, {a, c, d});
        }
    }
    return std::fclose(out) == 0;
}

// Vertical lines through the slope: a hit at the plane's height inside the
// grid, none outside it.
void DropLines(const char* path) {
    Model slope(path, 0, 0, true, false, true);
    Expect(slope.getNumTriangles() == 128, "the slope has 128 triangles");
    AABB tree(slope.getTriangles(), slope.getNumTriangles(), 1);
    Expect(!tree.IsLeaf(), "the slope's tree is divided");
    float identity[4][4];
    CreateIdentityMatrix(identity);
    struct Line {
        float x, z;
        bool hits;
    };
    const Line lines[] = {{0.3f, 0.7f, true},   {-3.9f, 3.2f, true}, {2.5f, -1.25f, true},
                          {3.99f, 3.99f, true}, {5.0f, 0.0f, false}, {0.0f, -4.5f, false}};
    for (const Line& line : lines) {
        Vertex hit{};
        const bool found = tree.VectorIntercept(NewVertex(0, -1, 0), NewVertex(line.x, 10, line.z),
                                                identity, &hit);
        char what[120];
        std::snprintf(what, sizeof what, "the line at (%g, %g) %s", line.x, line.z,
                      line.hits ? "meets the slope at its height" : "misses the slope");
        const bool atHeight = found && std::fabs(hit.y - Height(line.x, line.z)) < 1e-4f &&
                              std::fabs(hit.x - line.x) < 1e-4f &&
                              std::fabs(hit.z - line.z) < 1e-4f;
        Expect(line.hits ? atHeight : !found, what);
    }
}

// Two boxes 2 wide: side by side, apart, and the second turned by 45 degrees
// about y so that its edge reaches sqrt(2) from its centre.
void PlacedTrees(const char* path) {
    Model box(path, 0, 0, true, false, true);
    AABB mine(box.getTriangles(), box.getNumTriangles(), 1);
    AABB other(box.getTriangles(), box.getNumTriangles(), 1);
    struct Pose {
        float dx, turn;
        bool meets;
    };
    const Pose poses[] = {{1.5f, 0, true}, {2.1f, 0, false}, {2.3f, 45, true}, {2.5f, 45, false}};
    float at[4][4];
    CreateIdentityMatrix(at);
    for (const Pose& pose : poses) {
        float move[4][4], turn[4][4], placed[4][4];
        CreateTranslateMatrix(pose.dx, 0, 0, move);
        CreateRotateYMatrix(pose.turn, turn);
        MatrixMultiply(move, turn, placed);
        const bool met = mine.DetectCollision(&other, at, placed, nullptr);
        char what[120];
        std::snprintf(what, sizeof what, "a box %g along x, turned %g degrees, %s", pose.dx,
                      pose.turn, pose.meets ? "meets the first" : "stays clear of it");
        Expect(met == pose.meets, what);
    }
}

}  // namespace

int main(int argc, char** argv) {
    const std::string folder = argc > 1 ? argv[1] : ".";
    const std::string slope = folder + "/slope.mod", box = folder + "/box.mod";
    std::printf("Snowsled %s\n", SNOWSLED_VERSION);
    Expect(WriteSlope(slope.c_str()), "the slope's model file is written");
    DropLines(slope.c_str());
    Expect(TrianglesOfBox(box.c_str()) == 12, "the box's model file holds 12 triangles");
    PlacedTrees(box.c_str());
    std::printf("%d failed\n", failures);
    return failures == 0 ? 0 : 1;
}
