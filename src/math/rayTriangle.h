// The body of the ray-triangle test, inline for the tree's leaf loop; the
// public intersect_triangle and RayTriangleIntersection run the same code.
#pragma once

namespace raytri {

inline void Sub(const double* a, const double* b, double* out) {
    out[0] = a[0] - b[0];
    out[1] = a[1] - b[1];
    out[2] = a[2] - b[2];
}

inline void Cross(const double* a, const double* b, double* out) {
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

inline double Dot(const double* a, const double* b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// Möller and Trumbore's fast, minimum-storage test, accepting both faces.
// u and v are written before their tests; t only on a hit.
inline int Intersect(const double* orig, const double* dir, const double* vert0,
                     const double* vert1, const double* vert2, double* t, double* u, double* v) {
    constexpr double kEpsilon = 1e-08;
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

}  // namespace raytri
