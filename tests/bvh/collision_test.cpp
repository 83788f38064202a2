#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "bvh/AABB.h"
#include "bvh/posed_collision.h"
#include "math/Matrix.h"
#include "math/geometry.h"
#include "support/capture.h"
#include "support/exactContact.h"
#include "support/expect.h"
#include "support/pose.h"

namespace {

using Mesh = std::vector<Triangle>;

// A tree with the mesh it was built from. A root built at depth 1 works on
// the mesh's own array; at any other depth the tree takes over a copy.
struct Tree {
    explicit Tree(Mesh triangles, int depth = 1) : mesh(std::move(triangles)) {
        Triangle* array = mesh.empty() ? nullptr : mesh.data();
        if (depth != 1) {
            array = new Triangle[mesh.size()];
            std::copy(mesh.begin(), mesh.end(), array);
        }
        root = std::make_unique<AABB>(array, static_cast<int>(mesh.size()), depth);
    }
    AABB* operator->() const { return root.get(); }
    AABB* get() const { return root.get(); }

    Mesh mesh;
    std::unique_ptr<AABB> root;
};

Mesh Join(Mesh a, const Mesh& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The twelve triangles of a box's surface.
Mesh Box(Vertex lo, Vertex hi) {
    const Vertex c[8] = {{lo.x, lo.y, lo.z}, {hi.x, lo.y, lo.z}, {hi.x, hi.y, lo.z},
                         {lo.x, hi.y, lo.z}, {lo.x, lo.y, hi.z}, {hi.x, lo.y, hi.z},
                         {hi.x, hi.y, hi.z}, {lo.x, hi.y, hi.z}};
    const int faces[6][4] = {{0, 1, 2, 3}, {4, 5, 6, 7}, {0, 1, 5, 4},
                             {3, 2, 6, 7}, {0, 3, 7, 4}, {1, 2, 6, 5}};
    Mesh mesh;
    for (const auto& f : faces) {
        mesh.push_back(MakeTriangle(c[f[0]], c[f[1]], c[f[2]]));
        mesh.push_back(MakeTriangle(c[f[0]], c[f[2]], c[f[3]]));
    }
    return mesh;
}

// A flat square of n by n cells, two triangles each, in the plane z = 0,
// covering x and y in [0, n·cell].
Mesh Grid(int n, float cell) {
    Mesh mesh;
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            const float x = i * cell;
            const float y = j * cell;
            mesh.push_back(MakeTriangle({x, y, 0}, {x + cell, y, 0}, {x, y + cell, 0}));
            mesh.push_back(
                MakeTriangle({x + cell, y, 0}, {x + cell, y + cell, 0}, {x, y + cell, 0}));
        }
    }
    return mesh;
}

// A small upright triangle that pierces the plane z = 0 at (x, y).
Triangle Spike(float x, float y) {
    return MakeTriangle({x - 0.01f, y - 0.01f, -0.5f}, {x + 0.01f, y - 0.01f, -0.5f},
                        {x + 0.003f, y + 0.002f, 0.5f});
}

bool Detect(const Tree& mine, const Pose& minePose, const Tree& other, const Pose& otherPose,
            AABB** recorded) {
    Pose a = minePose;
    Pose b = otherPose;
    return mine->DetectCollision(other.get(), a.m, b.m, recorded);
}

bool Contains(const BoundingVolume& v, Vertex p) {
    return std::abs(p.x - v.center.x) <= v.halfLength[0] &&
           std::abs(p.y - v.center.y) <= v.halfLength[1] &&
           std::abs(p.z - v.center.z) <= v.halfLength[2];
}

using posed::Compose;
using posed::Scale;

