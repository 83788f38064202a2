// The exact tests on arbitrary floats: the line–triangle test in double
// precision and the triangle–triangle test without divisions, with their
// wrappers, which must give the answers of the published functions.
#include <cstdint>
#include <cstring>

#include "float_source.h"
#include "fuzz_support.h"
#include "math/geometry.h"

namespace {

using fuzz::Check;

void ReadPoint(fuzz::FloatSource& in, float p[3]) {
    for (int i = 0; i < 3; ++i) {
        p[i] = in.Float();
    }
}

// Doubles: mostly widened floats, sometimes raw 64-bit patterns, so that
// values beyond float range and NaN payloads of double come in as well.
double ReadDouble(fuzz::FloatSource& in) {
    if (in.Byte() != 0xd0) {
        return in.Float();
    }
    uint64_t bits = 0;
    for (int i = 0; i < 8; ++i) {
        bits = bits << 8 | in.Byte();
    }
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

void CheckRayTriangle(fuzz::FloatSource& in) {
    double p[5][3];  // origin, direction, three corners
    for (auto& point : p) {
        for (double& c : point) {
            c = ReadDouble(in);
        }
    }
    const double sentinel = -12345.5;
    double t = sentinel, u = 0.0, v = 0.0;
    const int hit = intersect_triangle(p[0], p[1], p[2], p[3], p[4], &t, &u, &v);
    Check(hit == 0 || hit == 1, "intersect_triangle answers other than 0 or 1");
    // (A NaN anywhere passes every range test of the published algorithm, so
    // u and v of a hit are not checked here.)
    if (hit == 0) {
        Check(std::memcmp(&t, &sentinel, sizeof t) == 0, "a miss wrote the distance");
    }

    // The wrapper widens float corners and takes the direction first.
    Triangle tri{};
    float origin[3], direction[3];
    ReadPoint(in, origin);
    ReadPoint(in, direction);
    for (int k = 0; k < 3; ++k) {
        ReadPoint(in, &tri.vertex[k].x);
        ReadPoint(in, &tri.normal[k].x);
    }
    double o[3], d[3], c[3][3];
    for (int i = 0; i < 3; ++i) {
        o[i] = origin[i];
        d[i] = direction[i];
        for (int k = 0; k < 3; ++k) {
            c[k][i] = (&tri.vertex[k].x)[i];
        }
    }
    const bool wrapped =
        RayTriangleIntersection(tri, NewVertex(direction[0], direction[1], direction[2]),
                                NewVertex(origin[0], origin[1], origin[2]));
    Check(wrapped == (intersect_triangle(o, d, c[0], c[1], c[2], &t, &u, &v) == 1),
          "RayTriangleIntersection is not intersect_triangle on widened values");
}

void CheckTriangleTriangle(fuzz::FloatSource& in) {
    float v[6][3];
    for (auto& point : v) {
        ReadPoint(in, point);
    }
    float n[3];
    ReadPoint(in, n);
    const int touching = NoDivTriTriIsect(v[0], v[1], v[2], v[3], v[4], v[5]);
    Check(touching == 0 || touching == 1, "NoDivTriTriIsect answers other than 0 or 1");
    const int coplanar = coplanar_tri_tri(n, v[0], v[1], v[2], v[3], v[4], v[5]);
    Check(coplanar == 0 || coplanar == 1, "coplanar_tri_tri answers other than 0 or 1");

    // The wrapper looks at the corner positions only.
    Triangle a{}, b{};
    for (int k = 0; k < 3; ++k) {
        std::memcpy(&a.vertex[k].x, v[k], sizeof v[k]);
        std::memcpy(&b.vertex[k].x, v[3 + k], sizeof v[k]);
        a.normal[k] = NewVertex(n[0], n[1], n[2]);
        b.normal[k] = NewVertex(n[2], n[0], n[1]);
    }
    a.faceNormal = NewVertex(n[1], n[2], n[0]);
    Check(TriangleTriangleIntersect(a, b) == (touching == 1),
          "TriangleTriangleIntersect is not NoDivTriTriIsect");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::FloatSource in(data, size);
    // Several cases per input, so that short inputs still reach both tests.
    while (!in.empty()) {
        if (in.Byte() & 1) {
            CheckRayTriangle(in);
        } else {
            CheckTriangleTriangle(in);
        }
    }
    return 0;
}
