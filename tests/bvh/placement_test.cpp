#include "bvh/placement.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "support/pose.h"

namespace {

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
        const Similarity p = SimilarPartOf(c.pose.m, radius);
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
