#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "bvh/AABB.h"
#include "bvh/bvh_fixtures.h"
#include "bvh/lineOracle.h"
#include "math/Matrix.h"
#include "support/expect.h"
#include "support/pose.h"

namespace {

const Vertex kDown{0, -1, 0};
const Vertex kUnset{-777, -777, -777};

// A flat sheet at world height y in world coordinates, 2 triangles per cell.
std::vector<Triangle> Sheet(int cells, float size, float y, float x0 = 0, float z0 = 0) {
    std::vector<Triangle> out;
    float d = size / cells;
    for (int i = 0; i < cells; ++i) {
        for (int j = 0; j < cells; ++j) {
            float x = x0 - size / 2 + i * d, z = z0 - size / 2 + j * d;
            out.push_back(MakeTriangle({x, y, z}, {x + d, y, z}, {x, y, z + d}));
            out.push_back(MakeTriangle({x + d, y, z}, {x + d, y, z + d}, {x, y, z + d}));
        }
    }
    return out;
}

float Plane(float x, float z) {
    return 0.5f * x + 0.25f * z + 1.0f;
}

TEST(VectorIntercept, VerticalProbeFindsTheGroundFromAboveAndBelow) {
    std::vector<Triangle> model = GridTerrain(12, 20.0f, Plane);
    AABB root(model.data(), int(model.size()), 1);
    ASSERT_FALSE(root.IsLeaf());
    Pose m = StoodUp(3, -2, 1);
    struct Case {
        float x, z;  // world position of the probe
    } cases[] = {{3.1f, 1.2f}, {0.37f, -4.1f}, {10.2f, 8.9f}, {-5.5f, 9.3f}, {-6.6f, -8.8f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.z);
        float ground = Plane(c.x - 3, c.z - 1) - 2;
        for (float startY : {50.0f, ground + 0.01f, ground - 0.01f, -50.0f}) {
            Vertex hit = kUnset;
            ASSERT_TRUE(root.VectorIntercept(kDown, {c.x, startY, c.z}, m.m, &hit));
            EXPECT_NEAR(c.x, hit.x, 1e-5);
            EXPECT_NEAR(ground, hit.y, 1e-4);
            EXPECT_NEAR(c.z, hit.z, 1e-5);
        }
    }
}

TEST(VectorIntercept, MissesLeaveTheHitPointUntouched) {
    std::vector<Triangle> model = Sheet(4, 8, 0);  // 32 triangles: an inner root
    // Drop the upper-right halves of the cells, leaving holes under the cubes.
    std::vector<Triangle> halves;
    for (size_t i = 0; i < model.size(); i += 2)
        halves.push_back(model[i]);
    halves.insert(halves.end(), model.begin(), model.begin() + 2);  // keep >= 15
    Pose id = Identity();
    AABB full(model.data(), int(model.size()), 1);
    AABB holes(halves.data(), int(halves.size()), 1);
    ASSERT_FALSE(full.IsLeaf());
    ASSERT_FALSE(holes.IsLeaf());
    struct Case {
        const char* name;
        AABB* tree;
        Vertex direction, origin;
    } cases[] = {
        {"horizontal direction on an inner root", &full, {1, 0, 0}, {-10, 0, 0.5f}},
        {"outside the root's cube", &full, kDown, {4.5f, 5, 0}},
        // Box x from -4 to 4: the cube's edge x == C.x + r is turned away
        // although the triangles' edge lies there.
        {"exactly on the cube's edge", &full, kDown, {4, 5, 0.5f}},
        {"on the cube's lower edge", &full, kDown, {0.5f, 5, -4}},
        {"passes the cubes, meets no triangle", &holes, kDown, {1.8f, 5, 1.8f}},
    };
    for (const Case& c : cases) {
        Vertex hit = kUnset;
        EXPECT_FALSE(c.tree->VectorIntercept(c.direction, c.origin, id.m, &hit)) << c.name;
        ExpectEq(kUnset, hit);
    }
    // Just inside the edge the same probe finds the sheet.
    Vertex hit = kUnset;
    EXPECT_TRUE(full.VectorIntercept(kDown, {3.999f, 5, 0.5f}, id.m, &hit));
    ExpectNear({3.999f, 0, 0.5f}, hit);
}

TEST(VectorIntercept, ASingleLeafTreeTestsAnyDirection) {
    // A wall in the plane x = 2; a leaf has no cube test.
    std::vector<Triangle> wall = {MakeTriangle({2, 0, 0}, {2, 4, 0}, {2, 0, 4})};
    AABB root(wall.data(), 1, 1);
    ASSERT_TRUE(root.IsLeaf());
    Pose id = Identity();
    Vertex hit = kUnset;
    ASSERT_TRUE(root.VectorIntercept({1, 0, 0}, {-3, 1, 1}, id.m, &hit));
    ExpectNear({2, 1, 1}, hit);
    hit = kUnset;
    EXPECT_FALSE(root.VectorIntercept({1, 0, 0}, {-3, 5, 5}, id.m, &hit));
    ExpectEq(kUnset, hit);
    // A leaf's own test of a line lying in its plane answers false.
    EXPECT_FALSE(root.VectorPrimitiveIntercept({0, 1, 0}, {2, 1, 1}, id.m, &hit));
    ExpectEq(kUnset, hit);
}

TEST(VectorIntercept, FirstTriangleInWalkOrderWins) {
    // Two 4x4 sheets at model heights 0 and 5: y is the long axis, so the
    // left child holds the upper sheet and the walk meets it first.
    std::vector<Triangle> model = Sheet(2, 4, 0);
    std::vector<Triangle> upper = Sheet(2, 4, 5);
    model.insert(model.end(), upper.begin(), upper.end());
    AABB root(model.data(), int(model.size()), 1);
    ASSERT_FALSE(root.IsLeaf());
    ASSERT_EQ(5.0f, root.GetLeftChild()->GetTriangles()[0].vertex[0].y);

    Pose id = Identity();
    Pose flipped;  // half a turn about X: the upper sheet ends up below
    CreateRotateXMatrix(180, flipped.m);
    struct Case {
        const char* name;
        Pose* m;
        Vertex direction, origin;
        float y;
    } cases[] = {
        {"downwards: the upper, nearer sheet", &id, kDown, {0.3f, 20, 0.7f}, 5},
        {"upwards: still the upper, farther sheet", &id, {0, 1, 0}, {0.3f, -20, 0.7f}, 5},
        {"turned over: the lower, farther sheet", &flipped, kDown, {0.3f, 20, -0.7f}, -5},
    };
    for (const Case& c : cases) {
        Vertex hit = kUnset;
        ASSERT_TRUE(root.VectorIntercept(c.direction, c.origin, c.m->m, &hit)) << c.name;
        EXPECT_NEAR(c.y, hit.y, 1e-5) << c.name;
        EXPECT_NEAR(c.origin.x, hit.x, 1e-5) << c.name;
        EXPECT_NEAR(c.origin.z, hit.z, 1e-5) << c.name;
    }
}

// The walk from the root, against its definition one level down: the root's
// cube top face first, then the left subtree's answer, then the right's.
TEST(VectorIntercept, RootAnswerIsItsCubeThenLeftThenRight) {
    std::vector<Triangle> model = GridTerrain(30, 40.0f, Hills);
    std::vector<Triangle> cliff = Sheet(6, 10, 3, 4, 4);  // a second surface over part of it
    for (Triangle& t : cliff)
        for (Vertex& v : t.vertex)
            v = {v.x, v.z, -v.y};
    model.insert(model.end(), cliff.begin(), cliff.end());
    AABB root(model.data(), int(model.size()), 1);
    Pose m = StoodUp(1, 2, 3);
    std::mt19937 random(11);
    std::uniform_real_distribution<float> u(-25, 25);
    int hits = 0;
    for (int i = 0; i < 400; ++i) {
        Vertex origin{u(random), u(random), u(random)};
        Vertex direction = i % 2 ? kDown : Vertex{u(random) * 0.05f, -1, u(random) * 0.05f};
        BoundingVolume v = root.GetBoundingVolume();
        Vertex c = TransformPoint(m.m, v.center);
        float r = v.maxHalfLength;
        Vertex through;
        bool passes =
            VectorPlaneIntersection(direction, origin, {0, 1, 0}, {c.x, c.y + r, c.z}, &through) &&
            c.x - r < through.x && through.x < c.x + r && c.z - r < through.z &&
            through.z < c.z + r;
        Vertex expected = kUnset;
        bool found =
            passes && (root.GetLeftChild()->VectorIntercept(direction, origin, m.m, &expected) ||
                       root.GetRightChild()->VectorIntercept(direction, origin, m.m, &expected));
        Vertex hit = kUnset;
        ASSERT_EQ(found, root.VectorIntercept(direction, origin, m.m, &hit)) << i;
        ExpectEq(expected, hit);
        hits += found;
    }
    EXPECT_GT(hits, 100);
}

TEST(VectorIntercept, LeafTestIsFalseOnAnInnerNode) {
    std::vector<Triangle> model = Sheet(4, 8, 0);
    AABB root(model.data(), int(model.size()), 1);
    Pose id = Identity();
    Vertex hit = kUnset;
    EXPECT_FALSE(root.VectorPrimitiveIntercept(kDown, {0.5f, 5, 0.5f}, id.m, &hit));
    ExpectEq(kUnset, hit);
}

// The walk written out from its definition with the geometry's own
// functions: an inner node passes the line when the line meets the plane of
// its placed cube's top face strictly inside the face; a leaf answers for
// its first triangle, in array order, that the line meets. With `mirrored`
// the meeting point is taken on the wrong side of the origin, as a line
// parameter of the wrong sign would put it; the tests use that only to show
// that their lines tell the two apart.
bool FirstInWalkOrder(AABB* node, Vertex direction, Vertex origin, Pose& m, bool mirrored,
                      Vertex* hit) {
    if (node->IsLeaf()) {
        for (int i = 0; i < node->GetNumTriangles(); ++i) {
            Triangle placed{};
            for (int k = 0; k < 3; ++k)
                placed.vertex[k] = TransformPoint(m.m, node->GetTriangles()[i].vertex[k]);
            if (!RayTriangleIntersection(placed, direction, origin))
                continue;
            const Vertex* p = placed.vertex;
            const Vertex n =
                CalculateNormal(SubtractVertices(p[1], p[0]), SubtractVertices(p[2], p[0]));
            return VectorPlaneIntersection(direction, origin, n, p[0], hit);
        }
        return false;
    }
    const BoundingVolume v = node->GetBoundingVolume();
    const Vertex c = TransformPoint(m.m, v.center);
    const float r = v.maxHalfLength;
    Vertex top;
    if (!VectorPlaneIntersection(direction, origin, {0, 1, 0}, {c.x, c.y + r, c.z}, &top))
        return false;
    if (mirrored)
        top = {2 * origin.x - top.x, top.y, 2 * origin.z - top.z};
    if (!(c.x - r < top.x && top.x < c.x + r && c.z - r < top.z && top.z < c.z + r))
        return false;
    return (node->HasLeftChild() &&
            FirstInWalkOrder(node->GetLeftChild(), direction, origin, m, mirrored, hit)) ||
           (node->HasRightChild() &&
            FirstInWalkOrder(node->GetRightChild(), direction, origin, m, mirrored, hit));
}

// Rolling hills over [-10, 10] by [-10, 10] and a flat ledge at height 2
// over part of them, in the world, about the origin.
std::vector<Triangle> HillsWithALedge() {
    std::vector<Triangle> world;
    for (const Triangle& t : GridTerrain(16, 20.0f, Hills)) {
        Triangle w = t;
        for (Vertex& v : w.vertex)
            v = {v.x, -v.z, v.y};  // the grid's model (x, z, -h) is the world's (x, h, z)
        world.push_back(w);
    }
    const std::vector<Triangle> ledge = Sheet(5, 8, 2, 1, 1);
    world.insert(world.end(), ledge.begin(), ledge.end());
    return world;
}

// A model that the pose places as `world` shifted by the pose's
// translation: each corner taken back by the pose's turn, whose entries
// are -1, 0 or 1 up to the float rounding of the turn's cosines.
std::vector<Triangle> ModelFor(const std::vector<Triangle>& world, const Pose& pose) {
    std::vector<Triangle> model = world;
    for (Triangle& t : model) {
        for (Vertex& v : t.vertex) {
            const float w[3] = {v.x, v.y, v.z};
            float back[3] = {0, 0, 0};
            for (int k = 0; k < 3; ++k)
                for (int r = 0; r < 3; ++r)
                    back[k] += std::round(pose.m[r][k]) * w[r];
            v = {back[0], back[1], back[2]};
        }
    }
    return model;
}

// Slanted lines, up to 0.6 across for every unit down, through random
// points of the region, from origins up to 25 along the line either way:
// where the line meets a top face lies far from the origin, so a line
// parameter of the wrong sign there moves the meeting point out of the face
// or into another. On models moved, and turned by quarter turns about each
// axis, the tree's answer is the first triangle in walk order, as the walk
// written out above finds it, to the bit.
TEST(VectorIntercept, SlantedLinesOnMovedAndQuarterTurnedTreesMeetTheFirstTriangleInWalkOrder) {
    const auto turned = [](float x, float y, float z, Pose turn) {
        Pose move, both;
        CreateTranslateMatrix(x, y, z, move.m);
        MatrixMultiply(move.m, turn.m, both.m);
        return both;
    };
    const auto about = [](void (*rotate)(float, float(*)[4]), float degrees) {
        Pose p;
        rotate(degrees, p.m);
        return p;
    };
    Pose xThenY;
    {
        Pose x = about(CreateRotateXMatrix, 90), y = about(CreateRotateYMatrix, -90);
        MatrixMultiply(y.m, x.m, xThenY.m);
    }
    struct Case {
        const char* name;
        Pose pose;
    } cases[] = {
        {"moved", turned(7, -2, 3, Identity())},
        {"a quarter turn about x, moved, as the program stands its terrain",
         turned(3, -2, 1, about(CreateRotateXMatrix, 90))},
        {"three quarter turns about x, moved", turned(-4, 5, 2, about(CreateRotateXMatrix, 270))},
        {"a quarter turn about y, moved", turned(-6, 1, 9, about(CreateRotateYMatrix, 90))},
        {"a quarter turn about z, moved", turned(2, 3, -5, about(CreateRotateZMatrix, 90))},
        {"quarter turns about x then y, moved", turned(5, 0.5f, -3, xThenY)},
    };
    const std::vector<Triangle> world = HillsWithALedge();
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Triangle> model = ModelFor(world, c.pose);
        AABB root(model.data(), static_cast<int>(model.size()), 1);
        ASSERT_FALSE(root.IsLeaf());
        const Vertex shift{c.pose.m[0][3], c.pose.m[1][3], c.pose.m[2][3]};
        std::mt19937 random(29);
        std::uniform_real_distribution<float> across(-11, 11), height(-1, 3), slope(-0.6f, 0.6f),
            along(-25, 25);
        int hits = 0;
        int signMatters = 0;
        for (int i = 0; i < 300; ++i) {
            const Vertex through{shift.x + across(random), shift.y + height(random),
                                 shift.z + across(random)};
            const Vertex direction{slope(random), -1, slope(random)};
            const Vertex origin = AddVertices(through, VectorTimesScaler(direction, along(random)));
            Vertex expected = kUnset;
            const bool found = FirstInWalkOrder(&root, direction, origin, c.pose, false, &expected);
            Vertex wrong = kUnset;
            const bool foundWrong =
                FirstInWalkOrder(&root, direction, origin, c.pose, true, &wrong);
            signMatters += found != foundWrong || expected.x != wrong.x || expected.y != wrong.y ||
                           expected.z != wrong.z;
            hits += found;
            Vertex hit = kUnset;
            EXPECT_EQ(found, root.VectorIntercept(direction, origin, c.pose.m, &hit))
                << "line " << i;
            EXPECT_EQ(expected.x, hit.x) << "line " << i;
            EXPECT_EQ(expected.y, hit.y) << "line " << i;
            EXPECT_EQ(expected.z, hit.z) << "line " << i;
        }
        EXPECT_GT(hits, 80);
        EXPECT_GT(signMatters, 80);
    }
}

}  // namespace

