#include "scene/viewCulling.h"

#include <cmath>
#include <initializer_list>

namespace {

// A box this close to a clip plane counts as inside: OpenGL clips in float,
// and a vertex a rounding error away from the plane may still land inside.
constexpr double kPlaneTolerance = 1e-5;

}  // namespace

ClipMatrix MakeClipMatrix(const float projection[16], const float modelview[16]) {
    ClipMatrix clip{};
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            double sum = 0.0;
            for (int k = 0; k < 4; ++k) {
                sum += static_cast<double>(projection[k * 4 + r]) * modelview[c * 4 + k];
            }
            clip.m[r][c] = sum;
        }
    }
    return clip;
}

// With q = clip * placement, a model point p is inside when, for each axis
// i, -q_w.p <= q_i.p <= q_w.p (p homogeneous): six planes q_w +- q_i that
// are linear in p. The box is wholly outside a plane when even its corner
// furthest along the plane's normal is below it. Working on the clip
// coordinates keeps this exact for any placement, projective ones included.
bool BoxOutsideView(const ClipMatrix& clip, const float (*placement)[4],
                    const BoundingVolume& box) {
    double q[4][4];
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            double sum = 0.0;
            for (int k = 0; k < 4; ++k) {
                sum += clip.m[r][k] * placement[k][c];
            }
            q[r][c] = sum;
        }
    }
    const double centre[3] = {box.center.x, box.center.y, box.center.z};
    const double half[3] = {box.halfLength[0], box.halfLength[1], box.halfLength[2]};
    for (int axis = 0; axis < 3; ++axis) {
        for (const double sign : {1.0, -1.0}) {
            double atCentre = q[3][3] + sign * q[axis][3];
            double reach = 0.0;
            double scale = std::fabs(atCentre);
            for (int k = 0; k < 3; ++k) {
                const double n = q[3][k] + sign * q[axis][k];
                atCentre += n * centre[k];
                reach += std::fabs(n) * half[k];
                scale += std::fabs(n * centre[k]);
            }
            // NaN anywhere makes this false: such a box is drawn.
            if (atCentre + reach < -kPlaneTolerance * (scale + reach)) {
                return true;
            }
        }
    }
    return false;
}