TEST(BoxOverlap, PlacedBoxesTurnedScaledAndMirrored) {
    const Tree unit(Box({-1, -1, -1}, {1, 1, 1}));
    const Tree board(Box({-1, -0.1f, -0.1f}, {1, 0.1f, 0.1f}));
    const Tree offCentre(Box({2, -1, -1}, {4, 1, 1}));  // centre (3, 0, 0) in its model
    struct Case {
        std::string name;
        const Tree* mine;
        Pose minePose;
        Pose otherPose;  // of the unit box
        bool expected;
    } cases[] = {
        {"overlapping", &unit, Identity(), Translation(1.5f, 1.5f, 1.5f), true},
        {"touching on +x", &unit, Identity(), Translation(2, 0, 0), true},
        {"touching on -y", &unit, Identity(), Translation(0, -2, 0), true},
        {"touching on +z", &unit, Identity(), Translation(0, 0, 2), true},
        {"apart on +x", &unit, Identity(), Translation(2.01f, 0, 0), false},
        {"apart on -x", &unit, Identity(), Translation(-2.01f, 0, 0), false},
        {"apart on +y only", &unit, Identity(), Translation(1, 2.01f, 1), false},
        {"apart on -z only", &unit, Identity(), Translation(1, 1, -2.01f), false},
        {"apart on a diagonal only", &unit, RotationZ(45), Translation(2.3f, 2.3f, 0), false},
        // The thin board is its own box, not a cube of its longest side.
        {"board touching across y", &board, Identity(), Translation(0, 1.1f, 0), true},
        {"board apart across y", &board, Identity(), Translation(0, 1.12f, 0), false},
        // A box turned by 45 degrees reaches sqrt(2) from its centre along x.
        {"turned corner reaches in", &unit, RotationZ(45), Translation(2.35f, 0, 0), true},
        {"turned corner stops short", &unit, RotationZ(45), Translation(2.45f, 0, 0), false},
        {"turned centre meets", &offCentre, RotationZ(90), Translation(0, 3, 0), true},
        {"turned centre left the old place", &offCentre, RotationZ(90), Translation(3, 0, 0),
         false},
        {"stretched along x reaches", &unit, Scale(3, 1, 1), Translation(3.9f, 0, 0), true},
        {"stretched along x stops short", &unit, Scale(3, 1, 1), Translation(4.1f, 0, 0), false},
        {"mirrored meets", &offCentre, Scale(-1, 1, 1), Translation(-3, 0, 0), true},
        {"mirrored left the old place", &offCentre, Scale(-1, 1, 1), Translation(3, 0, 0), false},
        {"flattened to a plane touches", &unit, Scale(1, 1, 0), Translation(0, 0, 1), true},
        {"flattened to a plane stops short", &unit, Scale(1, 1, 0), Translation(0, 0, 1.01f),
         false},
        {"both moved alike", &unit, Translation(10, 0, 0), Translation(11.5f, 0, 0), true},
        {"both turned alike", &board, Compose(Translation(10, 0, 0), RotationZ(30)),
         Compose(Translation(10, 0, 0), Compose(RotationZ(30), Translation(0, 1.1f, 0))), true},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        Pose a = c.minePose;
        Pose b = c.otherPose;
        EXPECT_EQ(c.expected, (*c.mine)->FindBVIntersect(unit.get(), a.m, b.m));
        EXPECT_EQ(c.expected, unit->FindBVIntersect(c.mine->get(), b.m, a.m));
    }
}

TEST(BoxOverlap, NonFiniteMatricesRuleNothingOut) {
    const Tree unit(Box({-1, -1, -1}, {1, 1, 1}));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    for (float bad : {nan, inf, -inf}) {
        Pose a = Identity();
        Pose b = Translation(5, 0, 0);
        a.m[0][0] = bad;
        EXPECT_TRUE(unit->FindBVIntersect(unit.get(), a.m, b.m)) << bad;
        EXPECT_TRUE(unit->FindBVIntersect(unit.get(), b.m, a.m)) << bad;
    }
}

// Whether a face normal of either placed box (a normal of its triangles)
// parts the two: their corners' projections on it do not overlap.
bool PartedAlongAFace(const Mesh& a, const Mesh& b) {
    for (const Mesh* faces : {&a, &b}) {
        for (const Triangle& t : *faces) {
            const Vertex n = CalculateNormal(SubtractVertices(t.vertex[1], t.vertex[0]),
                                             SubtractVertices(t.vertex[2], t.vertex[0]));
            double lo[2] = {INFINITY, INFINITY}, hi[2] = {-INFINITY, -INFINITY};
            for (int side = 0; side < 2; ++side) {
                for (const Triangle& u : side == 0 ? a : b) {
                    for (const Vertex& v : u.vertex) {
                        const double along =
                            double(n.x) * v.x + double(n.y) * v.y + double(n.z) * v.z;
                        lo[side] = std::min(lo[side], along);
                        hi[side] = std::max(hi[side], along);
                    }
                }
            }
            if (hi[0] < lo[1] || hi[1] < lo[0])
                return true;
        }
    }
    return false;
}

