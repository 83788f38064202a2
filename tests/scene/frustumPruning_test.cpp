#include <gtest/gtest.h>

#include <memory>

#include "math/Matrix.h"
#include "math/geometry.h"
#include "scene/sceneGraph.h"
#include "scene/scene_fixtures.h"
#include "support/capture.h"
#include "support/pose.h"

using scenetest::BoxMesh;
using scenetest::LoadModel;

namespace {

// The cube [-10, 10]^3 as six world planes, normals pointing out.
struct Frustum {
    Vertex normals[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    Vertex points[6] = {{10, 0, 0}, {-10, 0, 0}, {0, 10, 0}, {0, -10, 0}, {0, 0, 10}, {0, 0, -10}};
};

// Slots 0 and 1 hold the sled, 2 the terrain, 3 and up unit cubes; every
// node starts at the identity, so all boxes sit around the origin.
class PruningScene : public ::testing::Test {
  protected:
    void SetUp() override {
        cube = LoadModel(BoxMesh({-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}));
        far = LoadModel(BoxMesh({40, 0, 0}, {41, 1, 1}));
        CaptureStdout([&] {
            graph.AddTerrain(far.get());
            graph.AddSled(cube.get());
        });
    }

    int AddAt(Model* model, Vertex at) {
        const int slot = graph.AddModel(model);
        float m[4][4];
        CreateTranslateMatrix(at.x, at.y, at.z, m);
        graph.MoveModel(slot, m);
        return slot;
    }

    bool Pruned(int slot) { return graph.IsPruned(graph.nodes[slot]); }

    std::unique_ptr<Model> cube, far;
    SceneGraph graph;
    Frustum frustum;
};

}  // namespace

TEST_F(PruningScene, NewNodesAreNotPruned) {
    const int slot = graph.AddModel(cube.get());
    for (int i = 0; i <= slot; ++i) {
        EXPECT_FALSE(Pruned(i)) << i;
    }
}

TEST_F(PruningScene, BoxesWhollyOutsideOnePlaneAreMarked) {
    struct Case {
        Vertex at;
        bool outside;
    };
    const Case cases[] = {
        {{0, 0, 0}, false},       // inside all six
        {{10, 0, 0}, false},      // straddles x = 10
        {{-10.4f, 3, 3}, false},  // straddles x = -10
        {{10.6f, 0, 0}, true},    // beyond x = 10
        {{0, -12, 0}, true},      // beyond y = -10
        {{0, 0, 10.51f}, true},   // beyond z = 10, the fifth plane
        {{0, 0, -30}, true},      // beyond the sixth plane only
        {{9.4f, 9.4f, 9.4f}, false},
    };
    int slots[sizeof cases / sizeof cases[0]];
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        slots[i] = AddAt(cube.get(), cases[i].at);
    }
    graph.PruneViewFrustum(frustum.normals, frustum.points);
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        EXPECT_EQ(cases[i].outside, Pruned(slots[i]))
            << cases[i].at.x << " " << cases[i].at.y << " " << cases[i].at.z;
    }
}

TEST_F(PruningScene, TheTerrainAndTheSledPoseAreNeverMarked) {
    // The terrain's box lies far outside; so do both sled nodes after this.
    float away[4][4];
    CreateTranslateMatrix(0, 50, 0, away);
    graph.nodes[0]->transformation[1][3] = 50;
    graph.MoveModel(1, away);
    graph.PruneViewFrustum(frustum.normals, frustum.points);
    EXPECT_FALSE(Pruned(2));
    EXPECT_FALSE(Pruned(0));
    EXPECT_TRUE(Pruned(1));
}

TEST_F(PruningScene, AMarkStaysWhenTheBoxComesBack) {
    const int slot = AddAt(cube.get(), {30, 0, 0});
    graph.PruneViewFrustum(frustum.normals, frustum.points);
    ASSERT_TRUE(Pruned(slot));
    float back[4][4];
    CreateTranslateMatrix(-30, 0, 0, back);
    graph.MoveModel(slot, back);
    graph.PruneViewFrustum(frustum.normals, frustum.points);
    EXPECT_TRUE(Pruned(slot));
}

// The planes are in the world; a model is judged where its node puts it,
// not where its own coordinates lie.
TEST_F(PruningScene, ModelsAreJudgedWhereTheyAreMoved) {
    // Model coordinates 40..41 along x, brought back to the origin.
    const int broughtIn = AddAt(far.get(), {-40.5f, 0, 0});
    // A model that sits at the origin in its own coordinates, moved away.
    const int movedOut = AddAt(cube.get(), {0, 0, 25});
    // Turned half round about the vertical, x 40..41 becomes -41..-40.
    const int turned = graph.AddModel(far.get());
    float turn[4][4];
    CreateRotateYMatrix(180, turn);
    graph.MoveModel(turned, turn);

    graph.PruneViewFrustum(frustum.normals, frustum.points);
    EXPECT_FALSE(Pruned(broughtIn));
    EXPECT_TRUE(Pruned(movedOut));
    EXPECT_TRUE(Pruned(turned));

    // A volume between x = -50 and x = -35 holds the turned model only.
    Frustum left;
    left.points[0] = {-35, 0, 0};
    left.points[1] = {-50, 0, 0};
    const int turnedInside = graph.AddModel(far.get());
    graph.MoveModel(turnedInside, turn);
    const int atOrigin = AddAt(cube.get(), {0, 0, 0});
    graph.PruneViewFrustum(left.normals, left.points);
    EXPECT_FALSE(Pruned(turnedInside));
    EXPECT_TRUE(Pruned(atOrigin));
}

