// What the benchmarks of the running program share: the scene they run in
// (the default one, written once, or the folder SNOWSLED_BENCH_SCENE names),
// one window, loading and releasing the scene, and quiet standard streams.
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "app/layout.h"

namespace appbench {

// Sends a standard stream to /dev/null while it lives: the scene graph and
// the key handler print progress and positions, the collision pass its
// "Collision!".
class Quiet {
  public:
    explicit Quiet(std::FILE* stream = stdout);
    ~Quiet();
    Quiet(const Quiet&) = delete;
    Quiet& operator=(const Quiet&) = delete;

  private:
    std::FILE* stream_;
    int saved_;
};

// Enters the scene's folder and, when asked, makes sure of the window; on
// failure marks the case skipped and answers false.
bool Prepare(benchmark::State& state, bool needsWindow);

Layout ReadDefaultLayout();
// Every model file name in the order the loader first reads it, once each.
std::vector<std::string> ModelFilesRead(const Layout& layout);
// One entry per node: terrain, sled, then every instance.
std::vector<std::string> ModelUses(const Layout& layout);
// Deletes the loaded scene: its display lists, graph and models.
void ReleaseScene();
// A loaded default scene in the window, kept for the key and frame cases.
bool LoadDefaultScene();

// CPU time of every thread of the process.
double ProcessCpuSeconds();
double SecondsSince(std::chrono::steady_clock::time_point start);

}  // namespace appbench
