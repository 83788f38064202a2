// The body of the ray-triangle test, inline for the tree's leaf loop; the
// public intersect_triangle and RayTriangleIntersection run the same code.
#pragma once

#include "math/vectorOps.h"

namespace raytri {

// |det| below this: the line runs in the triangle's plane, or the triangle or
// the direction is degenerate.
constexpr double kEpsilon = 1e-08;

// Möller and Trumbore's fast, minimum-storage test, accepting both faces.
// u and v are written before their tests; t only on a hit.
inline int Intersect(const double* orig, const double* dir, const double* vert0,
                     const double* vert1, const double* vert2, double* t, double* u, double* v) {
    double edge1[3];
    double edge2[3];
    vec::Sub(vert1, vert0, edge1);
    vec::Sub(vert2, vert0, edge2);

    double pvec[3];
    vec::Cross(dir, edge2, pvec);
    double det = vec::Dot(edge1, pvec);
    // Near zero: the line runs in the triangle's plane, or the triangle or
    // the direction is degenerate. Either sign beyond it is a face.
    if (det > -kEpsilon && det < kEpsilon)
        return 0;
    double invDet = 1.0 / det;

    double tvec[3];
    vec::Sub(orig, vert0, tvec);
    *u = vec::Dot(tvec, pvec) * invDet;
    if (*u < 0.0 || *u > 1.0)
        return 0;

    double qvec[3];
    vec::Cross(tvec, edge1, qvec);
    *v = vec::Dot(dir, qvec) * invDet;
    if (*v < 0.0 || *u + *v > 1.0)
        return 0;

    // The sign of t is not tested: the whole line counts.
    *t = vec::Dot(edge2, qvec) * invDet;
    return 1;
}

}  // namespace raytri
