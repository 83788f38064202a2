// A line against the tree: one test against the top face of each inner
// node's cube, exact line-triangle tests in the leaves reached, on the one
// line walk (lineWalk.h).
#include <cmath>

#include "bvh/AABB.h"
#include "bvh/lineWalk.h"
#include "bvh/treeBuilder.h"
#include "math/rayTriangle.h"
#include "math/vectorOps.h"

namespace {

// The cube around the placed centre, of half-size r: the matrix moves the
// centre only, and the line is tested against the cube's top face, the
// bounds strict. The meeting point is VectorPlaneIntersection's, step for
// step, with the normal (0, 1, 0).
inline bool PassesTopFace(const Vertex& direction, const Vertex& origin, float (*matrix)[4],
                          const BoundingVolume& volume) {
    const Vertex up{0.0f, 1.0f, 0.0f};
    const Vertex c = vec::Place(matrix, volume.center);
    const float r = volume.maxHalfLength;
    const Vertex top{c.x, c.y + r, c.z};
    const float num = vec::Dot(up, top);
    const float den = vec::Dot(up, direction);
    if (den == 0.0f) {
        return false;
    }
    const float t = (num - vec::Dot(up, origin)) / den;
    const float x = t * direction.x + origin.x;
    const float z = t * direction.z + origin.z;
    return c.x - r < x && x < c.x + r && c.z - r < z && z < c.z + r;
}

// Where the line meets the plane of the placed corners, as a leaf reports a
// hit.
bool MeetPlane(Vertex direction, Vertex origin, const Vertex* p, Vertex* hit) {
    const Vertex n = CalculateNormal(SubtractVertices(p[1], p[0]), SubtractVertices(p[2], p[0]));
    return VectorPlaneIntersection(direction, origin, n, p[0], hit);
}

// Whether the line meets the triangle placed by the matrix, by
// RayTriangleIntersection on its placed corners, which are written to p.
bool Meets(const Triangle& triangle, const double* orig, const double* dir, float (*matrix)[4],
           Vertex* p) {
    double v[3][3];
    for (int k = 0; k < 3; ++k) {
        p[k] = vec::Place(matrix, triangle.vertex[k]);
        v[k][0] = p[k].x;
        v[k][1] = p[k].y;
        v[k][2] = p[k].z;
    }
    double t, u, w;
    return raytri::Intersect(orig, dir, v[0], v[1], v[2], &t, &u, &w) != 0;
}

// The leaf's triangles in turn. The hit is where the line meets the first
// met triangle's plane; a line lying in that plane ends the search without
// one.
bool LeafIntercept(const Triangle* triangles, int count, Vertex direction, Vertex origin,
                   float (*matrix)[4], Vertex* hit) {
    const double orig[3] = {origin.x, origin.y, origin.z};
    const double dir[3] = {direction.x, direction.y, direction.z};
    for (int i = 0; i < count; ++i) {
        Vertex p[3];
        if (Meets(triangles[i], orig, dir, matrix, p)) {
            return MeetPlane(direction, origin, p, hit);
        }
    }
    return false;
}

// The same leaf test for a vertical line through finite points. With the
// direction's x and z zero, every term of the general test that holds them
// is a signed zero that leaves its sum as it is, so the test reduces to the
// corners' placed x and z, in the same operations: the same answers, from a
// third of the work. The corners' y is placed only for the triangle met,
// where every finite corner's placed y is known to be finite.
class VerticalLine {
  public:
    // `skips`: whether boxes may be skipped, which needs every corner of the
    // tree finite (so that every box holds its corners).
    VerticalLine(Vertex direction, Vertex origin, float (*matrix)[4], bool skips)
        : direction(direction), origin(origin), matrix(matrix), skips(skips) {
        reach = kLargestPlaced;
        for (int r = 0; r < 3; ++r) {
            const double row =
                std::fabs(matrix[r][0]) + std::fabs(matrix[r][1]) + std::fabs(matrix[r][2]);
            reach =
                std::fmin(reach, (kLargestPlaced - std::fabs(matrix[r][3])) / std::fmax(row, 1.0));
        }
    }

    // Whether the line is vertical, its point and the matrix finite.
    static bool Serves(Vertex direction, Vertex origin, float (*matrix)[4]) {
        float sum = direction.y + origin.x + origin.y + origin.z;
        for (int r = 0; r < 3; ++r) {
            for (int k = 0; k < 4; ++k) {
                sum += matrix[r][k];
            }
        }
        return direction.x == 0.0f && direction.z == 0.0f && direction.y != 0.0f &&
               std::isfinite(sum);
    }

    bool Meets(AABB* leaf, Vertex* hit) const {
        const Triangle* triangles = leaf->GetTriangles();
        const int count = leaf->GetNumTriangles();
        const BoundingVolume box = leaf->GetBoundingVolume();
        if (!WithinReach(box)) {
            return LeafIntercept(triangles, count, direction, origin, matrix, hit);
        }
        if (PassesFarFrom(box)) {
            return false;
        }
        const double orig[3] = {origin.x, origin.y, origin.z};
        const double dir[3] = {direction.x, direction.y, direction.z};
        for (int i = 0; i < count; ++i) {
            double x[3], z[3];
            for (int k = 0; k < 3; ++k) {
                const Vertex& c = triangles[i].vertex[k];
                x[k] = vec::PlaceRow(matrix[0], c.x, c.y, c.z);
                z[k] = vec::PlaceRow(matrix[2], c.x, c.y, c.z);
            }
            Vertex p[3];
            if (std::isfinite(x[0] + x[1] + x[2] + z[0] + z[1] + z[2])) {
                if (!Crosses(x, z)) {
                    continue;
                }
                for (int k = 0; k < 3; ++k) {
                    p[k] = vec::Place(matrix, triangles[i].vertex[k]);
                }
            } else if (!::Meets(triangles[i], orig, dir, matrix, p)) {
                continue;
            }
            return MeetPlane(direction, origin, p, hit);
        }
        return false;
    }

