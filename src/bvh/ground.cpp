// The ride's ground query on the one line walk (lineWalk.h), with inclusive
// bounds.
#include "bvh/ground.h"

#include <cmath>
#include <limits>

#include "bvh/lineWalk.h"
#include "math/vectorOps.h"

namespace snowsled {

namespace {

// A node is entered when the line passes within this share of the world's
// size (its largest coordinate, at least 1) of the node's placed box: the
// box's own float rounding is some 1e-7 of it.
constexpr double kBoxTolerance = 1e-5;
// A point counts as on a triangle when no barycentric coordinate falls below
// minus this: a line exactly on a shared edge or corner is far inside it on
// both sides, whatever the rounding of the placed corners' differences.
constexpr double kEdgeTolerance = 1e-6;
// A triangle whose shadow on the ground is thinner than this share of its
// squared size stands on edge: no vertical line meets it in one point.
constexpr double kLeastShadow = 1e-9;

// Whether the vertical line through (x, z) passes the node's box placed by
// the matrix: the box around the placed box, |A| h about the placed centre.
bool PassesBox(const BoundingVolume& box, float (*m)[4], double x, double z) {
    const double line[2] = {x, z};
    const int rows[2] = {0, 2};
    for (int i = 0; i < 2; ++i) {
        const float* row = m[rows[i]];
        double centre = row[3];
        double reach = 0.0;
        for (int k = 0; k < 3; ++k) {
            centre += static_cast<double>(row[k]) * (&box.center.x)[k];
            reach += std::fabs(static_cast<double>(row[k])) * box.halfLength[k];
        }
        const double size = std::fmax(1.0, std::fabs(centre) + reach);
        if (!(std::fabs(line[i] - centre) <= reach + kBoxTolerance * size)) {
            return false;
        }
    }
    return true;
}

// Where the vertical line through (x, z) meets the triangle placed by the
// matrix, inclusive of its edges; false when it misses.
bool MeetsTriangle(const Triangle& triangle, float (*m)[4], double x, double z, GroundHit* hit) {
    double p[3][3];
    for (int k = 0; k < 3; ++k) {
        float placed[3];
        vec::Place(m, triangle.vertex[k], placed);
        for (int r = 0; r < 3; ++r) {
            p[k][r] = placed[r];
        }
    }
    double e1[3], e2[3];
    vec::Sub(p[1], p[0], e1);
    vec::Sub(p[2], p[0], e2);
    const double shadow = e1[0] * e2[2] - e1[2] * e2[0];
    const double size = vec::Dot(e1, e1) + vec::Dot(e2, e2);
    if (!(std::fabs(shadow) > kLeastShadow * size)) {
        return false;
    }
    const double dx = x - p[0][0], dz = z - p[0][2];
    const double b1 = (dx * e2[2] - dz * e2[0]) / shadow;
    const double b2 = (e1[0] * dz - e1[2] * dx) / shadow;
    if (!(b1 >= -kEdgeTolerance && b2 >= -kEdgeTolerance && 1.0 - b1 - b2 >= -kEdgeTolerance)) {
        return false;
    }
    double n[3];
    vec::Cross(e1, e2, n);
    const double length = std::sqrt(vec::Dot(n, n)) * (n[1] < 0.0 ? -1.0 : 1.0);
    const double y = p[0][1] + b1 * e1[1] + b2 * e2[1];
    if (!(std::fabs(y) <= std::numeric_limits<float>::max())) {
        return false;  // no float height there
    }
    hit->point = Vertex{static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)};
    hit->normal = Vertex{static_cast<float>(n[0] / length), static_cast<float>(n[1] / length),
                         static_cast<float>(n[2] / length)};
    return true;
}

}  // namespace

bool FindGround(AABB& tree, float (*matrix)[4], Vertex point, GroundHit* hit) {
    const double x = point.x, z = point.z;
    GroundHit found{};
    const bool met = WalkLine(
        &tree, [&](AABB* node) { return PassesBox(node->GetBoundingVolume(), matrix, x, z); },
        [&](AABB* leaf) {
            const Triangle* triangles = leaf->GetTriangles();
            for (int i = 0; i < leaf->GetNumTriangles(); ++i) {
                if (MeetsTriangle(triangles[i], matrix, x, z, &found)) {
                    return true;
                }
            }
            return false;
        });
    if (met) {
        *hit = found;
    }
    return met;
}

}  // namespace snowsled
