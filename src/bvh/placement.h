// How a tree-against-tree query places its two models, and how much room it
// leaves for float rounding: every matrix-dependent piece of the collision
// code and every tolerance, each with its reason, in one place; and each
// model as one query has placed it, with the exact test on pairs of its
// triangles.
//
// The triangles are placed in float by vec::Place, exactly as the brute-force
// references and every other caller place them, and the exact triangle test
// judges them there. The boxes that rule pairs of triangles out are placed
// in double, both models into one frame:
// - when both matrices are a scale times a rotation or mirroring, to a tiny
//   slack, the frame is the receiving model's own coordinates: its boxes are
//   used as built, and only the other model's are placed, by the similarity
//   that carries them there;
// - otherwise (an uneven scale, a shear, a flattening matrix) the frame is
//   the world, and each box is placed as the oriented box that encloses its
//   image under the whole matrix.
// Either way a box test rules a pair out only when the boxes lie further
// apart than the frame's margin, so every pair of placed triangles that share
// a point is tried.
#pragma once

#include <vector>

#include "bvh/AABB.h"
#include "bvh/boxes.h"
#include "math/geometry.h"
#include "math/tritri.h"

namespace snowsled {

// The radius of a ball about the model's origin that holds the root's box,
// and so every corner of the model.
double ModelRadius(const BoundingVolume& root);

// How far apart, in the world, two placed triangles may lie and still be
// tried: it covers the float rounding of the placed corners, of the boxes'
// centres and half-lengths, and of the triangle test's own plane distances,
// all relative to the largest coordinate a placed root box can reach, plus an
// absolute part for the test's 1e-8 in-plane threshold on any triangle of
// doubled area 0.01 or more. Infinite, so that nothing is ruled out, for NaN,
// infinite or overflowing coordinates. The float triangle test also calls
// some pairs far apart meeting (nearly parallel triangles whose crossing line
// comes from a tiny cross product, tiny degenerate triangles made thick by
// the threshold); such pairs may be ruled out, and false is then the sound
// answer.
double QueryMargin(const float (*m)[4], const BoundingVolume& root, const float (*otherM)[4],
                   const BoundingVolume& otherRoot);

// Whether the placed roots lie further apart than the margin along one of
// the world's axes: a look that settles most queries between models far
// apart before anything else is worked out.
bool RootsSeparated(const float (*m)[4], const BoundingVolume& root, const float (*otherM)[4],
                    const BoundingVolume& otherRoot, double margin);

// A node's box of the bounding-box tree, as an oriented box in its model's
// coordinates.
OrientedBox BoxOf(const BoundingVolume& volume);

class PlacedModel;

// The frame of one query: how each model's boxes get there (the placement
// of *mine and *other), and, as the answer, the margin for box tests in the
// frame's units. `margin` is the query's margin in the world.
double PlaceQuery(const float (*m)[4], const BoundingVolume& root, const float (*otherM)[4],
                  const BoundingVolume& otherRoot, double margin, PlacedModel* mine,
                  PlacedModel* other);

// One model placed for one query: how boxes given in its coordinates reach
// the query's frame, and its triangles in the world, their boxes and planes,
// and its tree's boxes in the query's frame, each worked out the first time
// the query asks for it and kept until the query ends. Part of a query's
// scratch (collision.h), reused, so that a query allocates nothing once the
// buffers have grown to the largest model met.
//
// A tree keeps its leaves' triangles in one array, leaf after leaf, so a
// triangle is named by its offset there: a dense index that serves both
// kinds of tree over the model. Which entries the current query has filled:
// each entry keeps the number of the query that last filled it, so a new
// query forgets them all by counting up instead of clearing.
class PlacedModel {
  public:
    // How boxes are placed, until set otherwise. The receiving model in
    // its own coordinates, as at first: boxes stay as they are.
    void PlaceInOwnFrame();
    // By the matrix's turning part written as a scale times an orthonormal
    // matrix (a rotation or a mirroring), with the matrix's shift: into the
    // world. *slack receives a bound on how far any point of a model within
    // `radius` of its origin lands from where the similarity puts it. False
    // when that slack is too large (or the matrix too far from finite) to
    // place boxes by; the placement and *slack are then left as they were.
    bool PlaceBySimilarity(const float (*m)[4], double radius, double* slack);
    // Placed by its similarity as above, seen from the coordinates of the
    // model `frame` placed by its similarity.
    void PlaceRelativeTo(const PlacedModel& frame);
    // Into the world by any matrix: each box becomes the oriented box that
    // encloses its image, along the matrix's columns made orthonormal.
    void PlaceEnclosing(const float (*m)[4]);

    // A similarity's scale; 1 in the model's own frame.
    double Scale() const { return scale; }

    OrientedBox Place(const OrientedBox& box) const {
        OrientedBox out;
        PlaceInto(box, &out);
        return out;
    }

    // The same, written straight into *out (not `box` itself).
    void PlaceInto(const OrientedBox& box, OrientedBox* out) const {
        if (!ownFrame && !enclosing) {
#pragma GCC unroll 3
            for (int r = 0; r < 3; ++r) {
                out->centre[r] = scale * vec::Dot(linear[r], box.centre) + shift[r];
#pragma GCC unroll 3
                for (int k = 0; k < 3; ++k) {
                    out->axis[k][r] = vec::Dot(linear[r], box.axis[k]);
                }
                out->half[r] = scale * box.half[r];
            }
        } else if (ownFrame) {
            *out = box;
        } else {
            *out = Enclose(box);
        }
    }

    // A new query: the `count` triangles from `first` on, placed by `m`,
    // and `boxes` boxes of the model's tree, placed as set.
    void Start(const float (*m)[4], const Triangle* first, int count, std::size_t boxes);

    // The placed corners of the triangle at `offset`, corner k from [3k]
    // on, placed by vec::Place as every caller places them.
    const float* CornersAt(int offset) {
        PlaceTriangle(offset);
        return &corners[9 * static_cast<std::size_t>(offset)];
    }
    // The box around the placed corners.
    const Box& TriangleBoxAt(int offset) {
        PlaceTriangle(offset);
        return triangleBoxes[offset];
    }
    // The plane as the triangle test works it out.
    const TrianglePlane& PlaneAt(int offset);

    // The placed box of entry `i`, whose box in the model is `box`: `box`
    // itself (a node's, which outlives the query) in the model's own frame.
    const OrientedBox& BoxAt(std::size_t i, const OrientedBox& box) {
        if (ownFrame) {
            return box;
        }
        if (FirstAsk(&boxIn, i)) {
            PlaceInto(box, &boxes[i]);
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
    void PlaceTriangle(int offset);
    OrientedBox Enclose(const OrientedBox& box) const;

    // How boxes are placed: in the own frame, enclosing, or else by a
    // similarity, linear[r][k] its orthonormal turn.
    bool ownFrame = true;
    bool enclosing = false;  // linear is the whole matrix
    double linear[3][3] = {};
    double scale = 1.0;  // a similarity's only
    double shift[3] = {};
    double frame[3][3] = {};  // enclosing: orthonormal axes for the boxes

    const float (*matrix)[4] = nullptr;
    const Triangle* triangles = nullptr;
    unsigned query = 0;
    std::vector<unsigned> placedIn, planeIn, boxIn;
    std::vector<float> corners;  // nine a triangle
    std::vector<Box> triangleBoxes;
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
