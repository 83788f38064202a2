// The float triangle–triangle test against CGAL's exact predicates, on the
// float inputs converted exactly. The two may differ only where a pair is
// within float noise of touching; every difference is measured by how far
// the pair is from the exact answer's boundary, relative to the size of its
// coordinates.
#include <gtest/gtest.h>

#include <CGAL/Exact_predicates_exact_constructions_kernel.h>
#include <CGAL/intersections.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "math/geometry.h"

namespace {

using Kernel = CGAL::Exact_predicates_exact_constructions_kernel;
using Point = Kernel::Point_3;
using ExactTriangle = Kernel::Triangle_3;

using D3 = std::array<double, 3>;
using DTri = std::array<D3, 3>;  // any triangle the reference is asked about
using FTri = std::array<std::array<float, 3>, 3>;

// Above this margin, relative to the largest coordinate, a difference is a
// fault rather than rounding: about eight float ulps.
constexpr double kNoiseMargin = 1e-6;

D3 Add(D3 a, D3 b) {
    return {a[0] + b[0], a[1] + b[1], a[2] + b[2]};
}
D3 Sub(D3 a, D3 b) {
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}
D3 Scale(D3 a, double s) {
    return {a[0] * s, a[1] * s, a[2] * s};
}
D3 Cross(D3 a, D3 b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
double Length(D3 a) {
    return std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]);
}
D3 Unit(D3 a) {
    const double l = Length(a);
    return l > 0 ? Scale(a, 1 / l) : D3{0, 0, 0};
}

DTri Widen(const FTri& t) {
    DTri d;
    for (int k = 0; k < 3; ++k) {
        for (int c = 0; c < 3; ++c) {
            d[k][c] = t[k][c];
        }
    }
    return d;
}

FTri Round(const DTri& t) {
    FTri f;
    for (int k = 0; k < 3; ++k) {
        for (int c = 0; c < 3; ++c) {
            f[k][c] = static_cast<float>(t[k][c]);
        }
    }
    return f;
}

DTri Translated(DTri t, D3 by) {
    for (auto& p : t) {
        p = Add(p, by);
    }
    return t;
}

ExactTriangle ToExact(const DTri& t) {
    return ExactTriangle(Point(t[0][0], t[0][1], t[0][2]), Point(t[1][0], t[1][1], t[1][2]),
                         Point(t[2][0], t[2][1], t[2][2]));
}

bool ExactIntersect(const DTri& a, const DTri& b) {
    const ExactTriangle ea = ToExact(a);
    const ExactTriangle eb = ToExact(b);
    // CGAL asks for proper triangles; a degenerate one is a segment or a point.
    if (ea.is_degenerate() || eb.is_degenerate()) {
        ADD_FAILURE() << "degenerate triangle in an exact comparison";
        return false;
    }
    return CGAL::do_intersect(ea, eb);
}

bool FloatIntersect(FTri a, FTri b) {
    return NoDivTriTriIsect(a[0].data(), a[1].data(), a[2].data(), b[0].data(), b[1].data(),
                            b[2].data()) == 1;
}

double Magnitude(const FTri& a, const FTri& b) {
    double m = 0;
    for (const FTri* t : {&a, &b}) {
        for (const auto& p : *t) {
            for (float c : p) {
                m = std::max(m, std::fabs(static_cast<double>(c)));
            }
        }
    }
    return std::max(m, 1e-30);
}

// The smallest t > 0 at which moving b by t·dir flips the exact answer, to a
// relative precision; the translations that make b meet a form a convex
// set, so the answer flips once.
double FlipDistance(const DTri& a, const DTri& b, D3 dir, bool now, double scale,
                    double precision = 1e-3) {
    double lo = 0;
    double hi = 1e-12 * scale;
    while (ExactIntersect(a, Translated(b, Scale(dir, hi))) == now) {
        lo = hi;
        hi *= 4;
        if (hi > 1e3 * scale) {
            return HUGE_VAL;
        }
    }
    for (int i = 0; i < 80 && hi - lo > precision * hi; ++i) {
        const double mid = 0.5 * (lo + hi);
        if (ExactIntersect(a, Translated(b, Scale(dir, mid))) == now) {
            lo = mid;
        } else {
            hi = mid;
        }
    }
    return hi;
}

// How far the pair is from touching: the exact distance when the triangles
// are apart; when they meet, the shortest translation found that separates
// them along the normals and the axes (an upper bound of the depth).
double MarginToTouching(const FTri& fa, const FTri& fb, bool exact) {
    const DTri a = Widen(fa);
    const DTri b = Widen(fb);
    if (!exact) {
        return std::sqrt(CGAL::to_double(CGAL::squared_distance(ToExact(a), ToExact(b))));
    }
    const double scale = Magnitude(fa, fb);
    std::vector<D3> directions = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    directions.push_back(Unit(Cross(Sub(a[1], a[0]), Sub(a[2], a[0]))));
    directions.push_back(Unit(Cross(Sub(b[1], b[0]), Sub(b[2], b[0]))));
    double best = HUGE_VAL;
    for (const D3& d : directions) {
        if (Length(d) == 0) {
            continue;
        }
        best = std::min(best, FlipDistance(a, b, d, true, scale));
        best = std::min(best, FlipDistance(a, b, Scale(d, -1), true, scale));
    }
    return best;
}

