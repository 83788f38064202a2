// The vertical line against the placed tree, seen from above: a node is
// entered when the line's x and z lie within its placed box's reach, edges
// included, and a triangle is met when they lie within its placed corners,
// edges included.
#include "bvh/ground.h"

#include <algorithm>
#include <cmath>

#include "bvh/smallStack.h"
#include "math/vectorOps.h"

namespace snowsled {
namespace {

// A placed corner coordinate is four float products summed in float
// (vec::Place): about seven roundings of 2^-24 of the terms summed. A box is
// placed exactly, in double, so a placed corner may stand that far outside
// it; boxes reach out by 16 roundings of the same terms, more than twice as
// far.
constexpr double kBoxSlack = 16.0 / (1 << 24);

// Which side of a placed triangle's edge the line passes is the sign of two
// products of float differences taken in double, whose rounding stays under
// 2^-50 of the products' size. A side within 2^-40 of that size counts as
// on the edge, and so inside: a line between two triangles that share the
// edge meets at least one of them.
constexpr double kEdgeSlack = 1.0 / (1LL << 40);

// Whether the vertical line through (x, z) passes the node's box placed by
// the matrix: the box's reach along world x and z, seen from above.
bool PassesBox(const BoundingVolume& volume, const float (*m)[4], double x, double z) {
    const double centre[3] = {volume.center.x, volume.center.y, volume.center.z};
    const double line[2] = {x, z};
    const int rows[2] = {0, 2};
    for (int i = 0; i < 2; ++i) {
        const float* row = m[rows[i]];
        double placed = row[3];
        double reach = 0.0;
        double size = std::fabs(row[3]);
        for (int k = 0; k < 3; ++k) {
            placed += row[k] * centre[k];
            reach += std::fabs(row[k]) * volume.halfLength[k];
            size += std::fabs(row[k]) * (std::fabs(centre[k]) + volume.halfLength[k]);
        }
        if (std::fabs(line[i] - placed) > reach + kBoxSlack * size) {
            return false;
        }
    }
    return true;
}

// Whether the vertical line through (x, z) meets the triangle placed by the
// matrix, edges included; if so, where and with which normal.
bool MeetsTriangle(const Triangle& t, const float (*m)[4], double x, double z, GroundHit* hit) {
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
        if (inward * (across - along) < -kEdgeSlack * (std::fabs(across) + std::fabs(along))) {
            return false;
        }
    }
    // The height of the corners' plane, kept within the corners' heights: a
    // line that passes a steep triangle only within the edge slack must not
    // be sent far up or down its plane.
    double y = p[0].y - (n[0] * (x - p[0].x) + n[2] * (z - p[0].z)) / n[1];
    y = std::clamp(y, double(std::min({p[0].y, p[1].y, p[2].y})),
                   double(std::max({p[0].y, p[1].y, p[2].y})));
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
    const double x = point.x;
    const double z = point.z;
    SmallStack<AABB*> pending;
    pending.Push(&tree);
    while (!pending.Empty()) {
        AABB* node = pending.Pop();
        if (!PassesBox(node->GetBoundingVolume(), matrix, x, z)) {
            continue;
        }
        AABB* left = node->GetLeftChild();
        AABB* right = node->GetRightChild();
        if (left == nullptr && right == nullptr) {
            const Triangle* triangles = node->GetTriangles();
            for (int i = 0; i < node->GetNumTriangles(); ++i) {
                if (MeetsTriangle(triangles[i], matrix, x, z, hit)) {
                    return true;
                }
            }
            continue;
        }
        if (right != nullptr) {
            pending.Push(right);
        }
        if (left != nullptr) {
            pending.Push(left);
        }
    }
    return false;
}

}  // namespace snowsled
