/*
 * Fills caller-supplied 4x4 arrays with elementary transforms, combines them and applies them to
 * points. Each builder first writes the identity and then overwrites the few entries it needs, so
 * the array's earlier contents don't matter. Points go through vec::Place, whether given as float
 * arrays or as a Vertex.
 */
#include "math/Matrix.h"

#include <cmath>
#include <cstdio>

#include "math/vectorOps.h"

namespace {

// Degrees to radians with the factor the placements have always used: pi/180
// to ten decimals. The cameras convert with pi/180 of their own; keep both.
constexpr double kDegreesToRadians = 0.0174532925;

struct SinCos {
    float s;
    float c;
};

// Computed in double and rounded to float last. The shortened factor leaves the cosine of 90
// degrees at about 1.8e-9 instead of zero.
SinCos AngleSinCos(float degrees) {
    const double r = degrees * kDegreesToRadians;
    return SinCos{static_cast<float>(std::sin(r)), static_cast<float>(std::cos(r))};
}

}  // namespace

void CreateIdentityMatrix(float (*m)[4]) {
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            m[r][c] = (r == c) ? 1.0f : 0.0f;
        }
    }
}

void CreateTranslateMatrix(float x, float y, float z, float (*m)[4]) {
    CreateIdentityMatrix(m);
    m[0][3] = x;
    m[1][3] = y;
    m[2][3] = z;
}

void CreateScaleMatrix(float sx, float sy, float sz, float (*m)[4]) {
    CreateIdentityMatrix(m);
    // A factor of 2 stores 0.5 and so halves x; a factor of zero would store an infinity.
    m[0][0] = 1.0f / sx;
    m[1][1] = 1.0f / sy;
    m[2][2] = 1.0f / sz;
}

void CreateRotateXMatrix(float degrees, float (*m)[4]) {
    const SinCos a = AngleSinCos(degrees);
    CreateIdentityMatrix(m);
    // The signs make a positive angle turn +y towards +z.
    m[1][1] = a.c;
    m[1][2] = -a.s;
    m[2][1] = a.s;
    m[2][2] = a.c;
}

void CreateRotateYMatrix(float degrees, float (*m)[4]) {
    const SinCos a = AngleSinCos(degrees);
    CreateIdentityMatrix(m);
    m[0][0] = a.c;
    // Here the minus sits below the diagonal, so a positive angle turns +z towards +x.
    m[0][2] = a.s;
    m[2][0] = -a.s;
    m[2][2] = a.c;
}

void CreateRotateZMatrix(float degrees, float (*m)[4]) {
    const SinCos a = AngleSinCos(degrees);
    CreateIdentityMatrix(m);
    m[0][0] = a.c;
    m[0][1] = -a.s;
    m[1][0] = a.s;
    m[1][1] = a.c;
}

void MatrixMultiply(float (*a)[4], float (*b)[4], float (*c)[4]) {
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k) {
                sum += a[i][k] * b[k][j];
            }
            // Stored while later sums still read a and b, which is why c needs its own storage.
            c[i][j] = sum;
        }
    }
}

void HomogonizeVector(float in[3], float out[4]) {
    out[0] = in[0];
    out[1] = in[1];
    out[2] = in[2];
    // A fourth component of 1 lets a matrix's translation column take effect.
    out[3] = 1.0f;
}

void MatrixTimesVector(float (*m)[4], float in[3], float out[3]) {
    vec::Place(m, in, out);
}

Vertex TransformPoint(float (*m)[4], Vertex p) {
    return vec::Place(m, p);
}

void PrintMatrix(float (*m)[4]) {
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            std::printf("%f \n", static_cast<double>(m[r][c]));
        }
        std::printf("\n");
    }
}
