#include "bvh/orientedBox.h"

namespace {

// Beyond this share of a model's size the matrix is not taken for a
// similarity at all (an uneven scale, a shear): the slack would loosen
// every test more than the oriented boxes gain.
constexpr double kLargestRelativeSlack = 1e-4;

}  // namespace

SimilarPlacement SimilarPartOf(const float (*m)[4], double radius) {
    SimilarPlacement out;
    double column[3][3];
    double length[3];
    for (int k = 0; k < 3; ++k) {
        for (int r = 0; r < 3; ++r) {
            column[k][r] = m[r][k];
        }
        length[k] = std::sqrt(vec::Dot(column[k], column[k]));
    }
    // Gram-Schmidt on the columns: the result is orthonormal to double
    // rounding whatever the matrix, and nearly the columns themselves when
    // the matrix is a scaled rotation or mirroring.
    double q[3][3];
    for (int k = 0; k < 3; ++k) {
        for (int r = 0; r < 3; ++r) {
            q[k][r] = column[k][r];
        }
        for (int p = 0; p < k; ++p) {
            const double along = vec::Dot(q[p], q[k]);
            for (int r = 0; r < 3; ++r) {
                q[k][r] -= along * q[p][r];
            }
        }
        const double norm = std::sqrt(vec::Dot(q[k], q[k]));
        if (!(norm > 0.0) || !std::isfinite(norm)) {
            return out;
        }
        for (int r = 0; r < 3; ++r) {
            q[k][r] /= norm;
        }
    }
    out.scale = (length[0] + length[1] + length[2]) / 3.0;
    // |(M - sQ) x| <= |M - sQ|_F |x|; the factor covers this sum's rounding.
    double squares = 0.0;
    for (int k = 0; k < 3; ++k) {
        for (int r = 0; r < 3; ++r) {
            const double e = column[k][r] - out.scale * q[k][r];
            squares += e * e;
            out.turn[r][k] = q[k][r];
        }
    }
    out.slack = std::sqrt(squares) * radius * (1.0 + 1e-9);
    for (int r = 0; r < 3; ++r) {
        out.shift[r] = m[r][3];
    }
    out.usable = std::isfinite(out.scale) && out.scale > 0.0 && std::isfinite(out.slack) &&
                 std::isfinite(out.shift[0] + out.shift[1] + out.shift[2]) &&
                 out.slack <= kLargestRelativeSlack * out.scale * radius;
    return out;
}
