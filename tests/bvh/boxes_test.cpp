#include "bvh/boxes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace {

const double kPi = 3.14159265358979323846;

// A box of the given half-lengths turned by `degrees` about the unit axis
// (x, y, z) and centred at `at`.
OrientedBox TurnedBox(const double* at, const double* half, double degrees, double x, double y,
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

// Unit boxes a face separates, or only an edge of one against an edge of the
// other, each just inside and just outside the margin, in both orders.
TEST(OrientedBoxes, SeparatedOnlyWhereSomeLineLeavesAGapAboveTheMargin) {
    const double unit[3] = {1, 1, 1};
    const double origin[3] = {0, 0, 0};
    const double r2 = std::sqrt(2.0);
    const double margin = 1e-3;
    struct Turn {
        double degrees;
        double axis[3];
    };
    const Turn none{0, {0, 0, 1}};
    // Turned 45 degrees about y, the first box reaches x = sqrt(2) with an
    // edge along y; turned 45 degrees about z, the second reaches back with
    // an edge along z. The edges cross at right angles, and only their cross
    // product, x, parts the boxes: along every face normal of either the
    // two reach 1 + 1/2 + 1/2 + 1/sqrt(2) while the centres lie 2 apart.
    const Turn aboutY{45, {0, 1, 0}};
    const Turn aboutZ{45, {0, 0, 1}};
    struct Case {
        std::string name;
        Turn first;
        double at[3];  // the second box's centre
        Turn second;
        bool apart;
    } cases[] = {
        {"faces touch", none, {2.0, 0, 0}, none, false},
        {"faces half a margin apart", none, {2.0 + 0.5 * margin, 0, 0}, none, false},
        {"faces two margins apart", none, {2.0 + 2 * margin, 0, 0}, none, true},
        // Turned 45 degrees about z, the second box's edge meets the first's face.
        {"edge on face", none, {1.0 + r2, 0, 0}, aboutZ, false},
        {"edge off face", none, {1.0 + r2 + 2 * margin, 0, 0}, aboutZ, true},
        // The first box's edge along z at (1, 1) against the face of the
        // second, turned 45 degrees about z, that faces it.
        {"edge on turned face", none, {1 + 1 / r2, 1 + 1 / r2, 0}, aboutZ, false},
        {"edge off turned face",
         none,
         {1 + 1 / r2 + 2 * margin, 1 + 1 / r2 + 2 * margin, 0},
         aboutZ,
         true},
        {"crossed edges through each other", aboutY, {2 * r2 - 0.01, 0, 0}, aboutZ, false},
        {"crossed edges touch", aboutY, {2 * r2, 0, 0}, aboutZ, false},
        {"crossed edges half a margin apart", aboutY, {2 * r2 + 0.5 * margin, 0, 0}, aboutZ, false},
        {"crossed edges two margins apart", aboutY, {2 * r2 + 2 * margin, 0, 0}, aboutZ, true},
        {"crossed edges well apart", aboutY, {2 * r2 + 0.5, 0, 0}, aboutZ, true},
        {"deep inside", none, {0.3, -0.2, 0.1}, Turn{33, {0, 1, 0}}, false},
    };
    for (const Case& c : cases) {
        const OrientedBox first = TurnedBox(origin, unit, c.first.degrees, c.first.axis[0],
                                            c.first.axis[1], c.first.axis[2]);
        const OrientedBox second = TurnedBox(c.at, unit, c.second.degrees, c.second.axis[0],
                                             c.second.axis[1], c.second.axis[2]);
        EXPECT_EQ(c.apart, OrientedBoxesSeparated(first, second, margin)) << c.name;
        EXPECT_EQ(c.apart, OrientedBoxesSeparated(second, first, margin)) << c.name << " (swapped)";
        EXPECT_EQ(c.apart, OverlapDepth(first, second, margin) < 0.0) << c.name;
    }
}

// Axis-aligned boxes around placed triangles: apart only beyond the margin
// along one axis, and a NaN bound parts nothing.
TEST(Boxes, SeparatedOnlyBeyondTheMarginAlongAnAxis) {
    const float corners[9] = {0, 0, 0, 1, 2, 0, 0.5f, -1, 3};
    const Box unit = BoxAround(corners);
    EXPECT_EQ(0.0f, unit.lo[0]);
    EXPECT_EQ(-1.0f, unit.lo[1]);
    EXPECT_EQ(0.0f, unit.lo[2]);
    EXPECT_EQ(1.0f, unit.hi[0]);
    EXPECT_EQ(2.0f, unit.hi[1]);
    EXPECT_EQ(3.0f, unit.hi[2]);
    const float margin = 0.01f;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        std::string name;
        Box other;
        bool apart;
    } cases[] = {
        {"overlapping", Box{{0.5f, 0, 1}, {2, 1, 2}}, false},
        {"touching along x", Box{{1, 0, 0}, {2, 1, 1}}, false},
        {"half a margin beyond x", Box{{1.005f, 0, 0}, {2, 1, 1}}, false},
        {"two margins beyond x", Box{{1.02f, 0, 0}, {2, 1, 1}}, true},
        {"two margins below y", Box{{0, -3, 0}, {1, -1.02f, 1}}, true},
        {"two margins above z", Box{{0, 0, 3.02f}, {1, 1, 4}}, true},
        {"NaN bound", Box{{nan, 0, 0}, {nan, 1, 1}}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.apart, BoxesSeparated(unit, c.other, margin)) << c.name;
        EXPECT_EQ(c.apart, BoxesSeparated(c.other, unit, margin)) << c.name << " (swapped)";
    }
    // Extending keeps a bound unless the other's is strictly beyond it.
    Box grown = unit;
    Extend(&grown, Box{{nan, -5, 1}, {0.5f, nan, 7}});
    EXPECT_EQ(0.0f, grown.lo[0]);
    EXPECT_EQ(-5.0f, grown.lo[1]);
    EXPECT_EQ(2.0f, grown.hi[1]);
    EXPECT_EQ(7.0f, grown.hi[2]);
    Box empty = EmptyBox();
    Extend(&empty, unit);
    EXPECT_EQ(-1.0f, empty.lo[1]);
    EXPECT_EQ(3.0f, empty.hi[2]);
}

TEST(OrientedBoxes, NaNRulesNothingOut) {
    const double unit[3] = {1, 1, 1};
    const double far[3] = {100, 0, 0};
    const double origin[3] = {0, 0, 0};
    OrientedBox a = TurnedBox(origin, unit, 0, 0, 0, 1);
    const OrientedBox b = TurnedBox(far, unit, 0, 0, 0, 1);
    ASSERT_TRUE(OrientedBoxesSeparated(a, b, 1e-6));
    a.centre[0] = std::numeric_limits<double>::quiet_NaN();
    EXPECT_FALSE(OrientedBoxesSeparated(a, b, 1e-6));
    EXPECT_FALSE(OrientedBoxesSeparated(b, a, 1e-6));
}

}  // namespace
