// A 4x4 placement as a value, so tests can build and pass matrices inline.
#pragma once

#include "math/Matrix.h"

struct Pose {
    float m[4][4];
};

inline Pose Identity() {
    Pose p;
    CreateIdentityMatrix(p.m);
    return p;
}

inline Pose Translation(float x, float y, float z) {
    Pose p;
    CreateTranslateMatrix(x, y, z, p.m);
    return p;
}

inline Pose RotationZ(float degrees) {
    Pose p;
    CreateRotateZMatrix(degrees, p.m);
    return p;
}

// The terrain as the program holds it: stood up with a quarter turn about
// X, then moved by (dx, dy, dz).
inline Pose StoodUp(float dx, float dy, float dz) {
    Pose turn, move, both;
    CreateRotateXMatrix(90.0f, turn.m);
    CreateTranslateMatrix(dx, dy, dz, move.m);
    MatrixMultiply(move.m, turn.m, both.m);
    return both;
}