// Solid boxes turned, scaled unevenly along their own axes and mirrored,
// brought together along random approaches: the nodes' boxes overlap
// exactly when the placed boxes do, as brute force on their surfaces tells
// (near the first contact neither holds the other), and brute force agrees
// with CGAL wherever the exact answer is clear. Just after the first
// contact the boxes are often parted only along the cross product of an
// edge of each, which the test counts.
TEST(BoxOverlap, RandomPosesOfBoxesAgreeWithTheirSurfaces) {
    const Tree cube(Box({-1, -1, -1}, {1, 1, 1}));
    const Tree board(Box({-1, -0.1f, -0.3f}, {1, 0.1f, 0.3f}));
    const Tree offCentre(Box({0.5f, -0.4f, 0.2f}, {1.5f, 0.8f, 0.6f}));
    const float size = 2.0f;  // the longest side of any of them
    struct Pair {
        const char* name;
        const Tree* a;
        const Tree* b;
    } pairs[] = {
        {"cube, cube", &cube, &cube},
        {"cube, board", &cube, &board},
        {"off-centre box, board", &offCentre, &board},
    };
    std::mt19937 rng(17);
    for (const Pair& p : pairs) {
        SCOPED_TRACE(p.name);
        int touching = 0, apart = 0, byEdgesOnly = 0, exact = 0;
        for (int i = 0; i < 40; ++i) {
            Pose pa = i % 2 == 0 ? Identity() : posed::RandomShape(&rng, i + 1);
            // Aimed at the first box's centre.
            const posed::Approach approach{posed::RandomShape(&rng, i),
                                           TransformPoint(pa.m, (*p.a)->GetBoundingVolume().center),
                                           posed::RandomDirection(&rng)};
            const auto meets = [&](float shift) {
                return posed::AnyPairMeets(p.a->mesh, pa, p.b->mesh, approach.At(shift));
            };
            // Coming in from far, the first shift at which the surfaces
            // meet, to a ten-thousandth of the size.
            float out = 4.0f * size, in = out;
            ASSERT_FALSE(meets(out));
            while (in > 0.0f && !meets(in))
                in -= 0.05f * size;
            if (in <= 0.0f)
                continue;  // one box holds the other all the way
            for (int step = 0; step < 40 && out - in > 1e-4f * size; ++step) {
                const float mid = 0.5f * (out + in);
                (meets(mid) ? in : out) = mid;
            }
            for (float shift : {in, in - 0.02f * size, out + 5e-3f * size}) {
                Pose pb = approach.At(shift);
                const bool expected = meets(shift);
                posed::ExpectExactWhereClear(p.a->mesh, pa, p.b->mesh, pb, expected, 1e-4f * size,
                                             &exact, "pose " + std::to_string(i));
                (expected ? touching : apart) += 1;
                byEdgesOnly += !expected && !PartedAlongAFace(posed::PlacedMesh(p.a->mesh, pa),
                                                              posed::PlacedMesh(p.b->mesh, pb));
                EXPECT_EQ(expected, (*p.a)->FindBVIntersect(p.b->get(), pa.m, pb.m))
                    << "pose " << i << " at " << shift;
                EXPECT_EQ(expected, (*p.b)->FindBVIntersect(p.a->get(), pb.m, pa.m))
                    << "pose " << i << " at " << shift << " (swapped)";
            }
        }
        EXPECT_GT(touching, 50);
        EXPECT_GT(apart, 25);
        EXPECT_GT(byEdgesOnly, 5);
        EXPECT_GT(exact, 50);
    }
}

