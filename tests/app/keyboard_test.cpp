#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "app/driver.h"
#include "app/fixture_scene.h"
#include "assets/Model.h"
#include "camera/NavCam.h"
#include "math/Matrix.h"
#include "scene/sceneGraph.h"
#include "support/capture.h"
#include "support/expect.h"

namespace {

// The driver's state with a flat terrain at y = 1 and the box sled on it,
// assembled as the loader does but without display lists.
class KeyboardTest : public ::testing::Test {
  protected:
    void SetUp() override {
        sceneGraph = new SceneGraph();
        navCam = new NavCam();
        navCam->move(create3dVector(0.0f, 5.5f, 2.0f));
        rot = 0.0f;
        posX = posY = posZ = 0.0f;
    }

    void TearDown() override {
        collideWithScenery = false;
        sledTouchesScenery = false;
        rideMode = false;
        sledRide = SledRide();
        delete sceneGraph;
        sceneGraph = nullptr;
        delete navCam;
        navCam = nullptr;
        models_.clear();
    }

    void LoadTerrainAndSled() {
        fixture::WriteModel(dir_.File("terrain.mod"),
                            fixture::PlaneTerrain(20.0f, [](float, float) { return 1.0f; }));
        fixture::WriteModel(dir_.File("sled.mod"), fixture::Sled());
        CaptureStdout([&] {
            sceneGraph->AddTerrain(Load("terrain.mod"));
            float standUp[4][4];
            CreateRotateXMatrix(90.0f, standUp);
            sceneGraph->MoveTerrain(standUp);
            sceneGraph->AddSled(Load("sled.mod"));
        });
    }

    // A thin tree box standing on the ground (y = 1) at (x, z).
    void AddTree(float x, float z) {
        fixture::WriteModel(dir_.File("tree.mod"), fixture::Tree());
        CaptureStdout([&] {
            const int slot = sceneGraph->AddModel(Load("tree.mod"));
            float place[4][4];
            CreateTranslateMatrix(x, 1.75f, z, place);
            sceneGraph->MoveModel(slot, place);
        });
    }

    // As the program starts with --ride: the chase view on the sled, the
    // pass after loading, a ride that knows whether the sled touches.
    void StartRide() {
        FollowSled();
        rideMode = true;
        collideWithScenery = true;
        CheckSledAgainstScenery();
        sledRide = SledRide(RideSettings(), sledTouchesScenery);
    }

    Model* Load(const char* name) {
        models_.push_back(
            std::make_unique<Model>(dir_.File(name).c_str(), 0, 0, true, false, true));
        return models_.back().get();
    }

    fixture::TempDir dir_;
    std::vector<std::unique_ptr<Model>> models_;
};

void ExpectPoseUnchanged(float (*before)[4], float (*after)[4]) {
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            EXPECT_EQ(before[r][c], after[r][c]) << r << "," << c;
        }
    }
}

TEST_F(KeyboardTest, SledKeysMoveTheSledAndTheChaseTarget) {
    LoadTerrainAndSled();
    // The sled box is 0.4 high and centred on its origin, on ground at y = 1.
    const Vertex start = sceneGraph->GetSledCenter();
    ExpectNear(NewVertex(0.0f, 1.2f, 0.0f), start);

    const struct {
        unsigned char key;
        float rot;  // after the key
        Vertex centre;
    } cases[] = {
        {'y', 0.0f, {0.0f, 1.2f, -0.1f}},  // away from the eye
        {'y', 0.0f, {0.0f, 1.2f, -0.2f}},
        {'h', 0.0f, {0.0f, 1.2f, -0.1f}},  // back towards it
        {'g', 1.0f, {0.0f, 1.2f, -0.1f}},  // a turn about the sled's own vertical
        {'g', 2.0f, {0.0f, 1.2f, -0.1f}},
        {'j', 1.0f, {0.0f, 1.2f, -0.1f}},
        // Steps follow the turned heading: one degree to the left of -z.
        {'y', 1.0f, {-0.1f * 0.0174524f, 1.2f, -0.1f - 0.1f * 0.9998477f}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("key ") + static_cast<char>(c.key));
        bool handled = false;
        const std::string out = CaptureStdout([&] { handled = HandleKey(c.key); });
        EXPECT_TRUE(handled);
        EXPECT_FLOAT_EQ(c.rot, rot);
        ExpectNear(c.centre, NewVertex(posX, posY, posZ));
        ExpectNear(sceneGraph->GetSledCenter(), NewVertex(posX, posY, posZ));
        char expected[128];
        std::snprintf(expected, sizeof expected, "posX: %f\nposY: %f\nposZ: %f\n", posX, posY,
                      posZ);
        EXPECT_EQ(expected, out);
    }
}