namespace {

// The tree's walk, vertical lines included, against the walk written out
// plainly (lineOracle.h), to the bit: on terrains turned as the program
// holds them and moved, on quarter turns about every axis, and on soups with
// corners that are not numbers or lie far out.
TEST(VectorIntercept, EveryAnswerIsThePlainWalks) {
    std::mt19937 random(29);
    std::uniform_real_distribution<float> u(-30, 30);
    std::vector<Triangle> terrain = GridTerrain(40, 50.0f, Hills);
    std::vector<Triangle> soup = terrain;
    for (int i = 0; i < 300; ++i) {
        Vertex a{u(random), u(random), u(random)};
        soup.push_back(MakeTriangle(a, {a.x + 1, a.y + u(random) * 0.1f, a.z},
                                    {a.x, a.y + 0.5f, a.z + u(random) * 0.1f}));
    }
    // Slivers, and a corner far out: every corner a number.
    for (int i = 0; i < 100; ++i) {
        Vertex a{u(random), u(random), u(random)};
        soup.push_back(MakeTriangle(a, {a.x + 20, a.y + u(random) * 1e-4f, a.z + 1e-4f},
                                    {a.x + 40, a.y, a.z + u(random) * 1e-4f}));
    }
    soup[901].vertex[0].z = 3e38f;
    // Such a corner lies in no box, and a triangle that holds one meets
    // every line the walk brings to its leaf.
    std::vector<Triangle> notANumber = soup;
    for (size_t i = 17; i < notANumber.size(); i += 97) {
        notANumber[i].vertex[1].y = std::nanf("");
    }
    // The hills as world coordinates, y up, so that a translation keeps the
    // grid's corners where the lines below are dropped.
    std::vector<Triangle> upright = terrain;
    for (Triangle& t : upright) {
        for (Vertex& v : t.vertex) {
            v = {v.x, -v.z, v.y};
        }
    }
    // A corner at infinity makes every box above it infinite.
    std::vector<Triangle> infinite = soup;
    infinite[420].vertex[2].x = INFINITY;
    Pose quarterY, quarterZ, big;
    CreateRotateYMatrix(90, quarterY.m);
    CreateRotateZMatrix(-90, quarterZ.m);
    big = StoodUp(1e30f, 0, 0);
    struct Case {
        const char* name;
        const std::vector<Triangle>* model;
        Pose pose;
        int leastHits;  // of the 3000 lines
    } cases[] = {
        {"terrain turned and moved", &terrain, StoodUp(3, -2, 1), 800},
        // Lying flat, the surface is met by the slanted lines alone.
        {"terrain unturned", &terrain, Identity(), 20},
        {"upright hills moved", &upright, Translation(3, -2, 1), 800},
        {"terrain a quarter turn about y", &terrain, quarterY, 20},
        {"terrain a quarter turn about z", &terrain, quarterZ, 20},
        {"soup turned and moved", &soup, StoodUp(-4, 7, 2), 800},
        {"soup with a corner at infinity", &infinite, StoodUp(-4, 7, 2), 0},
        {"soup with a corner not a number", &notANumber, StoodUp(-4, 7, 2), 800},
        {"soup moved far out", &soup, big, 0},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Triangle> model = *c.model;
        AABB root(model.data(), int(model.size()), 1);
        int hits = 0;
        std::uniform_int_distribution<int> line(0, 80);
        for (int i = 0; i < 3000; ++i) {
            Vertex origin{u(random), u(random), u(random)};
            if (i % 2 == 0) {
                // On the grid's corners and the midpoints of its edges, as
                // the terrain turned and moved places them, where a test's
                // strict bound decides.
                origin.x = -25.0f + 0.625f * line(random) + 3.0f;
                origin.z = -25.0f + 0.625f * line(random) + 1.0f;
            }
            Vertex direction = kDown;
            if (i % 3 == 1) {
                direction = {0, 2.5f, 0};
            } else if (i % 3 == 2) {
                direction = {u(random) * 0.05f, -1, u(random) * 0.05f};
            }
            Vertex expected = kUnset, hit = kUnset;
            const bool found = OracleIntercept(&root, direction, origin, c.pose.m, &expected);
            ASSERT_EQ(found, root.VectorIntercept(direction, origin, c.pose.m, &hit)) << i;
            ASSERT_EQ(0, std::memcmp(&expected, &hit, sizeof hit)) << i;
            hits += found;
        }
        EXPECT_GE(hits, c.leastHits);
    }
}

}  // namespace

