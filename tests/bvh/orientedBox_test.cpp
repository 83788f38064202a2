#include "bvh/orientedBox.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "support/pose.h"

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
        EXPECT_EQ(c.apart, OrientedBoxesApart(first, second, margin)) << c.name;
        EXPECT_EQ(c.apart, OrientedBoxesApart(second, first, margin)) << c.name << " (swapped)";
    }
}

TEST(OrientedBoxes, NaNRulesNothingOut) {
    const double unit[3] = {1, 1, 1};
    const double far[3] = {100, 0, 0};
    const double origin[3] = {0, 0, 0};
    OrientedBox a = Box(origin, unit, 0, 0, 0, 1);
    const OrientedBox b = Box(far, unit, 0, 0, 0, 1);
    ASSERT_TRUE(OrientedBoxesApart(a, b, 1e-6));
    a.centre[0] = std::numeric_limits<double>::quiet_NaN();
    EXPECT_FALSE(OrientedBoxesApart(a, b, 1e-6));
    EXPECT_FALSE(OrientedBoxesApart(b, a, 1e-6));
}

// Which matrices are taken for a scale times a rotation or mirroring, and
// that the slack bounds where a model's points really land.
TEST(SimilarPlacements, ScaledTurnsAndMirrorsAreSimilaritiesWithTheirSlack) {
    struct Case {
        std::string name;
        Pose pose;
        bool usable;
        double scale;
    };
    Pose turn;
    CreateRotateYMatrix(37.0f, turn.m);
    turn.m[0][3] = 5.0f;
    Pose scaled = turn;
    Pose mirrored = turn;
    Pose stretched = turn;
    Pose flat = turn;
    Pose bad = turn;
    for (int r = 0; r < 3; ++r) {
        for (int k = 0; k < 3; ++k) {
            scaled.m[r][k] *= 2.5f;
        }
        mirrored.m[r][0] *= -1.0f;
        stretched.m[r][1] *= 1.5f;
        flat.m[r][2] = 0.0f;
    }
    bad.m[1][1] = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {"identity", Identity(), true, 1.0},
        {"turned", turn, true, 1.0},
        {"scaled", scaled, true, 2.5},
        {"mirrored", mirrored, true, 1.0},
        {"stretched", stretched, false, 0.0},
        {"flattened", flat, false, 0.0},
        {"NaN", bad, false, 0.0},
    };
    const double radius = 3.0;
    for (const Case& c : cases) {
        const SimilarPlacement p = SimilarPartOf(c.pose.m, radius);
        ASSERT_EQ(c.usable, p.usable) << c.name;
        if (!p.usable)
            continue;
        EXPECT_NEAR(c.scale, p.scale, 1e-6) << c.name;
        EXPECT_LE(p.slack, 1e-6 * radius) << c.name;
        // Points on the ball of that radius land within the slack of where
        // the similarity puts them.
        const double points[][3] = {{3, 0, 0}, {0, -3, 0}, {1.7, 1.7, 1.7}, {0, 0, 3}};
        for (const auto& point : points) {
            for (int r = 0; r < 3; ++r) {
                double exact = c.pose.m[r][3], similar = p.shift[r];
                for (int k = 0; k < 3; ++k) {
                    exact += static_cast<double>(c.pose.m[r][k]) * point[k];
                    similar += p.scale * p.turn[r][k] * point[k];
                }
                EXPECT_LE(std::fabs(exact - similar), p.slack + 1e-12) << c.name;
            }
        }
        // The turn is orthonormal.
        for (int a = 0; a < 3; ++a) {
            for (int b = 0; b < 3; ++b) {
                double dot = 0.0;
                for (int r = 0; r < 3; ++r)
                    dot += p.turn[r][a] * p.turn[r][b];
                EXPECT_NEAR(a == b ? 1.0 : 0.0, dot, 1e-12) << c.name;
            }
        }
    }
}

}  // namespace