TEST_F(KeyboardTest, TrackSledPrintsThreeLinesWithSixDecimals) {
    LoadTerrainAndSled();
    posX = posY = posZ = 99.0f;
    const std::string out = CaptureStdout([] { TrackSled(); });
    EXPECT_TRUE(std::regex_match(
        out, std::regex("posX: -?[0-9]+\\.[0-9]{6}\nposY: -?[0-9]+\\.[0-9]{6}\nposZ: "
                        "-?[0-9]+\\.[0-9]{6}\n")))
        << out;
    EXPECT_EQ("posX: 0.000000\nposY: 1.200000\nposZ: 0.000000\n", out);
    ExpectNear(NewVertex(0.0f, 1.2f, 0.0f), NewVertex(posX, posY, posZ));
}

TEST_F(KeyboardTest, TurnsAccumulateWithoutWrapping) {
    LoadTerrainAndSled();
    CaptureStdout([] {
        for (int i = 0; i < 360; ++i) {
            HandleKey('g');
        }
    });
    EXPECT_FLOAT_EQ(360.0f, rot);
    CaptureStdout([] {
        HandleKey('g');
        HandleKey('j');
    });
    EXPECT_FLOAT_EQ(360.0f, rot);
}

TEST_F(KeyboardTest, CameraKeysDriveOnlyTheNavigationCamera) {
    LoadTerrainAndSled();
    const struct {
        unsigned char key;
        float angleX;
        float angleY;
        SF3dVector position;
    } cases[] = {
        {'a', 0.0f, 5.0f, {0.0f, 5.5f, 2.0f}}, {'d', 0.0f, -5.0f, {0.0f, 5.5f, 2.0f}},
        {'o', 5.0f, 0.0f, {0.0f, 5.5f, 2.0f}}, {'l', -5.0f, 0.0f, {0.0f, 5.5f, 2.0f}},
        {'w', 0.0f, 0.0f, {0.0f, 5.5f, 1.9f}}, {'s', 0.0f, 0.0f, {0.0f, 5.5f, 2.1f}},
        {'e', 0.0f, 0.0f, {0.1f, 5.5f, 2.0f}}, {'q', 0.0f, 0.0f, {-0.1f, 5.5f, 2.0f}},
    };
    float sledPose[4][4];
    std::memcpy(sledPose, sceneGraph->nodes[0]->transformation, sizeof sledPose);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("key ") + static_cast<char>(c.key));
        delete navCam;
        navCam = new NavCam();
        navCam->move(create3dVector(0.0f, 5.5f, 2.0f));
        bool handled = false;
        const std::string out = CaptureStdout([&] { handled = HandleKey(c.key); });
        EXPECT_TRUE(handled);
        EXPECT_EQ("", out);
        EXPECT_FLOAT_EQ(c.angleX, navCam->angleX);
        EXPECT_FLOAT_EQ(c.angleY, navCam->angleY);
        EXPECT_NEAR(c.position.x, navCam->position.x, 1e-6f);
        EXPECT_NEAR(c.position.y, navCam->position.y, 1e-6f);
        EXPECT_NEAR(c.position.z, navCam->position.z, 1e-6f);
        EXPECT_EQ(0.0f, rot);
        ExpectPoseUnchanged(sledPose, sceneGraph->nodes[0]->transformation);
    }
}

TEST_F(KeyboardTest, KeysOutsideTheTableDoNothing) {
    LoadTerrainAndSled();
    float sledPose[4][4];
    std::memcpy(sledPose, sceneGraph->nodes[0]->transformation, sizeof sledPose);
    const std::string unused = "bcfikmnprtuvxzAGHJYWQ019 \t\r\x1b";
    for (unsigned char key : unused) {
        SCOPED_TRACE(static_cast<int>(key));
        bool handled = true;
        const std::string out = CaptureStdout([&] { handled = HandleKey(key); });
        EXPECT_FALSE(handled);
        EXPECT_EQ("", out);
    }
    EXPECT_FALSE(HandleKey(0));
    EXPECT_FALSE(HandleKey(255));
    EXPECT_EQ(0.0f, rot);
    EXPECT_EQ(0.0f, navCam->angleX);
    EXPECT_EQ(0.0f, navCam->angleY);
    EXPECT_FLOAT_EQ(2.0f, navCam->position.z);
    ExpectPoseUnchanged(sledPose, sceneGraph->nodes[0]->transformation);
}

