#include <GL/gl.h>
#include <gtest/gtest.h>

#include <memory>

#include "math/Matrix.h"
#include "scene/sceneDraw.h"
#include "scene/sceneGraph.h"
#include "scene/scene_fixtures.h"
#include "support/capture.h"

using scenetest::BoxMesh;
using scenetest::LoadModel;

namespace {

constexpr int kWidth = 1024;
constexpr int kHeight = 768;

// Draws into the back buffer with x in [-10, 10] and y in [-7.5, 7.5]
// mapped onto the whole window, one pixel per 1/51.2 unit.
class SceneDraw : public ::testing::Test {
  protected:
    void SetUp() override {
        glViewport(0, 0, kWidth, kHeight);
        glDisable(GL_LIGHTING);
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_CULL_FACE);
        glDisable(GL_TEXTURE_2D);
        glDisable(GL_FOG);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(-10, 10, -7.5, 7.5, -50, 50);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

        red = TriangleList(1, 0, 0);
        green = TriangleList(0, 1, 0);
        blue = TriangleList(0, 0, 1);
    }

    void TearDown() override {
        glDeleteLists(red, 1);
        glDeleteLists(green, 1);
        glDeleteLists(blue, 1);
    }

    // One coloured triangle around the model origin, inside [-0.5, 0.5].
    static unsigned int TriangleList(float r, float g, float b) {
        const unsigned int id = glGenLists(1);
        glNewList(id, GL_COMPILE);
        glColor3f(r, g, b);
        glBegin(GL_TRIANGLES);
        glVertex3f(-0.5f, -0.5f, 0);
        glVertex3f(0.5f, -0.5f, 0);
        glVertex3f(0, 0.5f, 0);
        glEnd();
        glEndList();
        return id;
    }

    struct Rgb {
        unsigned char r, g, b;
        bool operator==(const Rgb& o) const { return r == o.r && g == o.g && b == o.b; }
    };

    // The colour drawn at world (x, y).
    static Rgb At(float x, float y) {
        glFinish();
        const int px = static_cast<int>((x + 10) / 20 * kWidth);
        const int py = static_cast<int>((y + 7.5f) / 15 * kHeight);
        unsigned char pixel[3] = {};
        glReadBuffer(GL_BACK);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(px, py, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, pixel);
        return Rgb{pixel[0], pixel[1], pixel[2]};
    }

    std::unique_ptr<Model> Mesh(unsigned int list) {
        return LoadModel(BoxMesh({-0.5f, -0.5f, -0.1f}, {0.5f, 0.5f, 0.1f}), list);
    }

    void Place(SceneGraph* graph, int slot, float x, float y) {
        float m[4][4];
        CreateTranslateMatrix(x, y, 0, m);
        graph->MoveModel(slot, m);
    }

    unsigned int red = 0, green = 0, blue = 0;
    const Rgb kBlack{0, 0, 0}, kRed{255, 0, 0}, kGreen{0, 255, 0}, kBlue{0, 0, 255};
};

}  // namespace

TEST_F(SceneDraw, AnEmptyGraphDrawsNothing) {
    SceneGraph graph;
    Draw(graph);
    EXPECT_EQ(kBlack, At(0, 0));
    EXPECT_EQ(kBlack, At(5, 0));
}

TEST_F(SceneDraw, ANodeIsDrawnUnderItsTransformation) {
    auto model = Mesh(red);
    SceneGraph graph;
    graph.nodes[1] = graph.CreateGraphNode(model.get());
    graph.numNodes = 2;
    Place(&graph, 1, 5, 0);
    glTranslatef(0, 2, 0);  // the view the caller set stays in force
    Draw(graph);
    EXPECT_EQ(kRed, At(5, 2));
    EXPECT_EQ(kBlack, At(0, 2));
    EXPECT_EQ(kBlack, At(5, 0));

    EXPECT_EQ(kRed, At(5, 2.3f));

    // A turn is handed over the right way round as well: a quarter turn
    // about z points the triangle's apex along -x and its base along +x.
    glClear(GL_COLOR_BUFFER_BIT);
    float turn[4][4];
    CreateRotateZMatrix(90, turn);
    graph.MoveModel(1, turn);
    Draw(graph);
    EXPECT_EQ(kBlack, At(5, 2.3f));
    EXPECT_EQ(kRed, At(5.4f, 2.3f));
    EXPECT_EQ(kBlack, At(4.6f, 2.3f));

    // Drawing leaves the modelview matrix as it found it.
    float modelview[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, modelview);
    EXPECT_FLOAT_EQ(2.0f, modelview[13]);
    EXPECT_FLOAT_EQ(0.0f, modelview[12]);
}

TEST_F(SceneDraw, SlotZeroIsNeverDrawnAndTheTableEndsAtNumNodes) {
    auto poseModel = Mesh(red);
    auto sledModel = Mesh(green);
    auto terrainModel = Mesh(blue);
    SceneGraph graph;
    graph.nodes[0] = graph.CreateGraphNode(poseModel.get());
    graph.nodes[1] = graph.CreateGraphNode(sledModel.get());
    graph.nodes[2] = graph.CreateGraphNode(terrainModel.get());
    graph.nodes[3] = graph.CreateGraphNode(poseModel.get());
    graph.numNodes = 3;  // slot 3 lies beyond the table's end
    Place(&graph, 0, -5, 0);
    Place(&graph, 1, 0, 3);
    Place(&graph, 2, 0, -3);
    Place(&graph, 3, 5, 0);
    Draw(graph);
    EXPECT_EQ(kBlack, At(-5, 0));
    EXPECT_EQ(kGreen, At(0, 3));
    EXPECT_EQ(kBlue, At(0, -3));
    EXPECT_EQ(kBlack, At(5, 0));
}
