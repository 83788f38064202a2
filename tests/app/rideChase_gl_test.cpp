// The ride's chase view in the real frame routine: after a drop off a step
// the eye stays above the snow under it, and glides down rather than jump.
#include <GL/freeglut.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "app/driver.h"
#include "app/fixture_scene.h"
#include "app/gl_state.h"
#include "math/Matrix.h"
#include "support/capture.h"

namespace {

// A plateau 5 m high from z = 12 down to its edge at z = -2, and the flat
// below it from there to z = -40; world (x, y, z) is written as (x, z, -y).
constexpr float kPlateau = 5.0f;
constexpr float kEdge = -2.0f;

std::vector<Triangle> StepTerrain() {
    const Vertex up = NewVertex(0.0f, 0.0f, -1.0f);
    auto quad = [&](float z0, float z1, float y, std::vector<Triangle>* out) {
        const Vertex a = NewVertex(-20.0f, z0, -y), b = NewVertex(20.0f, z0, -y),
                     c = NewVertex(20.0f, z1, -y), d = NewVertex(-20.0f, z1, -y);
        out->push_back(fixture::Tri(a, c, b, up));
        out->push_back(fixture::Tri(a, d, c, up));
    };
    std::vector<Triangle> t;
    quad(kEdge, 12.0f, kPlateau, &t);
    quad(-40.0f, kEdge, 0.0f, &t);
    return t;
}

// The eye of the modelview matrix RenderChaseView left: -R^T t.
Vertex EyeOfView() {
    GLfloat m[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, m);
    const float tx = m[12], ty = m[13], tz = m[14];
    return NewVertex(-(m[0] * tx + m[1] * ty + m[2] * tz), -(m[4] * tx + m[5] * ty + m[6] * tz),
                     -(m[8] * tx + m[9] * ty + m[10] * tz));
}

class RideChaseGlTest : public ::testing::Test {
  protected:
    void SetUp() override {
        glstate::StartDriver();
        ReSizeGLScene(1024, 768);
        fixture::WriteModel(dir_.File("terrain.mod"), StepTerrain());
        fixture::WriteModel(dir_.File("sled.mod"), fixture::Sled());
        CaptureStdout([&] {
            sceneGraph->AddTerrain(Load("terrain.mod"));
            float standUp[4][4];
            CreateRotateXMatrix(90.0f, standUp);
            sceneGraph->MoveTerrain(standUp);
            sceneGraph->AddSled(Load("sled.mod"));
        });
        rideMode = true;
        collideWithScenery = true;
        CheckSledAgainstScenery();
        snowsled::rideSession = snowsled::RideSession();
        CaptureStdout([] { snowsled::StartRideGame(); });
    }
    void TearDown() override {
        rideMode = false;
        collideWithScenery = false;
        sledTouchesScenery = false;
        sledRide = SledRide();
        snowsled::rideSession = snowsled::RideSession();
        glstate::ResetDriver();
        models_.clear();
    }
    Model* Load(const char* name) {
        models_.push_back(
            std::make_unique<Model>(dir_.File(name).c_str(), 0, 0, true, false, true));
        return models_.back().get();
    }

    fixture::TempDir dir_;
    std::vector<std::unique_ptr<Model>> models_;
};

TEST_F(RideChaseGlTest, AfterADropTheEyeStaysAboveTheSnowAndGlidesDown) {
    // Three pushes: off the edge at about 2.6 m/s, a 5 m fall, landing with
    // the eye still over the plateau behind, then on along the flat.
    CaptureStdout([] {
        HandleKey('y');
        HandleKey('y');
        HandleKey('y');
    });
    bool flew = false, landed = false, eyeBehindTheLanding = false;
    float lastEyeY = 0.0f, biggestDrop = 0.0f;
    int ticks = 0;
    CaptureStdout([&] {
        for (; ticks < 600 && !sledRide.AtRest(); ++ticks) {
            snowsled::AdvanceRide(2);
            RenderChaseView();
            const Vertex eye = EyeOfView();
            // The snow under the eye, from the terrain's own shape.
            const float ground = eye.z >= kEdge ? kPlateau : 0.0f;
            ASSERT_GE(eye.y, ground + snowsled::kChaseClearance - 1e-3) << "tick " << ticks;
            flew = flew || sledRide.State().airborne;
            if (flew && !sledRide.State().airborne && !landed) {
                landed = true;
                eyeBehindTheLanding = eye.z > kEdge;
            }
            if (landed) {
                biggestDrop = std::max(biggestDrop, lastEyeY - eye.y);
            }
            lastEyeY = eye.y;
        }
    });
    EXPECT_TRUE(flew);
    EXPECT_TRUE(landed);
    // The case that matters: landed, the sled is below the plateau while the
    // eye, 3 behind it, is still over it.
    EXPECT_TRUE(eyeBehindTheLanding);
    // Once past the edge the eye glides down 3 m to its place above the
    // sled: no more than 0.5 a frame.
    EXPECT_LT(biggestDrop, 0.5f);
    EXPECT_NEAR(sceneGraph->GetSledCenter().y + snowsled::kChaseEyeHeight, lastEyeY, 0.05f);
}

}  // namespace
