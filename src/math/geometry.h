// Vertex and triangle values, vector and plane arithmetic, and the exact
// ray–triangle and triangle–triangle tests.
#pragma once

// A point or a direction. The three components are contiguous so that the
// matrix functions can take the address of a Vertex as three floats.
struct Vertex {
    float x;
    float y;
    float z;
};

// Corner positions, per-corner normals and a face normal: 21 floats.
struct Triangle {
    Vertex vertex[3];
    Vertex normal[3];
    Vertex faceNormal;
};

Vertex NewVertex(float x, float y, float z);
Vertex AddVertices(Vertex a, Vertex b);
Vertex SubtractVertices(Vertex a, Vertex b);
Vertex VectorTimesScaler(Vertex v, float s);
Vertex VectorPlusScaler(Vertex v, float s);
float CalculateDotProduct(Vertex a, Vertex b);
Vertex CrossProduct(Vertex a, Vertex b);
float VectorLength(Vertex v);
void Normalize(Vertex* v);
Vertex CalculateNormal(Vertex a, Vertex b);
float DistanceBetweenPts(Vertex a, Vertex b);

// A plane is its normal n (any length) followed by a point q on it.
float PointPlaneDistance(Vertex n, Vertex q, Vertex p);
bool PointAbovePlane(Vertex n, Vertex q, Vertex p);
// The line is its direction d followed by a point o on it; the whole line
// counts, not only the half-line along d.
bool VectorPlaneIntersection(Vertex d, Vertex o, Vertex n, Vertex q, Vertex* out);

// The face normal a triangle carries: (v2 - v0) x (v1 - v0), normalised.
// It points against the side from which the corners run counter-clockwise.
// The model reader and the scene generator both compute it here.
Vertex FaceNormal(Vertex v0, Vertex v1, Vertex v2);

Vertex TriangleCentroid(Triangle t);
float AreaOfTriangle(Triangle t);
void PrintTriangle(Triangle t);

// Ray–triangle (Möller–Trumbore, both faces, double precision). The line is
// unbounded: a triangle behind the origin is hit as well.
bool RayTriangleIntersection(Triangle t, Vertex direction, Vertex origin);
int intersect_triangle(double orig[3], double dir[3], double vert0[3], double vert1[3],
                       double vert2[3], double* t, double* u, double* v);

// Triangle–triangle (Möller, without divisions). True when the triangles
// share at least one point; only the corner positions take part.
bool TriangleTriangleIntersect(Triangle a, Triangle b);
int NoDivTriTriIsect(float V0[3], float V1[3], float V2[3], float U0[3], float U1[3], float U2[3]);
int coplanar_tri_tri(float N[3], float V0[3], float V1[3], float V2[3], float U0[3], float U1[3],
                     float U2[3]);
