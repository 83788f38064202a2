// The ride's ground query on the one line walk (lineWalk.h), with inclusive
// bounds.
#include "bvh/ground.h"

#include <algorithm>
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
// Which side of a placed triangle's edge the line passes is the sign of two
// products of float differences taken in double, whose rounding stays under
// 2^-50 of the products' size. A side within 2^-40 of that size counts as
// on the edge, and so inside: a line between two triangles that share the
// edge meets at least one of them, and a line off the edge by more than
// rounding meets only the triangle it is in.
constexpr double kEdgeSlack = 1.0 / (1LL << 40);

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
bool MeetsTriangle(const Triangle& t, float (*m)[4], double x, double z, GroundHit* hit) {
    const Vertex p[3] = {vec::Place(m, t.vertex[0]), vec::Place(m, t.vertex[1]),
                         vec::Place(m, t.vertex[2])};
    const double e1[3] = {double(p[1].x) - p[0].x, double(p[1].y) - p[0].y,
                          double(p[1].z) - p[0].z};
    const double e2[3] = {double(p[2].x) - p[0].x, double(p[2].y) - p[0].y,
                          double(p[2].z) - p[0].z};
    double n[3];
    vec::Cross(e1, e2, n);
    // Seen from above the triangle is a line: it has no height here.
    if (n[1] == 0.0) {
        return false;
    }
    // Seen from above, each edge a -> b has the third corner on the side
    // opposite to n's y.
    const double inward = n[1] > 0.0 ? -1.0 : 1.0;
    for (int i = 0; i < 3; ++i) {
        const Vertex& a = p[i];
        const Vertex& b = p[(i + 1) % 3];
        const double across = (double(b.x) - a.x) * (z - a.z);
        const double along = (double(b.z) - a.z) * (x - a.x);
        if (!(inward * (across - along) >= -kEdgeSlack * (std::fabs(across) + std::fabs(along)))) {
            return false;
        }
    }
    // The height of the corners' plane, kept within the corners' heights: a
    // line that passes a steep triangle only within the edge slack must not
    // be sent far up or down its plane.
    double y = p[0].y - (n[0] * (x - p[0].x) + n[2] * (z - p[0].z)) / n[1];
    y = std::clamp(y, double(std::min({p[0].y, p[1].y, p[2].y})),
                   double(std::max({p[0].y, p[1].y, p[2].y})));
    if (!(std::fabs(y) <= std::numeric_limits<float>::max())) {
        return false;  // no float height there
    }
    const double up = n[1] > 0.0 ? 1.0 : -1.0;
    const double length = std::sqrt(vec::Dot(n, n));
    hit->point = Vertex{static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)};
    hit->normal =
        Vertex{static_cast<float>(up * n[0] / length), static_cast<float>(up * n[1] / length),
               static_cast<float>(up * n[2] / length)};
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
