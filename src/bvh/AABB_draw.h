// Debug drawing of a bounding-box tree, in the GL library: the engine's
// tree header declares nothing that needs GL.
#pragma once

#include "bvh/AABB.h"

// Draws the triangles of every leaf, placed by matrix, leaves in walk order
// (left before right). The GL matrix stack is left alone; the current
// colour, normal and texture state apply.
void Draw(AABB& tree, float (*matrix)[4]);
