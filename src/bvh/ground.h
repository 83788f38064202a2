// The ground under a point for the ride: the first triangle, in walk order,
// that the vertical line through the point meets, above or below it. Unlike
// the specified line walk (AABB::VectorIntercept, which turns away a line
// lying exactly on a node's cube edge), boxes and triangle edges count as
// inside, within the tolerances ground.cpp states, so a vertical line exactly
// on an edge or corner that triangles share always finds one of them.
#pragma once

#include "bvh/AABB.h"

namespace snowsled {

struct GroundHit {
    Vertex point;   // the world point hit
    Vertex normal;  // the unit world normal of the triangle hit, y >= 0
};

// `tree` is placed in the world by `matrix`. False when the line meets
// nothing; *hit is then left as it was.
bool FindGround(AABB& tree, float (*matrix)[4], Vertex point, GroundHit* hit);

}  // namespace snowsled
