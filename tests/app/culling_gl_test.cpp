// Skipping the models outside the view must not change a single pixel: the
// default scene drawn from several poses with and without culling.
#include <GL/freeglut.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/fixture_scene.h"
#include "app/gl_state.h"
#include "scene/viewCulling.h"
#include "scenegen/scenegen.h"
#include "support/capture.h"

namespace {

constexpr int kWidth = 1024;
constexpr int kHeight = 768;

std::vector<unsigned char> Frame() {
    RenderChaseView();
    std::vector<unsigned char> pixels(static_cast<std::size_t>(kWidth) * kHeight * 3);
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, kWidth, kHeight, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

// Nodes that the frame just drawn could skip, and nodes it drew.
struct Culled {
    int outside = 0;
    int inside = 0;
};

Culled CountCulled() {
    GLfloat projection[16], modelview[16];
    glGetFloatv(GL_PROJECTION_MATRIX, projection);
    glGetFloatv(GL_MODELVIEW_MATRIX, modelview);
    const ClipMatrix clip = MakeClipMatrix(projection, modelview);
    Culled c;
    for (int i = 1; i < sceneGraph->numNodes; ++i) {
        SceneGraph::SceneGraphNode* node = sceneGraph->nodes[i];
        const bool out =
            BoxOutsideView(clip, node->transformation, node->aabbTree->GetBoundingVolume());
        (out ? c.outside : c.inside) += 1;
    }
    return c;
}

TEST(CullingGlTest, TheDefaultSceneLooksTheSameWithAndWithoutCulling) {
    glstate::StartDriver();
    ReSizeGLScene(kWidth, kHeight);
    fixture::TempDir dir;
    ASSERT_EQ(0, WriteScene(dir.path(), SceneOptions{}));
    {
        fixture::InDirectory in(dir.path());
        ASSERT_TRUE(in.ok());
        CaptureStdout([] { InitModels(); });
    }
    ASSERT_GT(sceneGraph->numNodes, 100);

    // Keys before each look: the start, down the hill, turned to each side,
    // looking back up the hill, and off to the left among the trees.
    const struct {
        const char* what;
        std::string keys;
    } poses[] = {
        {"the start", ""},
        {"down the hill", std::string(40, 'y')},
        {"turned left", std::string(45, 'g')},
        {"looking across", std::string(45, 'g')},
        {"looking up the hill", std::string(90, 'g')},
        {"among the trees", std::string(60, 'h') + std::string(30, 'j') + std::string(60, 'y')},
    };
    int outsideSeen = 0;
    int treesSeen = 0;
    for (const auto& pose : poses) {
        SCOPED_TRACE(pose.what);
        CaptureStdout([&] {
            for (unsigned char key : pose.keys) {
                HandleKey(key);
            }
        });
        cullHiddenModels = true;
        const std::vector<unsigned char> culled = Frame();
        const Culled counts = CountCulled();
        cullHiddenModels = false;
        const std::vector<unsigned char> whole = Frame();
        cullHiddenModels = true;

        EXPECT_GE(counts.inside, 2) << "the terrain and the sled are in view";
        outsideSeen += counts.outside;
        treesSeen += counts.inside - 2;
        std::size_t differing = 0;
        for (std::size_t i = 0; i < whole.size(); ++i) {
            differing += whole[i] != culled[i];
        }
        EXPECT_EQ(0u, differing);
    }
    // Otherwise the comparison above shows nothing.
    EXPECT_GT(outsideSeen, 100);
    EXPECT_GT(treesSeen, 10);
    glstate::ResetDriver();
}

}  // namespace
