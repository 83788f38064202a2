// How a tree-against-tree query places its two models, and how much room it
// leaves for float rounding: every matrix-dependent piece of the collision
// code and every tolerance, each with its reason, in one place.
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

#include "bvh/AABB.h"
#include "bvh/boxes.h"

// A matrix's turning part written as a scale times an orthonormal matrix (a
// rotation or a mirroring), with a bound on how far any point of a model
// within `radius` of its origin lands from where that similarity puts it.
struct Similarity {
    double turn[3][3];  // turn[r][k]: orthonormal columns
    double scale = 0.0;
    double shift[3];
    double slack = 0.0;
    bool usable = false;  // the slack is small enough to place boxes by
};

Similarity SimilarPartOf(const float (*m)[4], double radius);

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

// Carries boxes given in one model's coordinates into a query's frame.
class BoxPlacement {
  public:
    // The receiving model in its own coordinates: boxes stay as they are.
    static BoxPlacement OwnFrame();
    // A model placed by `placed` seen from the coordinates of the model
    // placed by `frame`, both usable similarities.
    static BoxPlacement Relative(const Similarity& frame, const Similarity& placed);
    // Into the world by any matrix: each box becomes the oriented box that
    // encloses its image, along the matrix's columns made orthonormal.
    static BoxPlacement Enclosing(const float (*m)[4]);

    bool IsOwnFrame() const { return kind == Kind::kOwnFrame; }

    OrientedBox Place(const OrientedBox& box) const {
        OrientedBox out;
        PlaceInto(box, &out);
        return out;
    }

    // The same, written straight into *out (not `box` itself).
    void PlaceInto(const OrientedBox& box, OrientedBox* out) const {
        if (kind == Kind::kSimilar) {
#pragma GCC unroll 3
            for (int r = 0; r < 3; ++r) {
                out->centre[r] = scale * vec::Dot(linear[r], box.centre) + shift[r];
#pragma GCC unroll 3
                for (int k = 0; k < 3; ++k) {
                    out->axis[k][r] = vec::Dot(linear[r], box.axis[k]);
                }
                out->half[r] = scale * box.half[r];
            }
        } else if (kind == Kind::kOwnFrame) {
            *out = box;
        } else {
            *out = PlaceEnclosing(box);
        }
    }

  private:
    enum class Kind { kOwnFrame, kSimilar, kEnclosing };
    OrientedBox PlaceEnclosing(const OrientedBox& box) const;
    Kind kind = Kind::kOwnFrame;
    double linear[3][3] = {};  // kSimilar: the turn; kEnclosing: the matrix
    double scale = 1.0;        // kSimilar only
    double shift[3] = {};
    double frame[3][3] = {};  // kEnclosing: orthonormal axes for the boxes
};

// The frame of one query: how each model's boxes get there (*mine and
// *other), and, as the answer, the margin for box tests in the frame's
// units. `margin` is the query's margin in the world.
double PlaceQuery(const float (*m)[4], const BoundingVolume& root, const float (*otherM)[4],
                  const BoundingVolume& otherRoot, double margin, BoxPlacement* mine,
                  BoxPlacement* other);
