#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <string>

#include "bvh/bvh_fixtures.h"
#include "bvh/collision.h"
#include "bvh/posed_collision.h"
#include "math/geometry.h"

namespace {

using namespace posed;

// A closed sphere of rings and sectors.
Mesh Sphere(int rings, int sectors, float radius) {
    const float pi = 3.14159265f;
    auto at = [&](int r, int s) {
        const float theta = pi * r / rings;
        const float phi = 2.0f * pi * s / sectors;
        return Vertex{radius * std::sin(theta) * std::cos(phi),
                      radius * std::sin(theta) * std::sin(phi), radius * std::cos(theta)};
    };
    Mesh mesh;
    for (int r = 0; r < rings; ++r) {
        for (int s = 0; s < sectors; ++s) {
            if (r > 0)
                mesh.push_back(MakeTriangle(at(r, s), at(r, s + 1), at(r + 1, s + 1)));
            if (r + 1 < rings)
                mesh.push_back(MakeTriangle(at(r, s), at(r + 1, s + 1), at(r + 1, s)));
        }
    }
    return mesh;
}

// The case that first showed the fault: a tessellated cube turned about
// every axis with a corner or edge sunk 2 to 10% of its size into another
// through one face. Brute force finds a meeting pair every time.
TEST(PosedCollision, TurnedCubeSunkIntoCubeIsFound) {
    const Body a(TessellatedCube(8, 1.0f));
    const Body b(TessellatedCube(8, 1.0f));
    std::mt19937 rng(10);
    std::uniform_real_distribution<float> angle(0.0f, 360.0f);
    std::uniform_real_distribution<float> depth(0.04f, 0.2f);  // 2-10% of the size 2
    std::uniform_real_distribution<float> across(-0.4f, 0.4f);
    int found = 0;
    int exact = 0;
    for (int i = 0; i < 24; ++i) {
        Pose turn = Turn(angle(rng), angle(rng), angle(rng));
        // How far the turned cube reaches along -x from its centre.
        const float reach =
            std::fabs(turn.m[0][0]) + std::fabs(turn.m[0][1]) + std::fabs(turn.m[0][2]);
        const float sunk = depth(rng);
        const Pose pb = Compose(Translation(1.0f + reach - sunk, across(rng), across(rng)), turn);
        ASSERT_TRUE(AnyPairMeets(a.mesh, Identity(), b.mesh, pb)) << "pose " << i;
        ExpectExactWhereClear(a.mesh, Identity(), b.mesh, pb, true, 2e-4f, &exact,
                              "pose " + std::to_string(i));
        found += TreesMeet(a, Identity(), b, pb);
        EXPECT_TRUE(TreesMeet(a, Identity(), b, pb)) << "pose " << i;
        EXPECT_TRUE(TreesMeet(b, pb, a, Identity())) << "pose " << i;
        // Moved 1% of the size back out: both answer false.
        const Pose out = Compose(Translation(1.0f + reach + 0.02f, 0, 0), turn);
        EXPECT_FALSE(AnyPairMeets(a.mesh, Identity(), b.mesh, out)) << "pose " << i;
        ExpectExactWhereClear(a.mesh, Identity(), b.mesh, out, false, 2e-4f, &exact,
                              "pose " + std::to_string(i) + " moved out");
        EXPECT_FALSE(TreesMeet(a, Identity(), b, out)) << "pose " << i;
    }
    EXPECT_EQ(24, found);
    EXPECT_GT(exact, 40);
}

// Simple closed meshes brought together under random turns, tilts, scales
// and mirrorings: the tree agrees with brute force when touching, when
// interpenetrating and when missing by a thousandth of the size.
TEST(PosedCollision, RandomPosesOfClosedMeshesAgreeWithBruteForce) {
    const Body cube(TessellatedCube(4, 1.0f));
    const Body ball(Sphere(10, 16, 1.2f));
    const Body plank(Block(6, 4.0f, 0.5f, 0.05f));
    struct Pair {
        std::string name;
        const Body* a;
        const Body* b;
        float size;
    } pairs[] = {
        {"cube, cube", &cube, &cube, 2.0f},
        {"cube, ball", &cube, &ball, 2.4f},
        {"ball, plank", &ball, &plank, 8.0f},
        {"plank, plank", &plank, &plank, 8.0f},
    };
    std::mt19937 rng(11);
    for (const Pair& p : pairs) {
        Tally tally;
        for (int i = 0; i < 24; ++i) {
            Approach approach{RandomShape(&rng, i), {0, 0, 0}, RandomDirection(&rng)};
            // The first body is turned too, every other pose.
            const Pose pa = i % 2 == 0 ? Identity() : RandomShape(&rng, i + 1);
            CheckApproach(*p.a, pa, *p.b, approach, 4.0f * p.size, p.size, 1e-3f * p.size, &tally,
                          p.name + " pose " + std::to_string(i));
        }
        EXPECT_GT(tally.touching, 20) << p.name;
        EXPECT_GT(tally.apart, 20) << p.name;
        EXPECT_GT(tally.exact, 40) << p.name;
    }
}

// A sled-sized box turned 30 to 60 degrees about the vertical, brought
// to a tree-sized box from the side.
TEST(PosedCollision, TurnedSledBoxBesideTreeBoxAgreesWithBruteForce) {
    const Body sled(Block(4, 0.3f, 0.2f, 0.6f));
    const Body tree(Block(4, 0.8f, 2.5f, 0.8f));
    std::mt19937 rng(14);
    std::uniform_real_distribution<float> turn(30.0f, 60.0f);
    std::uniform_real_distribution<float> height(-2.2f, 2.2f);
    std::uniform_real_distribution<float> side(0.0f, 360.0f);
    Tally tally;
    for (int i = 0; i < 40; ++i) {
        const float heading = side(rng) * 3.14159265f / 180.0f;
        Approach approach{
            Turn(0, turn(rng), 0), {0, height(rng), 0}, {std::cos(heading), 0, std::sin(heading)}};
        // Centred on the tree box's side, the sled box straddles it.
        CheckApproach(tree, Identity(), sled, approach, 4.0f, 1.2f, 1e-3f, &tally,
                      "pose " + std::to_string(i), 0.8f);
    }
    EXPECT_GT(tally.touching, 60);
    EXPECT_GT(tally.apart, 30);
    EXPECT_GT(tally.exact, 80);
}

// The float triangle test reports these two nearly parallel triangles, 9
// units apart, as meeting in both orders. The boxes of their trees are far
// apart, so the tree answers false, which is the true answer.
TEST(PosedCollision, FarApartPairTheTriangleTestCallsMeetingIsRuledOut) {
    auto z = [](float x) { return 2e-9f * (x - 5.5f); };
    float u0[3] = {0, 0, 0}, u1[3] = {1, 0, 0}, u2[3] = {0, 1, 0};
    float v0[3] = {10, 0, z(10)}, v1[3] = {11, 0, z(11)}, v2[3] = {10, 1, z(10)};
    ASSERT_EQ(1, NoDivTriTriIsect(u0, u1, u2, v0, v1, v2));
    ASSERT_EQ(1, NoDivTriTriIsect(v0, v1, v2, u0, u1, u2));
    const Body u({MakeTriangle({0, 0, 0}, {1, 0, 0}, {0, 1, 0})});
    const Body v({MakeTriangle({10, 0, z(10)}, {11, 0, z(11)}, {10, 1, z(10)})});
    EXPECT_FALSE(TreesMeet(u, Identity(), v, Identity()));
    EXPECT_FALSE(TreesMeet(v, Identity(), u, Identity()));
}

// The walk's own definition, written plainly: the receiving tree's leaves in
// walk order (left before right), the first whose placed triangles meet a
// placed triangle of the other model, and the node recorded for it (its
// ancestor at depth 8, or the leaf itself at depth 8 when the other tree
// had to be divided below it).
struct FirstCollision {
    bool found = false;
    AABB* recorded = nullptr;
};

void WalkInOrder(AABB* node, AABB* recordable, Pose pose, const Mesh& placedOther, bool otherIsLeaf,
                 FirstCollision* out) {
    if (out->found) {
        return;
    }
    if (node->IsLeaf()) {
        for (int i = 0; i < node->GetNumTriangles() && !out->found; ++i) {
            Triangle p{};
            for (int k = 0; k < 3; ++k)
                p.vertex[k] = TransformPoint(pose.m, node->GetTriangles()[i].vertex[k]);
            for (const Triangle& o : placedOther) {
                if (TriangleTriangleIntersect(p, o)) {
                    out->found = true;
                    out->recorded = node->GetDepth() == 8 && !otherIsLeaf ? node : recordable;
                    return;
                }
            }
        }
        return;
    }
    AABB* below = node->GetDepth() == 8 ? node : recordable;
    if (node->HasLeftChild())
        WalkInOrder(node->GetLeftChild(), below, pose, placedOther, otherIsLeaf, out);
    if (node->HasRightChild())
        WalkInOrder(node->GetRightChild(), below, pose, placedOther, otherIsLeaf, out);
}

FirstCollision FirstInWalkOrder(const Body& a, Pose pa, const Body& b, Pose pb,
                                AABB* start = nullptr) {
    Mesh placed;
    for (const Triangle& t : b.mesh) {
        Triangle p{};
        for (int k = 0; k < 3; ++k)
            p.vertex[k] = TransformPoint(pb.m, t.vertex[k]);
        placed.push_back(p);
    }
    FirstCollision out;
    WalkInOrder(start != nullptr ? start : a.tree.get(), nullptr, pa, placed, b.tree->IsLeaf(),
                &out);
    return out;
}

// The same query as the collision pass asks it: through both models'
// collision trees, with a scratch kept from query to query, from the root
// or within the leaves below a node.
bool PassDetects(snowsled::CollisionScratch& scratch, const Body& a, Pose& pa, const Body& b,
                 Pose& pb, AABB** recorded, AABB* below = nullptr) {
    static std::map<const Body*, std::vector<snowsled::CollisionNode>> trees;
    for (const Body* body : {&a, &b}) {
        if (trees.count(body) == 0) {
            trees[body] = snowsled::BuildCollisionTrees(*body->tree);
        }
    }
    return snowsled::DetectCollision(scratch, a.tree.get(), pa.m, &trees[&a], b.tree.get(), pb.m,
                                     &trees[&b], recorded, below);
}

// Deep trees (past the recorded depth) brought into contact under turns,
// uniform scales, mirrorings and uneven scales: the tree finds the same
// first collision as the walk in its order, and records the same node.
TEST(PosedCollision, FirstCollisionAndRecordedNodeAreThoseOfTheWalkOrder) {
    const Body cube(TessellatedCube(12, 1.0f));
    const Body ball(Sphere(24, 36, 1.2f));
    ASSERT_GT(cube.mesh.size(), 1000u);
    std::mt19937 rng(21);
    std::uniform_real_distribution<float> angle(0.0f, 360.0f);
    std::uniform_real_distribution<float> size(0.6f, 1.4f);
    const auto shapeOf = [&](int i) {
        const Pose turn = Turn(angle(rng), angle(rng), angle(rng));
        const float s = size(rng);
        switch (i % 4) {
            case 0:
                return turn;
            case 1:
                return Compose(turn, Scale(s, s, s));
            case 2:
                return Compose(turn, Scale(-s, s, s));
            default:
                return Compose(turn, Scale(s, 1.0f, 1.0f / s));
        }
    };
    AABB sentinelTree(nullptr, 0, 1);
    AABB* const sentinel = &sentinelTree;
    int recordedSome = 0;
    int exact = 0;
    int retested = 0;  // re-tests whose answer the move changed
    snowsled::CollisionScratch scratch;
    const Body* pairs[][2] = {{&cube, &ball}, {&ball, &cube}, {&cube, &cube}};
    for (const auto& pair : pairs) {
        const Body& a = *pair[0];
        const Body& b = *pair[1];
        for (int i = 0; i < 16; ++i) {
            Pose pa = i % 2 == 0 ? Identity() : shapeOf(i + 1);
            const Approach approach{shapeOf(i), {0, 0, 0}, RandomDirection(&rng)};
            // Near the first contact, found with the tree itself: the
            // poses are then checked against the plain walk.
            float out = 8.0f, in = 0.0f;
            for (int step = 0; step < 30; ++step) {
                const float mid = 0.5f * (out + in);
                (TreesMeet(a, pa, b, approach.At(mid)) ? in : out) = mid;
            }
            for (float shift : {in, in - 0.05f, 0.5f * in}) {
                Pose pb = approach.At(shift);
                const FirstCollision expected = FirstInWalkOrder(a, pa, b, pb);
                ExpectExactWhereClear(a.mesh, pa, b.mesh, pb, expected.found, 2e-4f, &exact,
                                      "pose " + std::to_string(i));
                AABB* recorded = sentinel;
                EXPECT_EQ(expected.found,
                          a.tree->DetectCollision(b.tree.get(), pa.m, pb.m, &recorded))
                    << "pose " << i << " at " << shift;
                EXPECT_EQ(expected.recorded ? expected.recorded : sentinel, recorded)
                    << "pose " << i << " at " << shift;
                recordedSome += expected.recorded != nullptr;
                AABB* passRecorded = sentinel;
                EXPECT_EQ(expected.found, PassDetects(scratch, a, pa, b, pb, &passRecorded))
                    << "pose " << i << " at " << shift;
                EXPECT_EQ(expected.recorded ? expected.recorded : sentinel, passRecorded);
                if (expected.recorded == nullptr) {
                    continue;
                }
                // The pass's re-test of the node it remembered: within the
                // leaves below it, through the collision trees and through
                // the node's own subtree alike, the walk's answer there.
                const FirstCollision within = FirstInWalkOrder(a, pa, b, pb, expected.recorded);
                for (const Pose& moved : {pb, approach.At(shift + 0.3f)}) {
                    Pose at = moved;
                    const FirstCollision again = FirstInWalkOrder(a, pa, b, at, expected.recorded);
                    AABB* first = sentinel;
                    AABB* second = sentinel;
                    EXPECT_EQ(again.found,
                              PassDetects(scratch, a, pa, b, at, &first, expected.recorded));
                    EXPECT_EQ(again.found, expected.recorded->DetectCollision(b.tree.get(), pa.m,
                                                                              at.m, &second));
                    EXPECT_EQ(first, second);
                    retested += again.found != within.found;
                }
            }
        }
    }
    EXPECT_GT(recordedSome, 100);
    EXPECT_GT(exact, 80);
    EXPECT_GT(retested, 5);
}

// A patch of rolling ground, 32 by 16 cells of a quarter unit, in which
// the bounding-box tree halves every node exactly down to 2 by 2 cells: 128
// leaves of 8 triangles, all at depth 8. The node a collision records is then
// the first meeting leaf itself, so the recorded node tells which leaf the
// tree found.
Mesh GroundOfLeavesAtDepthEight() {
    const auto corner = [](int i, int j) {
        const float x = -4 + 0.25f * i, z = -2 + 0.25f * j;
        return Vertex{x, 0.08f * std::sin(2.1f * x) * std::cos(1.7f * z), z};
    };
    Mesh mesh;
    for (int i = 0; i < 32; ++i) {
        for (int j = 0; j < 16; ++j) {
            mesh.push_back(MakeTriangle(corner(i, j), corner(i + 1, j), corner(i, j + 1)));
            mesh.push_back(MakeTriangle(corner(i + 1, j), corner(i + 1, j + 1), corner(i, j + 1)));
        }
    }
    return mesh;
}

// Brute force's first leaf against CGAL: wherever the exact answer is clear
// (the same with the other model moved by `clearance` along each world axis,
// both ways), every leaf before it in walk order is apart from the other
// model and it meets it. Leaves whose placed boxes lie further apart than
// the clearance are left out. Counts the clear leaves in *checked.
void ExpectFirstLeafExactWhereClear(const Body& a, Pose pa, const Body& b, Pose pb, AABB* first,
                                    float clearance, int* checked, const std::string& what) {
    const Mesh placedB = PlacedMesh(b.mesh, pb);
    const auto boxOf = [](const Mesh& mesh, float* lo, float* hi) {
        for (int k = 0; k < 3; ++k) {
            lo[k] = INFINITY;
            hi[k] = -INFINITY;
        }
        for (const Triangle& t : mesh) {
            for (const Vertex& v : t.vertex) {
                for (int k = 0; k < 3; ++k) {
                    lo[k] = std::min(lo[k], (&v.x)[k]);
                    hi[k] = std::max(hi[k], (&v.x)[k]);
                }
            }
        }
    };
    float loB[3], hiB[3];
    boxOf(placedB, loB, hiB);
    std::vector<AABB*> leaves;
    CollectLeaves(a.tree.get(), &leaves);
    for (AABB* leaf : leaves) {
        const Mesh placedLeaf = PlacedMesh(
            Mesh(leaf->GetTriangles(), leaf->GetTriangles() + leaf->GetNumTriangles()), pa);
        float lo[3], hi[3];
        boxOf(placedLeaf, lo, hi);
        bool near = true;
        for (int k = 0; k < 3; ++k)
            near = near && lo[k] <= hiB[k] + 2 * clearance && loB[k] <= hi[k] + 2 * clearance;
        if (near) {
            const ExactContact answer = ExactlyAnyPairMeets(placedLeaf, placedB);
            bool clear = answer != ExactContact::kUnknown;
            for (int axis = 0; axis < 3 && clear; ++axis) {
                for (float sign : {-1.0f, 1.0f}) {
                    Pose moved = pb;
                    moved.m[axis][3] += sign * clearance;
                    clear = clear &&
                            ExactlyAnyPairMeets(placedLeaf, PlacedMesh(b.mesh, moved)) == answer;
                }
            }
            if (clear) {
                ++*checked;
                EXPECT_EQ(leaf == first ? ExactContact::kMeet : ExactContact::kApart, answer)
                    << what << ": brute force's first leaf differs from the exact answer";
            }
        }
        if (leaf == first)
            return;
    }
}

// A block, turned, scaled, mirrored or stretched, set at random into the
// ground or just off it: the tree's answer and recorded node are the first
// leaf in walk order that meets the block, as brute force finds it leaf by
// leaf, and brute force agrees with CGAL wherever the exact answer is clear.
// The ground lies as built or turned and moved itself.
TEST(PosedCollision, BlockInGroundMeetsTheFirstLeafInWalkOrder) {
    const Body ground(GroundOfLeavesAtDepthEight());
    std::vector<AABB*> leaves;
    CollectLeaves(ground.tree.get(), &leaves);
    ASSERT_EQ(128u, leaves.size());
    for (AABB* leaf : leaves)
        ASSERT_EQ(8, leaf->GetDepth());
    const Body block(TessellatedCube(3, 0.4f));
    ASSERT_FALSE(block.tree->IsLeaf());
    std::mt19937 rng(29);
    std::uniform_real_distribution<float> angle(0.0f, 360.0f), along(-3.5f, 3.5f),
        across(-1.5f, 1.5f), sunk(-0.35f, 0.35f), size(0.7f, 1.3f);
    struct Lie {
        const char* name;
        Pose pose;
    } lies[] = {
        {"ground as built", Identity()},
        {"ground turned and moved", Compose(Translation(2, -1, 3), Turn(10, 70, -25))},
    };
    for (const Lie& lie : lies) {
        SCOPED_TRACE(lie.name);
        int found = 0;
        int exact = 0;
        for (int i = 0; i < 40; ++i) {
            const float s = size(rng);
            Pose shape = Turn(angle(rng), angle(rng), angle(rng));
            switch (i % 4) {
                case 1:
                    shape = Compose(shape, Scale(s, s, s));
                    break;
                case 2:
                    shape = Compose(shape, Scale(-s, s, s));
                    break;
                case 3:
                    shape = Compose(shape, Scale(s, 1.0f, 1.0f / s));
                    break;
                default:
                    break;
            }
            // Every fifth block floats clear of the ground, or nearly so.
            const float height = i % 5 == 4 ? 0.75f + 0.1f * s : sunk(rng);
            Pose pa = lie.pose;
            Pose pb = Compose(pa, Compose(Translation(along(rng), height, across(rng)), shape));
            const FirstCollision expected = FirstInWalkOrder(ground, pa, block, pb);
            ExpectFirstLeafExactWhereClear(ground, pa, block, pb, expected.recorded, 1e-4f, &exact,
                                           "pose " + std::to_string(i));
            AABB* recorded = nullptr;
            EXPECT_EQ(expected.found,
                      ground.tree->DetectCollision(block.tree.get(), pa.m, pb.m, &recorded))
                << "pose " << i;
            EXPECT_EQ(expected.recorded, recorded) << "pose " << i;
            found += expected.found;
        }
        EXPECT_GT(found, 20);
        EXPECT_GT(exact, 40);
    }
}

}  // namespace
