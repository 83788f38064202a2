/*
 * Implements the vector, plane and triangle arithmetic on values passed by copy. Subtraction, dot
 * and cross products are forwarded to the vec functions, and the rest is built on them: FaceNormal
 * takes two edges through CalculateNormal, which crosses and then normalises them, while the plane
 * functions combine differences and dot products.
 */
#include "math/geometry.h"

#include "math/vectorOps.h"

#include <cmath>
#include <cstdio>

Vertex NewVertex(float x, float y, float z) {
    return Vertex{x, y, z};
}

Vertex AddVertices(Vertex a, Vertex b) {
    return Vertex{a.x + b.x, a.y + b.y, a.z + b.z};
}

Vertex SubtractVertices(Vertex a, Vertex b) {
    return vec::Sub(a, b);
}

Vertex VectorTimesScaler(Vertex v, float s) {
    return Vertex{v.x * s, v.y * s, v.z * s};
}

// Adds s to each component, which shifts the point along the diagonal rather than lengthening the
// vector.
Vertex VectorPlusScaler(Vertex v, float s) {
    return Vertex{v.x + s, v.y + s, v.z + s};
}

float CalculateDotProduct(Vertex a, Vertex b) {
    return vec::Dot(a, b);
}

Vertex CrossProduct(Vertex a, Vertex b) {
    return vec::Cross(a, b);
}

float VectorLength(Vertex v) {
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

void Normalize(Vertex* v) {
    const float length = VectorLength(*v);
    // Only an exact zero is skipped: a zero vector stays zero.
    if (length == 0.0f) {
        return;
    }
    v->x /= length;
    v->y /= length;
    v->z /= length;
}

// Parallel or zero inputs have a zero cross product, and Normalize leaves that as the zero vector.
Vertex CalculateNormal(Vertex a, Vertex b) {
    Vertex c = CrossProduct(a, b);
    Normalize(&c);
    return c;
}

float DistanceBetweenPts(Vertex a, Vertex b) {
    const Vertex d = SubtractVertices(b, a);
    return std::sqrt(CalculateDotProduct(d, d));
}

float PointPlaneDistance(Vertex n, Vertex q, Vertex p) {
    // Signed, and scaled by the length of n: with n = (0,2,0), q at the origin and p = (0,3,0) the
    // result is 6, so only a unit normal gives true distance.
    return CalculateDotProduct(SubtractVertices(p, q), n);
}

bool PointAbovePlane(Vertex n, Vertex q, Vertex p) {
    // A NaN distance compares false, so it counts as below.
    return PointPlaneDistance(n, q, p) >= 0.0f;
}

bool VectorPlaneIntersection(Vertex d, Vertex o, Vertex n, Vertex q, Vertex* out) {
    const float num = CalculateDotProduct(n, q);
    const float den = CalculateDotProduct(n, d);
    // The line runs parallel to the plane, or lies in it; *out is left untouched.
    if (den == 0.0f) {
        return false;
    }
    // For d = (0,0,2), o = (0,0,1), n = (0,0,1) and q = (0,0,5), t is (5 - 1) / 2 = 2, which puts
    // z at 5.
    const float t = (num - CalculateDotProduct(n, o)) / den;
    *out = Vertex{t * d.x + o.x, t * d.y + o.y, t * d.z + o.z};
    return true;
}

Vertex FaceNormal(Vertex v0, Vertex v1, Vertex v2) {
    // Corners (0,0,0), (1,0,0), (0,1,0) give (0,0,-1); swapping the two edges would flip every
    // normal.
    return CalculateNormal(SubtractVertices(v2, v0), SubtractVertices(v1, v0));
}

Vertex TriangleCentroid(Triangle t) {
    return Vertex{(t.vertex[0].x + t.vertex[1].x + t.vertex[2].x) / 3.0f,
                  (t.vertex[0].y + t.vertex[1].y + t.vertex[2].y) / 3.0f,
                  (t.vertex[0].z + t.vertex[1].z + t.vertex[2].z) / 3.0f};
}

float AreaOfTriangle(Triangle t) {
    const Vertex e1 = SubtractVertices(t.vertex[2], t.vertex[0]);
    const Vertex e2 = SubtractVertices(t.vertex[1], t.vertex[0]);
    // The cross product's length is the area of the parallelogram on both edges, so the triangle
    // has half; edge order affects only its direction.
    return 0.5f * VectorLength(CrossProduct(e1, e2));
}

void PrintTriangle(Triangle t) {
    std::printf("Triangle: \n");
    for (const Vertex& v : t.vertex) {
        std::printf("%f ", static_cast<double>(v.x));
        std::printf("%f ", static_cast<double>(v.y));
        std::printf("%f ", static_cast<double>(v.z));
        std::printf("\n");
    }
}
