// A line against the tree: one test against the top face of each inner
// node's cube, exact line-triangle tests in the leaves reached, on the one
// line walk (lineWalk.h).
#include <algorithm>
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

// The same walk for a vertical line through finite points, with shortcuts
// that leave every answer as it is:
// - A node, a leaf or a leaf's triangle is passed over when the line runs so
//   far from its box that the triangle test would turn away every triangle
//   in it (Far). The test is made in the model's coordinates, along the two
//   axes that the matrix's rows x and z lead with, the rest of each row
//   bounded over the whole tree's box.
// - A kept node whose cube the line passes well inside is entered without
//   the cube test's float operations; near the cube's edge they are made.
// - The leaf test works from the corners' placed x and z alone: with the
//   direction's x and z zero, every term of the general test that holds
//   them is a signed zero that leaves its sum as it is, so the test reduces
//   to the corners' placed x and z, in the same operations. The corners' y
//   is placed only for the triangle met, where every finite corner's placed
//   y is known to be finite.
class VerticalLine {
  public:
    VerticalLine(Vertex direction, Vertex origin, float (*matrix)[4],
                 const snowsled::TreeFacts* facts, const BoundingVolume& top)
        : direction(direction), origin(origin), matrix(matrix) {
        reach = kLargestPlaced;
        for (int r = 0; r < 3; ++r) {
            const double row =
                std::fabs(matrix[r][0]) + std::fabs(matrix[r][1]) + std::fabs(matrix[r][2]);
            reach =
                std::min(reach, (kLargestPlaced - std::fabs(matrix[r][3])) / std::max(row, 1.0));
        }
        prunes = facts != nullptr && facts->cornersFinite && WithinReach(top) &&
                 Prepare(facts->triangleExtent, top);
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

    // The node's box is handed over by reference, from the query itself.
    bool Enters(const BoundingVolume& box) const {
        if (!prunes) {
            return PassesTopFace(direction, origin, matrix, box);
        }
        const float* c = &box.center.x;
        const float* h = box.halfLength;
        const float d0 = std::fabs(c[axis[0]] - line[0]);
        const float d1 = std::fabs(c[axis[1]] - line[1]);
        if (d0 - h[axis[0]] > beyond[0] || d1 - h[axis[1]] > beyond[1]) {
            return false;
        }
        const float r = box.maxHalfLength;
        if (d0 * scale[0] + sure[0] < r && d1 * scale[1] + sure[1] < r) {
            return true;
        }
        const float x = vec::PlaceRow(matrix[0], c[0], c[1], c[2]);
        const float z = vec::PlaceRow(matrix[2], c[0], c[1], c[2]);
        return x - r < origin.x && origin.x < x + r && z - r < origin.z && origin.z < z + r;
    }

    bool Meets(AABB* leaf, const BoundingVolume& box, Vertex* hit) const {
        const Triangle* triangles = leaf->GetTriangles();
        const int count = leaf->GetNumTriangles();
        if (prunes) {
            const float* c = &box.center.x;
            const float* h = box.halfLength;
            if (std::fabs(c[axis[0]] - line[0]) - h[axis[0]] > beyond[0] ||
                std::fabs(c[axis[1]] - line[1]) - h[axis[1]] > beyond[1]) {
                return false;
            }
            // The corners of every triangle up to the one met are read:
            // their cache lines are asked for at once.
            for (int i = 0; i < count; ++i) {
                __builtin_prefetch(&triangles[i].vertex[0]);
                __builtin_prefetch(&triangles[i].vertex[2].z);
            }
        } else if (!WithinReach(box)) {
            return LeafIntercept(triangles, count, direction, origin, matrix, hit);
        }
        for (int i = 0; i < count; ++i) {
            if (prunes && Far(triangles[i])) {
                continue;
            }
            // The first triangle met answers for the leaf, with where the
            // line meets its plane, or false when it meets it nowhere.
            Vertex p[3];
            if (MeetsTriangle(triangles[i], p)) {
                return MeetPlane(direction, origin, p, hit);
            }
        }
        return false;
    }

  private:
    // A finite corner within `reach` of the model's origin has placed
    // coordinates below this, and so finite.
    static constexpr double kLargestPlaced = 1e37;
    // Where the line parameter at a top face, (c.y + r - origin.y) / dy, is
    // below this for every node, it is finite.
    static constexpr double kFiniteFace = 1e38;

    // Whether every corner the box holds lies within reach; false for a box
    // that is not a number, which then need not hold its corners.
    bool WithinReach(const BoundingVolume& box) const {
        const float* c = &box.center.x;
        double far = 0.0;
        for (int k = 0; k < 3; ++k) {
            far = std::max(far, std::fabs(static_cast<double>(c[k])) + box.halfLength[k]);
        }
        return far < reach;
    }

    // The largest of |row[k]| (|c_k| + h_k) over the top box, for the model
    // axes k that `skip` does not name.
    static double Magnitude(const float* row, const BoundingVolume& top, int skip = -1) {
        double sum = 0.0;
        for (int k = 0; k < 3; ++k) {
            if (k != skip) {
                sum += std::fabs(static_cast<double>(row[k])) *
                       (std::fabs((&top.center.x)[k]) + top.halfLength[k]);
            }
        }
        return sum * (1.0 + 1e-6);
    }

    // How far beyond a box the line must pass for the triangle test to turn
    // away every triangle in it, from the facts of the whole tree, and what
    // the model-space tests need; false when no such distance is known, or
    // when a top face's line parameter could be infinite.
    //
    // A triangle is met when the computed barycentric coordinates u, v and
    // 1 - u - v are in range. A point g beyond the triangle's box along x or
    // z has one of them below -g / 2L, L the triangle's largest extent along
    // x or z. With the test's roundings (eps = 2^-53) and |det| >= 1e-8 for
    // a triangle it does not turn away at once, a computed coordinate lies
    // within k |dy| L (T + L |c|) of its value c, k = 1.2e-7 and T <= g + L
    // the line's distance from the first corner; so the triangle is turned
    // away when 32 k |dy| L^2 <= 1/2 and g > 80 k |dy| L^3. The bounds below
    // are ten times those. Besides, the placed corners lie within the float
    // rounding of placing them, and the corners within that of the boxes'
    // extremes; with the float rounding of the tests themselves that stays
    // below 2e-6 of the placed top box's magnitude S: the slack adds 1e-5 S.
    bool Prepare(const float* extent, const BoundingVolume& top) {
        const float* rows[2] = {matrix[0], matrix[2]};
        const double size = std::max(Magnitude(rows[0], top) + std::fabs(rows[0][3]),
                                     Magnitude(rows[1], top) + std::fabs(rows[1][3]));
        const double face = Magnitude(matrix[1], top) + std::fabs(matrix[1][3]) +
                            2.0 * top.maxHalfLength + std::fabs(origin.y);
        const double dy = std::fabs(direction.y);
        double l = 0.0;
        for (const float* row : rows) {
            const double across = std::fabs(row[0]) * extent[0] + std::fabs(row[1]) * extent[1] +
                                  std::fabs(row[2]) * extent[2];
            l = std::max(l, across * (1.0 + 1e-6) + 1e-6 * size);
        }
        if (!(1e-4 * dy * l * l <= 1.0) || !(face < kFiniteFace * dy)) {
            return false;
        }
        const double slack = 1e-5 * size + 1e-4 * dy * l * l * l;
        const double sureSlack = 1e-5 * (size + top.maxHalfLength);
        const double at[2] = {origin.x, origin.z};
        for (int r = 0; r < 2; ++r) {
            Lead(rows[r], at[r], top, slack, sureSlack, r);
        }
        return true;
    }

    // The model axis that the row leads with, a, and where along it the
    // line passes: world = row[a] m_a + rest + row[3], the rest bounded by
    // `rest` over the top box. A box whose extent along a lies further than
    // (rest + slack) / |row[a]| from the line's m_a is far; a cube of
    // half-size r is passed when |row[a]| |c_a - m_a| + rest lies below r by
    // more than the rounding of the cube test.
    void Lead(const float* row, double at, const BoundingVolume& top, double slack,
              double sureSlack, int r) {
        int a = 0;
        for (int k = 1; k < 3; ++k) {
            if (std::fabs(row[k]) > std::fabs(row[a])) {
                a = k;
            }
        }
        const double lead = std::fabs(static_cast<double>(row[a]));
        const double rest = Magnitude(row, top, a);
        const double where = (at - row[3]) / row[a];
        axis[r] = a;
        if (!(lead > 0.0) || !(std::fabs(where) < 1e30)) {
            line[r] = 0.0f;
            beyond[r] = scale[r] = sure[r] = INFINITY;
            return;
        }
        line[r] = static_cast<float>(where);
        beyond[r] = static_cast<float>((rest + slack) / lead * (1.0 + 1e-6));
        scale[r] = static_cast<float>(lead);
        sure[r] = static_cast<float>(rest + sureSlack);
    }

    // Whether the line passes further than the slack from the triangle's
    // corners, in the model's coordinates: then it is not met.
    bool Far(const Triangle& t) const {
        for (int r = 0; r < 2; ++r) {
            const int a = axis[r];
            const float p = (&t.vertex[0].x)[a], q = (&t.vertex[1].x)[a], s = (&t.vertex[2].x)[a];
            const float lo = std::min(std::min(p, q), s), hi = std::max(std::max(p, q), s);
            if (lo - line[r] > beyond[r] || line[r] - hi > beyond[r]) {
                return true;
            }
        }
        return false;
    }

    // The leaf test on one triangle; when it is met, its corners as placed
    // are written to p.
    bool MeetsTriangle(const Triangle& t, Vertex* p) const {
        float x[3], z[3];
        for (int k = 0; k < 3; ++k) {
            const Vertex& c = t.vertex[k];
            x[k] = vec::PlaceRow(matrix[0], c.x, c.y, c.z);
            z[k] = vec::PlaceRow(matrix[2], c.x, c.y, c.z);
        }
        if (prunes || std::isfinite(x[0] + x[1] + x[2] + z[0] + z[1] + z[2])) {
            if (!Crosses(x, z)) {
                return false;
            }
            for (int k = 0; k < 3; ++k) {
                const Vertex& c = t.vertex[k];
                p[k] = Vertex{x[k], vec::PlaceRow(matrix[1], c.x, c.y, c.z), z[k]};
            }
            return true;
        }
        const double orig[3] = {origin.x, origin.y, origin.z};
        const double dir[3] = {direction.x, direction.y, direction.z};
        return ::Meets(t, orig, dir, matrix, p);
    }

    // raytri::Intersect's answer on corners of finite placed x, y and z
    // (floats, as placed), each of its tests taken whatever the others say.
    bool Crosses(const float* x, const float* z) const {
        const double dy = direction.y;
        const double e1x = double(x[1]) - x[0], e1z = double(z[1]) - z[0];
        const double e2x = double(x[2]) - x[0], e2z = double(z[2]) - z[0];
        const double px = dy * e2z;
        const double pz = -(dy * e2x);
        const double det = e1x * px + e1z * pz;
        const double invDet = 1.0 / det;
        const double tx = double(origin.x) - x[0], tz = double(origin.z) - z[0];
        const double u = (tx * px + tz * pz) * invDet;
        const double v = (dy * (tz * e1x - tx * e1z)) * invDet;
        const bool flat = det > -raytri::kEpsilon && det < raytri::kEpsilon;
        return !flat & !(u < 0.0) & !(u > 1.0) & !(v < 0.0) & !(u + v > 1.0);
    }

    Vertex direction;
    Vertex origin;
    float (*matrix)[4];
    double reach;
    bool prunes = false;
    // For the matrix's rows x and z: the model axis each leads with, where
    // along it the line passes, how far beyond that a box is far, and what
    // the sure cube test needs.
    int axis[2] = {0, 0};
    float line[2] = {};
    float beyond[2] = {};
    float scale[2] = {};
    float sure[2] = {};
};

}  // namespace

bool AABB::VectorIntercept(Vertex direction, Vertex origin, float (*matrix)[4], Vertex* hit) {
    const auto passes = [&](AABB* node) {
        return PassesTopFace(direction, origin, matrix, node->volume);
    };
    if (VerticalLine::Serves(direction, origin, matrix)) {
        const VerticalLine line(direction, origin, matrix, snowsled::FactsOf(this), volume);
        return snowsled::WalkLine(
            this, [&](AABB* node) { return line.Enters(node->volume); },
            [&](AABB* leaf) { return line.Meets(leaf, leaf->volume, hit); });
    }
    return snowsled::WalkLine(this, passes, [&](AABB* leaf) {
        return leaf->VectorPrimitiveIntercept(direction, origin, matrix, hit);
    });
}

bool AABB::VectorPrimitiveIntercept(Vertex direction, Vertex origin, float (*matrix)[4],
                                    Vertex* hit) {
    return LeafIntercept(triangles, numTriangles, direction, origin, matrix, hit);
}
