#include "bvh/boxes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace {

const double kPi = 3.14159265358979323846;

// A box of the given half-lengths turned by `degrees` about the unit axis
// (x, y, z) and centred at `at`.
OrientedBox Box(const double* at, const double* half, double degrees, double x, double y,
                double z) {
    const double a = degrees * kPi / 180.0, c = std::cos(a), s = std::sin(a), t = 1.0 - c;
    const double turn[3][3] = {{t * x * x + c, t * x * y - s * z, t * x * z + s * y},
                               {t * x * y + s * z, t * y * y + c, t * y * z - s * x},
                               {t * x * z - s * y, t * y * z + s * x, t * z * z + c}};
    OrientedBox box;
    for (int k = 0; k < 3; ++k) {
        box.centre[k] = at[k];
        box.half[k] = half[k];
        for (int r = 0; r < 3; ++r)
            box.axis[k][r] = turn[r][k];
    }
    return box;
}

// Boxes that only a cross product of edges separates, and boxes a face
// separates, each just inside and just outside the margin.
TEST(OrientedBoxes, SeparatedOnlyWhereSomeLineLeavesAGapAboveTheMargin) {
    const double unit[3] = {1, 1, 1};
    const double origin[3] = {0, 0, 0};
    const double r2 = std::sqrt(2.0);
    const double margin = 1e-3;
    struct Case {
        std::string name;
        double at[3];
        double degrees;  // the second box turned about the unit axis
        double axis[3];
        bool apart;
    } cases[] = {
        {"faces touch", {2.0, 0, 0}, 0, {0, 0, 1}, false},
        {"faces a margin apart, inside", {2.0 + 0.5 * margin, 0, 0}, 0, {0, 0, 1}, false},
        {"faces two margins apart", {2.0 + 2 * margin, 0, 0}, 0, {0, 0, 1}, true},
        // Turned 45 degrees about z, the second box's edge meets the first's face.
        {"edge on face", {1.0 + r2, 0, 0}, 45, {0, 0, 1}, false},
        {"edge off face", {1.0 + r2 + 2 * margin, 0, 0}, 45, {0, 0, 1}, true},
        // The first box's edge along z at (1, 1) against the face of the
        // second, turned 45 degrees about z, that faces it.
        {"edge on turned face", {1 + 1 / r2, 1 + 1 / r2, 0}, 45, {0, 0, 1}, false},
        {"edge off turned face",
         {1 + 1 / r2 + 2 * margin, 1 + 1 / r2 + 2 * margin, 0},
         45,
         {0, 0, 1},
         true},
        {"deep inside", {0.3, -0.2, 0.1}, 33, {0, 1, 0}, false},
    };
    const OrientedBox first = Box(origin, unit, 0, 0, 0, 1);
    for (const Case& c : cases) {
        const OrientedBox second = Box(c.at, unit, c.degrees, c.axis[0], c.axis[1], c.axis[2]);
        EXPECT_EQ(c.apart, OrientedBoxesSeparated(first, second, margin)) << c.name;
        EXPECT_EQ(c.apart, OrientedBoxesSeparated(second, first, margin)) << c.name << " (swapped)";
    }
}

TEST(OrientedBoxes, NaNRulesNothingOut) {
    const double unit[3] = {1, 1, 1};
    const double far[3] = {100, 0, 0};
    const double origin[3] = {0, 0, 0};
    OrientedBox a = Box(origin, unit, 0, 0, 0, 1);
    const OrientedBox b = Box(far, unit, 0, 0, 0, 1);
    ASSERT_TRUE(OrientedBoxesSeparated(a, b, 1e-6));
    a.centre[0] = std::numeric_limits<double>::quiet_NaN();
    EXPECT_FALSE(OrientedBoxesSeparated(a, b, 1e-6));
    EXPECT_FALSE(OrientedBoxesSeparated(b, a, 1e-6));
}

}  // namespace