Mesh Placed(const Mesh& mesh, const Pose& pose) {
    Pose m = pose;
    Mesh out;
    for (const Triangle& t : mesh) {
        Triangle p{};
        for (int k = 0; k < 3; ++k)
            p.vertex[k] = TransformPoint(m.m, t.vertex[k]);
        out.push_back(p);
    }
    return out;
}

// Brute force over every pair of placed triangles.
bool AnyPairMeets(const Mesh& a, const Pose& pa, const Mesh& b, const Pose& pb) {
    const Mesh placedA = Placed(a, pa);
    const Mesh placedB = Placed(b, pb);
    for (const Triangle& s : placedA) {
        for (const Triangle& t : placedB) {
            if (TriangleTriangleIntersect(s, t))
                return true;
        }
    }
    return false;
}

Mesh RandomSoup(std::mt19937* rng, int count, float radius, float size) {
    std::uniform_real_distribution<float> where(-radius, radius);
    std::uniform_real_distribution<float> offset(-size, size);
    Mesh mesh;
    for (int i = 0; i < count; ++i) {
        const Vertex c{where(*rng), where(*rng), where(*rng)};
        Triangle t{};
        for (auto& v : t.vertex)
            v = {c.x + offset(*rng), c.y + offset(*rng), c.z + offset(*rng)};
        mesh.push_back(t);
    }
    return mesh;
}

TEST(TreeCollision, TranslatedModelsAgreeWithEveryPairTested) {
    // The walk must find a meeting pair whenever one exists.
    std::mt19937 rng(5);
    const Tree a(RandomSoup(&rng, 300, 1.0f, 0.15f));
    const Tree b(RandomSoup(&rng, 200, 0.7f, 0.2f));
    ASSERT_FALSE(a->IsLeaf());
    ASSERT_FALSE(b->IsLeaf());
    std::uniform_real_distribution<float> shift(-2.2f, 2.2f);
    int meetings = 0;
    int exact = 0;
    for (int i = 0; i < 150; ++i) {
        const Pose pa = Translation(shift(rng), shift(rng), shift(rng));
        const Pose pb = Translation(shift(rng), shift(rng), shift(rng));
        const bool expected = AnyPairMeets(a.mesh, pa, b.mesh, pb);
        posed::ExpectExactWhereClear(a.mesh, pa, b.mesh, pb, expected, 1e-4f, &exact,
                                     "pose " + std::to_string(i));
        meetings += expected;
        AABB* recorded = nullptr;
        EXPECT_EQ(expected, Detect(a, pa, b, pb, &recorded)) << "pose " << i;
        EXPECT_EQ(expected, Detect(b, pb, a, pa, &recorded)) << "pose " << i;
    }
    EXPECT_GT(meetings, 15);
    EXPECT_LT(meetings, 135);
    EXPECT_GT(exact, 120);
}

TEST(TreeCollision, QuarterTurnsPlaceTheTriangles) {
    // A stick along x, turned to stand along y, pierces a plate above it.
    Mesh stick;
    for (int i = 0; i < 40; ++i) {
        stick = Join(stick, Box({-2 + 0.1f * i, -0.05f, -0.05f}, {-1.9f + 0.1f * i, 0.05f, 0.05f}));
    }
    const Tree rod(stick);
    const Tree plate(Grid(10, 0.4f));  // x, y in [0, 4], z = 0
    const Pose plateUp = [] {
        Pose turn;
        CreateRotateXMatrix(-90, turn.m);  // the plate's y becomes z: it lies flat at height 1.5
        Pose lift = Translation(-2, 1.5f, 2);
        Pose p;
        MatrixMultiply(lift.m, turn.m, p.m);
        return p;
    }();
    struct Case {
        std::string name;
        Pose rodPose;
        bool expected;
    } cases[] = {
        {"lying below the plate", Identity(), false},
        {"stood up through the plate", RotationZ(90), true},
        {"stood up, moved beside the plate",
         [] {
             Pose t = Translation(3, 0, 0);
             Pose r = RotationZ(90);
             Pose p;
             MatrixMultiply(t.m, r.m, p.m);
             return p;
         }(),
         false},
    };
    int exact = 0;
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        AABB* recorded = nullptr;
        EXPECT_EQ(c.expected, AnyPairMeets(rod.mesh, c.rodPose, plate.mesh, plateUp));
        posed::ExpectExactWhereClear(rod.mesh, c.rodPose, plate.mesh, plateUp, c.expected, 1e-3f,
                                     &exact, c.name);
        EXPECT_EQ(c.expected, Detect(rod, c.rodPose, plate, plateUp, &recorded));
        EXPECT_EQ(c.expected, Detect(plate, plateUp, rod, c.rodPose, &recorded));
    }
    EXPECT_EQ(3, exact);
}

