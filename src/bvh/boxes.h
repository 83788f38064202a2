// The two boxes of the collision code and the tests between them.
//
// A Box is axis-aligned, held as its lowest and highest corner: the box
// around a placed triangle or a leaf of them in the world, and, while a
// collision tree is built, the box around corners measured along a node's
// own axes. An OrientedBox has three orthonormal axes of its own: a fitted box
// in its model's coordinates, or any box placed in a query's frame.
//
// Each test is named by what true means. OverlapDepth is the one that
// answers with a score: how deep two oriented boxes overlap, negative as soon
// as they are found apart.
#pragma once

#include <cmath>
#include <limits>

#include "math/vectorOps.h"

struct Box {
    float lo[3];
    float hi[3];
};

// A box that holds nothing yet: extending it by any finite box gives that box.
inline Box EmptyBox() {
    const float huge = std::numeric_limits<float>::infinity();
    return Box{{huge, huge, huge}, {-huge, -huge, -huge}};
}

// The box grown to hold `other`. Only a strictly lower or higher bound
// replaces one, so a NaN bound of `other` leaves the box as it was.
inline void Extend(Box* box, const Box& other) {
    for (int axis = 0; axis < 3; ++axis) {
        if (other.lo[axis] < box->lo[axis]) {
            box->lo[axis] = other.lo[axis];
        }
        if (other.hi[axis] > box->hi[axis]) {
            box->hi[axis] = other.hi[axis];
        }
    }
}

// The box around three corners, corner k from corners[3k] on.
inline Box BoxAround(const float* corners) {
    Box box;
    for (int axis = 0; axis < 3; ++axis) {
        const float a = corners[axis], b = corners[3 + axis], c = corners[6 + axis];
        box.lo[axis] = b < a ? (c < b ? c : b) : (c < a ? c : a);
        box.hi[axis] = a < b ? (b < c ? c : b) : (a < c ? c : a);
    }
    return box;
}

// Half the surface area: what a side of a split costs per triangle in it.
inline double SurfaceMeasure(const Box& box) {
    const double x = box.hi[0] - box.lo[0], y = box.hi[1] - box.lo[1], z = box.hi[2] - box.lo[2];
    return x * y + y * z + z * x;
}

// Whether the boxes lie further apart than `margin` along one of the axes.
// A NaN bound parts nothing.
inline bool BoxesSeparated(const Box& a, const Box& b, float margin) {
    for (int axis = 0; axis < 3; ++axis) {
        if (b.lo[axis] - a.hi[axis] > margin || a.lo[axis] - b.hi[axis] > margin) {
            return true;
        }
    }
    return false;
}

struct OrientedBox {
    double centre[3];
    double axis[3][3];  // orthonormal: axis[k] is the k-th unit direction
    double half[3];
};

// How deep the boxes overlap: the least, over the 15 lines of the OBBTree
// separating-axis test (Gottschalk, Lin and Manocha, SIGGRAPH 1996), of how
// far their projections, widened by `margin`, overlap; negative as soon as a
// line parts them. The lines are the three axes of each box and the nine
// cross products of one axis of each. Written as in Ericson, Real-Time
// Collision Detection, 4.4.1: b's axes and the centres' difference are
// expressed once in a's frame, r[i][j] = a_i . b_j.
//
// The cross products are not made unit: along a short one every distance
// shrinks by its length (at most 1) except the margin, which stays whole, so
// the test only grows more cautious there; near-parallel edges, whose cross
// product is made of rounding, separate nothing. Only the sign is exact; the
// depth orders the pairs of a search. NaN parts nothing.
inline double OverlapDepth(const OrientedBox& a, const OrientedBox& b, double margin) {
    double d[3];
    vec::Sub(b.centre, a.centre, d);
    double r[3][3];
    double ar[3][3];  // |r|
    double t[3];      // the centres' difference in a's frame
    double least = std::numeric_limits<double>::infinity();
    // Records one line's overlap; true when the line parts the boxes.
    const auto parts = [&least, margin](double distance, double reach) {
        const double depth = reach + margin - std::fabs(distance);
        least = depth < least ? depth : least;
        return depth < 0.0;
    };
    const double* ha = a.half;
    const double* hb = b.half;
#pragma GCC unroll 3
    for (int i = 0; i < 3; ++i) {
#pragma GCC unroll 3
        for (int j = 0; j < 3; ++j) {
            r[i][j] = vec::Dot(a.axis[i], b.axis[j]);
            ar[i][j] = std::fabs(r[i][j]);
        }
        t[i] = vec::Dot(a.axis[i], d);
        if (parts(t[i], ha[i] + hb[0] * ar[i][0] + hb[1] * ar[i][1] + hb[2] * ar[i][2])) {
            return least;
        }
    }
#pragma GCC unroll 3
    for (int j = 0; j < 3; ++j) {
        if (parts(t[0] * r[0][j] + t[1] * r[1][j] + t[2] * r[2][j],
                  ha[0] * ar[0][j] + ha[1] * ar[1][j] + ha[2] * ar[2][j] + hb[j])) {
            return least;
        }
    }
    // The nine lines a_i x b_j; i1, i2 and j1, j2 name the other two axes.
    constexpr int kNext[3] = {1, 2, 0};
#pragma GCC unroll 3
    for (int i = 0; i < 3; ++i) {
        const int i1 = kNext[i], i2 = kNext[i1];
#pragma GCC unroll 3
        for (int j = 0; j < 3; ++j) {
            const int j1 = kNext[j], j2 = kNext[j1];
            if (parts(t[i2] * r[i1][j] - t[i1] * r[i2][j], ha[i1] * ar[i2][j] + ha[i2] * ar[i1][j] +
                                                               hb[j1] * ar[i][j2] +
                                                               hb[j2] * ar[i][j1])) {
                return least;
            }
        }
    }
    return least;
}

// Whether the boxes lie further apart than `margin` along one of the 15
// lines.
inline bool OrientedBoxesSeparated(const OrientedBox& a, const OrientedBox& b, double margin) {
    return OverlapDepth(a, b, margin) < 0.0;
}

// How large a box is when choosing which of two to divide: half its surface.
inline double SurfaceMeasure(const OrientedBox& box) {
    const double* h = box.half;
    return h[0] * h[1] + h[1] * h[2] + h[2] * h[0];
}
