// Line against triangle: Möller and Trumbore's fast, minimum-storage test,
// in the variant that accepts both faces, in double precision.
#include "math/geometry.h"
#include "math/rayTriangle.h"

int intersect_triangle(double orig[3], double dir[3], double vert0[3], double vert1[3],
                       double vert2[3], double* t, double* u, double* v) {
    return raytri::Intersect(orig, dir, vert0, vert1, vert2, t, u, v);
}

bool RayTriangleIntersection(Triangle t, Vertex direction, Vertex origin) {
    double orig[3] = {origin.x, origin.y, origin.z};
    double dir[3] = {direction.x, direction.y, direction.z};
    double v0[3] = {t.vertex[0].x, t.vertex[0].y, t.vertex[0].z};
    double v1[3] = {t.vertex[1].x, t.vertex[1].y, t.vertex[1].z};
    double v2[3] = {t.vertex[2].x, t.vertex[2].y, t.vertex[2].z};
    double dist;
    double u;
    double v;
    return intersect_triangle(orig, dir, v0, v1, v2, &dist, &u, &v) == 1;
}
