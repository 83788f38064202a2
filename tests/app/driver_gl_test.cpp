/*
 * Checks the driver by reading its results back from OpenGL: fixed state, lighting, projection,
 * camera matrices, pixels, and whether a key leads to a redraw. The fixture starts the driver and
 * sets a 1024 by 768 view before each of its tests, then resets the driver. The tests work on the
 * driver's globals, such as sceneGraph, navCam, posCam and rot, so a test that changes them relies
 * on that restart. The two camera tests at the end build their own cameras and use only the OpenGL
 * matrix stack.
 */
#include <GL/freeglut.h>
#include <GL/glu.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "app/gl_state.h"
#include "math/Matrix.h"
#include "support/expect.h"

namespace {

constexpr int kWidth = 1024;
constexpr int kHeight = 768;

class DriverGlTest : public ::testing::Test {
  protected:
    void SetUp() override {
        glstate::StartDriver();
        ReSizeGLScene(kWidth, kHeight);
    }
    void TearDown() override {
        glstate::ResetDriver();
        // An empty callback takes the place of the counting one that a test may have installed.
        // GLUT does not accept a null display callback, so it cannot simply be removed.
        glutDisplayFunc([] {});
    }
};

// Compares the first n values within a few units in the last place, so values that went through
// float conversion in OpenGL still match.
void ExpectFloats(const float* expected, const float* actual, int n, const char* what) {
    for (int i = 0; i < n; ++i) {
        EXPECT_FLOAT_EQ(expected[i], actual[i]) << what << "[" << i << "]";
    }
}

TEST_F(DriverGlTest, FixedStateAfterInitGL) {
    EXPECT_NE(nullptr, sceneGraph);
    EXPECT_EQ(0, sceneGraph->numNodes);

    float clear[4];
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
    const float expectedClear[4] = {0.15f, 0.55f, 0.75f, 0.5f};
    ExpectFloats(expectedClear, clear, 4, "clear colour");

    float depthClear = 0.0f;
    glGetFloatv(GL_DEPTH_CLEAR_VALUE, &depthClear);
    EXPECT_EQ(1.0f, depthClear);

    const struct {
        GLenum name;
        GLint value;
    } integers[] = {
        {GL_SHADE_MODEL, GL_SMOOTH},
        {GL_DEPTH_FUNC, GL_LEQUAL},
        {GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST},
        {GL_LIGHT_MODEL_TWO_SIDE, 1},
    };
    for (const auto& c : integers) {
        // None of the expected values is -1, so a query that writes nothing fails the comparison.
        GLint value = -1;
        glGetIntegerv(c.name, &value);
        EXPECT_EQ(c.value, value) << "0x" << std::hex << c.name;
    }

    const struct {
        GLenum cap;
        bool on;
    } caps[] = {
        {GL_DEPTH_TEST, true},  {GL_LIGHTING, true}, {GL_LIGHT0, true},  {GL_COLOR_MATERIAL, false},
        {GL_TEXTURE_2D, false}, {GL_FOG, false},     {GL_LIGHT1, false},
    };
    for (const auto& c : caps) {
        EXPECT_EQ(c.on, glIsEnabled(c.cap) == GL_TRUE) << "0x" << std::hex << c.cap;
    }
}

TEST_F(DriverGlTest, LightingValues) {
    // n is how many floats the query writes: shininess is a single number, so only its first value
    // is compared. OpenGL returns the light position in eye coordinates, and its fourth component
    // of 0 makes the light directional, with (0, 10, 0) as the direction towards it.
    const struct {
        const char* name;
        float expected[4];
        int n;
        void (*read)(float*);
    } cases[] = {
        {"material specular",
         {1, 1, 1, 1},
         4,
         [](float* v) { glGetMaterialfv(GL_FRONT, GL_SPECULAR, v); }},
        {"material shininess",
         {50, 0, 0, 0},
         1,
         [](float* v) { glGetMaterialfv(GL_FRONT, GL_SHININESS, v); }},
        {"material diffuse keeps its default",
         {0.8f, 0.8f, 0.8f, 1},
         4,
         [](float* v) { glGetMaterialfv(GL_FRONT, GL_DIFFUSE, v); }},
        {"material ambient keeps its default",
         {0.2f, 0.2f, 0.2f, 1},
         4,
         [](float* v) { glGetMaterialfv(GL_FRONT, GL_AMBIENT, v); }},
        {"directional light from above the viewer",
         {0, 10, 0, 0},
         4,
         [](float* v) { glGetLightfv(GL_LIGHT0, GL_POSITION, v); }},
        {"light diffuse",
         {1, 1, 1, 1},
         4,
         [](float* v) { glGetLightfv(GL_LIGHT0, GL_DIFFUSE, v); }},
        {"light specular",
         {1, 1, 1, 1},
         4,
         [](float* v) { glGetLightfv(GL_LIGHT0, GL_SPECULAR, v); }},
        {"model ambient",
         {1, 1, 1, 1},
         4,
         [](float* v) { glGetFloatv(GL_LIGHT_MODEL_AMBIENT, v); }},
    };
    for (const auto& c : cases) {
        float value[4] = {-1, -1, -1, -1};
        c.read(value);
        ExpectFloats(c.expected, value, c.n, c.name);
    }
}

TEST_F(DriverGlTest, EmptySceneShowsOnlyTheClearColour) {
    RenderChaseView();
    // Opposite corners, the centre and a point near another edge: something drawn over part of the
    // window, or a viewport that is too small, has several places to show.
    const int points[][2] = {
        {0, 0}, {kWidth / 2, kHeight / 2}, {kWidth - 1, kHeight - 1}, {10, kHeight - 5}};
    for (const auto& p : points) {
        const glstate::Rgb c = glstate::FramePixel(p[0], p[1]);
        // The clear colour scaled to bytes: 0.15 * 255 = 38.25, 0.55 * 255 = 140.25 and 0.75 * 255
        // = 191.25. The tolerance of 1 allows for either rounding.
        EXPECT_NEAR(38, c.r, 1) << p[0] << "," << p[1];
        EXPECT_NEAR(140, c.g, 1) << p[0] << "," << p[1];
        EXPECT_NEAR(191, c.b, 1) << p[0] << "," << p[1];
    }
}

TEST_F(DriverGlTest, ReshapeSetsViewportAndProjection) {
    const struct {
        int width, height;
        int viewportHeight;
        double aspect;
    } cases[] = {
        {1024, 768, 768, 1024.0 / 768.0},
        {640, 0, 1, 640.0},  // height 0 is taken as 1
        {300, 900, 900, 1.0 / 3.0},
    };
    // The cotangent of half the 45 degree field of view, about 2.414. It is the vertical scale of
    // the projection; dividing it by the aspect gives the horizontal one, about 1.811 for 1024 by
    // 768.
    const double f = 1.0 / std::tan(22.5 * 3.14159265358979323846 / 180.0);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        glMatrixMode(GL_PROJECTION);  // the reshape must leave the modelview current
        ReSizeGLScene(c.width, c.height);

        GLint viewport[4];
        glGetIntegerv(GL_VIEWPORT, viewport);
        EXPECT_EQ(0, viewport[0]);
        EXPECT_EQ(0, viewport[1]);
        EXPECT_EQ(c.width, viewport[2]);
        EXPECT_EQ(c.viewportHeight, viewport[3]);

        float p[16];
        glGetFloatv(GL_PROJECTION_MATRIX, p);
        // The tolerance is relative because this value ranges from about 0.0038 at aspect 640 to
        // about 7.24 at aspect 1/3.
        EXPECT_NEAR(f / c.aspect, p[0], 1e-4 * f / c.aspect);
        EXPECT_NEAR(f, p[5], 1e-5);
        // Depth terms for a near plane at 0.1 and a far plane at 1000: (far + near) / (near - far)
        // is about -1.0002, and 2 * far * near / (near - far), checked below, is about -0.2.
        EXPECT_NEAR((1000.0 + 0.1) / (0.1 - 1000.0), p[10], 1e-5);
        EXPECT_NEAR(-1.0, p[11], 1e-6);
        EXPECT_NEAR(2.0 * 1000.0 * 0.1 / (0.1 - 1000.0), p[14], 1e-5);

        GLint mode = 0;
        glGetIntegerv(GL_MATRIX_MODE, &mode);
        EXPECT_EQ(GL_MODELVIEW, mode);
        float m[16];
        glGetFloatv(GL_MODELVIEW_MATRIX, m);
        for (int i = 0; i < 16; ++i) {
            // In a flat 4 by 4 array the diagonal sits at 0, 5, 10 and 15, the multiples of 5, so
            // this expects the identity.
            EXPECT_EQ(i % 5 == 0 ? 1.0f : 0.0f, m[i]) << i;
        }
    }
    ReSizeGLScene(kWidth, kHeight);
}

