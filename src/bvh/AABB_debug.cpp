// The tree's debug aids that draw nothing, so they stay beside the tree and
// need no GL; the drawing itself is Draw in AABB_draw.h.
#include "bvh/AABB.h"

// A walk over every node with nothing done at the nodes.
void AABB::DescendTree() {
    if (left)
        left->DescendTree();
    if (right)
        right->DescendTree();
}

// The boxes are never drawn: this draws nothing.
void AABB::DrawBoundingVolume() {}
