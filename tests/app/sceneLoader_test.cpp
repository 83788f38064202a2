// What the loader does to the files it reads, as the programs that write
// them reckon it: the terrain's turn takes a model point where the loader's
// own matrix puts it, and back.
#include "app/sceneLoader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

#include "math/Matrix.h"

namespace {

TEST(TerrainTurn, TakesModelPointsWhereTheLoadersMatrixPutsThemAndBack) {
    float turn[4][4];
    CreateRotateXMatrix(kTerrainTurnDegrees, turn);
    std::mt19937 random(5);
    std::uniform_real_distribution<float> u(-200, 200);
    for (int i = 0; i < 1000; ++i) {
        const Vertex model{u(random), u(random), u(random)};
        const Vertex world = WorldFromTerrain(model);
        const Vertex placed = TransformPoint(turn, model);
        // The matrix's cosine of a quarter turn is not quite 0.
        const float tolerance = 1e-5f * (std::fabs(model.y) + std::fabs(model.z) + 1);
        EXPECT_NEAR(placed.x, world.x, tolerance);
        EXPECT_NEAR(placed.y, world.y, tolerance);
        EXPECT_NEAR(placed.z, world.z, tolerance);
        const Vertex back = TerrainFromWorld(world);
        EXPECT_EQ(0, std::memcmp(&model, &back, sizeof model));
    }
    // Up in the world is -z in the terrain file: the file writes heights
    // negated in its third coordinate.
    const Vertex up = TerrainFromWorld(NewVertex(0, 1, 0));
    EXPECT_EQ(-1.0f, up.z);
    EXPECT_EQ(0.0f, up.x);
    EXPECT_EQ(0.0f, up.y);
}

}  // namespace