TEST_F(KeyboardTest, SledKeysWithoutASledAreIgnored) {
    // As after a missing layout file: the graph is empty.
    for (unsigned char key : std::string("ghjy")) {
        SCOPED_TRACE(static_cast<char>(key));
        bool handled = true;
        const std::string out = CaptureStdout([&] { handled = HandleKey(key); });
        EXPECT_FALSE(handled);
        EXPECT_EQ("", out);
    }
    EXPECT_EQ(0.0f, rot);
    EXPECT_EQ(0, sceneGraph->numNodes);
    EXPECT_EQ(nullptr, sceneGraph->nodes[0]);
    EXPECT_EQ(0.0f, posX);
    EXPECT_EQ(0.0f, posY);
    EXPECT_EQ(0.0f, posZ);
}

TEST_F(KeyboardTest, SledThatCannotBePlacedStaysAndIsStillTracked) {
    LoadTerrainAndSled();
    // 200 steps of 0.1 take the sled's front beyond the terrain's edge at
    // z = -20; the drawn sled keeps its last placement, and the turn stands.
    std::string out = CaptureStdout([] {
        for (int i = 0; i < 200; ++i) {
            HandleKey('y');
        }
    });
    EXPECT_NE(std::string::npos, out.find("Error: Sled has left terrain\n"));
    const Vertex last = NewVertex(posX, posY, posZ);
    EXPECT_GT(last.z, -20.0f);
    EXPECT_LT(last.z, -19.0f);
    out = CaptureStdout([] { EXPECT_TRUE(HandleKey('g')); });
    EXPECT_FLOAT_EQ(1.0f, rot);
    ExpectNear(last, NewVertex(posX, posY, posZ));
    EXPECT_NE(std::string::npos, out.find("posZ: "));
}

// --collide: the trees stop the sled.

struct Presses {
    std::string out;
    std::string err;
    std::vector<float> posZ;  // after each key
    std::vector<float> rot;
};

Presses Press(const std::string& keys) {
    Presses p;
    p.err = CaptureStderr([&] {
        p.out = CaptureStdout([&] {
            for (unsigned char key : keys) {
                EXPECT_TRUE(HandleKey(key));
                p.posZ.push_back(posZ);
                p.rot.push_back(rot);
            }
        });
    });
    return p;
}

int Count(const std::string& text, const std::string& what) {
    int n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
        ++n;
    }
    return n;
}

// A tree 1.95 ahead of the sled's centre: the sled's front (0.6 ahead) meets
// its near face (1.85 ahead) during the thirteenth step of 0.1.
constexpr float kTreeAhead = -1.95f;

TEST_F(KeyboardTest, WithoutCollideTheSledRidesThroughATree) {
    LoadTerrainAndSled();
    AddTree(0.0f, kTreeAhead);
    const Presses p = Press(std::string(30, 'y'));
    EXPECT_NEAR(-3.0f, posZ, 1e-4f);
    EXPECT_EQ("", p.err);
}

TEST_F(KeyboardTest, WithCollideATreeStopsTheSled) {
    LoadTerrainAndSled();
    AddTree(0.0f, kTreeAhead);
    collideWithScenery = true;
    const std::string settled = CaptureStderr([] { CheckSledAgainstScenery(); });
    EXPECT_EQ("", settled);
    EXPECT_FALSE(sledTouchesScenery);

    const Presses p = Press(std::string(20, 'y'));
    for (int i = 0; i < 20; ++i) {
        SCOPED_TRACE(i);
        // Twelve steps go through; from then on every step is taken back.
        EXPECT_NEAR(-0.1f * std::min(i + 1, 12), p.posZ[i], 1e-4f);
    }
    // Each refused key runs one pass, which says so once, and every key
    // still prints the three lines.
    std::string eightPasses;
    for (int i = 0; i < 8; ++i) {
        eightPasses += "Collision!\n";
    }
    EXPECT_EQ(eightPasses, p.err);
    EXPECT_EQ(20, Count(p.out, "posX: "));
    EXPECT_EQ(20, Count(p.out, "posZ: "));
    EXPECT_FALSE(sledTouchesScenery);
    // The undrawn pose went back too: a step back starts from the stop.
    Press("h");
    EXPECT_NEAR(-1.1f, posZ, 1e-4f);
    // The drawn sled is where the pose puts it.
    ExpectNear(sceneGraph->GetSledCenter(), NewVertex(posX, posY, posZ));
}

TEST_F(KeyboardTest, WithCollideARefusedTurnTakesBackItsTurnOfTheView) {
    LoadTerrainAndSled();
    // Beside the sled's right side near its front: turning right (j) swings
    // that side into the tree after about six degrees.
    AddTree(0.45f, -0.45f);
    collideWithScenery = true;
    CaptureStderr([] { CheckSledAgainstScenery(); });
    ASSERT_FALSE(sledTouchesScenery);

    float poseBefore[4][4];
    const Presses p = Press("jjjjjjjjjj");
    EXPECT_NE(std::string::npos, p.err.find("Collision!\n"));
    const float stop = p.rot.back();
    EXPECT_LT(stop, -2.0f);
    EXPECT_GT(stop, -9.0f);
    // From the first refusal on, rot and the pose stay put.
    std::memcpy(poseBefore, sceneGraph->nodes[0]->transformation, sizeof poseBefore);
    Press("j");
    EXPECT_EQ(stop, rot);
    ExpectPoseUnchanged(poseBefore, sceneGraph->nodes[0]->transformation);
    // Turning the other way is free.
    Press("g");
    EXPECT_EQ(stop + 1.0f, rot);
}

