// A box with orthonormal axes of its own, in the world, and the
// separating-axis test of two of them on the 15 lines of the OBBTree paper
// (Gottschalk, Lin and Manocha, SIGGRAPH 1996), written as in Ericson's
// Real-Time Collision Detection, 4.4.1: the second box's axes and the
// distance between the centres expressed once in the first box's frame.
#pragma once

#include <cmath>
#include <limits>

#include "math/vectorOps.h"

struct OrientedBox {
    double centre[3];
    double axis[3][3];  // orthonormal: axis[k] is the k-th unit direction
    double half[3];
};

// How deep the boxes overlap: the least, over the 15 lines (the three axes
// of each and the nine cross products of one axis of each), of how far
// their projections widened by `margin` overlap; negative as soon as one
// line parts them. The cross products are not made unit: along a short one
// every distance shrinks by its length (at most 1) except the margin, which
// is kept whole, so the test only grows more cautious there. Only the sign
// is exact; the depth orders the pairs of a search. NaN parts nothing.
inline double OrientedBoxesOverlap(const OrientedBox& a, const OrientedBox& b, double margin) {
    double d[3];
    vec::Sub(b.centre, a.centre, d);
    double t[3];      // the centres' difference in a's frame
    double r[3][3];   // r[i][j] = a's axis i . b's axis j
    double ar[3][3];  // |r|
    double least = std::numeric_limits<double>::infinity();
    const auto along = [&least](double distance, double reach) {
        const double depth = reach - std::fabs(distance);
        least = depth < least ? depth : least;
        return depth < 0.0;
    };
    for (int i = 0; i < 3; ++i) {
        t[i] = vec::Dot(a.axis[i], d);
        for (int j = 0; j < 3; ++j) {
            r[i][j] = vec::Dot(a.axis[i], b.axis[j]);
            ar[i][j] = std::fabs(r[i][j]);
        }
        if (along(t[i], a.half[i] + b.half[0] * ar[i][0] + b.half[1] * ar[i][1] +
                            b.half[2] * ar[i][2] + margin)) {
            return least;
        }
    }
    for (int j = 0; j < 3; ++j) {
        if (along(t[0] * r[0][j] + t[1] * r[1][j] + t[2] * r[2][j],
                  a.half[0] * ar[0][j] + a.half[1] * ar[1][j] + a.half[2] * ar[2][j] + b.half[j] +
                      margin)) {
            return least;
        }
    }
    for (int i = 0; i < 3; ++i) {
        const int i1 = (i + 1) % 3;
        const int i2 = (i + 2) % 3;
        for (int j = 0; j < 3; ++j) {
            const int j1 = (j + 1) % 3;
            const int j2 = (j + 2) % 3;
            if (along(t[i2] * r[i1][j] - t[i1] * r[i2][j],
                      a.half[i1] * ar[i2][j] + a.half[i2] * ar[i1][j] + b.half[j1] * ar[i][j2] +
                          b.half[j2] * ar[i][j1] + margin)) {
                return least;
            }
        }
    }
    return least;
}

// Whether the boxes lie further apart than `margin` along one of the 15
// lines.
inline bool OrientedBoxesApart(const OrientedBox& a, const OrientedBox& b, double margin) {
    return OrientedBoxesOverlap(a, b, margin) < 0.0;
}

// A matrix's turning part written as a scale times an orthonormal matrix (a
// rotation, or a mirroring), with a bound on how far any point of a model
// within `radius` of its origin lands from where that similarity puts it.
// Placing oriented boxes by the similarity and widening every test by the
// slack of both models is then sound for the matrix itself.
struct SimilarPlacement {
    double turn[3][3];  // turn[r][k]: orthonormal columns
    double scale = 0.0;
    double shift[3];
    double slack = 0.0;
    bool usable = false;
};

SimilarPlacement SimilarPartOf(const float (*m)[4], double radius);

// A model-space box (centre, orthonormal axes, half-lengths) placed by the
// similarity.
inline OrientedBox PlaceOriented(const SimilarPlacement& placement, const double* centre,
                                 const double (*axis)[3], const double* half) {
    OrientedBox out;
    const double(*q)[3] = placement.turn;
    for (int r = 0; r < 3; ++r) {
        out.centre[r] =
            placement.scale * (q[r][0] * centre[0] + q[r][1] * centre[1] + q[r][2] * centre[2]) +
            placement.shift[r];
    }
    for (int k = 0; k < 3; ++k) {
        for (int r = 0; r < 3; ++r) {
            out.axis[k][r] = q[r][0] * axis[k][0] + q[r][1] * axis[k][1] + q[r][2] * axis[k][2];
        }
        out.half[k] = placement.scale * half[k];
    }
    return out;
}
