// Small scene directories for the loader and keyboard tests: model files
// written from a few triangles, and a layout file.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "math/geometry.h"

namespace fixture {

// Writes triangles in the model file format (count, then per corner the
// normal and the position).
inline void WriteModel(const std::string& path, const std::vector<Triangle>& triangles) {
    std::FILE* f = std::fopen(path.c_str(), "w");
    ASSERT_NE(nullptr, f) << path;
    std::fprintf(f, "%d\n", static_cast<int>(triangles.size()));
    for (const Triangle& t : triangles) {
        for (int k = 0; k < 3; ++k) {
            std::fprintf(f, "%f %f %f %f %f %f\n", t.normal[k].x, t.normal[k].y, t.normal[k].z,
                         t.vertex[k].x, t.vertex[k].y, t.vertex[k].z);
        }
    }
    std::fclose(f);
}

inline Triangle Tri(Vertex a, Vertex b, Vertex c, Vertex n) {
    Triangle t{};
    t.vertex[0] = a;
    t.vertex[1] = b;
    t.vertex[2] = c;
    t.normal[0] = t.normal[1] = t.normal[2] = n;
    t.faceNormal = n;
    return t;
}

// A square terrain over [-half, half] in x and z whose world surface is
// y = height(x, z), a plane, written the way the loader expects it: lying in
// the model's x-y plane, world (x, y, z) stored as (x, z, -y).
inline std::vector<Triangle> PlaneTerrain(float half,
                                          const std::function<float(float, float)>& height) {
    auto corner = [&](float x, float z) { return NewVertex(x, z, -height(x, z)); };
    const Vertex up = NewVertex(0.0f, 0.0f, -1.0f);
    const Vertex a = corner(-half, -half), b = corner(half, -half), c = corner(half, half),
                 d = corner(-half, half);
    // Counter-clockwise seen from above once the loader stands it up.
    return {Tri(a, c, b, up), Tri(a, d, c, up)};
}

// A closed box over [lo, hi], as twelve triangles wound counter-clockwise
// seen from outside.
inline std::vector<Triangle> Box(Vertex lo, Vertex hi) {
    const Vertex p[8] = {{lo.x, lo.y, lo.z}, {hi.x, lo.y, lo.z}, {hi.x, hi.y, lo.z},
                         {lo.x, hi.y, lo.z}, {lo.x, lo.y, hi.z}, {hi.x, lo.y, hi.z},
                         {hi.x, hi.y, hi.z}, {lo.x, hi.y, hi.z}};
    const int faces[6][4] = {{0, 1, 2, 3}, {5, 4, 7, 6}, {4, 0, 3, 7},
                             {1, 5, 6, 2}, {3, 2, 6, 7}, {4, 5, 1, 0}};
    const Vertex normals[6] = {{0, 0, -1}, {0, 0, 1}, {-1, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, -1, 0}};
    auto oriented = [](Vertex a, Vertex b, Vertex c, Vertex n) {
        const Vertex w = CrossProduct(SubtractVertices(b, a), SubtractVertices(c, a));
        return CalculateDotProduct(w, n) >= 0.0f ? Tri(a, b, c, n) : Tri(a, c, b, n);
    };
    std::vector<Triangle> out;
    for (int f = 0; f < 6; ++f) {
        const Vertex* q[4] = {&p[faces[f][0]], &p[faces[f][1]], &p[faces[f][2]], &p[faces[f][3]]};
        out.push_back(oriented(*q[0], *q[1], *q[2], normals[f]));
        out.push_back(oriented(*q[0], *q[2], *q[3], normals[f]));
    }
    return out;
}

// The sled: a box 0.6 wide, 0.4 high and 1.2 long centred on its origin.
inline std::vector<Triangle> Sled() {
    return Box(NewVertex(-0.3f, -0.2f, -0.6f), NewVertex(0.3f, 0.2f, 0.6f));
}

// A tree: a thin box from its base at y = -0.75 up to 1.25.
inline std::vector<Triangle> Tree() {
    return Box(NewVertex(-0.1f, -0.75f, -0.1f), NewVertex(0.1f, 1.25f, 0.1f));
}

inline void WriteText(const std::string& path, const std::string& text) {
    std::FILE* f = std::fopen(path.c_str(), "w");
    ASSERT_NE(nullptr, f) << path;
    std::fputs(text.c_str(), f);
    std::fclose(f);
}

// A fresh temporary directory, removed with its files at the end.
class TempDir {
  public:
    TempDir() {
        char pattern[] = "/tmp/snowsled_fixture_XXXXXX";
        const char* made = mkdtemp(pattern);
        path_ = made != nullptr ? made : "";
    }
    ~TempDir() {
        std::error_code ignored;
        if (!path_.empty()) {
            std::filesystem::remove_all(path_, ignored);
        }
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    std::string File(const std::string& name) const { return path_ + "/" + name; }

  private:
    std::string path_;
};

// Runs in a directory and returns to the previous one on destruction.
class InDirectory {
  public:
    explicit InDirectory(const std::string& dir) {
        char buffer[4096];
        previous_ = getcwd(buffer, sizeof buffer) != nullptr ? buffer : ".";
        ok_ = chdir(dir.c_str()) == 0;
    }
    ~InDirectory() {
        if (chdir(previous_.c_str()) != 0) {
            std::fprintf(stderr, "could not return to %s\n", previous_.c_str());
        }
    }
    InDirectory(const InDirectory&) = delete;
    InDirectory& operator=(const InDirectory&) = delete;
    bool ok() const { return ok_; }

  private:
    std::string previous_;
    bool ok_ = false;
};

}  // namespace fixture
