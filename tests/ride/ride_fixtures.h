// A terrain, the box sled and thin box trees in a scene graph, assembled as
// the program does, for rides without a window.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "math/Matrix.h"
#include "ride/sledRide.h"
#include "scene/sceneGraph.h"
#include "scene/scene_fixtures.h"
#include "scene/sledContact.h"
#include "support/capture.h"

namespace ridetest {

// The sled: a box 0.6 wide, 0.4 high and 1.2 long centred on its origin,
// facing -z.
constexpr float kSledHalfLength = 0.6f;
// A tree: a box 0.2 wide from its base at y = -0.75 up to 1.25, its origin
// standing 0.75 above the ground as the loader stands scenery.
constexpr float kTreeHalfWidth = 0.1f;

// The tests put the ground under the sled's start, (0, 0), at height 0, and
// the terrain grid's lines off x = 0, where the sled's middle probes run.
class RideScene {
    // The models outlive the scene graph's trees over their triangles.
    std::unique_ptr<Model> terrain_, sled_, tree_;
    scenetest::Height height_;

  public:
    // The ground y = height(x, z) as a grid of cells from (west, north).
    RideScene(const scenetest::Height& height, float west, float north, float cell, int cells)
        : RideScene(scenetest::TerrainMesh(height, west, north, cell, cells), height) {}

    // The terrain's triangles given (in the model frame the program stands
    // up); height places the trees.
    RideScene(const std::vector<Triangle>& ground, const scenetest::Height& height)
        : height_(height) {
        terrain_ = scenetest::LoadModel(ground);
        sled_ = scenetest::LoadModel(
            scenetest::BoxMesh({-0.3f, -0.2f, -kSledHalfLength}, {0.3f, 0.2f, kSledHalfLength}));
        tree_ = scenetest::LoadModel(scenetest::BoxMesh({-kTreeHalfWidth, -0.75f, -kTreeHalfWidth},
                                                        {kTreeHalfWidth, 1.25f, kTreeHalfWidth}));
        const std::string out = CaptureStdout([&] {
            graph.AddTerrain(terrain_.get());
            scenetest::StandTerrainUp(&graph);
            graph.AddSled(sled_.get());
        });
        EXPECT_EQ("Adding terrain\nadding sled and dummy sled\n", out);
    }

    void AddTree(float x, float z) {
        CaptureStdout([&] {
            const int slot = graph.AddModel(tree_.get());
            float place[4][4];
            CreateTranslateMatrix(x, height_(x, z) + 0.75f, z, place);
            graph.MoveModel(slot, place);
        });
    }

    // A ride from here, after the pass that settles what the loading moved
    // (as the program's start-up runs it).
    SledRide Ride(RideSettings settings) {
        bool touching = false;
        startErr = CaptureStderr([&] { touching = PassFindsSledTouching(graph); });
        return SledRide(settings, touching);
    }

    // The sled pose's place on the ground plane.
    float X() { return graph.nodes[0]->transformation[0][3]; }
    float Z() { return graph.nodes[0]->transformation[2][3]; }

    // Both sled matrices, the pose and the drawn one, as 32 floats.
    std::vector<float> Matrices() {
        std::vector<float> m(32);
        std::memcpy(m.data(), graph.nodes[0]->transformation, 16 * sizeof(float));
        std::memcpy(m.data() + 16, graph.nodes[1]->transformation, 16 * sizeof(float));
        return m;
    }

    SceneGraph graph;
    std::string startErr;
};

// A plane rising by `rise` per metre along -z, the way the sled faces: a
// slope ahead, uphill when rise > 0.
inline scenetest::Height RisingAhead(float rise) {
    return [rise](float, float z) { return -rise * z; };
}

inline RideSettings With(float friction, float drag) {
    RideSettings s;
    s.friction = friction;
    s.drag = drag;
    return s;
}

// Two minutes of ride: longer than any test's sled takes to come to rest.
constexpr int kLongRide = 120 * 120;

}  // namespace ridetest