TEST(TreeCollision, FacesThatOnlyTouchCollide) {
    // The root boxes touch exactly: the walk goes on and finds the shared face.
    const Tree a(Box({-1, -1, -1}, {1, 1, 1}));
    const Tree b(Box({-1, -1, -1}, {1, 1, 1}));
    AABB* recorded = nullptr;
    EXPECT_TRUE(Detect(a, Identity(), b, Translation(2, 0, 0), &recorded));
    EXPECT_FALSE(Detect(a, Identity(), b, Translation(2.001f, 0, 0), &recorded));
    // One box inside the other touches nothing: only surfaces are tested.
    const Tree small(Box({-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}));
    EXPECT_FALSE(Detect(a, Identity(), small, Identity(), &recorded));
}

TEST(TreeCollision, RecordsTheReceivingNodeAtDepthEight) {
    // The depth a tree is built with is its root's depth, so small trees
    // place the recorded depth anywhere on the path.
    const Tree probe({Spike(1.3f, 2.1f)});  // a leaf
    const Tree probePair({Spike(0.3f, 0.3f), Spike(3.7f, 3.7f)});
    const Tree inner8(Grid(8, 0.5f), 8);  // 128 triangles: inner at depth 8
    const Tree leaf8(Grid(2, 2.0f), 8);   // 8 triangles: a leaf at depth 8
    const Tree inner7(Grid(8, 0.5f), 7);
    const Tree shallow(Grid(8, 0.5f), 1);   // leaves at depth 5 or so
    const Tree deep(Grid(64, 0.0625f), 1);  // 8192 triangles, deeper than 8
    Mesh spikes;  // fifteen spikes make an inner node for a leaf to descend
    for (int i = 0; i < 15; ++i)
        spikes.push_back(Spike(1.3f + 0.1f * i, 2.1f + 0.1f * i));
    const Tree spikeTree(spikes);
    ASSERT_FALSE(inner8->IsLeaf());
    ASSERT_TRUE(leaf8->IsLeaf());

    Tree sentinelTree({Spike(0, 0)});
    AABB* const sentinel = sentinelTree.get();
    const Pose at = Identity();
    const Pose raised = Translation(0, 0, 2);

    // Inner node at depth 8: recorded.
    AABB* recorded = sentinel;
    EXPECT_TRUE(Detect(inner8, at, probe, at, &recorded));
    EXPECT_EQ(inner8.get(), recorded);

    // A leaf at depth 8 that meets a leaf directly: nothing recorded.
    recorded = sentinel;
    EXPECT_TRUE(Detect(leaf8, at, probe, at, &recorded));
    EXPECT_EQ(sentinel, recorded);

    // The same leaf descending the other tree: recorded.
    recorded = sentinel;
    ASSERT_FALSE(spikeTree->IsLeaf());
    EXPECT_TRUE(Detect(leaf8, at, spikeTree, at, &recorded));
    EXPECT_EQ(leaf8.get(), recorded);

    // A path that never reaches depth 8: untouched.
    recorded = sentinel;
    EXPECT_TRUE(Detect(shallow, at, probe, at, &recorded));
    EXPECT_EQ(sentinel, recorded);

    // Root at depth 7: the child on the path, the left one first.
    recorded = sentinel;
    EXPECT_TRUE(Detect(inner7, at, probePair, at, &recorded));
    EXPECT_EQ(inner7->GetLeftChild(), recorded);

    // A tree deeper than 8: the path's node at depth 8, an inner node whose
    // box holds the point where the probe pierces the grid.
    recorded = sentinel;
    EXPECT_TRUE(Detect(deep, at, probe, at, &recorded));
    ASSERT_NE(sentinel, recorded);
    EXPECT_EQ(8, recorded->GetDepth());
    EXPECT_FALSE(recorded->IsLeaf());
    EXPECT_TRUE(Contains(recorded->GetBoundingVolume(), {1.3f, 2.1f, 0}));

    // No collision never writes, however deep the walk went.
    for (const Pose& away : {raised, Translation(0, 0, 0.6f), Translation(100, 0, 0)}) {
        recorded = sentinel;
        EXPECT_FALSE(Detect(deep, at, probe, away, &recorded));
        EXPECT_FALSE(Detect(inner8, at, probe, away, &recorded));
        EXPECT_EQ(sentinel, recorded);
    }

    // A caller that wants no node may pass none.
    EXPECT_TRUE(Detect(deep, at, probe, at, nullptr));
}