TEST_F(KeyboardTest, WithCollideASledInATreeCanLeaveButNotReturn) {
    LoadTerrainAndSled();
    // The tree stands inside the sled's back half at the start.
    AddTree(0.0f, 0.45f);
    collideWithScenery = true;
    const std::string settled = CaptureStderr([] { CheckSledAgainstScenery(); });
    EXPECT_EQ("Collision!\n", settled);
    ASSERT_TRUE(sledTouchesScenery);

    // Forwards, away from the tree: every step goes, touching or not.
    const Presses away = Press("yyyyy");
    EXPECT_NEAR(-0.5f, away.posZ.back(), 1e-4f);
    EXPECT_FALSE(sledTouchesScenery);
    // Back towards it: the step that would touch again is refused.
    const Presses back = Press("hhhhh");
    EXPECT_NE(std::string::npos, back.err.find("Collision!\n"));
    EXPECT_NEAR(-0.3f, back.posZ.back(), 1e-4f);
}

// --ride: the sled keys push and turn a riding sled and print nothing; the
// ride's steps move the chase view and print the sled's centre once each
// time it comes to rest.

TEST_F(KeyboardTest, InRideModeSledKeysPushAndTurnQuietly) {
    LoadTerrainAndSled();
    StartRide();
    const struct {
        unsigned char key;
        float rot;     // after the key
        double speed;  // along the heading
    } cases[] = {
        {'y', 0.0f, 1.0}, {'y', 0.0f, 2.0}, {'h', 0.0f, 1.0},
        {'g', 1.0f, 1.0}, {'g', 2.0f, 1.0}, {'j', 1.0f, 1.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("key ") + static_cast<char>(c.key));
        bool handled = false;
        const std::string out = CaptureStdout([&] { handled = HandleKey(c.key); });
        EXPECT_TRUE(handled);
        EXPECT_EQ("", out);
        EXPECT_FLOAT_EQ(c.rot, rot);
        EXPECT_DOUBLE_EQ(c.speed, sledRide.Speed());
        EXPECT_FALSE(sledRide.AtRest());
        // The chase view follows the turns all the same.
        ExpectNear(sceneGraph->GetSledCenter(), NewVertex(posX, posY, posZ));
    }
}

TEST_F(KeyboardTest, InRideModeTheCentreIsPrintedOnceEachTimeTheSledComesToRest) {
    LoadTerrainAndSled();
    StartRide();
    for (int ride = 0; ride < 2; ++ride) {
        SCOPED_TRACE(ride);
        const float startZ = sceneGraph->GetSledCenter().z;
        CaptureStdout([] { HandleKey('y'); });
        // Ticks of two steps: silent while it slides, the chase view with it.
        std::string out;
        int ticks = 0;
        while (!sledRide.AtRest() && ticks < 600) {
            out = CaptureStdout([] { RunRideSteps(2); });
            ++ticks;
            ExpectNear(sceneGraph->GetSledCenter(), NewVertex(posX, posY, posZ));
            if (!sledRide.AtRest()) {
                ASSERT_EQ("", out) << "tick " << ticks;
            }
        }
        ASSERT_TRUE(sledRide.AtRest());
        // A push slides about a metre on the level against friction 0.05.
        EXPECT_LT(posZ, startZ - 0.9f);
        char expected[128];
        std::snprintf(expected, sizeof expected, "posX: %f\nposY: %f\nposZ: %f\n", posX, posY,
                      posZ);
        EXPECT_EQ(expected, out);
        // At rest, ticks (had the timer run on) print nothing more.
        EXPECT_EQ("", CaptureStdout([] { RunRideSteps(2); }));
    }
}

TEST_F(KeyboardTest, InRideModeWithoutASledTheSledKeysAreIgnored) {
    // As after a missing layout file: the graph is empty.
    rideMode = true;
    const std::string out = CaptureStdout([] {
        for (unsigned char key : std::string("ghjy")) {
            EXPECT_FALSE(HandleKey(key)) << key;
        }
    });
    EXPECT_EQ("", out);
    EXPECT_TRUE(sledRide.AtRest());
    EXPECT_EQ(0.0f, rot);
}

}  // namespace
