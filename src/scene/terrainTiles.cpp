#include "scene/terrainTiles.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "math/vectorOps.h"

namespace {

// Where a coordinate falls on a grid of cells from lo to hi; out of range
// and NaN land in the first or last cell. A centroid can round to just past
// a side of no length, which makes t infinite: it is judged before any
// conversion to int.
int Cell(float value, float lo, float hi, int cells) {
    const float t = (value - lo) / (hi - lo) * static_cast<float>(cells);
    if (!(t >= 0.0f)) {
        return 0;
    }
    if (!(t < static_cast<float>(cells))) {
        return cells - 1;
    }
    return static_cast<int>(t);
}

BoundingVolume BoxOf(const float* lo, const float* hi) {
    BoundingVolume box{};
    box.axis[0] = Vertex{1.0f, 0.0f, 0.0f};
    box.axis[1] = Vertex{0.0f, 1.0f, 0.0f};
    box.axis[2] = Vertex{0.0f, 0.0f, 1.0f};
    // The centre and half-lengths are rounded outwards by a few ulps, so
    // that the box still holds every corner.
    float centre[3];
    for (int k = 0; k < 3; ++k) {
        centre[k] = 0.5f * lo[k] + 0.5f * hi[k];
        const float half = std::max(hi[k] - centre[k], centre[k] - lo[k]);
        box.halfLength[k] = half * (1.0f + 4.0f * std::numeric_limits<float>::epsilon()) +
                            std::numeric_limits<float>::denorm_min();
    }
    box.center = Vertex{centre[0], centre[1], centre[2]};
    box.maxHalfLength = std::max({box.halfLength[0], box.halfLength[1], box.halfLength[2]});
    return box;
}

}  // namespace

std::vector<TerrainTile> CutIntoTiles(const Triangle* triangles, int count, int tilesPerSide) {
    constexpr float kInf = std::numeric_limits<float>::infinity();
    float lo[3] = {kInf, kInf, kInf};
    float hi[3] = {-kInf, -kInf, -kInf};
    for (int t = 0; t < count; ++t) {
        for (const Vertex& v : triangles[t].vertex) {
            vec::Include(lo, hi, v);
        }
    }
    // The grid lies over the two longest sides.
    int axes[3] = {0, 1, 2};
    std::sort(axes, axes + 3, [&](int a, int b) { return hi[a] - lo[a] > hi[b] - lo[b]; });
    const int u = axes[0], v = axes[1];

    const int side = std::max(1, tilesPerSide);
    // Each triangle's square first, then every square's list at its full
    // size: a big terrain's lists are not grown a step at a time.
    std::vector<int> squareOf(static_cast<size_t>(count));
    std::vector<size_t> sizes(static_cast<size_t>(side) * side, 0);
    for (int t = 0; t < count; ++t) {
        float c[3] = {0.0f, 0.0f, 0.0f};
        for (const Vertex& p : triangles[t].vertex) {
            c[0] += p.x / 3.0f;
            c[1] += p.y / 3.0f;
            c[2] += p.z / 3.0f;
        }
        const int i = Cell(c[u], lo[u], hi[u], side);
        const int j = Cell(c[v], lo[v], hi[v], side);
        squareOf[t] = j * side + i;
        ++sizes[static_cast<size_t>(squareOf[t])];
    }
    std::vector<std::vector<int>> cells(sizes.size());
    for (size_t k = 0; k < cells.size(); ++k) {
        cells[k].reserve(sizes[k]);
    }
    for (int t = 0; t < count; ++t) {
        cells[static_cast<size_t>(squareOf[t])].push_back(t);
    }

    std::vector<TerrainTile> tiles;
    for (std::vector<int>& cell : cells) {
        if (cell.empty()) {
            continue;
        }
        float tileLo[3] = {kInf, kInf, kInf};
        float tileHi[3] = {-kInf, -kInf, -kInf};
        for (int t : cell) {
            for (const Vertex& p : triangles[t].vertex) {
                vec::Include(tileLo, tileHi, p);
            }
        }
        tiles.push_back(TerrainTile{std::move(cell), BoxOf(tileLo, tileHi)});
    }
    return tiles;
}
