// A second tree over a model's triangles, for tree against tree only: boxes
// fitted along the principal axes of their triangles, divided by surface
// area down to single triangles. Walking two of them together answers at once whether two
// placed models touch anywhere, which ends a near miss long before the
// specified walk over axis-aligned boxes would.
#pragma once

#include <algorithm>
#include <vector>

#include "bvh/AABB_layout.h"
#include "bvh/orientedBox.h"
#include "math/geometry.h"
#include "math/tritri.h"
#include "math/vectorOps.h"

// The tree of fitted boxes over the listed triangles, each box divided by
// the binned surface-area split along one of its axes, down to single
// triangles. Returns the root's index.
int BuildFittedNodes(const Triangle* triangles, int* list, int count, int offsetOfFirst,
                     std::vector<FittedNode>* nodes);

bool AllCornersFinite(const Triangle* triangles, int count);

// One tree's fitted boxes as a query reads them.
struct FittedTree {
    const Triangle* first = nullptr;  // the layout's leaf triangles
    const FittedNode* nodes = nullptr;
    int nodeCount = 0;
    int wholeRoot = -1;  // -1 when the tree has none
};

// A fitted box placed by its model's matrix: a parallelepiped with the
// placed centre and half-edges, and the unit normals of its three pairs of
// faces with how far it reaches along each.
struct PlacedBox {
    double centre[3];
    double edge[3][3];
    double normal[3][3];  // zero when the matrix flattens the box
    double reach[3];
};

PlacedBox PlaceBox(float (*m)[4], const FittedBox& box);

// One tree's fitted boxes and triangles placed during one query, each when
// first needed. Kept per thread and reused.
class PlacedFitted {
  public:
    // `similar`, when given and usable, places the boxes as oriented boxes
    // too (Oriented); it must stay alive while the query lasts.
    void Start(float (*m)[4], const FittedTree& fittedTree,
               const SimilarPlacement* similar = nullptr) {
        matrix = m;
        tree = fittedTree;
        similarity = similar;
        if (++generation == 0) {
            std::fill(stamp.begin(), stamp.end(), 0u);
            std::fill(orientedStamp.begin(), orientedStamp.end(), 0u);
            std::fill(triangleStamp.begin(), triangleStamp.end(), 0u);
            generation = 1;
        }
        if (static_cast<int>(stamp.size()) < tree.nodeCount) {
            stamp.resize(tree.nodeCount, 0u);
            placed.resize(tree.nodeCount);
            orientedStamp.resize(tree.nodeCount, 0u);
            oriented.resize(tree.nodeCount);
            triangleStamp.resize(tree.nodeCount, 0u);
            triangles.resize(tree.nodeCount);
        }
    }

    const FittedTree& Tree() const { return tree; }

    // The node's box placed by the similarity given to Start.
    const OrientedBox& Oriented(int node) {
        if (orientedStamp[node] != generation) {
            const FittedBox& box = tree.nodes[node].box;
            oriented[node] = PlaceOriented(*similarity, box.center, box.axis, box.half);
            orientedStamp[node] = generation;
        }
        return oriented[node];
    }

    const PlacedBox& Box(int node) {
        if (stamp[node] != generation) {
            placed[node] = PlaceBox(matrix, tree.nodes[node].box);
            stamp[node] = generation;
        }
        return placed[node];
    }

    // A single triangle's corners placed as the leaves place them, and its
    // plane as the triangle test works it out.
    struct PlacedCorners {
        float corner[3][3];
        TrianglePlane plane;
        float lo[3];  // the box around the placed corners
        float hi[3];
    };
    const PlacedCorners& Triangle(int node) {
        PlacedCorners& out = triangles[node];
        if (triangleStamp[node] != generation) {
            const ::Triangle& t = tree.first[tree.nodes[node].triangle];
            for (int k = 0; k < 3; ++k) {
                vec::Place(matrix, t.vertex[k], out.corner[k]);
            }
            out.plane = PlaneOfTriangle(out.corner[0], out.corner[1], out.corner[2]);
            for (int axis = 0; axis < 3; ++axis) {
                out.lo[axis] =
                    std::min({out.corner[0][axis], out.corner[1][axis], out.corner[2][axis]});
                out.hi[axis] =
                    std::max({out.corner[0][axis], out.corner[1][axis], out.corner[2][axis]});
            }
            triangleStamp[node] = generation;
        }
        return out;
    }

  private:
    float (*matrix)[4] = nullptr;
    FittedTree tree;
    const SimilarPlacement* similarity = nullptr;
    unsigned generation = 0;
    std::vector<unsigned> stamp;
    std::vector<PlacedBox> placed;
    std::vector<unsigned> orientedStamp;
    std::vector<OrientedBox> oriented;
    std::vector<unsigned> triangleStamp;
    std::vector<PlacedCorners> triangles;
};

// Whether any triangle under the fitted node `mineRoot` meets one under
// `otherRoot`: the two trees of fitted boxes walked together, always
// dividing the box that reaches further, down to pairs of single triangles
// whose placed corners come within the margin, which get the exact test.
bool FittedTrianglesMeet(PlacedFitted& mine, int mineRoot, PlacedFitted& other, int otherRoot,
                         double margin);

enum class FittedSearch { kApart, kMeet, kUndecided };

// The same search over boxes placed as oriented boxes (both sides started
// with a usable similarity), from both whole roots: `margin` for the boxes,
// which must include both similarities' slack, `triangleMargin` for the
// boxes around placed corners. It gives up undecided after `budget` pairs
// (-1: never). On a meeting pair, `mineTriangle` gets the offset of the
// first tree's triangle in its layout's leaf triangles.
FittedSearch OrientedTrianglesMeet(PlacedFitted& mine, PlacedFitted& other, double margin,
                                   float triangleMargin, int budget, int* mineTriangle);

// Whether a triangle lies further than the margin from a box along one of
// the world's axes.
inline bool CornerBoxesApart(const float* lo, const float* hi, const float* otherLo,
                             const float* otherHi, float margin) {
    for (int axis = 0; axis < 3; ++axis) {
        if (otherLo[axis] - hi[axis] > margin || lo[axis] - otherHi[axis] > margin) {
            return true;
        }
    }
    return false;
}
