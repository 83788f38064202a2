// The inline vector vocabulary gives the very floats of the public
// functions it stands for: the exact tests, the trees and the scene mix
// the two and must agree bit for bit.
#include "math/vectorOps.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "math/Matrix.h"

namespace {

bool SameBits(Vertex a, Vertex b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

TEST(VectorVocabulary, MatchesTheVertexFunctionsBitForBit) {
    std::mt19937 random(3);
    std::uniform_real_distribution<float> u(-1e3f, 1e3f);
    for (int i = 0; i < 2000; ++i) {
        const Vertex a{u(random), u(random), u(random)};
        const Vertex b{u(random), u(random), u(random)};
        const float fa[3] = {a.x, a.y, a.z};
        const float fb[3] = {b.x, b.y, b.z};
        float cross[3];
        vec::Cross(fa, fb, cross);
        EXPECT_TRUE(SameBits(CrossProduct(a, b), Vertex{cross[0], cross[1], cross[2]}));
        float diff[3];
        vec::Sub(fa, fb, diff);
        EXPECT_TRUE(SameBits(SubtractVertices(a, b), Vertex{diff[0], diff[1], diff[2]}));
        const float dot = vec::Dot(fa, fb);
        const float expectedDot = CalculateDotProduct(a, b);
        EXPECT_EQ(0, std::memcmp(&expectedDot, &dot, sizeof dot));
    }
}

// Summed from +0 with the fourth column last: a -0 result comes out +0, and
// the point may be placed onto itself.
TEST(VectorVocabulary, PlacingAPointIsMatrixTimesVector) {
    float m[4][4];
    CreateIdentityMatrix(m);
    float p[3] = {-0.0f, 2.0f, -0.0f};
    vec::Place(m, p, p);
    EXPECT_FALSE(std::signbit(p[0]));
    EXPECT_FALSE(std::signbit(p[2]));
    EXPECT_EQ(2.0f, p[1]);

    CreateRotateYMatrix(33.0f, m);
    m[0][3] = 1e-3f;
    m[1][3] = -7.5f;
    m[2][3] = 1e4f;
    std::mt19937 random(5);
    std::uniform_real_distribution<float> u(-1e2f, 1e2f);
    for (int i = 0; i < 2000; ++i) {
        float in[3] = {u(random), u(random), u(random)};
        float out[3];
        MatrixTimesVector(m, in, out);
        const Vertex placed = vec::Place(m, Vertex{in[0], in[1], in[2]});
        EXPECT_TRUE(SameBits(Vertex{out[0], out[1], out[2]}, placed));
        // The order the sums are taken in is the one written out here.
        for (int r = 0; r < 3; ++r) {
            float sum = 0.0f;
            sum += m[r][0] * in[0];
            sum += m[r][1] * in[1];
            sum += m[r][2] * in[2];
            sum += m[r][3];
            EXPECT_EQ(0, std::memcmp(&sum, &out[r], sizeof sum)) << r;
        }
    }
}

// A box taking in points: each bound moves only for a point strictly
// beyond it, so NaN is passed over and, of -0 and +0, the first one stays.
TEST(VectorVocabulary, IncludeWidensABoxOnlyForPointsStrictlyBeyondIt) {
    const float nan = std::nanf("");
    const struct {
        const char* name;
        std::vector<Vertex> points;
        Vertex lo, hi;
    } cases[] = {
        {"one point", {{1, 2, 3}}, {1, 2, 3}, {1, 2, 3}},
        {"spread on each axis", {{1, 2, 3}, {-1, 5, 3}, {0, 0, 9}}, {-1, 0, 3}, {1, 5, 9}},
        {"NaN passed over", {{1, 2, 3}, {nan, nan, 7}, {0, 4, nan}}, {0, 2, 3}, {1, 4, 7}},
        {"infinities taken",
         {{0, 0, 0}, {-INFINITY, INFINITY, 1}},
         {-INFINITY, 0, 0},
         {0, INFINITY, 1}},
        {"+0 first stays",
         {{0.0f, 0.0f, 0.0f}, {-0.0f, -0.0f, -0.0f}},
         {0.0f, 0.0f, 0.0f},
         {0.0f, 0.0f, 0.0f}},
        {"-0 first stays",
         {{-0.0f, -0.0f, -0.0f}, {0.0f, 0.0f, 0.0f}},
         {-0.0f, -0.0f, -0.0f},
         {-0.0f, -0.0f, -0.0f}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Vertex first = c.points[0];
        float lo[3] = {first.x, first.y, first.z}, hi[3] = {first.x, first.y, first.z};
        for (const Vertex& p : c.points)
            vec::Include(lo, hi, p);
        EXPECT_TRUE(SameBits(c.lo, Vertex{lo[0], lo[1], lo[2]}));
        EXPECT_TRUE(SameBits(c.hi, Vertex{hi[0], hi[1], hi[2]}));
        // The double version answers alike.
        double dlo[3] = {first.x, first.y, first.z}, dhi[3] = {first.x, first.y, first.z};
        for (const Vertex& p : c.points) {
            const double d[3] = {p.x, p.y, p.z};
            vec::Include(dlo, dhi, d);
        }
        EXPECT_TRUE(SameBits(c.lo, Vertex{float(dlo[0]), float(dlo[1]), float(dlo[2])}));
        EXPECT_TRUE(SameBits(c.hi, Vertex{float(dhi[0]), float(dhi[1]), float(dhi[2])}));
    }
}

}  // namespace
