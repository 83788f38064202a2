// Models for the benchmarks, read through a real model file the way the
// program reads them.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "assets/Model.h"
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