namespace {

// A corner that is not a number lies in no box: a leaf holding such a
// triangle is tried by every line that passes its parent, however far from
// the leaf's own box the line passes, and the triangle test then meets it.
TEST(VectorIntercept, ATriangleWithACornerNotANumberIsTriedWhereverItsLeafIs) {
    std::vector<Triangle> model;
    // Two groups of 14, two leaves under the root.
    for (int i = 0; i < 14; ++i) {
        const float x = (i % 5) * 0.2f, z = (i / 5) * 0.3f;
        model.push_back(MakeTriangle({x, 0, z}, {x + 0.2f, 0, z}, {x, 0, z + 0.3f}));
        model.push_back(MakeTriangle({x + 10, 1, z}, {x + 10.2f, 1, z}, {x + 10, 1, z + 0.3f}));
    }
    model[5].vertex[1].y = std::nanf("");  // one of the far group, x from 10
    AABB root(model.data(), int(model.size()), 1);
    ASSERT_FALSE(root.IsLeaf());
    ASSERT_TRUE(root.GetLeftChild()->IsLeaf());
    ASSERT_GE(root.GetLeftChild()->GetBoundingVolume().center.x, 10.0f);
    Pose id = Identity();
    const Vertex origin{0.5f, 5, 0.5f};
    Vertex expected = kUnset, hit = kUnset;
    ASSERT_TRUE(OracleIntercept(&root, kDown, origin, id.m, &expected));
    ASSERT_TRUE(root.VectorIntercept(kDown, origin, id.m, &hit));
    EXPECT_EQ(0, std::memcmp(&expected, &hit, sizeof hit));
    EXPECT_TRUE(std::isnan(hit.y)) << "the walk met the near group instead";
}

}  // namespace

