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
#include "bvh/placement.h"
#include "math/geometry.h"
#include "math/tritri.h"

namespace snowsled {

// Which entries of a query's buffer the current query has filled: each
// entry keeps the number of the query that last filled it, so a new query
// forgets them all by counting up instead of clearing.
class Stamps {
  public:
    // A new query over `count` entries, none filled yet.
    void Start(std::size_t count);
    // True the first time entry `i` is asked for in this query, which then
    // fills it.
    bool FirstAsk(std::size_t i) {
        if (filledIn[i] == query) {
            return false;
        }
        filledIn[i] = query;
        return true;
    }

  private:
    unsigned query = 0;
    std::vector<unsigned> filledIn;
};

struct PlacedTriangle {
    float corner[3][3];  // placed by vec::Place, as every caller places them
    Box box;             // around the placed corners
};

// Part of a query's scratch (collision.h), reused, so that a query allocates
// nothing once the buffers have grown to the largest model met.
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
    Stamps placedStamps;
    Stamps planeStamps;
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

// A tree's boxes, given in its model's coordinates, placed in a query's
// frame each when first needed. Part of a query's scratch, reused.
class PlacedBoxes {
  public:
    void Start(std::size_t count, const BoxPlacement& to) {
        placement = to;
        stamps.Start(count);
        if (placed.size() < count) {
            placed.resize(count);
        }
    }

    // Whether the boxes stay as they are, in their model's own frame.
    bool IsOwnFrame() const { return placement.IsOwnFrame(); }

    // The placed box of entry `i`, whose box in the model is `box`.
    const OrientedBox& At(std::size_t i, const OrientedBox& box) {
        if (stamps.FirstAsk(i)) {
            placement.PlaceInto(box, &placed[i]);
        }
        return placed[i];
    }

  private:
    BoxPlacement placement;
    Stamps stamps;
    std::vector<OrientedBox> placed;
};

}  // namespace snowsled