TEST_F(DriverGlTest, EveryReshapeMakesFreshCameras) {
    ASSERT_NE(nullptr, navCam);
    ASSERT_NE(nullptr, posCam);
    // Both cameras are moved off their start values first, so a reshape that kept the old ones
    // would show in the checks below.
    navCam->rotateY(30.0f);
    navCam->rotateX(-10.0f);
    navCam->moveForwards(-2.0f);
    posCam->setFov(80.0f);

    ReSizeGLScene(800, 600);
    // The globals are read again after the reshape, since pointers saved from before it might
    // refer to the replaced cameras.
    ASSERT_NE(nullptr, navCam);
    EXPECT_EQ(0.0f, navCam->position.x);
    EXPECT_EQ(5.5f, navCam->position.y);
    EXPECT_EQ(2.0f, navCam->position.z);
    EXPECT_EQ(0.0f, navCam->angleX);
    EXPECT_EQ(0.0f, navCam->angleY);
    EXPECT_EQ(0.0f, navCam->angleZ);
    ExpectEq(NewVertex(0.0f, 0.0f, -1.0f),
             NewVertex(navCam->viewDir.x, navCam->viewDir.y, navCam->viewDir.z));
    ASSERT_NE(nullptr, posCam);
    ExpectEq(NewVertex(0.0f, 5.5f, 2.0f), posCam->getPosition());
    ExpectEq(NewVertex(0.0f, 0.0f, -1.0f), posCam->getViewDir());
    EXPECT_EQ(45.0f, posCam->getFov());
    ReSizeGLScene(kWidth, kHeight);
}

