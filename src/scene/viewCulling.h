// Which placed models can reach the picture: a model whose box lies wholly
// outside one of the view's six clip planes draws no pixel, so a frame can
// skip it without changing a single pixel.
#pragma once

#include "bvh/AABB.h"

// Projection times modelview, row-major on column vectors, in double.
struct ClipMatrix {
    double m[4][4];
};

// From the two matrices as glGetFloatv gives them (column-major).
ClipMatrix MakeClipMatrix(const float projection[16], const float modelview[16]);

// True when the box, in its model's own coordinates and placed by the
// row-major placement, lies wholly outside the clip volume. Boxes holding a
// NaN are never outside.
bool BoxOutsideView(const ClipMatrix& clip, const float (*placement)[4], const BoundingVolume& box);

// One display list holding a part of a model, and the part's box in the
// model's own coordinates.
struct PartList {
    unsigned int listId;
    BoundingVolume box;
};
