// 4x4 float matrices: row-major storage acting on column vectors, the
// translation in the fourth column; in A·B the matrix B acts first.
// Angles are in degrees. Results go into arrays the caller supplies.
#pragma once

#include "math/geometry.h"

void CreateIdentityMatrix(float (*m)[4]);
void CreateTranslateMatrix(float x, float y, float z, float (*m)[4]);
// Stores the reciprocals of the factors on the diagonal.
void CreateScaleMatrix(float sx, float sy, float sz, float (*m)[4]);
void CreateRotateXMatrix(float degrees, float (*m)[4]);
void CreateRotateYMatrix(float degrees, float (*m)[4]);
void CreateRotateZMatrix(float degrees, float (*m)[4]);
// c must not alias a or b.
void MatrixMultiply(float (*a)[4], float (*b)[4], float (*c)[4]);
void HomogonizeVector(float in[3], float out[4]);
// in and out may be the same three floats.
void MatrixTimesVector(float (*m)[4], float in[3], float out[3]);
void PrintMatrix(float (*m)[4]);

// MatrixTimesVector on a Vertex value: the point placed by m.
Vertex TransformPoint(float (*m)[4], Vertex p);