namespace {

Pose Product(Pose a, Pose b) {
    Pose out;
    MatrixMultiply(a.m, b.m, out.m);
    return out;
}

// Vertical lines where the walk's own bounds decide: exactly on the edges of
// the placed cubes of inner nodes and one float step to either side, and
// through the placed corners and edge midpoints of leaf triangles, where
// triangles share edges and corners. Up, down and nearly flat directions,
// on placements that turn the terrain as the program holds it, scale it,
// and turn it off the axes, so that each world axis draws on several model
// axes. The answer is the plain walk's, to the bit.
TEST(VectorIntercept, VerticalLinesOnCubeEdgesAndSharedCornersAreThePlainWalks) {
    std::vector<Triangle> terrain = GridTerrain(48, 50.0f, Hills);
    std::mt19937 random(31);
    std::uniform_real_distribution<float> u(-20, 20);
    std::vector<Triangle> soup = terrain;
    for (int i = 0; i < 200; ++i) {
        const Vertex a{u(random), u(random), u(random) * 0.1f};
        soup.push_back(MakeTriangle(a, {a.x + 15, a.y + 1e-4f, a.z}, {a.x + 30, a.y, a.z + 0.1f}));
    }
    Pose scaled;
    CreateScaleMatrix(1.25f, 0.5f, 2.0f, scaled.m);
    Pose thirty;
    CreateRotateYMatrix(30, thirty.m);
    Pose tilt;
    CreateRotateZMatrix(0.01f, tilt.m);
    const Pose held = StoodUp(3, -2, 1);
    struct Case {
        const char* name;
        const std::vector<Triangle>* model;
        Pose pose;
        int leastHits;  // of some 3000 lines
    } cases[] = {
        {"terrain as the program holds it, moved", &terrain, held, 1500},
        // Scaled, the cubes no longer hold their triangles: most lines are
        // turned away.
        {"terrain held and scaled", &terrain, Product(held, scaled), 100},
        {"terrain held, then turned 30 degrees about y", &terrain, Product(thirty, held), 900},
        {"terrain held, then tilted a hundredth of a degree", &terrain, Product(tilt, held), 1500},
        {"soup of long slivers held", &soup, held, 1500},
    };
    const Vertex directions[] = {kDown, {0, 2.5f, 0}, {0, -1e-3f, 0}};
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Triangle> model = *c.model;
        AABB root(model.data(), int(model.size()), 1);
        std::vector<Vertex> origins;
        std::vector<AABB*> nodes = AllNodes(&root);
        for (size_t i = 0; i < nodes.size(); i += 3) {
            const BoundingVolume v = nodes[i]->GetBoundingVolume();
            if (nodes[i]->IsLeaf()) {
                const Triangle& t = nodes[i]->GetTriangles()[i % nodes[i]->GetNumTriangles()];
                for (int k = 0; k < 3; ++k) {
                    const Vertex a = TransformPoint(c.pose.m, t.vertex[k]);
                    const Vertex b = TransformPoint(c.pose.m, t.vertex[(k + 1) % 3]);
                    origins.push_back({a.x, 4, a.z});
                    origins.push_back({0.5f * (a.x + b.x), 4, 0.5f * (a.z + b.z)});
                }
                continue;
            }
            const Vertex centre = TransformPoint(c.pose.m, v.center);
            const float r = v.maxHalfLength;
            std::uniform_real_distribution<float> inside(-r, r);
            for (float edge : {centre.x - r, centre.x + r}) {
                for (float x :
                     {edge, std::nextafter(edge, -INFINITY), std::nextafter(edge, INFINITY)}) {
                    origins.push_back({x, 4, centre.z + inside(random)});
                }
            }
            for (float edge : {centre.z - r, centre.z + r}) {
                for (float z :
                     {edge, std::nextafter(edge, -INFINITY), std::nextafter(edge, INFINITY)}) {
                    origins.push_back({centre.x + inside(random), 4, z});
                }
            }
        }
        int hits = 0;
        for (size_t i = 0; i < origins.size(); ++i) {
            const Vertex direction = directions[i % 3];
            Vertex expected = kUnset, hit = kUnset;
            const bool found = OracleIntercept(&root, direction, origins[i], c.pose.m, &expected);
            ASSERT_EQ(found, root.VectorIntercept(direction, origins[i], c.pose.m, &hit)) << i;
            ASSERT_EQ(0, std::memcmp(&expected, &hit, sizeof hit)) << i;
            hits += found;
        }
        EXPECT_GE(hits, c.leastHits);
    }
}

}  // namespace