    // Whether the line passes so far from the leaf's placed box that the
    // test turns every triangle of the leaf away. A triangle is met when
    // the computed barycentric coordinates u and v are in range, so the
    // point they name lies on the triangle; the line's point differs from it
    // by at most (|du| + |dv|) W, W the longest edge. With the test's
    // roundings |du| + |dv| <= 32 eps |dy| W (|t| + 2W) / |det|, eps = 2^-53,
    // and |det| >= 1e-8 for a triangle the test does not turn away at once;
    // t is the line's point less the first corner. So no triangle is met
    // where the line's point lies further than that, about 1e-6 |dy| W^3
    // while 1e-6 |dy| W^2 < 1/2, from the box around the placed corners;
    // that box lies within the float rounding of the placed corners (some
    // 3e-7 of their size) of the placed leaf box. The margin below is ten
    // times that bound.
    bool PassesFarFrom(const BoundingVolume& box) const {
        if (!skips || !WithinReach(box)) {
            return false;
        }
        const double line[2] = {origin.x, origin.z};
        double gap = 0.0, size = 0.0, edge = 0.0;
        for (int r = 0; r < 3; ++r) {
            double centre = matrix[r][3], reach = 0.0, magnitude = std::fabs(matrix[r][3]);
            for (int k = 0; k < 3; ++k) {
                const double c = (&box.center.x)[k];
                centre += static_cast<double>(matrix[r][k]) * c;
                reach += std::fabs(static_cast<double>(matrix[r][k])) * box.halfLength[k];
                magnitude += std::fabs(static_cast<double>(matrix[r][k])) *
                             (std::fabs(c) + box.halfLength[k]);
            }
            edge += 2.0 * reach;
            size = std::fmax(size, magnitude);
            if (r != 1) {
                const double beyond = std::fabs(line[r / 2] - centre) - reach;
                gap = std::fmax(gap, beyond);
            }
        }
        const double dy = std::fabs(direction.y);
        const double w = edge * (1.0 + 1e-6);
        if (!(1e-6 * dy * w * w < 0.5)) {
            return false;
        }
        return gap - 3e-7 * size > 1e-5 * dy * w * w * w;
    }

  private:
    // A finite corner within `reach` of the model's origin has placed
    // coordinates below this, and so finite.
    static constexpr double kLargestPlaced = 1e37;

    // Whether every corner the leaf's box holds lies within reach; false
    // for a box that is not a number, which then need not hold its corners.
    bool WithinReach(const BoundingVolume& box) const {
        const float* c = &box.center.x;
        double far = 0.0;
        for (int k = 0; k < 3; ++k) {
            far = std::fmax(far, std::fabs(static_cast<double>(c[k])) + box.halfLength[k]);
        }
        return far < reach;
    }

    // raytri::Intersect's answer on corners of finite placed x, y and z.
    bool Crosses(const double* x, const double* z) const {
        const double dy = direction.y;
        const double e1x = x[1] - x[0], e1z = z[1] - z[0];
        const double e2x = x[2] - x[0], e2z = z[2] - z[0];
        const double px = dy * e2z;
        const double pz = -(dy * e2x);
        const double det = e1x * px + e1z * pz;
        if (det > -raytri::kEpsilon && det < raytri::kEpsilon) {
            return false;
        }
        const double invDet = 1.0 / det;
        const double tx = origin.x - x[0], tz = origin.z - z[0];
        const double u = (tx * px + tz * pz) * invDet;
        if (u < 0.0 || u > 1.0) {
            return false;
        }
        const double v = (dy * (tz * e1x - tx * e1z)) * invDet;
        return !(v < 0.0 || u + v > 1.0);
    }

    Vertex direction;
    Vertex origin;
    float (*matrix)[4];
    bool skips;
    double reach;
};

}  // namespace

bool AABB::VectorIntercept(Vertex direction, Vertex origin, float (*matrix)[4], Vertex* hit) {
    const auto passes = [&](AABB* node) {
        return PassesTopFace(direction, origin, matrix, node->volume);
    };
    if (VerticalLine::Serves(direction, origin, matrix)) {
        const snowsled::TreeFacts* facts = snowsled::FactsOf(this);
        const VerticalLine line(direction, origin, matrix,
                                facts != nullptr && facts->cornersFinite);
        return snowsled::WalkLine(this, passes, [&](AABB* leaf) { return line.Meets(leaf, hit); });
    }
    return snowsled::WalkLine(this, passes, [&](AABB* leaf) {
        return leaf->VectorPrimitiveIntercept(direction, origin, matrix, hit);
    });
}

bool AABB::VectorPrimitiveIntercept(Vertex direction, Vertex origin, float (*matrix)[4],
                                    Vertex* hit) {
    return LeafIntercept(triangles, numTriangles, direction, origin, matrix, hit);
}
