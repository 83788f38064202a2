#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <vector>

#include "bvh/AABB.h"
#include "bvh/bvh_fixtures.h"
#include "bvh/treeBuilder.h"
#include "support/capture.h"
#include "support/expect.h"

namespace {

// A triangle with the given centroid; its corners reach `spread` either side
// along x, and the three corners sum to exactly three times the centroid.
Triangle Around(Vertex c, float spread = 0.25f) {
    return MakeTriangle({c.x - spread, c.y, c.z}, {c.x + spread, c.y, c.z}, c);
}

std::vector<Triangle> Row(int count) {
    std::vector<Triangle> out;
    for (int i = 0; i < count; ++i)
        out.push_back(Around({static_cast<float>(i), 0, 0}));
    return out;
}

snowsled::BuildConfig TwoThreads(std::function<void()> meanwhile) {
    snowsled::BuildConfig config;
    config.threads = 2;
    config.meanwhile = std::move(meanwhile);
    return config;
}

bool SameTriangles(const Triangle* a, const Triangle* b, size_t n) {
    return std::memcmp(a, b, n * sizeof(Triangle)) == 0;
}

TEST(TreeShape, FourteenTrianglesMakeALeafOnTheModelsArray) {
    std::vector<Triangle> model = Row(14);
    AABB root(model.data(), 14, 1);
    EXPECT_TRUE(root.IsLeaf());
    EXPECT_FALSE(root.HasLeftChild());
    EXPECT_FALSE(root.HasRightChild());
    EXPECT_EQ(model.data(), root.GetTriangles());
    EXPECT_EQ(14, root.GetNumTriangles());
    EXPECT_EQ(1, root.GetDepth());
}

TEST(TreeShape, FifteenTrianglesAreDividedIntoCopies) {
    std::vector<Triangle> model = Row(15);
    AABB root(model.data(), 15, 1);
    ASSERT_FALSE(root.IsLeaf());
    EXPECT_EQ(nullptr, root.GetTriangles());
    EXPECT_EQ(0, root.GetNumTriangles());
    AABB* l = root.GetLeftChild();
    AABB* r = root.GetRightChild();
    EXPECT_GE(l->GetNumTriangles(), 1);
    EXPECT_GE(r->GetNumTriangles(), 1);
    EXPECT_EQ(15, l->GetNumTriangles() + r->GetNumTriangles());
    EXPECT_EQ(2, l->GetDepth());
    EXPECT_EQ(2, r->GetDepth());
    for (AABB* child : {l, r}) {
        Triangle* t = child->GetTriangles();
        EXPECT_TRUE(t < model.data() || t >= model.data() + model.size())
            << "a child must hold its own copy";
    }
    // x is the long axis and its normal is (-1, 0, 0): the right child holds
    // the centroids at or below the centre's x, 0..7, in model order.
    ASSERT_EQ(8, r->GetNumTriangles());
    EXPECT_TRUE(SameTriangles(model.data(), r->GetTriangles(), 8));
    EXPECT_TRUE(SameTriangles(model.data() + 8, l->GetTriangles(), 7));
}

TEST(TreeShape, BoundingVolumeOfTheRoot) {
    std::vector<Triangle> model = {MakeTriangle({-1, 0, 5}, {3, 2, 6}, {0, 1, 5.5f})};
    AABB root(model.data(), 1, 1);
    BoundingVolume v = root.GetBoundingVolume();
    ExpectEq({1, 1, 5.5f}, v.center);
    EXPECT_FLOAT_EQ(2, v.halfLength[0]);
    EXPECT_FLOAT_EQ(1, v.halfLength[1]);
    EXPECT_FLOAT_EQ(0.5f, v.halfLength[2]);
    EXPECT_FLOAT_EQ(2, v.maxHalfLength);
    ExpectEq({1, 0, 0}, v.axis[0]);
    ExpectEq({0, 1, 0}, v.axis[1]);
    ExpectEq({0, 0, 1}, v.axis[2]);
}

TEST(TreeShape, EmptyModelIsALeafWithAZeroBoxAtTheOrigin) {
    AABB root(nullptr, 0, 1);
    EXPECT_TRUE(root.IsLeaf());
    EXPECT_EQ(0, root.GetNumTriangles());
    BoundingVolume v = root.GetBoundingVolume();
    ExpectEq({0, 0, 0}, v.center);
    EXPECT_EQ(0, v.halfLength[0] + v.halfLength[1] + v.halfLength[2]);
    EXPECT_EQ(0, v.maxHalfLength);
}

TEST(TreeShape, DestroyingALeafRootLeavesTheModelsArrayIntact) {
    std::vector<Triangle> model = Row(5);
    std::vector<Triangle> before = model;
    { AABB root(model.data(), 5, 1); }
    EXPECT_TRUE(SameTriangles(before.data(), model.data(), 5));
    // A divided root never releases the caller's array either.
    std::vector<Triangle> big = Row(40);
    std::vector<Triangle> bigBefore = big;
    { AABB root(big.data(), 40, 1); }
    EXPECT_TRUE(SameTriangles(bigBefore.data(), big.data(), 40));
}

TEST(TreeShape, ANodeBuiltBelowTheRootTakesOverItsArray) {
    // Released by the tree: under a leak checker this would show otherwise.
    std::vector<Triangle> rows = Row(30);
    auto* owned = new Triangle[30];
    std::copy(rows.begin(), rows.end(), owned);
    AABB node(owned, 30, 5);
    EXPECT_EQ(5, node.GetDepth());
    EXPECT_EQ(6, node.GetLeftChild()->GetDepth());
    std::vector<AABB*> leaves;
    CollectLeaves(&node, &leaves);
    int total = 0;
    for (AABB* leaf : leaves)
        total += leaf->GetNumTriangles();
    EXPECT_EQ(30, total);
}

// The first plane passes through the centre across the longest axis; the
// table gives its normal by the sign of the right child's side.
TEST(Division, LongestAxisDecidesTheNormal) {
    struct Case {
        const char* name;
        Vertex along;     // direction the 15 centroids are spread along
        Vertex extra;     // a second spread of equal length, or zero
        bool rightIsLow;  // right child holds the low coordinates, the plane's included
        int axis;         // the coordinate that separates the children
    } cases[] = {
        {"x", {1, 0, 0}, {0, 0, 0}, true, 0},
        {"y", {0, 1, 0}, {0, 0, 0}, true, 1},
        {"z", {0, 0, 1}, {0, 0, 0}, false, 2},
        {"x ties with y: x wins", {1, 0, 0}, {0, 1, 0}, true, 0},
        {"y ties with z: y wins", {0, 1, 0}, {0, 0, 1}, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Triangle> model;
        for (int i = 0; i < 15; ++i) {
            Vertex p = VectorTimesScaler(c.along, static_cast<float>(i) * 3.0f);
            // The extra spread has the same length, decided by alternate
            // triangles, so that it cannot separate the children by itself.
            p = AddVertices(p, VectorTimesScaler(c.extra, (i % 2) * 42.0f));
            model.push_back(MakeTriangle(p, p, p));
        }
        AABB root(model.data(), 15, 1);
        ASSERT_FALSE(root.IsLeaf());
        auto coord = [&](const Vertex& v) { return (&v.x)[c.axis]; };
        float centre = coord(root.GetBoundingVolume().center);
        AABB* low = c.rightIsLow ? root.GetRightChild() : root.GetLeftChild();
        AABB* high = c.rightIsLow ? root.GetLeftChild() : root.GetRightChild();
        // The right child takes the centroids on the plane.
        for (int i = 0; i < low->GetNumTriangles(); ++i) {
            float x = coord(low->GetTriangles()[i].vertex[0]);
            if (c.rightIsLow)
                EXPECT_LE(x, centre);
            else
                EXPECT_LT(x, centre);
        }
        for (int i = 0; i < high->GetNumTriangles(); ++i) {
            float x = coord(high->GetTriangles()[i].vertex[0]);
            if (c.rightIsLow)
                EXPECT_GT(x, centre);
            else
                EXPECT_GE(x, centre);
        }
        EXPECT_EQ(8, root.GetRightChild()->GetNumTriangles());
    }
}

TEST(Division, ACentroidOnThePlaneGoesRight) {
    // Box x from 0 to 14 has its centre at 7, where triangle 7's centroid is.
    for (bool alongZ : {false, true}) {
        SCOPED_TRACE(alongZ ? "z" : "x");
        std::vector<Triangle> model;
        for (int i = 0; i < 15; ++i) {
            Vertex p = alongZ ? Vertex{0, 0, float(i)} : Vertex{float(i), 0, 0};
            model.push_back(MakeTriangle(p, p, p));
        }
        AABB root(model.data(), 15, 1);
        AABB* r = root.GetRightChild();
        bool found = false;
        for (int i = 0; i < r->GetNumTriangles(); ++i)
            found |= SameTriangles(&model[7], &r->GetTriangles()[i], 1);
        EXPECT_TRUE(found);
        EXPECT_EQ(8, r->GetNumTriangles());
    }
}

// Box x from 0 to 8, so the first plane is at x = 4 with the step 4. A
// "spanner" triangle (0, 8, 8) makes the box; its centroid is 16/3.
TEST(Division, ThePlaneMovesByHalvingStepsTowardsTheCentroids) {
    const float spannerX = 16.0f / 3.0f;
    struct Case {
        const char* name;
        float othersX;     // centroid x of 14 further triangles
        float rightHolds;  // the centroid x the right child receives
    } cases[] = {
        // 4: all centroids beyond, +2 -> 6: separates.
        {"one move", 7.0f, spannerX},
        // 4 -> 6 (all at or below) -> 5 (all beyond) -> 5.5 (all at or
        // below) -> 5.25 (all beyond) -> 5.375: separates.
        {"moves of 2, 1, 0.5, 0.25, 0.125", 5.5f, spannerX},
        // 4: all at or below, -2 -> 2: separates.
        {"move down", 1.0f, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Triangle> model;
        Triangle spanner = MakeTriangle({0, 0, 0}, {8, 0, 0}, {8, 0.5f, 0});
        if (c.othersX == 1.0f)
            spanner = MakeTriangle({0, 0, 0}, {0.5f, 0.5f, 0}, {8, 0, 0});
        model.push_back(spanner);
        for (int i = 0; i < 14; ++i)
            model.push_back(MakeTriangle({c.othersX, 0, 0}, {c.othersX, 0, 0}, {c.othersX, 0, 0}));
        AABB root(model.data(), 15, 1);
        ASSERT_FALSE(root.IsLeaf());
        AABB* r = root.GetRightChild();
        AABB* l = root.GetLeftChild();
        int expectedRight = c.rightHolds == spannerX ? 1 : 14;
        ASSERT_EQ(expectedRight, r->GetNumTriangles());
        EXPECT_EQ(15 - expectedRight, l->GetNumTriangles());
        EXPECT_NEAR(c.rightHolds, TriangleCentroid(r->GetTriangles()[0]).x, 1e-6);
    }
}

TEST(Division, SplitAxisMovesHalfTheStepAlongTheNormal) {
    std::vector<Triangle> model = Row(1);
    AABB node(model.data(), 1, 1);
    Vertex q{1, 2, 3};
    node.SplitAxis({-1, 0, 0}, 4, -1, &q);
    ExpectEq({3, 2, 3}, q);
    node.SplitAxis({0, 0, 1}, 1, -1, &q);
    ExpectEq({3, 2, 2.5f}, q);
    node.SplitAxis({0, 1, 0}, 0.5f, 1, &q);
    ExpectEq({3, 2.25f, 2.5f}, q);
}

TEST(Division, RotateAxisTurnsToTheNextAxisWithItsHalfLength) {
    std::vector<Triangle> model = {MakeTriangle({0, 0, 0}, {2, 4, 0}, {0, 0, 6})};
    AABB node(model.data(), 1, 1);  // half-lengths 1, 2, 3
    struct Case {
        Vertex from, to;
        float step;
    } cases[] = {
        {{-1, 0, 0}, {0, 1, 0}, 2},
        {{1, 0, 0}, {0, 1, 0}, 2},
        {{0, -1, 0}, {0, 0, 1}, 3},
        {{0, 0, 1}, {1, 0, 0}, 1},
    };
    for (const Case& c : cases) {
        Vertex n = c.from;
        float step = 99;
        std::string out = CaptureStdout([&] { node.RotateAxis(&n, &step); });
        EXPECT_EQ("", out);
        ExpectEq(c.to, n);
        EXPECT_EQ(c.step, step);
    }
    Vertex slanted{0.6f, 0.8f, 0};
    float step = 99;
    EXPECT_EQ("Error: no axis normal\n", CaptureStdout([&] { node.RotateAxis(&slanted, &step); }));
    ExpectEq({0.6f, 0.8f, 0}, slanted);
    EXPECT_EQ(99, step);
}

TEST(Division, SearchTurnsToTheNextAxisWhenTheFirstCannotSeparate) {
    // All centroids share x = 4 (the long axis, 0..8); half lie at y = 0,
    // half at y = 2. Only the turn to y separates them, with normal +y: the
    // right child gets the upper ones.
    std::vector<Triangle> model;
    for (int i = 0; i < 16; ++i) {
        float y = (i % 2) * 2.0f;
        model.push_back(MakeTriangle({0, y, 0}, {4, y, 1.5f}, {8, y, 0}));
    }
    AABB root(model.data(), 16, 1);
    ASSERT_FALSE(root.IsLeaf());
    AABB* r = root.GetRightChild();
    ASSERT_EQ(8, r->GetNumTriangles());
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(2.0f, r->GetTriangles()[i].vertex[0].y);
}

TEST(Division, InseparableCentroidsStayTogetherInOneLeaf) {
    struct Case {
        const char* name;
        std::vector<Triangle> model;
    };
    Triangle one = MakeTriangle({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
    Triangle point = MakeTriangle({2, 2, 2}, {2, 2, 2}, {2, 2, 2});
    Case cases[] = {
        {"copies of one triangle", std::vector<Triangle>(20, one)},
        {"points", std::vector<Triangle>(30, point)},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        int n = static_cast<int>(c.model.size());
        AABB root(c.model.data(), n, 1);
        EXPECT_TRUE(root.IsLeaf());
        EXPECT_EQ(n, root.GetNumTriangles());
        EXPECT_EQ(c.model.data(), root.GetTriangles());
    }
    // Below the root such a group becomes a leaf owning an exact copy.
    std::vector<Triangle> two(20, one);
    Triangle far = MakeTriangle({10, 0, 0}, {11, 0, 0}, {10, 1, 0});
    two.insert(two.end(), 20, far);
    AABB root(two.data(), 40, 1);
    ASSERT_FALSE(root.IsLeaf());
    EXPECT_TRUE(root.GetLeftChild()->IsLeaf());
    EXPECT_TRUE(root.GetRightChild()->IsLeaf());
    EXPECT_EQ(20, root.GetLeftChild()->GetNumTriangles());
    EXPECT_TRUE(SameTriangles(&far, root.GetLeftChild()->GetTriangles(), 1));
    EXPECT_TRUE(SameTriangles(&one, root.GetRightChild()->GetTriangles(), 1));
}

TEST(Division, CentroidsCloserThanTheFinestStepEndInLeaves) {
    // Centroid x 1e-7 apart, y and z shared: wherever the search stops, a
    // leaf above 14 triangles holds only centroids the search cannot part.
    std::vector<Triangle> model;
    for (int i = 0; i < 60; ++i) {
        float v = 3.3f + i * 1e-7f;
        model.push_back(MakeTriangle({v - 1, 0, 0}, {v + 0.5f, 1, 0}, {v + 0.5f, -1, 0}));
    }
    AABB root(model.data(), 60, 1);
    std::vector<AABB*> leaves;
    CollectLeaves(&root, &leaves);
    int total = 0;
    for (AABB* leaf : leaves) {
        total += leaf->GetNumTriangles();
        if (leaf->GetNumTriangles() <= 14)
            continue;
        float lo = INFINITY, hi = -INFINITY;
        for (int i = 0; i < leaf->GetNumTriangles(); ++i) {
            float x = TriangleCentroid(leaf->GetTriangles()[i]).x;
            lo = std::min(lo, x);
            hi = std::max(hi, x);
        }
        EXPECT_LT(hi - lo, 1e-5f);
    }
    EXPECT_EQ(60, total);
}

TEST(Division, NonFiniteCoordinatesStillEnd) {
    std::vector<Triangle> model = Row(20);
    model[3].vertex[1].x = std::nanf("");
    model[5].vertex[2].y = INFINITY;
    AABB root(model.data(), 20, 1);
    std::vector<AABB*> leaves;
    CollectLeaves(&root, &leaves);
    int total = 0;
    for (AABB* leaf : leaves)
        total += leaf->GetNumTriangles();
    EXPECT_EQ(20, total);
}

// Invariants on a larger mesh: tight boxes, maxHalfLength, leaf sizes,
// depths, counts.
TEST(TreeInvariants, HoldOnEveryNode) {
    std::vector<Triangle> model = GridTerrain(24, 40.0f, Hills);
    AABB root(model.data(), static_cast<int>(model.size()), 1);
    std::vector<AABB*> leaves;
    CollectLeaves(&root, &leaves);
    size_t total = 0;
    for (AABB* leaf : leaves)
        total += leaf->GetNumTriangles();
    EXPECT_EQ(model.size(), total);
    for (AABB* node : AllNodes(&root)) {
        BoundingVolume v = node->GetBoundingVolume();
        float best = std::max({v.halfLength[0], v.halfLength[1], v.halfLength[2]});
        EXPECT_EQ(best, v.maxHalfLength);
        if (node->IsLeaf()) {
            EXPECT_GE(node->GetNumTriangles(), 1);
            EXPECT_LE(node->GetNumTriangles(), 14);
            continue;
        }
        EXPECT_TRUE(node->HasLeftChild() && node->HasRightChild());
        EXPECT_EQ(nullptr, node->GetTriangles());
        EXPECT_EQ(0, node->GetNumTriangles());
        for (AABB* child : {node->GetLeftChild(), node->GetRightChild()}) {
            EXPECT_EQ(node->GetDepth() + 1, child->GetDepth());
            BoundingVolume c = child->GetBoundingVolume();
            for (int a = 0; a < 3; ++a) {
                float lo = (&c.center.x)[a] - c.halfLength[a];
                float hi = (&c.center.x)[a] + c.halfLength[a];
                EXPECT_GE(lo, (&v.center.x)[a] - v.halfLength[a] - 1e-5f);
                EXPECT_LE(hi, (&v.center.x)[a] + v.halfLength[a] + 1e-5f);
            }
        }
    }
}

// Small triangles strewn over a flat box `size` across each way, each record
// marked by its index in its first normal.
std::vector<Triangle> Scattered(std::mt19937* random, int count, float size) {
    std::uniform_real_distribution<float> u(-size, size);
    std::vector<Triangle> out;
    for (int i = 0; i < count; ++i) {
        Vertex a{u(*random), u(*random) * 0.3f, u(*random)};
        Vertex b = AddVertices(
            a, {u(*random) * 0.04f * size, u(*random) * 0.04f * size, u(*random) * 0.04f * size});
        Vertex c = AddVertices(
            a, {u(*random) * 0.04f * size, u(*random) * 0.04f * size, u(*random) * 0.04f * size});
        Triangle t = MakeTriangle(a, b, c);
        t.normal[0] = {float(i), 0, 0};
        out.push_back(t);
    }
    return out;
}

// The search written out plainly: every trial copies whole triangles into
// the two sides. The tree must match it node for node.
void ExpectSameAsPlainSearch(AABB* node, const std::vector<Triangle>& tris, int depth) {
    ASSERT_EQ(depth, node->GetDepth());
    float mn[3], mx[3];
    node->FindMinMaxCoords(mn, mx, const_cast<Triangle*>(tris.data()), int(tris.size()));
    BoundingVolume v = node->GetBoundingVolume();
    for (int a = 0; a < 3; ++a) {
        float half = (mx[a] - mn[a]) * 0.5f;
        ASSERT_EQ(half, v.halfLength[a]);
        ASSERT_EQ(half + mn[a], (&v.center.x)[a]);
    }
    if (tris.size() <= 14) {
        ASSERT_TRUE(node->IsLeaf());
        ASSERT_EQ(int(tris.size()), node->GetNumTriangles());
        ASSERT_TRUE(SameTriangles(tris.data(), node->GetTriangles(), tris.size()));
        return;
    }
    int longest = 0;
    for (int a = 1; a < 3; ++a)
        if (v.halfLength[a] > v.halfLength[longest])
            longest = a;
    Vertex n = longest == 0 ? Vertex{-1, 0, 0} : longest == 1 ? Vertex{0, -1, 0} : Vertex{0, 0, 1};
    Vertex q = v.center;
    float s = v.maxHalfLength;
    std::vector<Triangle> below, above;
    for (int trial = 0;; ++trial) {
        ASSERT_LT(trial, 10000) << "the plain search does not end on this mesh";
        below.clear();
        above.clear();
        for (const Triangle& t : tris)
            (PointAbovePlane(n, q, TriangleCentroid(t)) ? above : below).push_back(t);
        if (!below.empty() && !above.empty())
            break;
        if (s < 1e-05f) {
            node->RotateAxis(&n, &s);
        } else {
            node->SplitAxis(n, s, below.empty() ? 1 : -1, &q);
        }
        s = s * 0.5f;
    }
    ASSERT_FALSE(node->IsLeaf());
    ExpectSameAsPlainSearch(node->GetRightChild(), above, depth + 1);
    ExpectSameAsPlainSearch(node->GetLeftChild(), below, depth + 1);
}

TEST(TreeInvariants, MatchesThePlainCopyingSearch) {
    std::mt19937 random(7);
    std::uniform_real_distribution<float> u(-5, 5);
    const std::vector<Triangle> scattered = Scattered(&random, 700, 5);
    // A few long triangles stretch the box far beyond the centroids, so
    // that the search has to move the plane, and turn it, at many nodes.
    std::vector<Triangle> lopsided = scattered;
    for (int i = 0; i < 12; ++i) {
        Vertex a{u(random), u(random), u(random)};
        lopsided.push_back(MakeTriangle(a, {100, a.y, a.z}, {a.x, a.y + 1, a.z}));
    }
    struct Case {
        const char* name;
        std::vector<Triangle> model;
    } cases[] = {
        {"lopsided", lopsided},
        {"grid terrain with hills", GridTerrain(20, 30.0f, Hills)},
        {"flat grid: many centroids on planes", GridTerrain(16, 16.0f, Flat)},
        {"scattered triangles", scattered},
        // Large enough for a second thread to share the build.
        {"terrain of 72,200 triangles", GridTerrain(190, 200.0f, Hills)},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        AABB root(c.model.data(), int(c.model.size()), 1);
        ExpectSameAsPlainSearch(&root, c.model, 1);
        const std::unique_ptr<AABB> alongside =
            snowsled::BuildTree(c.model.data(), int(c.model.size()), TwoThreads([] {}));
        ExpectSameAsPlainSearch(alongside.get(), c.model, 1);
    }
}

// Two trees the same node for node, in walk order: depth, box to the bit,
// shape, and each leaf's triangles to the bit and at the same place of the
// shared leaf array.
void ExpectSameTree(AABB* a, AABB* b) {
    std::vector<AABB*> left{a}, right{b};
    const Triangle* firstA = nullptr;
    const Triangle* firstB = nullptr;
    int nodes = 0;
    while (!left.empty()) {
        ASSERT_FALSE(right.empty());
        AABB* x = left.back();
        AABB* y = right.back();
        left.pop_back();
        right.pop_back();
        ++nodes;
        ASSERT_EQ(x->GetDepth(), y->GetDepth()) << "node " << nodes;
        const BoundingVolume vx = x->GetBoundingVolume(), vy = y->GetBoundingVolume();
        ASSERT_EQ(0, std::memcmp(&vx, &vy, sizeof vx)) << "node " << nodes;
        ASSERT_EQ(x->IsLeaf(), y->IsLeaf()) << "node " << nodes;
        ASSERT_EQ(x->GetNumTriangles(), y->GetNumTriangles()) << "node " << nodes;
        if (x->IsLeaf()) {
            ASSERT_TRUE(SameTriangles(x->GetTriangles(), y->GetTriangles(),
                                      static_cast<size_t>(x->GetNumTriangles())));
            if (firstA == nullptr) {
                firstA = x->GetTriangles();
                firstB = y->GetTriangles();
            }
            ASSERT_EQ(x->GetTriangles() - firstA, y->GetTriangles() - firstB) << "node " << nodes;
            continue;
        }
        left.push_back(x->GetRightChild());
        left.push_back(x->GetLeftChild());
        right.push_back(y->GetRightChild());
        right.push_back(y->GetLeftChild());
    }
    EXPECT_TRUE(right.empty());
}

// The tree built on two threads, alongside the caller's `meanwhile`, is the
// one built on one, node for node, and every vertical line meets it at the
// same point. With `busy` the caller's work is the one-thread build of the
// same model, so that the second thread starts on the shared subtrees alone
// and builds several, one after the other, before this one joins it.
// The tree built on one thread is handed to *oneThread when asked for.
void ExpectBuiltAlongsideAsOnOne(std::vector<Triangle>& model, bool busy,
                                 std::unique_ptr<AABB>* oneThread = nullptr) {
    const int n = static_cast<int>(model.size());
    int ranAlongside = 0;
    std::unique_ptr<AABB> one;
    if (!busy)
        one = std::make_unique<AABB>(model.data(), n, 1);
    const std::unique_ptr<AABB> built =
        snowsled::BuildTree(model.data(), n, TwoThreads([&] {
                                ++ranAlongside;
                                if (busy)
                                    one = std::make_unique<AABB>(model.data(), n, 1);
                            }));
    AABB& two = *built;
    EXPECT_EQ(1, ranAlongside);
    ASSERT_NE(nullptr, one);
    ExpectSameTree(one.get(), &two);
    std::mt19937 random(5);
    std::uniform_real_distribution<float> u(-50, 50);
    float identity[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    for (int i = 0; i < 200; ++i) {
        const Vertex from{u(random), 100, u(random)};
        Vertex hitOne{}, hitTwo{};
        const bool metOne = one->VectorIntercept({0, -1, 0}, from, identity, &hitOne);
        const bool metTwo = two.VectorIntercept({0, -1, 0}, from, identity, &hitTwo);
        ASSERT_EQ(metOne, metTwo);
        ASSERT_EQ(0, std::memcmp(&hitOne, &hitTwo, sizeof hitOne));
    }
    if (oneThread != nullptr)
        *oneThread = std::move(one);
}

// Rolling ground of 2 x across x along triangles over [-50, 50] in x and
// z (world up is y), and `outliers` single triangles far out along x, each
// three times as far as the one before. Each division of the top peels one
// outlier off what is left, so that the subtrees the two threads share are
// the ground, or parts of it, beside the outliers' single leaves.
std::vector<Triangle> GroundWithOutliers(int across, int along, int outliers) {
    std::vector<Triangle> out;
    auto corner = [&](int i, int j) {
        const float x = -50 + i * (100.0f / across), z = -50 + j * (100.0f / along);
        return Vertex{x, Hills(x, z), z};
    };
    for (int i = 0; i < across; ++i) {
        for (int j = 0; j < along; ++j) {
            out.push_back(MakeTriangle(corner(i, j), corner(i + 1, j), corner(i, j + 1)));
            out.push_back(MakeTriangle(corner(i + 1, j), corner(i + 1, j + 1), corner(i, j + 1)));
        }
    }
    float x = 50;
    for (int k = 0; k < outliers; ++k) {
        x *= 3;
        out.push_back(MakeTriangle({x, 0, 0}, {x, 1, 0}, {x, 0, 1}));
    }
    return out;
}

int TrianglesUnder(AABB* node) {
    std::vector<AABB*> leaves;
    CollectLeaves(node, &leaves);
    int total = 0;
    for (AABB* leaf : leaves)
        total += leaf->GetNumTriangles();
    return total;
}

// Large models (a second thread starts only from 65,536 triangles on).
TEST(TreeInvariants, BuiltAlongsideIsTheTreeBuiltOnOneThread) {
    std::mt19937 random(11);
    const std::vector<Triangle> soup = Scattered(&random, 70000, 50);
    // Clusters of one triangle repeated, which no plane separates, and
    // corners that are not numbers.
    std::vector<Triangle> awkward = soup;
    for (int i = 0; i < 3000; ++i)
        awkward[static_cast<size_t>(i) * 20] = soup[i % 7];
    awkward[5].vertex[1].x = std::nanf("");
    awkward[9].vertex[2].y = INFINITY;
    awkward[77].vertex[0].z = -INFINITY;
    // The fewest triangles that take a second thread: 2 x 180 x 182 + 16.
    const std::vector<Triangle> fewest = GroundWithOutliers(180, 182, 16);
    ASSERT_EQ(65536u, fewest.size());
    // 31 outliers peeled off: 32 subtrees, one of them the ground of 262,144
    // triangles, 4 MiB of each working list, which holds whole large pages
    // that are given back as soon as it is built.
    const std::vector<Triangle> ground = GroundWithOutliers(512, 256, 31);
    struct Case {
        const char* name;
        std::vector<Triangle> model;
        bool busy;
    } cases[] = {
        {"terrain grid", GridTerrain(190, 200.0f, Hills), false},
        {"scattered soup", soup, false},
        {"soup with inseparable clusters and non-finite corners", awkward, false},
        {"one triangle 70,000 times: a single leaf", std::vector<Triangle>(70000, soup[3]), false},
        {"65,536 triangles, the fewest shared, in subtrees of every size", fewest, false},
        {"65,536 triangles, the second thread ahead", fewest, true},
        {"a subtree whose large pages are given back", ground, false},
        {"a subtree whose large pages are given back, the second thread ahead", ground, true},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<AABB> tree;
        ExpectBuiltAlongsideAsOnOne(c.model, c.busy, &tree);
        if (&c == &cases[6] && tree) {
            // The fixture is what it says: 31 single leaves peeled off, then
            // the ground.
            AABB* node = tree.get();
            for (int peeled = 0; peeled < 31; ++peeled) {
                ASSERT_FALSE(node->IsLeaf());
                AABB* left = node->GetLeftChild();
                AABB* right = node->GetRightChild();
                ASSERT_EQ(1, TrianglesUnder(left->IsLeaf() ? left : right));
                node = left->IsLeaf() ? right : left;
            }
            EXPECT_EQ(262144, TrianglesUnder(node));
        }
    }
}

// Big enough that each of the 32 shared subtrees' parts of the working
// lists holds whole large pages, which are given back once it is built.
TEST(TreeInvariants, BuiltAlongsideIsTheTreeBuiltOnOneThreadForSixMillionTriangles) {
    std::vector<Triangle> model = GridTerrain(1750, 200.0f, Hills);
    ExpectBuiltAlongsideAsOnOne(model, false);
}

}  // namespace
