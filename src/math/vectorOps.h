// The small vector pieces every hot loop needs, inline and written once:
// difference, cross and dot product on three-element float or double arrays
// and on Vertex values, a box widened to take in a point, and a point placed
// by a 4x4 matrix.
//
// The operations are evaluated in one fixed order (component by component,
// the products summed left to right), and the exact tests, the trees and the
// scene all rely on getting the same floats from every caller: do not
// reorder them.
#pragma once

#include "math/geometry.h"

namespace vec {

template <typename T>
inline void Sub(const T* a, const T* b, T* out) {
    out[0] = a[0] - b[0];
    out[1] = a[1] - b[1];
    out[2] = a[2] - b[2];
}

template <typename T>
inline void Cross(const T* a, const T* b, T* out) {
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

template <typename T>
inline T Dot(const T* a, const T* b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

template <typename T>
inline T SquaredDistance(const T* a, const T* b) {
    T d[3];
    Sub(a, b, d);
    return Dot(d, d);
}

// Widens the box from lo to hi to take in p, axis by axis. A bound moves
// only when p lies strictly beyond it: a NaN coordinate leaves the box as it
// was, and of equal values (such as -0 and +0) the first one stays.
template <typename T>
inline void Include(T* lo, T* hi, const T* p) {
    for (int k = 0; k < 3; ++k) {
        if (p[k] < lo[k])
            lo[k] = p[k];
        if (p[k] > hi[k])
            hi[k] = p[k];
    }
}

inline void Include(float* lo, float* hi, Vertex p) {
    const float c[3] = {p.x, p.y, p.z};
    Include(lo, hi, c);
}

inline Vertex Sub(Vertex a, Vertex b) {
    return Vertex{a.x - b.x, a.y - b.y, a.z - b.z};
}

inline Vertex Cross(Vertex a, Vertex b) {
    return Vertex{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

inline float Dot(Vertex a, Vertex b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// One row of the matrix times the point (x, y, z, 1): summed from zero, the
// fourth column last and multiplied by 1, as MatrixTimesVector has always
// done it. Starting from +0 turns a -0 result into +0; keep it.
inline float PlaceRow(const float* row, float x, float y, float z) {
    float sum = 0.0f;
    sum += row[0] * x;
    sum += row[1] * y;
    sum += row[2] * z;
    sum += row[3] * 1.0f;
    return sum;
}

// The point placed by m. out may be the same three floats as in.
inline void Place(const float (*m)[4], const float* in, float* out) {
    const float x = in[0];
    const float y = in[1];
    const float z = in[2];
    out[0] = PlaceRow(m[0], x, y, z);
    out[1] = PlaceRow(m[1], x, y, z);
    out[2] = PlaceRow(m[2], x, y, z);
}

inline void Place(const float (*m)[4], Vertex p, float* out) {
    out[0] = PlaceRow(m[0], p.x, p.y, p.z);
    out[1] = PlaceRow(m[1], p.x, p.y, p.z);
    out[2] = PlaceRow(m[2], p.x, p.y, p.z);
}

inline Vertex Place(const float (*m)[4], Vertex p) {
    return Vertex{PlaceRow(m[0], p.x, p.y, p.z), PlaceRow(m[1], p.x, p.y, p.z),
                  PlaceRow(m[2], p.x, p.y, p.z)};
}

}  // namespace vec
