// Tomas Möller's triangle–triangle overlap test without divisions ("A Fast
// Triangle-Triangle Intersection Test", 1997), written from its description.
// Every intermediate value is a float and the evaluation order follows the
// published formulas, so that the same inputs always round the same way.
#include <cmath>

#include "math/geometry.h"
#include "math/tritri.h"
#include "math/vectorOps.h"

namespace {

// The in-plane threshold is held as a double: the float distances are
// compared after widening.
constexpr double kPlaneEpsilon = kTriTriPlaneThreshold;

inline float SnapToPlane(float distance) {
    return std::fabs(distance) < kPlaneEpsilon ? 0.0f : distance;
}

// The crossing interval of one triangle on the line where the planes meet,
// as the five values (p, a, b, x0, x1) of the scaled interval
// p·x0·x1 + a·x1 ... p·x0·x1 + b·x0. The corner alone on its side of the
// other plane is the pivot. False when all three distances are zero.
inline bool IntervalParameters(float p0, float p1, float p2, float d0, float d1, float d2,
                               float d0d1, float d0d2, float* out) {
    if (d0d1 > 0.0f) {
        out[0] = p2;
        out[1] = (p0 - p2) * d2;
        out[2] = (p1 - p2) * d2;
        out[3] = d2 - d0;
        out[4] = d2 - d1;
    } else if (d0d2 > 0.0f) {
        out[0] = p1;
        out[1] = (p0 - p1) * d1;
        out[2] = (p2 - p1) * d1;
        out[3] = d1 - d0;
        out[4] = d1 - d2;
    } else if (d1 * d2 > 0.0f || d0 != 0.0f) {
        out[0] = p0;
        out[1] = (p1 - p0) * d0;
        out[2] = (p2 - p0) * d0;
        out[3] = d0 - d1;
        out[4] = d0 - d2;
    } else if (d1 != 0.0f) {
        out[0] = p1;
        out[1] = (p0 - p1) * d1;
        out[2] = (p2 - p1) * d1;
        out[3] = d1 - d0;
        out[4] = d1 - d2;
    } else if (d2 != 0.0f) {
        out[0] = p2;
        out[1] = (p0 - p2) * d2;
        out[2] = (p1 - p2) * d2;
        out[3] = d2 - d0;
        out[4] = d2 - d1;
    } else {
        return false;
    }
    return true;
}

inline void SortPair(float* pair) {
    if (pair[0] > pair[1]) {
        const float t = pair[0];
        pair[0] = pair[1];
        pair[1] = t;
    }
}

// Does the projected edge p→q cross any edge of the triangle u? Parallel
// edges never count here; touching of parallel edges is found by the
// containment tests or by a neighbouring edge.
bool EdgeAgainstTriangleEdges(const float* p, const float* q, const float* u0, const float* u1,
                              const float* u2, int i0, int i1) {
    const float ax = q[i0] - p[i0];
    const float ay = q[i1] - p[i1];
    const float* edges[3][2] = {{u0, u1}, {u1, u2}, {u2, u0}};
    for (const auto& edge : edges) {
        const float* r = edge[0];
        const float* s = edge[1];
        const float bx = r[i0] - s[i0];
        const float by = r[i1] - s[i1];
        const float cx = p[i0] - r[i0];
        const float cy = p[i1] - r[i1];
        const float f = ay * bx - ax * by;
        const float d = by * cx - bx * cy;
        if ((f > 0.0f && d >= 0.0f && d <= f) || (f < 0.0f && d <= 0.0f && d >= f)) {
            const float e = ax * cy - ay * cx;
            if (f > 0.0f) {
                if (e >= 0.0f && e <= f) {
                    return true;
                }
            } else if (e <= 0.0f && e >= f) {
                return true;
            }
        }
    }
    return false;
}

// Strictly inside: a point on an edge line is left to the edge tests.
bool PointStrictlyInTriangle(const float* v, const float* u0, const float* u1, const float* u2,
                             int i0, int i1) {
    const float* edges[3][2] = {{u0, u1}, {u1, u2}, {u2, u0}};
    float value[3];
    for (int k = 0; k < 3; ++k) {
        const float* r = edges[k][0];
        const float* s = edges[k][1];
        const float a = s[i1] - r[i1];
        const float b = -(s[i0] - r[i0]);
        const float c = -a * r[i0] - b * r[i1];
        value[k] = a * v[i0] + b * v[i1] + c;
    }
    return value[0] * value[1] > 0.0f && value[0] * value[2] > 0.0f;
}

int CoplanarTriTri(const float* N, const float* V0, const float* V1, const float* V2,
                   const float* U0, const float* U1, const float* U2) {
    // Project onto the coordinate plane where the triangles' area is largest.
    const float a0 = std::fabs(N[0]);
    const float a1 = std::fabs(N[1]);
    const float a2 = std::fabs(N[2]);
    int i0;
    int i1;
    if (a0 > a1) {
        if (a0 > a2) {
            i0 = 1;
            i1 = 2;
        } else {
            i0 = 0;
            i1 = 1;
        }
    } else if (a2 > a1) {
        i0 = 0;
        i1 = 1;
    } else {
        i0 = 0;
        i1 = 2;
    }

    if (EdgeAgainstTriangleEdges(V0, V1, U0, U1, U2, i0, i1) ||
        EdgeAgainstTriangleEdges(V1, V2, U0, U1, U2, i0, i1) ||
        EdgeAgainstTriangleEdges(V2, V0, U0, U1, U2, i0, i1)) {
        return 1;
    }
    // No edges cross: either one triangle holds the other or they are apart.
    if (PointStrictlyInTriangle(V0, U0, U1, U2, i0, i1) ||
        PointStrictlyInTriangle(U0, V0, V1, V2, i0, i1)) {
        return 1;
    }
    return 0;
}

}  // namespace

