#include "bvh/placement.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace snowsled {

namespace {

// Beyond this share of a model's size the matrix is not taken for a
// similarity at all (an uneven scale, a shear): the slack would loosen every
// test more than boxes placed along the turn gain.
constexpr double kLargestRelativeSlack = 1e-4;

// The margin's relative part is about 10 times the rounding it covers:
// placing a corner (4 float roundings), the box's centre and half-lengths
// (2), the triangle test's plane distances (measured below 1.5e-7 of the
// largest coordinate). The absolute part covers the test's 1e-8 in-plane
// threshold for triangles of doubled area 0.01 or more.
constexpr double kRelativeMargin = 4e-6;
constexpr double kAbsoluteMargin = 1e-6;

// Beyond this a placed float corner may overflow: nothing is ruled out.
constexpr double kLargestReach = 1e30;

// The least sine of the angle between a matrix's first two columns for which
// their Gram-Schmidt turn is taken: the rounding left in the second column
// (some 1e-16 of its length) then tilts the turn's axes from square by at
// most 1e-12, far inside the margin.
constexpr double kLeastTurnSine = 1e-4;

// The largest coordinate any point of the root's box can reach when placed,
// and so a bound on every placed corner and centre. NaN stays NaN.
double Reach(const float (*m)[4], const BoundingVolume& root) {
    double extent = 0.0;
    const float* c = &root.center.x;
    for (int k = 0; k < 3; ++k) {
        extent = std::max(extent, std::fabs(static_cast<double>(c[k])) + root.halfLength[k]);
    }
    double reach = 0.0;
    for (int r = 0; r < 3; ++r) {
        double row = std::fabs(static_cast<double>(m[r][3]));
        for (int k = 0; k < 3; ++k) {
            row += std::fabs(static_cast<double>(m[r][k])) * extent;
        }
        reach = std::isnan(row) ? row : std::max(reach, row);
    }
    return reach;
}

// The turn of the matrix's 3x3 part: its first two columns made orthonormal
// by Gram-Schmidt, and their cross product turned towards the third column
// (q[k] is the k-th). For a scaled rotation or mirroring this is Gram-Schmidt
// on all three columns, with two square roots instead of three. False when
// the first two columns are not finite or lie within kLeastTurnSine of one
// direction: what is left of the second after the first is taken out is then
// mostly rounding, and made unit it need not be square to the first.
bool TurnOf(const float (*m)[4], double (*q)[3]) {
    double c[3][3];
    for (int k = 0; k < 3; ++k) {
        for (int r = 0; r < 3; ++r) {
            c[k][r] = m[r][k];
        }
    }
    const double first = std::sqrt(vec::Dot(c[0], c[0]));
    const double inverseFirst = 1.0 / first;
    for (int r = 0; r < 3; ++r) {
        q[0][r] = c[0][r] * inverseFirst;
    }
    const double along = vec::Dot(q[0], c[1]);
    for (int r = 0; r < 3; ++r) {
        q[1][r] = c[1][r] - along * q[0][r];
    }
    const double second = std::sqrt(vec::Dot(q[1], q[1]));
    const double secondLength = std::sqrt(vec::Dot(c[1], c[1]));
    if (!(first > 0.0 && second > kLeastTurnSine * secondLength) ||
        !std::isfinite(first + secondLength)) {
        return false;
    }
    const double inverseSecond = 1.0 / second;
    for (int r = 0; r < 3; ++r) {
        q[1][r] *= inverseSecond;
    }
    vec::Cross(q[0], q[1], q[2]);
    if (vec::Dot(q[2], c[2]) < 0.0) {
        for (int r = 0; r < 3; ++r) {
            q[2][r] = -q[2][r];
        }
    }
    return true;
}

// out = m * v for the 3x3 m and three-element v.
void Times(const double (*m)[3], const double* v, double* out) {
    for (int r = 0; r < 3; ++r) {
        out[r] = m[r][0] * v[0] + m[r][1] * v[1] + m[r][2] * v[2];
    }
}

}  // namespace

// The turn is orthonormal to double rounding whatever the matrix, and nearly
// the columns themselves made unit when the matrix is a scaled rotation or
// mirroring; the scale is the columns' root mean square length. Then
// |(M - sQ) x| <= |M - sQ|_F |x| bounds the slack; the factor covers this
// sum's own rounding.
bool PlacedModel::PlaceBySimilarity(const float (*m)[4], double radius, double* slack) {
    double q[3][3];
    if (!TurnOf(m, q)) {
        return false;
    }
    double lengths = 0.0;
    for (int k = 0; k < 3; ++k) {
        for (int r = 0; r < 3; ++r) {
            lengths += static_cast<double>(m[r][k]) * m[r][k];
        }
    }
    const double s = std::sqrt(lengths / 3.0);
    double squares = 0.0;
    for (int k = 0; k < 3; ++k) {
        for (int r = 0; r < 3; ++r) {
            const double e = m[r][k] - s * q[k][r];
            squares += e * e;
        }
    }
    const double bound = std::sqrt(squares) * radius * (1.0 + 1e-9);
    if (!(std::isfinite(s) && s > 0.0 && std::isfinite(bound) &&
          std::isfinite(static_cast<double>(m[0][3]) + m[1][3] + m[2][3]) &&
          bound <= kLargestRelativeSlack * s * radius)) {
        return false;
    }
    ownFrame = enclosing = false;
    scale = s;
    for (int r = 0; r < 3; ++r) {
        shift[r] = m[r][3];
        for (int k = 0; k < 3; ++k) {
            linear[r][k] = q[k][r];
        }
    }
    *slack = bound;
    return true;
}

