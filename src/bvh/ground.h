// The ground under a point of the world: the first triangle of a placed tree,
// in walk order, that the vertical line through the point meets, above or
// below it. Node boxes and triangle edges count as inside, so that a line
// exactly on an edge or a corner that triangles share always finds one of
// them; the vertical probe of the placement (AABB::VectorIntercept) turns such
// a line away at a node's cube edge, and keeps doing so.
#pragma once

#include "bvh/AABB.h"
#include "math/geometry.h"

namespace snowsled {

struct GroundHit {
    Vertex point;   // where the line meets the triangle, in the world
    Vertex normal;  // the triangle's unit normal in the world, turned up (y >= 0)
};

// `tree` is placed in the world by `matrix`. False when the line meets no
// triangle; *hit is then left as it was. The walk is depth first, left child
// before right, and a leaf's triangles are tried in their order.
bool FindGround(AABB& tree, float (*matrix)[4], Vertex point, GroundHit* hit);

}  // namespace snowsled
