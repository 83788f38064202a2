// The node's box against planes, in the model's own coordinates.
#include <cstdio>

#include "bvh/AABB.h"

int AABB::IntersectWithPlane(Vertex normal, Vertex point) {
    const Vertex& c = volume.center;
    const float* h = volume.halfLength;
    Vertex minimum{c.x - h[0], c.y - h[1], c.z - h[2]};
    Vertex maximum{c.x + h[0], c.y + h[1], c.z + h[2]};
    // The near corner is the one furthest against the normal, the far corner
    // the one furthest along it.
    Vertex nearCorner{normal.x >= 0 ? minimum.x : maximum.x, normal.y >= 0 ? minimum.y : maximum.y,
                      normal.z >= 0 ? minimum.z : maximum.z};
    Vertex farCorner{normal.x >= 0 ? maximum.x : minimum.x, normal.y >= 0 ? maximum.y : minimum.y,
                     normal.z >= 0 ? maximum.z : minimum.z};
    if (PointPlaneDistance(normal, point, nearCorner) > 0)
        return 2;
    if (PointPlaneDistance(normal, point, farCorner) >= 0)
        return 1;
    return 0;
}

bool AABB::IsOutsideFrustum(Vertex* normals, Vertex* points) {
    for (int i = 0; i < 6; ++i) {
        if (IntersectWithPlane(normals[i], points[i]) == 2)
            return true;
    }
    return false;
}

void PrintPoint(Vertex point) {
    printf("X: %f   Y: %f   Z: %f\n", static_cast<double>(point.x), static_cast<double>(point.y),
           static_cast<double>(point.z));
}
