// Line against triangle: Möller and Trumbore's fast, minimum-storage test,
// in the variant that accepts both faces, in double precision.
#include "math/geometry.h"

namespace {

constexpr double kEpsilon = 1e-08;

void Sub(const double* a, const double* b, double* out) {
    out[0] = a[0] - b[0];
    out[1] = a[1] - b[1];
    out[2] = a[2] - b[2];
}

void Cross(const double* a, const double* b, double* out) {
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

double Dot(const double* a, const double* b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

void Widen(Vertex v, double* out) {
    out[0] = v.x;
    out[1] = v.y;
    out[2] = v.z;
}

}  // namespace

int intersect_triangle(double orig[3], double dir[3], double vert0[3], double vert1[3],
                       double vert2[3], double* t, double* u, double* v) {
    double edge1[3];
    double edge2[3];
    Sub(vert1, vert0, edge1);
    Sub(vert2, vert0, edge2);

    double pvec[3];
    Cross(dir, edge2, pvec);
    double det = Dot(edge1, pvec);
    // Near zero: the line runs in the triangle's plane, or the triangle or
    // the direction is degenerate. Either sign beyond it is a face.
    if (det > -kEpsilon && det < kEpsilon)
        return 0;
    double invDet = 1.0 / det;

    double tvec[3];
    Sub(orig, vert0, tvec);
    *u = Dot(tvec, pvec) * invDet;
    if (*u < 0.0 || *u > 1.0)
        return 0;

    double qvec[3];
    Cross(tvec, edge1, qvec);
    *v = Dot(dir, qvec) * invDet;
    if (*v < 0.0 || *u + *v > 1.0)
        return 0;

    // The sign of t is not tested: the whole line counts.
    *t = Dot(edge2, qvec) * invDet;
    return 1;
}

bool RayTriangleIntersection(Triangle t, Vertex direction, Vertex origin) {
    double orig[3];
    double dir[3];
    double v0[3];
    double v1[3];
    double v2[3];
    Widen(origin, orig);
    Widen(direction, dir);
    Widen(t.vertex[0], v0);
    Widen(t.vertex[1], v1);
    Widen(t.vertex[2], v2);
    double dist;
    double u;
    double v;
    return intersect_triangle(orig, dir, v0, v1, v2, &dist, &u, &v) == 1;
}