namespace {

// The first triangle a leaf finds on the line ends the leaf's answer, even
// when its plane gives no meeting point: a triangle whose cross product is
// finite but whose length overflows has the normal (0, 0, 0), so the line
// meets its plane nowhere, and the triangles after it are not tried. Here
// the line also meets a small triangle later in the same leaf.
TEST(VectorIntercept, AMetTriangleWithoutAPlaneEndsItsLeafsAnswer) {
    const float w = 1e10f;
    struct Case {
        const char* name;
        Vertex direction;
    } cases[] = {{"straight down", kDown}, {"straight up", {0, 3, 0}}, {"slanted", {0.01f, -1, 0}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Triangle> model = {
            MakeTriangle({-w, 0, -w}, {w, 0, -w}, {-w, 0, w}),
            MakeTriangle({-1, 1, -1}, {1, 1, -1}, {-1, 1, 1}),
        };
        AABB root(model.data(), int(model.size()), 1);
        ASSERT_TRUE(root.IsLeaf());
        Pose id = Identity();
        const Vertex origin{-0.5f, 5, -0.5f};
        Vertex expected = kUnset, hit = kUnset;
        ASSERT_FALSE(OracleIntercept(&root, c.direction, origin, id.m, &expected));
        EXPECT_FALSE(root.VectorIntercept(c.direction, origin, id.m, &hit));
        EXPECT_EQ(0, std::memcmp(&kUnset, &hit, sizeof hit));
        // In a divided tree the leaf holding both answers the same.
        std::vector<Triangle> many = model;
        for (int i = 0; i < 20; ++i) {
            const float x = 100.0f + 2.0f * i;
            many.push_back(MakeTriangle({x, 0, 0}, {x + 1, 0, 0}, {x, 0, 1}));
        }
        AABB divided(many.data(), int(many.size()), 1);
        ASSERT_FALSE(divided.IsLeaf());
        Vertex inTree = kUnset;
        ASSERT_FALSE(OracleIntercept(&divided, c.direction, origin, id.m, &expected));
        EXPECT_FALSE(divided.VectorIntercept(c.direction, origin, id.m, &inTree));
    }
}

}  // namespace