// The eye of the current modelview matrix, and the direction it looks in.
void ReadView(Vertex* eye, Vertex* forward) {
    float m[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, m);
    // Column-major: rotation rows are (m0 m4 m8), (m1 m5 m9), (m2 m6 m10).
    const float t[3] = {m[12], m[13], m[14]};
    // A view matrix holds a rotation R and a translation t = -R * eye, so the eye is minus the
    // transpose of R times t. This needs R to be free of scaling. With R the identity and t = (0,
    // -5.5, -2), the eye is (0, 5.5, 2). The camera looks down its own negative z axis, so forward
    // is the third row of R negated.
    eye->x = -(m[0] * t[0] + m[1] * t[1] + m[2] * t[2]);
    eye->y = -(m[4] * t[0] + m[5] * t[1] + m[6] * t[2]);
    eye->z = -(m[8] * t[0] + m[9] * t[1] + m[10] * t[2]);
    *forward = NewVertex(-m[2], -m[6], -m[10]);
}

TEST_F(DriverGlTest, ChaseViewOrbitsTheTarget) {
    const float d = 1.0f / std::sqrt(13.0f);  // the eye is 3 out and 2 up
    // The eye offset is (3 sin rot, 2, 3 cos rot) with rot in degrees, so 90 gives (3, 2, 0).
    // Forward is that offset negated and divided by its length, the square root of 13. The case of
    // 360 must match that of 0.
    const struct {
        float rot;
        Vertex eyeOffset;
        Vertex forward;
    } cases[] = {
        {0.0f, {0.0f, 2.0f, 3.0f}, {0.0f, -2 * d, -3 * d}},
        {90.0f, {3.0f, 2.0f, 0.0f}, {-3 * d, -2 * d, 0.0f}},
        {180.0f, {0.0f, 2.0f, -3.0f}, {0.0f, -2 * d, 3 * d}},
        {-90.0f, {-3.0f, 2.0f, 0.0f}, {3 * d, -2 * d, 0.0f}},
        {360.0f, {0.0f, 2.0f, 3.0f}, {0.0f, -2 * d, -3 * d}},
    };
    // A target away from the origin, with three different coordinates, reveals an eye that ignores
    // the target or swaps its axes.
    posX = 4.0f;
    posY = -1.5f;
    posZ = 10.0f;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rot);
        rot = c.rot;
        DrawGLScene();
        Vertex eye, forward;
        // This relies on DrawGLScene leaving the camera's matrix as the current modelview.
        ReadView(&eye, &forward);
        ExpectNear(AddVertices(NewVertex(posX, posY, posZ), c.eyeOffset), eye, 1e-4f);
        ExpectNear(c.forward, forward, 1e-5f);
    }
}