int coplanar_tri_tri(float N[3], float V0[3], float V1[3], float V2[3], float U0[3], float U1[3],
                     float U2[3]) {
    return CoplanarTriTri(N, V0, V1, V2, U0, U1, U2);
}

TrianglePlane PlaneOfTriangle(const float* v0, const float* v1, const float* v2) {
    TrianglePlane plane;
    float e1[3];
    float e2[3];
    vec::Sub(v1, v0, e1);
    vec::Sub(v2, v0, e2);
    vec::Cross(e1, e2, plane.normal);
    plane.offset = -vec::Dot(plane.normal, v0);
    return plane;
}

int NoDivTriTriIsectWithPlanes(const float* V0, const float* V1, const float* V2,
                               const TrianglePlane& firstPlane, const float* U0, const float* U1,
                               const float* U2, const TrianglePlane& secondPlane) {
    // The plane of the first triangle against the corners of the second.
    const float* n1 = firstPlane.normal;
    const float d1 = firstPlane.offset;
    const float du0 = SnapToPlane(vec::Dot(n1, U0) + d1);
    const float du1 = SnapToPlane(vec::Dot(n1, U1) + d1);
    const float du2 = SnapToPlane(vec::Dot(n1, U2) + d1);
    const float du0du1 = du0 * du1;
    const float du0du2 = du0 * du2;
    if (du0du1 > 0.0f && du0du2 > 0.0f) {
        return 0;
    }

    // The plane of the second triangle against the corners of the first.
    const float* n2 = secondPlane.normal;
    const float d2 = secondPlane.offset;
    const float dv0 = SnapToPlane(vec::Dot(n2, V0) + d2);
    const float dv1 = SnapToPlane(vec::Dot(n2, V1) + d2);
    const float dv2 = SnapToPlane(vec::Dot(n2, V2) + d2);
    const float dv0dv1 = dv0 * dv1;
    const float dv0dv2 = dv0 * dv2;
    if (dv0dv1 > 0.0f && dv0dv2 > 0.0f) {
        return 0;
    }
    // Both triangles cross the line where the planes meet; compare their
    // intervals on it, projected onto the axis the line runs most along.
    float dir[3];
    vec::Cross(n1, n2, dir);
    float max = std::fabs(dir[0]);
    int index = 0;
    const float by = std::fabs(dir[1]);
    const float bz = std::fabs(dir[2]);
    if (by > max) {
        max = by;
        index = 1;
    }
    if (bz > max) {
        index = 2;
    }

    const float vp0 = V0[index];
    const float vp1 = V1[index];
    const float vp2 = V2[index];
    const float up0 = U0[index];
    const float up1 = U1[index];
    const float up2 = U2[index];

    float first[5];
    if (!IntervalParameters(vp0, vp1, vp2, dv0, dv1, dv2, dv0dv1, dv0dv2, first)) {
        return CoplanarTriTri(n1, V0, V1, V2, U0, U1, U2);
    }
    float second[5];
    if (!IntervalParameters(up0, up1, up2, du0, du1, du2, du0du1, du0du2, second)) {
        return CoplanarTriTri(n1, V0, V1, V2, U0, U1, U2);
    }
    const float a = first[0], b = first[1], c = first[2], x0 = first[3], x1 = first[4];
    const float d = second[0], e = second[1], f = second[2], y0 = second[3], y1 = second[4];

    // Both intervals scaled by the common factor x0·x1·y0·y1 instead of
    // divided by their own denominators.
    const float xx = x0 * x1;
    const float yy = y0 * y1;
    const float xxyy = xx * yy;
    float isect1[2];
    float isect2[2];
    float tmp = a * xxyy;
    isect1[0] = tmp + b * x1 * yy;
    isect1[1] = tmp + c * x0 * yy;
    tmp = d * xxyy;
    isect2[0] = tmp + e * xx * y1;
    isect2[1] = tmp + f * xx * y0;
    SortPair(isect1);
    SortPair(isect2);

    if (isect1[1] < isect2[0] || isect2[1] < isect1[0]) {
        return 0;
    }
    return 1;
}

int NoDivTriTriIsect(float V0[3], float V1[3], float V2[3], float U0[3], float U1[3], float U2[3]) {
    return NoDivTriTriIsectWithPlanes(V0, V1, V2, PlaneOfTriangle(V0, V1, V2), U0, U1, U2,
                                      PlaneOfTriangle(U0, U1, U2));
}

bool TriangleTriangleIntersect(Triangle a, Triangle b) {
    // Only the corner positions take part; normals are never read.
    float v[3][3];
    float u[3][3];
    for (int k = 0; k < 3; ++k) {
        v[k][0] = a.vertex[k].x;
        v[k][1] = a.vertex[k].y;
        v[k][2] = a.vertex[k].z;
        u[k][0] = b.vertex[k].x;
        u[k][1] = b.vertex[k].y;
        u[k][2] = b.vertex[k].z;
    }
    return NoDivTriTriIsect(v[0], v[1], v[2], u[0], u[1], u[2]) != 0;
}
