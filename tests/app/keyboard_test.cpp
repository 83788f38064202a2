#include <gtest/gtest.h>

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

}  // namespace
