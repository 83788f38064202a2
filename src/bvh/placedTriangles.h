// One model placed for one query, and the exact test on pairs of its
// triangles.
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

struct PlacedTriangle {
    float corner[3][3];  // placed by vec::Place, as every caller places them
    Box box;             // around the placed corners
};

// One model placed for one query: its triangles in the world, their planes,
// and its tree's boxes in the query's frame, each worked out the first time
// the query asks for it. Part of a query's scratch (collision.h), reused, so
// that a query allocates nothing once the buffers have grown to the largest
// model met.
//
// Which entries the current query has filled: each entry keeps the number
// of the query that last filled it, so a new query forgets them all by
// counting up instead of clearing.
class PlacedModel {
  public:
    // A new query: the `count` triangles from `first` on, placed by `m`,
    // and `boxes` boxes of the model's tree, placed by `placement`.
    void Start(const float (*m)[4], const Triangle* first, int count, std::size_t boxes,
               const BoxPlacement& placement);

    const PlacedTriangle& At(int offset);
    // The plane as the triangle test works it out.
    const TrianglePlane& PlaneAt(int offset);

    // Whether the boxes stay as they are, in their model's own frame.
    bool BoxesInOwnFrame() const { return placement.IsOwnFrame(); }
    // The placed box of entry `i`, whose box in the model is `box`.
    const OrientedBox& BoxAt(std::size_t i, const OrientedBox& box) {
        if (FirstAsk(&boxIn, i)) {
            placement.PlaceInto(box, &boxes[i]);
        }
        return boxes[i];
    }

  private:
    // True the first time entry `i` of `stamps` is asked for in this query,
    // which then fills it.
    bool FirstAsk(std::vector<unsigned>* stamps, std::size_t i) {
        if ((*stamps)[i] == query) {
            return false;
        }
        (*stamps)[i] = query;
        return true;
    }

    const float (*matrix)[4] = nullptr;
    const Triangle* triangles = nullptr;
    BoxPlacement placement;
    unsigned query = 0;
    std::vector<unsigned> placedIn, planeIn, boxIn;
    std::vector<PlacedTriangle> placed;
    std::vector<TrianglePlane> planes;
    std::vector<OrientedBox> boxes;
};

// The exact test on two placed triangles, unless their boxes lie further
// apart than the margin, where the query rules the pair out as its box tests
// do.
bool PlacedTrianglesMeet(PlacedModel& mine, int a, PlacedModel& other, int b, float margin);

// Whether a triangle of the first leaf (its `mineCount` triangles from
// offset `mineFirst` on) meets one of the second, each pair as
// PlacedTrianglesMeet decides it. Pairs that a triangle's plane rules out
// for the other leaf's whole box are skipped: the test would answer 0 for
// them.
bool LeavesMeet(PlacedModel& mine, int mineFirst, int mineCount, PlacedModel& other, int otherFirst,
                int otherCount, float margin);

}  // namespace snowsled
