// Models for the benchmarks, read through a real model file the way the
// program reads them.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "assets/Model.h"
#include "math/Matrix.h"
#include "scene/sceneGraph.h"
#include "scenegen/scenegen.h"

inline std::unique_ptr<Model> LoadThroughFile(const std::vector<Triangle>& triangles) {
    char path[] = "/tmp/snowsled_bench_XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) {
        return nullptr;
    }
    close(fd);
    WriteModelFile(path, triangles);
    auto model = std::make_unique<Model>(path, 0, 0, true, false, true);
    std::remove(path);
    return model;
}

// The program's start-up order: the terrain stood up by a quarter turn about
// X, then the sled set on it.
inline void AddTerrainAndSled(SceneGraph& graph, Model* terrain, Model* sled) {
    graph.AddTerrain(terrain);
    float turn[4][4];
    CreateRotateXMatrix(90, turn);
    graph.MoveTerrain(turn);
    graph.AddSled(sled);
}
