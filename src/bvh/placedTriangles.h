// One model's triangles placed in the world for one query, and the exact
// test on pairs of them.
//
// A tree keeps its leaves' triangles in one array, leaf after leaf, so a
// triangle is named by its offset there: a dense index that serves both
// kinds of tree over the model. Each triangle is placed the first time a
// query asks for it and kept until the query ends; its plane, which most
// placed triangles never need, is worked out the first time it is asked for.
#pragma once

#include <vector>

#include "bvh/boxes.h"
#include "bvh/queryStamps.h"
#include "math/geometry.h"
#include "math/tritri.h"

struct PlacedTriangle {
    float corner[3][3];  // placed by vec::Place, as every caller places them
    Box box;             // around the placed corners
};

// Kept per thread and reused, so that a query allocates nothing once the
// buffers have grown to the largest model met.
class PlacedTriangles {
  public:
    // A new query: the `count` triangles from `first` on, placed by `m`.
    void Start(const float (*m)[4], const Triangle* first, int count);

    const PlacedTriangle& At(int offset);
    // The plane as the triangle test works it out.
    const TrianglePlane& PlaneAt(int offset);

  private:
    const float (*matrix)[4] = nullptr;
    const Triangle* triangles = nullptr;
    QueryStamps placedStamps;
    QueryStamps planeStamps;
    std::vector<PlacedTriangle> placed;
    std::vector<TrianglePlane> planes;
};

// The exact test on two placed triangles, unless their boxes lie further
// apart than the margin, where the query rules the pair out as its box tests
// do.
bool PlacedTrianglesMeet(PlacedTriangles& mine, int a, PlacedTriangles& other, int b, float margin);

// A run of consecutive offsets: the triangles of one leaf.
struct TriangleRun {
    int first;
    int count;
};

// Whether a triangle of the first leaf meets one of the second, each pair
// as PlacedTrianglesMeet decides it. Pairs that a triangle's plane rules out
// for the other leaf's whole box are skipped: the test would answer 0 for
// them.
bool LeavesMeet(PlacedTriangles& mine, TriangleRun mineLeaf, PlacedTriangles& other,
                TriangleRun otherLeaf, float margin);
