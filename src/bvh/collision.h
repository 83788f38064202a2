// Tree against tree as the collision pass asks it: through the models'
// collision trees when they have them (collisionTree.h), within the leaves
// below a node of the receiving tree when asked, with the scratch the caller
// holds. AABB::DetectCollision answers the same on the bounding-box trees
// alone, with a scratch of its own.
#pragma once

#include "bvh/AABB.h"
#include "bvh/collisionTree.h"
#include "bvh/placedTriangles.h"

namespace snowsled {

// What a query places: both models' triangles in the world and their boxes
// in the query's frame. Kept by the caller between queries (the scene graph
// holds one), so that a query allocates nothing once it has grown to the
// largest models met; one query at a time.
struct CollisionScratch {
    PlacedTriangles mineTriangles;
    PlacedTriangles otherTriangles;
    PlacedBoxes mineBoxes;
    PlacedBoxes otherBoxes;
};

// One model's part in a query: its bounding-box tree, placed by its matrix,
// and its collision trees, or null for none.
struct Collider {
    AABB* tree;
    const CollisionTrees* collisionTrees;
    float (*matrix)[4];
};

// Whether some triangle of `mine`'s tree, within the leaves below `below`
// (a node of that tree; its root when null), meets some triangle of
// `other`'s. On a true answer *recorded (when not null) may receive the node
// at depth 8 on the path from `below` to the first such leaf in walk order,
// as AABB::DetectCollision records it.
bool DetectCollision(CollisionScratch& scratch, const Collider& mine, const Collider& other,
                     AABB** recorded, AABB* below = nullptr);

}  // namespace snowsled