struct Tally {
    std::string family;
    int pairs = 0;
    int exactTrue = 0;
    int differences = 0;
    double worstMargin = 0;  // largest relative margin among the differences
};

// Compares one pair in both orders and every corner rotation; a pair that
// differs is measured, and must lie within float noise of touching.
void Compare(const FTri& a, const FTri& b, Tally* tally) {
    const bool exact = ExactIntersect(Widen(a), Widen(b));
    ++tally->pairs;
    tally->exactTrue += exact ? 1 : 0;
    bool differs = false;
    for (int r = 0; r < 3 && !differs; ++r) {
        const FTri ra = {a[r], a[(r + 1) % 3], a[(r + 2) % 3]};
        const FTri rb = {b[(r + 1) % 3], b[r], b[(r + 2) % 3]};
        differs = FloatIntersect(ra, rb) != exact || FloatIntersect(rb, ra) != exact;
    }
    if (!differs) {
        return;
    }
    ++tally->differences;
    const double relative = MarginToTouching(a, b, exact) / Magnitude(a, b);
    tally->worstMargin = std::max(tally->worstMargin, relative);
    EXPECT_LT(relative, kNoiseMargin)
        << tally->family << ": exact " << exact << ", relative margin " << relative;
}

void Report(const Tally& t) {
    std::printf("  %-38s %6d pairs, %6d meet exactly, %5d differ, worst relative margin %.2g\n",
                t.family.c_str(), t.pairs, t.exactTrue, t.differences, t.worstMargin);
}

class Sampler {
  public:
    explicit Sampler(unsigned seed) : rng(seed) {}
    double Uniform(double lo, double hi) {
        return std::uniform_real_distribution<double>(lo, hi)(rng);
    }
    D3 Point3(double r) { return {Uniform(-r, r), Uniform(-r, r), Uniform(-r, r)}; }
    int Integer(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }
    // A triangle of the given size around a centre, not too thin.
    DTri Triangle(D3 centre, double size) {
        for (;;) {
            DTri t = {Add(centre, Point3(size)), Add(centre, Point3(size)),
                      Add(centre, Point3(size))};
            const DTri f = Widen(Round(t));
            const double area = Length(Cross(Sub(f[1], f[0]), Sub(f[2], f[0])));
            if (area > 0.05 * size * size) {
                return f;
            }
        }
    }

  private:
    std::mt19937 rng;
};

// Random pairs and pairs built to touch in the ways that are hard for a
// float test. Each family checks thousands of pairs.
TEST(TriangleTriangleExact, RandomPairsAgree) {
    Sampler s(11);
    for (double offset : {0.0, 50.0}) {
        Tally tally{offset == 0 ? "random, coordinates within 1" : "random, size 1 at distance 50"};
        for (int i = 0; i < 6000; ++i) {
            const D3 centre = s.Point3(offset);
            const DTri a = s.Triangle(centre, 1);
            const DTri b = s.Triangle(Add(centre, s.Point3(0.7)), 1);
            Compare(Round(a), Round(b), &tally);
        }
        Report(tally);
        EXPECT_EQ(0, tally.differences) << "random pairs are never near touching";
        EXPECT_GT(tally.exactTrue, tally.pairs / 10);
        EXPECT_LT(tally.exactTrue, tally.pairs * 9 / 10);
    }
}

TEST(TriangleTriangleExact, SharedEdgesAndCornersAgree) {
    Sampler s(12);
    Tally edges{"shared edge (hinge)"};
    Tally corners{"shared corner"};
    for (int i = 0; i < 3000; ++i) {
        const DTri a = s.Triangle({0, 0, 0}, 1);
        const DTri b = s.Triangle({0, 0, 0}, 1);
        Compare(Round(a), Round(DTri{a[0], a[1], b[2]}), &edges);
        Compare(Round(a), Round(DTri{a[0], b[1], b[2]}), &corners);
    }
    Report(edges);
    Report(corners);
    EXPECT_EQ(edges.pairs, edges.exactTrue);
}