namespace {

// Whether every corner of the model box [lo, hi], placed by m, lies beyond
// one of the frustum's planes: the placed box is convex, so that is when it
// lies wholly outside.
bool CornersOutside(const Frustum& frustum, Vertex lo, Vertex hi, float (*m)[4]) {
    for (int k = 0; k < 6; ++k) {
        bool allOutside = true;
        for (int corner = 0; corner < 8; ++corner) {
            const Vertex p{corner & 1 ? hi.x : lo.x, corner & 2 ? hi.y : lo.y,
                           corner & 4 ? hi.z : lo.z};
            const Vertex w = TransformPoint(m, p);
            const Vertex n = frustum.normals[k];
            const Vertex q = frustum.points[k];
            allOutside =
                allOutside && n.x * (w.x - q.x) + n.y * (w.y - q.y) + n.z * (w.z - q.z) > 0;
        }
        if (allOutside) {
            return true;
        }
    }
    return false;
}

Pose Placement(float turnDegrees, char axis, Vertex scale, Vertex move) {
    Pose turn;
    if (axis == 'y') {
        CreateRotateYMatrix(turnDegrees, turn.m);
    } else {
        CreateRotateZMatrix(turnDegrees, turn.m);
    }
    Pose stretch;
    CreateIdentityMatrix(stretch.m);
    stretch.m[0][0] = scale.x;
    stretch.m[1][1] = scale.y;
    stretch.m[2][2] = scale.z;
    Pose turned;
    MatrixMultiply(turn.m, stretch.m, turned.m);
    turned.m[0][3] = move.x;
    turned.m[1][3] = move.y;
    turned.m[2][3] = move.z;
    return turned;
}

}  // namespace

// Quarter turns and uneven scales, which carry a plane's normal differently
// from its point, and a frustum with a slanted side: each model's box is
// judged where its node puts it, as its eight placed corners say.
TEST_F(PruningScene, TurnedAndStretchedModelsAreJudgedWhereTheyStand) {
    Frustum slanted;  // the side x = 10 leans: x + y = 10
    slanted.normals[0] = {0.70710678f, 0.70710678f, 0};
    slanted.points[0] = {10, 0, 0};
    // `far` spans x 40..41, y 0..1, z 0..1 in its own coordinates.
    const Vertex farLo{40, 0, 0}, farHi{41, 1, 1};
    struct Case {
        const char* name;
        Pose pose;
        Frustum* frustum;
        bool outside;
    } cases[] = {
        {"quarter turn about y: x becomes -z, beyond z = -10",
         Placement(90, 'y', {1, 1, 1}, {0, 0, 0}), &frustum, true},
        {"quarter turn about y, moved back inside", Placement(90, 'y', {1, 1, 1}, {0, 0, 45}),
         &frustum, false},
        {"quarter turn about y, moved beside the box", Placement(90, 'y', {1, 1, 1}, {-5, 0, 45}),
         &frustum, false},
        {"squeezed along x to x 8..8.2", Placement(0, 'y', {0.2f, 1, 1}, {0, 0, 0}), &frustum,
         false},
        {"squeezed along x to x 12..12.3", Placement(0, 'y', {0.3f, 1, 1}, {0, 0, 0}), &frustum,
         true},
        {"squeezed, stretched and turned about z: y 8..8.2",
         Placement(90, 'z', {0.2f, 3, 1}, {0, 0, 0}), &frustum, false},
        {"squeezed, stretched and turned about z: y 12..12.3",
         Placement(90, 'z', {0.3f, 3, 1}, {0, 0, 0}), &frustum, true},
        {"squeezed, turned about z, by the slanted side: inside",
         Placement(-90, 'z', {0.2f, 0.5f, 1}, {1, 4, 0}), &slanted, false},
        {"squeezed, turned about z, by the slanted side: beyond it",
         Placement(-90, 'z', {0.2f, 0.5f, 1}, {16, 4, 0}), &slanted, true},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(c.outside, CornersOutside(*c.frustum, farLo, farHi, c.pose.m));
        const int slot = graph.AddModel(far.get());
        graph.MoveModel(slot, c.pose.m);
        graph.PruneViewFrustum(c.frustum->normals, c.frustum->points);
        EXPECT_EQ(c.outside, Pruned(slot));
    }
}
