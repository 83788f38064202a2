// Three doubles as a point or a direction: the riding sled's state and the
// arithmetic on it.
#pragma once

#include <cmath>

#include "math/geometry.h"

namespace snowsled {

struct Vec3d {
    double x, y, z;
};

inline Vec3d operator+(Vec3d a, Vec3d b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}

inline Vec3d operator-(Vec3d a, Vec3d b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

inline Vec3d operator*(double s, Vec3d a) {
    return {s * a.x, s * a.y, s * a.z};
}

inline bool operator==(Vec3d a, Vec3d b) {
    return a.x == b.x && a.y == b.y && a.z == b.z;
}

inline double Dot(Vec3d a, Vec3d b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

inline Vec3d Cross(Vec3d a, Vec3d b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

inline double Length(Vec3d a) {
    return std::sqrt(Dot(a, a));
}

// a must not be zero.
inline Vec3d Normalized(Vec3d a) {
    return (1.0 / Length(a)) * a;
}

inline Vec3d ToVec3d(Vertex v) {
    return {v.x, v.y, v.z};
}

}  // namespace snowsled