double ModelRadius(const BoundingVolume& root) {
    const float* c = &root.center.x;
    double squares = 0.0;
    for (int k = 0; k < 3; ++k) {
        const double reach = std::fabs(static_cast<double>(c[k])) + root.halfLength[k];
        squares += reach * reach;
    }
    return std::sqrt(squares);
}

double QueryMargin(const float (*m)[4], const BoundingVolume& root, const float (*otherM)[4],
                   const BoundingVolume& otherRoot) {
    const double reach = Reach(m, root);
    const double otherReach = Reach(otherM, otherRoot);
    if (!(reach < kLargestReach && otherReach < kLargestReach)) {
        return std::numeric_limits<double>::infinity();
    }
    return kRelativeMargin * std::max(reach, otherReach) + kAbsoluteMargin;
}

bool RootsSeparated(const float (*m)[4], const BoundingVolume& root, const float (*otherM)[4],
                    const BoundingVolume& otherRoot, double margin) {
    const OrientedBox box = BoxOf(root);
    const OrientedBox otherBox = BoxOf(otherRoot);
    for (int r = 0; r < 3; ++r) {
        const double centre =
            m[r][0] * box.centre[0] + m[r][1] * box.centre[1] + m[r][2] * box.centre[2] + m[r][3];
        const double otherCentre = otherM[r][0] * otherBox.centre[0] +
                                   otherM[r][1] * otherBox.centre[1] +
                                   otherM[r][2] * otherBox.centre[2] + otherM[r][3];
        double extent = margin;
        for (int k = 0; k < 3; ++k) {
            extent += std::fabs(static_cast<double>(m[r][k])) * root.halfLength[k] +
                      std::fabs(static_cast<double>(otherM[r][k])) * otherRoot.halfLength[k];
        }
        if (std::fabs(otherCentre - centre) > extent) {
            return true;
        }
    }
    return false;
}

OrientedBox BoxOf(const BoundingVolume& volume) {
    return OrientedBox{{volume.center.x, volume.center.y, volume.center.z},
                       {{1.0, 0.0, 0.0}, {0.0, 1.0, 0.0}, {0.0, 0.0, 1.0}},
                       {volume.halfLength[0], volume.halfLength[1], volume.halfLength[2]}};
}

void PlacedModel::PlaceInOwnFrame() {
    ownFrame = true;
    enclosing = false;
    scale = 1.0;
}

// frame^-1 * placed = (1/s_f) F^T (s_p P x + t_p - t_f).
void PlacedModel::PlaceRelativeTo(const PlacedModel& frame) {
    double placed[3][3];
    std::copy(&linear[0][0], &linear[0][0] + 9, &placed[0][0]);
    double d[3];
    vec::Sub(shift, frame.shift, d);
    scale = scale / frame.scale;
    for (int r = 0; r < 3; ++r) {
        shift[r] = 0.0;
        for (int j = 0; j < 3; ++j) {
            shift[r] += frame.linear[j][r] * d[j];
        }
        shift[r] /= frame.scale;
        for (int k = 0; k < 3; ++k) {
            linear[r][k] = 0.0;
            for (int j = 0; j < 3; ++j) {
                linear[r][k] += frame.linear[j][r] * placed[j][k];
            }
        }
    }
}

void PlacedModel::PlaceEnclosing(const float (*m)[4]) {
    ownFrame = false;
    enclosing = true;
    for (int r = 0; r < 3; ++r) {
        for (int k = 0; k < 3; ++k) {
            linear[r][k] = m[r][k];
        }
        shift[r] = m[r][3];
    }
    // Any orthonormal axes enclose soundly; the matrix's own turn fits a
    // rotation exactly. A matrix whose first columns span no plane keeps the
    // model's axes.
    double q[3][3];
    const bool turned = TurnOf(m, q);
    for (int r = 0; r < 3; ++r) {
        for (int k = 0; k < 3; ++k) {
            frame[r][k] = turned ? q[k][r] : (r == k ? 1.0 : 0.0);
        }
    }
}

// The placed edges M a_k h_k, measured along the frame's turn of each axis,
// give the enclosing half-lengths.
OrientedBox PlacedModel::Enclose(const OrientedBox& box) const {
    OrientedBox out;
    double edge[3][3];
    for (int r = 0; r < 3; ++r) {
        out.centre[r] = vec::Dot(linear[r], box.centre) + shift[r];
    }
    for (int k = 0; k < 3; ++k) {
        Times(linear, box.axis[k], edge[k]);
        Times(frame, box.axis[k], out.axis[k]);
    }
    for (int i = 0; i < 3; ++i) {
        out.half[i] = 0.0;
        for (int k = 0; k < 3; ++k) {
            out.half[i] += std::fabs(vec::Dot(out.axis[i], edge[k])) * box.half[k];
        }
    }
    return out;
}

double PlaceQuery(const float (*m)[4], const BoundingVolume& root, const float (*otherM)[4],
                  const BoundingVolume& otherRoot, double margin, PlacedModel* mine,
                  PlacedModel* other) {
    double slack = 0.0, otherSlack = 0.0;
    if (std::isfinite(margin) && mine->PlaceBySimilarity(m, ModelRadius(root), &slack) &&
        other->PlaceBySimilarity(otherM, ModelRadius(otherRoot), &otherSlack)) {
        // Distances in the receiving model's coordinates are the world's
        // divided by its scale; the slack of both similarities widens the
        // margin.
        other->PlaceRelativeTo(*mine);
        const double frameScale = mine->Scale();
        mine->PlaceInOwnFrame();
        return (margin + slack + otherSlack) / frameScale;
    }
    mine->PlaceEnclosing(m);
    other->PlaceEnclosing(otherM);
    return margin;
}

}  // namespace snowsled
