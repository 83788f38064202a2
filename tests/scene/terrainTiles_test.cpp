#include "scene/terrainTiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// A flat n x n grid of unit cells in the x-y plane (as the terrain file
// lies), two triangles a cell, with heights along z.
std::vector<Triangle> Grid(int n) {
    std::vector<Triangle> out;
    for (int j = 0; j < n; ++j) {
        for (int i = 0; i < n; ++i) {
            const float x = static_cast<float>(i), y = static_cast<float>(j);
            const float h = 0.1f * static_cast<float>(i + j);
            Triangle a{}, b{};
            a.vertex[0] = {x, y, h};
            a.vertex[1] = {x + 1, y, h};
            a.vertex[2] = {x + 1, y + 1, h + 0.5f};
            b.vertex[0] = {x, y, h};
            b.vertex[1] = {x + 1, y + 1, h + 0.5f};
            b.vertex[2] = {x, y + 1, h};
            out.push_back(a);
            out.push_back(b);
        }
    }
    return out;
}

bool Holds(const BoundingVolume& box, const Vertex& p) {
    const float c[3] = {box.center.x, box.center.y, box.center.z};
    const float q[3] = {p.x, p.y, p.z};
    for (int k = 0; k < 3; ++k) {
        if (std::fabs(q[k] - c[k]) > box.halfLength[k]) {
            return false;
        }
    }
    return true;
}

TEST(TerrainTiles, EveryTriangleInOneTileInOrderAndInsideItsBox) {
    const struct {
        int cells;
        int tilesPerSide;
        size_t tiles;  // expected
    } cases[] = {
        {8, 2, 4},    // each tile 4 x 4 cells
        {8, 4, 16},   // each tile 2 x 2 cells
        {3, 16, 18},  // finer than the cells: each triangle alone, empty tiles dropped
        {7, 1, 1},    // one tile holds everything
        {151, 16, 256},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cells);
        const std::vector<Triangle> grid = Grid(c.cells);
        const std::vector<TerrainTile> tiles =
            CutIntoTiles(grid.data(), static_cast<int>(grid.size()), c.tilesPerSide);
        EXPECT_EQ(c.tiles, tiles.size());
        std::vector<int> seen(grid.size(), 0);
        for (const TerrainTile& tile : tiles) {
            ASSERT_FALSE(tile.triangles.empty());
            for (size_t k = 0; k < tile.triangles.size(); ++k) {
                const int t = tile.triangles[k];
                if (k > 0) {
                    EXPECT_LT(tile.triangles[k - 1], t);
                }
                seen[t] += 1;
                for (const Vertex& p : grid[t].vertex) {
                    EXPECT_TRUE(Holds(tile.box, p)) << "triangle " << t;
                }
            }
        }
        for (size_t t = 0; t < seen.size(); ++t) {
            EXPECT_EQ(1, seen[t]) << "triangle " << t;
        }
    }
}

TEST(TerrainTiles, TheGridLiesOverTheTwoLongestSides) {
    // The grid stood up: x and z long, y short. Two tiles per side cut both
    // long sides, so each tile holds a quarter.
    std::vector<Triangle> grid = Grid(8);
    for (Triangle& t : grid) {
        for (Vertex& p : t.vertex) {
            p = Vertex{p.x, 0.01f * p.z, p.y};
        }
    }
    const std::vector<TerrainTile> tiles =
        CutIntoTiles(grid.data(), static_cast<int>(grid.size()), 2);
    ASSERT_EQ(4u, tiles.size());
    for (const TerrainTile& tile : tiles) {
        EXPECT_EQ(32u, tile.triangles.size());
    }
}

// A terrain of no extent: the centroid of three equal corners at 0.1 sums
// to just above 0.1, past the zero-length sides of the grid.
TEST(TerrainTiles, ATerrainWithoutExtentIsOneTile) {
    for (const float p : {0.1f, 0.2f, 0.3f}) {
        SCOPED_TRACE(p);
        Triangle t{};
        t.vertex[0] = t.vertex[1] = t.vertex[2] = Vertex{p, p, p};
        const std::vector<Triangle> soup(3, t);
        const std::vector<TerrainTile> tiles = CutIntoTiles(soup.data(), 3, 16);
        ASSERT_EQ(1u, tiles.size());
        EXPECT_EQ((std::vector<int>{0, 1, 2}), tiles[0].triangles);
    }
}

TEST(TerrainTiles, NoTrianglesNoTiles) {
    EXPECT_TRUE(CutIntoTiles(nullptr, 0, 16).empty());
}

}  // namespace