TEST(TriangleTriangleExact, CornerOnFaceAgrees) {
    // In an axis plane a point of the face is exact in floats; in a general
    // plane the rounded point lies within noise of the face.
    Sampler s(13);
    Tally axis{"corner on the face, axis plane"};
    Tally general{"corner on the face, general plane"};
    for (int i = 0; i < 3000; ++i) {
        const double height = s.Uniform(-1, 1);
        DTri a = s.Triangle({0, 0, 0}, 1);
        for (auto& p : a) {
            p[2] = static_cast<float>(height);
        }
        const double u = s.Uniform(0.05, 0.9);
        const double v = s.Uniform(0.05, 0.95 - u);
        D3 onFace = Add(a[0], Add(Scale(Sub(a[1], a[0]), u), Scale(Sub(a[2], a[0]), v)));
        onFace[2] = a[0][2];
        const D3 up{0, 0, s.Integer(0, 1) ? 1.0 : -1.0};
        DTri b = {onFace, Add(onFace, Add(up, s.Point3(0.8))), Add(onFace, Add(up, s.Point3(0.8)))};
        if (Length(Cross(Sub(b[1], b[0]), Sub(b[2], b[0]))) > 0.05) {
            Compare(Round(a), Round(b), &axis);
        }

        const DTri g = s.Triangle({0, 0, 0}, 1);
        const D3 n = Unit(Cross(Sub(g[1], g[0]), Sub(g[2], g[0])));
        const D3 p = Add(g[0], Add(Scale(Sub(g[1], g[0]), u), Scale(Sub(g[2], g[0]), v)));
        const DTri h = {p, Add(p, Add(n, s.Point3(0.5))), Add(p, Add(n, s.Point3(0.5)))};
        if (Length(Cross(Sub(h[1], h[0]), Sub(h[2], h[0]))) > 0.05) {
            Compare(Round(g), Round(h), &general);
        }
    }
    Report(axis);
    Report(general);
    EXPECT_GT(axis.exactTrue, axis.pairs * 9 / 10);
}

TEST(TriangleTriangleExact, CoplanarPairsAgree) {
    Sampler s(14);
    // Small integer corners keep every product exact, so the pairs are truly
    // coplanar: in the planes x, y or z = c, and in slanted planes that
    // project onto each coordinate plane.
    Tally axisPlane{"coplanar, axis plane"};
    Tally slanted{"coplanar, slanted integer plane"};
    Tally nested{"coplanar, nested (both orders)"};
    // A plane is (p, q, c, axis): the coordinate `axis` equals p times the
    // next coordinate plus q times the one after, plus c.
    auto corner = [&](int p, int q, int c, int axis) {
        D3 point;
        const double u = s.Integer(-8, 8);
        const double v = s.Integer(-8, 8);
        point[(axis + 1) % 3] = u;
        point[(axis + 2) % 3] = v;
        point[axis] = p * u + q * v + c;
        return point;
    };
    for (int i = 0; i < 4000; ++i) {
        const bool flat = s.Integer(0, 1) == 0;
        const int p = flat ? 0 : s.Integer(-3, 3);
        const int q = flat ? 0 : s.Integer(-3, 3);
        const int c = s.Integer(-4, 4);
        const int axis = s.Integer(0, 2);
        const DTri a = {corner(p, q, c, axis), corner(p, q, c, axis), corner(p, q, c, axis)};
        const DTri b = {corner(p, q, c, axis), corner(p, q, c, axis), corner(p, q, c, axis)};
        if (ToExact(a).is_degenerate() || ToExact(b).is_degenerate()) {
            continue;
        }
        Compare(Round(a), Round(b), flat ? &axisPlane : &slanted);
        // Corners pulled a quarter of the way towards the other two: the
        // dyadic weights keep them exact and inside.
        DTri inner;
        for (int k = 0; k < 3; ++k) {
            inner[k] = Scale(Add(Add(Scale(a[k], 2), a[(k + 1) % 3]), a[(k + 2) % 3]), 0.25);
        }
        Compare(Round(a), Round(inner), &nested);
    }
    Report(axisPlane);
    Report(slanted);
    Report(nested);
    EXPECT_EQ(nested.pairs, nested.exactTrue);
    EXPECT_EQ(0, axisPlane.differences + slanted.differences + nested.differences)
        << "exactly coplanar integer pairs are decided exactly";
}

TEST(TriangleTriangleExact, NearTouchingPairsDifferOnlyWithinNoise) {
    // Random pairs slid along a random direction to the exact moment they
    // touch, then nudged apart or together by a fraction of their size.
    Sampler s(15);
    const double nudges[] = {1e-2, 1e-4, 1e-6, 1e-8};
    std::vector<Tally> tallies;
    for (double nudge : nudges) {
        char name[64];
        std::snprintf(name, sizeof name, "touching, nudged by %.0e", nudge);
        tallies.push_back(Tally{name});
    }
    int made = 0;
    while (made < 1500) {
        const DTri a = s.Triangle({0, 0, 0}, 1);
        const DTri b = s.Triangle({0, 0, 0}, 1);
        if (!ExactIntersect(a, b)) {
            continue;
        }
        const D3 dir = Unit(s.Point3(1));
        const double touch = FlipDistance(a, b, dir, true, 1.0, 1e-15);
        if (!std::isfinite(touch)) {
            continue;
        }
        ++made;
        for (size_t k = 0; k < tallies.size(); ++k) {
            for (double sign : {-1.0, 1.0}) {
                const FTri moved = Round(Translated(b, Scale(dir, touch + sign * nudges[k])));
                Compare(Round(a), moved, &tallies[k]);
            }
        }
    }
    for (const Tally& t : tallies) {
        Report(t);
    }
    EXPECT_EQ(0, tallies[0].differences);
    EXPECT_EQ(0, tallies[1].differences);
}

}  // namespace
