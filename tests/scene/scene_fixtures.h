// Small meshes and models for the scene graph tests: boxes, plates and
// heightfield terrains written the way the program stands them up.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "assets/Model.h"
#include "math/Matrix.h"
#include "scene/sceneGraph.h"
#include "support/expect.h"

namespace scenetest {

// Loads the triangles through a model file, as the program does.
inline std::unique_ptr<Model> LoadModel(const std::vector<Triangle>& triangles,
                                        unsigned int displayList = 0) {
    char path[] = "/tmp/scene_test_XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) {
        ADD_FAILURE() << "cannot create a model file";
        return nullptr;
    }
    FILE* out = fdopen(fd, "w");
    std::fprintf(out, "%d\n", static_cast<int>(triangles.size()));
    for (const Triangle& t : triangles) {
        for (int k = 0; k < 3; ++k) {
            std::fprintf(out, "%.9g %.9g %.9g %.9g %.9g %.9g\n", t.normal[k].x, t.normal[k].y,
                         t.normal[k].z, t.vertex[k].x, t.vertex[k].y, t.vertex[k].z);
        }
    }
    std::fclose(out);
    auto model = std::make_unique<Model>(path, displayList, 0, true, false, true);
    std::remove(path);
    return model;
}

inline void AddQuad(std::vector<Triangle>* out, Vertex a, Vertex b, Vertex c, Vertex d) {
    out->push_back(MakeTriangle(a, b, c));
    out->push_back(MakeTriangle(a, c, d));
}

// The twelve triangles of the box from lo to hi.
inline std::vector<Triangle> BoxMesh(Vertex lo, Vertex hi) {
    std::vector<Triangle> t;
    const Vertex p[8] = {
        {lo.x, lo.y, lo.z}, {hi.x, lo.y, lo.z}, {hi.x, hi.y, lo.z}, {lo.x, hi.y, lo.z},
        {lo.x, lo.y, hi.z}, {hi.x, lo.y, hi.z}, {hi.x, hi.y, hi.z}, {lo.x, hi.y, hi.z},
    };
    AddQuad(&t, p[0], p[1], p[2], p[3]);
    AddQuad(&t, p[4], p[5], p[6], p[7]);
    AddQuad(&t, p[0], p[1], p[5], p[4]);
    AddQuad(&t, p[3], p[2], p[6], p[7]);
    AddQuad(&t, p[0], p[3], p[7], p[4]);
    AddQuad(&t, p[1], p[2], p[6], p[5]);
    return t;
}

// A horizontal plate at height y over [x0, x0 + cells*cell] x [z0, ...],
// two triangles per cell: enough triangles for a deep tree.
inline std::vector<Triangle> PlateMesh(float x0, float z0, float cell, int cells, float y) {
    std::vector<Triangle> t;
    for (int i = 0; i < cells; ++i) {
        for (int j = 0; j < cells; ++j) {
            const float xa = x0 + i * cell, xb = xa + cell;
            const float za = z0 + j * cell, zb = za + cell;
            AddQuad(&t, {xa, y, za}, {xb, y, za}, {xb, y, zb}, {xa, y, zb});
        }
    }
    return t;
}

using Height = std::function<float(float x, float z)>;

// A terrain whose world surface is y = height(x, z) over the grid starting
// at (x0, z0), in the model frame the program turns by 90 degrees about X:
// world (x, y, z) is written as model (x, z, -y).
inline std::vector<Triangle> TerrainMesh(const Height& height, float x0, float z0, float cell,
                                         int cells) {
    std::vector<Triangle> t;
    auto corner = [&](float x, float z) { return Vertex{x, z, -height(x, z)}; };
    for (int i = 0; i < cells; ++i) {
        for (int j = 0; j < cells; ++j) {
            const float xa = x0 + i * cell, xb = xa + cell;
            const float za = z0 + j * cell, zb = za + cell;
            AddQuad(&t, corner(xa, za), corner(xb, za), corner(xb, zb), corner(xa, zb));
        }
    }
    return t;
}

// Grid lines at x = k + 0.37 and z = k + 0.11 and diagonals x - z = k + 0.26
// keep clear of the probe points used in the tests (the centre and corners
// of small boxes around the origin), so no probe falls on a triangle edge.
inline std::vector<Triangle> TestTerrain(const Height& height) {
    return TerrainMesh(height, -7.63f, -7.89f, 1.0f, 15);
}

// The program's turn that stands a terrain model up.
inline void StandTerrainUp(SceneGraph* graph) {
    float turn[4][4];
    CreateRotateXMatrix(90.0f, turn);
    graph->MoveTerrain(turn);
}

inline void ExpectMatrixNear(float (*expected)[4], float (*actual)[4], float tolerance = 1e-5f) {
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            EXPECT_NEAR(expected[r][c], actual[r][c], tolerance) << "row " << r << " col " << c;
        }
    }
}

}  // namespace scenetest