TEST_F(DriverGlTest, CleanUpReleasesTheCameraAndIndexArrays) {
    tree1Objects = new int[3]{3, 4, 5};
    // Even an array of length 0 is a non-null pointer that has to be released, so both pointers
    // must change for the checks to pass.
    tree2Objects = new int[0];
    CleanUp();
    EXPECT_EQ(nullptr, navCam);
    EXPECT_EQ(nullptr, tree1Objects);
    EXPECT_EQ(nullptr, tree2Objects);
    EXPECT_NE(nullptr, sceneGraph);  // lives until the process ends
    EXPECT_NE(nullptr, posCam);
}

// A GLUT display callback is a plain function pointer and cannot carry captured state, so the
// counter lives outside the test.
int displayCalls = 0;

// Whether a key makes GLUT draw a frame at its next event pass.
bool KeyPostsRedisplay(unsigned char key) {
    glutMainLoopEvent();  // anything pending from before
    // Cleared after the first event pass, so that a redraw left over from earlier is not credited
    // to this key.
    displayCalls = 0;
    KeyDown(key, 17, 23);
    glutMainLoopEvent();
    return displayCalls > 0;
}

TEST_F(DriverGlTest, HandledKeysPostARedisplay) {
    glutDisplayFunc([] { ++displayCalls; });
    // The empty scene: camera keys act, sled keys find no sled.
    for (unsigned char key : std::string("adolwseq")) {
        EXPECT_TRUE(KeyPostsRedisplay(key)) << key;
    }
    // Case matters: 'a' above posts a redraw, while 'A' here must not.
    for (unsigned char key : std::string("ghjyAGxz1 ")) {
        EXPECT_FALSE(KeyPostsRedisplay(key)) << key;
    }
}

TEST(CameraRenderGlTest, NavCamLooksFromItsPositionAlongItsViewDirection) {
    NavCam cam;
    cam.move(create3dVector(1.0f, 2.0f, 3.0f));
    cam.rotateY(30.0f);
    cam.rotateX(-20.0f);
    cam.getViewDir();
    glMatrixMode(GL_MODELVIEW);
    // Starting from the identity, the matrix read back holds only the camera's own view.
    glLoadIdentity();
    cam.render();
    Vertex eye, forward;
    ReadView(&eye, &forward);
    ExpectNear(NewVertex(1.0f, 2.0f, 3.0f), eye, 1e-5f);
    ExpectNear(NewVertex(cam.viewDir.x, cam.viewDir.y, cam.viewDir.z), forward, 1e-5f);
    glLoadIdentity();
}

TEST(CameraRenderGlTest, PosCamLooksAlongItsViewDirection) {
    glMatrixMode(GL_MODELVIEW);
    PosCam cam(NewVertex(0.0f, 5.5f, 2.0f), NewVertex(0.0f, 0.0f, -1.0f), 45.0f);
    glLoadIdentity();
    cam.render();
    // Kept as the baseline for the second render, which must give the same matrix after the
    // direction is doubled and the field of view changed.
    float first[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, first);
    // The start pose: a pure translation looking from (0, 5.5, 2) to (0, 5.5, 1).
    const float expected[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, -5.5f, -2.0f, 1};
    ExpectFloats(expected, first, 16, "start view");

    // Only the direction of viewDir matters, and the field of view not at all.
    cam.setViewDir(NewVertex(0.0f, 0.0f, -2.0f));
    cam.setFov(10.0f);
    glLoadIdentity();
    cam.render();
    float second[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, second);
    ExpectFloats(first, second, 16, "doubled view direction");

    cam.setPosition(NewVertex(-2.0f, 1.0f, 4.0f));
    cam.setViewDir(NewVertex(1.0f, -1.0f, 0.0f));
    // Without a fresh identity, the earlier view could be combined with this one.
    glLoadIdentity();
    cam.render();
    Vertex eye, forward;
    ReadView(&eye, &forward);
    ExpectNear(NewVertex(-2.0f, 1.0f, 4.0f), eye, 1e-5f);
    // The direction (1, -1, 0) has length 1.41421, so each nonzero part becomes 0.70710678 in size
    // once normalised.
    ExpectNear(NewVertex(0.70710678f, -0.70710678f, 0.0f), forward, 1e-5f);
    glLoadIdentity();
}

}  // namespace