TEST(TreeCollision, LeafWithoutTrianglesPairsWithNothing) {
    const Tree empty(Mesh{});
    const Tree box(Box({-1, -1, -1}, {1, 1, 1}));
    ASSERT_TRUE(empty->IsLeaf());
    AABB* recorded = nullptr;
    bool answer = true;
    EXPECT_EQ("Error: No primitives enclosed\n", CaptureStdout([&] {
                  answer = Detect(empty, Identity(), box, Identity(), &recorded);
              }));
    EXPECT_FALSE(answer);
    answer = true;
    EXPECT_EQ("Error: No primitives enclosed\n", CaptureStdout([&] {
                  answer = Detect(box, Identity(), empty, Identity(), &recorded);
              }));
    EXPECT_FALSE(answer);
    // Boxes apart: the leaves are never paired, and nothing is printed.
    EXPECT_EQ("", CaptureStdout([&] {
                  answer = Detect(empty, Translation(9, 0, 0), box, Identity(), &recorded);
              }));
    EXPECT_FALSE(answer);
}

// A plate of n by n cells, two triangles each, in the model's plane x = 0,
// covering y in [y0, y0 + n cell] and z in [0, n cell].
Mesh UprightPlate(int n, float cell, float y0) {
    Mesh mesh;
    for (const Triangle& t : Grid(n, cell)) {
        Triangle upright = t;
        for (Vertex& v : upright.vertex)
            v = {0.0f, y0 + v.x, v.y};
        mesh.push_back(upright);
    }
    return mesh;
}

// Far from the origin a float coordinate is coarse: near x = 10000 one step
// is about 1e-3. The second plate leans by 1e-4 per unit of its y, so placed
// exactly it stands 5e-5 to 2.5e-4 beyond the first plate's plane; placed in
// float, as the triangle test sees it, every corner rounds onto x = 10000,
// into that plane, where the plates overlap. Both matrices stretch, so the
// search places its boxes for any matrix; only the query's margin keeps
// boxes that rounding alone parts from ruling the contact out.
TEST(TreeCollision, ContactThatRoundingMakesFarFromTheOriginUnderStretchedPoses) {
    const Tree first(UprightPlate(4, 0.5f, 0.5f));
    const Tree second(UprightPlate(4, 0.5f, 0.5f));
    ASSERT_FALSE(first->IsLeaf());
    Pose stretchedY = Translation(10000, 0, 0);
    stretchedY.m[1][1] = 2.0f;
    Pose leaningStretchedZ = Translation(10000, 0, 0);
    leaningStretchedZ.m[0][1] = 1e-4f;
    leaningStretchedZ.m[2][2] = 1.5f;
    for (const Triangle& t : Placed(second.mesh, leaningStretchedZ)) {
        for (const Vertex& v : t.vertex)
            ASSERT_EQ(10000.0f, v.x);
    }
    struct Case {
        std::string name;
        float further;  // the second plate moved along x
        bool expected;
    } cases[] = {
        {"in one plane after rounding", 0.0f, true},
        {"a float step beyond", 0.0009765625f, false},
        {"a centimetre beyond", 0.01f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Pose moved = leaningStretchedZ;
        moved.m[0][3] += c.further;
        AABB* recorded = nullptr;
        ASSERT_EQ(c.expected, AnyPairMeets(first.mesh, stretchedY, second.mesh, moved));
        EXPECT_EQ(c.expected, Detect(first, stretchedY, second, moved, &recorded));
        EXPECT_EQ(c.expected, Detect(second, moved, first, stretchedY, &recorded));
    }
}

TEST(TreeCollision, LeavesLargerThanUsualAreTestedWhole) {
    // Twenty triangles around one centroid cannot be divided. Only the last
    // one stands upright where the probe passes.
    const Triangle flat = MakeTriangle({-1, -1, 0}, {2, -1, 0}, {-1, 2, 0});
    const Triangle upright = MakeTriangle({0, -1, -1}, {0, 2, -1}, {0, -1, 2});
    Mesh crowd(19, flat);
    crowd.push_back(upright);
    const Tree big(crowd);
    ASSERT_TRUE(big->IsLeaf());
    ASSERT_EQ(20, big->GetNumTriangles());
    const Tree probe({MakeTriangle({-0.2f, 0, 0.4f}, {0.2f, 0, 0.4f}, {0, 0, 0.7f})});
    AABB* recorded = nullptr;
    EXPECT_TRUE(Detect(big, Identity(), probe, Identity(), &recorded));
    EXPECT_TRUE(Detect(probe, Identity(), big, Identity(), &recorded));
    EXPECT_FALSE(Detect(big, Identity(), probe, Translation(0, 0, 1), &recorded));
    EXPECT_FALSE(Detect(probe, Translation(0, 0, 1), big, Identity(), &recorded));
}

// The triangle test takes a corner whose distance from the other triangle's
// plane, times that triangle's doubled area, is below 1e-8 for one in the
// plane. So two flat triangles of doubled area 0.01 or 0.02, one 3e-7 above
// the other and overlapping it seen from above, meet for the test (both
// orders), though CGAL finds them apart. Their boxes lie apart by less than
// the query's margin, whose absolute part (1e-6) is there for exactly these
// triangles, so the pair is tried and the answer is the test's own, as brute
// force and a walk over enclosing cubes give it. From 3e-6 up the test
// itself parts them. The lone triangles make trees of one leaf each, the
// grids divided trees.
TEST(TreeCollision, TrianglesTheTestTakesForOnePlaneAcrossAGapBelowTheMarginMeet) {
    const Mesh lone = {MakeTriangle({0, 0, 0}, {0.2f, 0, 0}, {0, 0.1f, 0})};
    const Mesh grid = Grid(4, 0.1f);
    struct Case {
        std::string name;
        const Mesh* mesh;
        float gap;  // the second copy's height, moved a little across as well
        bool testMeets;
        ExactContact exact;
    } cases[] = {
        {"lone triangles in one plane", &lone, 0.0f, true, ExactContact::kMeet},
        {"lone triangles 3e-7 apart", &lone, 3e-7f, true, ExactContact::kApart},
        {"lone triangles 3e-6 apart", &lone, 3e-6f, false, ExactContact::kApart},
        {"grids in one plane", &grid, 0.0f, true, ExactContact::kMeet},
        {"grids 3e-7 apart", &grid, 3e-7f, true, ExactContact::kApart},
        {"grids 3e-6 apart", &grid, 3e-6f, false, ExactContact::kApart},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Tree low(*c.mesh);
        const Tree high(*c.mesh);
        ASSERT_EQ(c.mesh == &grid, !low->IsLeaf());
        const Pose under = Identity();
        const Pose over = Translation(0.03f, 0.02f, c.gap);
        const Mesh placedHigh = Placed(high.mesh, over);
        ASSERT_EQ(c.gap, placedHigh[0].vertex[0].z);
        EXPECT_EQ(c.exact, ExactlyAnyPairMeets(low.mesh, placedHigh));
        ASSERT_EQ(c.testMeets, AnyPairMeets(low.mesh, under, high.mesh, over));
        ASSERT_EQ(c.testMeets, AnyPairMeets(high.mesh, over, low.mesh, under));
        AABB* recorded = nullptr;
        EXPECT_EQ(c.testMeets, Detect(low, under, high, over, &recorded));
        EXPECT_EQ(c.testMeets, Detect(high, over, low, under, &recorded));
    }
}

}  // namespace
