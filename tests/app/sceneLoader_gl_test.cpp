/*
 * These tests write a small scene into a temporary directory, run the loader there and inspect the
 * scene graph, the GL display lists, the printed text and the drawn picture. WriteScene supplies
 * the model files and the layout, Load runs InitModels with that directory as the working one, and
 * the checks then read globals such as sceneGraph, tree1Objects and terrainModel. Files must be
 * written before Load, and the driver is started before each test and reset after it, since those
 * globals outlive a test. Two later helpers read positions out of node matrices and count a list's
 * triangles through GL feedback.
 */
#include <GL/freeglut.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "app/fixture_scene.h"
#include "app/gl_state.h"
#include "support/capture.h"
#include "support/expect.h"

namespace {

using Height = std::function<float(float, float)>;

// A scene directory: a square terrain over [-10, 10] with the given plane
// surface, the box sled, two tree models and a layout file.
class SceneLoaderGlTest : public ::testing::Test {
  protected:
    void SetUp() override {
        glstate::StartDriver();
        // The picture size fixes where the centre pixel (512, 384) lies, which two tests read
        // back.
        ReSizeGLScene(1024, 768);
    }
    void TearDown() override { glstate::ResetDriver(); }

    // Pass the ground height as a function of x and z. Layout text is written as given, so a test
    // can leave it broken or name a model that does not exist.
    void WriteScene(const Height& height, const std::string& layout) {
        fixture::WriteModel(dir_.File("terrain.mod"), fixture::PlaneTerrain(10.0f, height));
        // The loader takes the sled from the file of this name.
        fixture::WriteModel(dir_.File("dolphin.mod"), fixture::Sled());
        fixture::WriteModel(dir_.File("pine.mod"), fixture::Tree());
        fixture::WriteModel(dir_.File("fir.mod"), fixture::Tree());
        fixture::WriteText(dir_.File("map_layout.map"), layout);
    }

    // Runs the loader in the scene directory and returns what it printed.
    std::string Load() {
        // Must stay alive until the loader has returned, because the loader opens its files by
        // bare name.
        fixture::InDirectory in(dir_.path());
        EXPECT_TRUE(in.ok());
        return CaptureStdout([] { InitModels(); });
    }

    fixture::TempDir dir_;
};

// The translation is the fourth column, m[row][3], so this gives the place where the node puts its
// model's origin.
Vertex Origin(int slot) {
    float(*m)[4] = sceneGraph->nodes[slot]->transformation;
    return NewVertex(m[0][3], m[1][3], m[2][3]);
}

TEST_F(SceneLoaderGlTest, AssemblesTerrainSledAndSceneryInOrder) {
    // A layout is two words that are passed over, then for each of the two scenery kinds a model
    // file, a count and that many x z pairs.
    WriteScene([](float, float) { return 1.25f; },
               "snow map\npine.mod 3\n1 2\n-3 4\n5 -6\nfir.mod 2\n7 8\n-9 -1\n");
    const std::string out = Load();
    EXPECT_EQ("Adding terrain\nadding sled and dummy sled\n", out);

    // Three nodes come before the scenery, so 3 pines and 2 firs make 8, and the first pine takes
    // slot 3.
    ASSERT_EQ(8, sceneGraph->numNodes);
    // Each row gives the array, the index in it, the slot expected there and the x and z from the
    // layout.
    const struct {
        int* slots;
        int index;
        int slot;
        float x, z;
    } instances[] = {
        {tree1Objects, 0, 3, 1, 2}, {tree1Objects, 1, 4, -3, 4},  {tree1Objects, 2, 5, 5, -6},
        {tree2Objects, 0, 6, 7, 8}, {tree2Objects, 1, 7, -9, -1},
    };
    for (const auto& c : instances) {
        SCOPED_TRACE(c.slot);
        EXPECT_EQ(c.slot, c.slots[c.index]);
        // Scenery is translated only, its origin 0.75 above the ground.
        ExpectNear(NewVertex(c.x, 2.0f, c.z), Origin(c.slot));
        float(*m)[4] = sceneGraph->nodes[c.slot]->transformation;
        EXPECT_EQ(1.0f, m[0][0]);
        EXPECT_EQ(1.0f, m[1][1]);
        EXPECT_EQ(1.0f, m[2][2]);
        EXPECT_EQ(0.0f, m[0][2]);
    }
    EXPECT_EQ(tree1Model, sceneGraph->nodes[3]->displayListIndex);
    EXPECT_EQ(tree2Model, sceneGraph->nodes[7]->displayListIndex);
    EXPECT_EQ(terrainModel, sceneGraph->nodes[2]->displayListIndex);
    EXPECT_EQ(sledModel, sceneGraph->nodes[1]->displayListIndex);

    // The four kinds of model each need a compiled list of their own; id 0 is never a valid list
    // in GL.
    const unsigned int lists[] = {terrainModel, sledModel, tree1Model, tree2Model};
    for (unsigned int id : lists) {
        EXPECT_NE(0u, id);
        EXPECT_TRUE(glIsList(id)) << id;
    }
    EXPECT_NE(tree1Model, tree2Model);

    // The chase view looks at the sled's centre: the 0.4 high box on y = 1.25.
    ExpectNear(NewVertex(0.0f, 1.45f, 0.0f), NewVertex(posX, posY, posZ));

    // The sled is drawn in the middle of the picture.
    RenderChaseView();
    const glstate::Rgb middle = glstate::FramePixel(512, 384);
    // 38, 140, 191 is the background colour, the one an empty scene shows at this pixel. Anything
    // else means that something was drawn there.
    EXPECT_FALSE(middle.r == 38 && middle.g == 140 && middle.b == 191);
}

TEST_F(SceneLoaderGlTest, SceneryStandsOnTheGroundAtAnyHeight) {
    // At (4, -5) the ground is 3 + 0.8 + 0.5 = 4.3, so that tree's origin is expected at 5.05. The
    // slope in both directions exposes a swap or a wrong sign of x and z.
    const Height slope = [](float x, float z) { return 3.0f + 0.2f * x - 0.1f * z; };
    // The whole layout stands on one line here, as line breaks separate words just as spaces do.
    WriteScene(slope, "a b pine.mod 2 4 -5 -8 9 fir.mod 1 0.5 0.25");
    Load();
    const struct {
        int slot;
        float x, z;
    } cases[] = {{3, 4, -5}, {4, -8, 9}, {5, 0.5f, 0.25f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.slot);
        ExpectNear(NewVertex(c.x, slope(c.x, c.z) + 0.75f, c.z), Origin(c.slot), 1e-4f);
    }
}

TEST_F(SceneLoaderGlTest, CountOfZeroStillGetsAListButNeverOpensTheModel) {
    // No absent.mod is ever written, so an attempt to open it would put its name into the output.
    WriteScene([](float, float) { return 0.0f; }, "a b absent.mod 0 fir.mod 1 1 1");
    const std::string out = Load();
    EXPECT_EQ(std::string::npos, out.find("absent.mod")) << out;
    EXPECT_NE(0u, tree1Model);
    EXPECT_NE(tree1Model, tree2Model);
    ASSERT_NE(nullptr, tree1Objects);
    // Three base nodes and one fir: the empty kind takes up no slot, and the fir gets slot 3.
    ASSERT_EQ(4, sceneGraph->numNodes);
    EXPECT_EQ(3, tree2Objects[0]);
}

TEST_F(SceneLoaderGlTest, MissingLayoutLoadsNothing) {
    WriteScene([](float, float) { return 1.0f; }, "");
    // Only the layout is missing. The terrain and sled files are in place, yet they must not be
    // loaded either.
    std::remove(dir_.File("map_layout.map").c_str());
    const std::string out = Load();
    EXPECT_EQ("Could not read layout map\n", out);
    EXPECT_EQ(0, sceneGraph->numNodes);
    EXPECT_EQ(0u, terrainModel);
    EXPECT_EQ(0u, sledModel);
    EXPECT_EQ(0u, tree1Model);
    EXPECT_EQ(0u, tree2Model);
    EXPECT_EQ(nullptr, tree1Objects);
    EXPECT_EQ(nullptr, tree2Objects);
    ExpectEq(NewVertex(0.0f, 0.0f, 0.0f), NewVertex(posX, posY, posZ));

    RenderChaseView();
    const glstate::Rgb c = glstate::FramePixel(512, 384);
    // The background colour, with a step of 1 allowed for rounding when the colour is stored in 8
    // bits.
    EXPECT_NEAR(38, c.r, 1);
    EXPECT_NEAR(140, c.g, 1);
    EXPECT_NEAR(191, c.b, 1);
}

TEST_F(SceneLoaderGlTest, MalformedLayoutKeepsWhatWasReadBeforeTheFault) {
    // The second fir has x = 4 and then the text ends, so its z is missing. Both pines and the
    // first fir are complete.
    WriteScene([](float, float) { return 0.5f; }, "a b pine.mod 2 1 1 2 2 fir.mod 2 3 3 4");
    const std::string out = Load();
    EXPECT_NE(std::string::npos,
              out.find("Error: map_layout.map: scenery kind 2: instance 2 of 2: z missing or "
                       "unreadable\n"))
        << out;
    // 3 base nodes, 2 pines and 1 fir; the incomplete instance adds no node.
    ASSERT_EQ(6, sceneGraph->numNodes);
    EXPECT_EQ(3, tree1Objects[0]);
    EXPECT_EQ(4, tree1Objects[1]);
    EXPECT_EQ(5, tree2Objects[0]);
    ExpectNear(NewVertex(3.0f, 1.25f, 3.0f), Origin(5));
}

TEST_F(SceneLoaderGlTest, InstanceOffTheTerrainIsReportedAndStandsAboveWorldZero) {
    // The terrain reaches only to x = 10, so x = 30 has no ground below it.
    WriteScene([](float, float) { return 2.0f; }, "a b pine.mod 2 30 0 1 1 fir.mod 0");
    const std::string out = Load();
    EXPECT_NE(std::string::npos, out.find("Error: map_layout.map: scenery kind 1, instance 1 at "
                                          "(30.000000, 0.000000) is not over the terrain"))
        << out;
    // Without ground the height counts as 0, giving y = 0.75, while the next tree stands normally
    // at 2 + 0.75. One bad position does not stop the loading.
    ExpectNear(NewVertex(30.0f, 0.75f, 0.0f), Origin(3));
    ExpectNear(NewVertex(1.0f, 2.75f, 1.0f), Origin(4));
}

TEST_F(SceneLoaderGlTest, InstancesBeyondAFullSceneAreLeftOut) {
    // With the 3 base nodes, 197 pines would need 200 places, one more than the scene holds.
    std::string layout = "a b pine.mod 197";
    for (int i = 0; i < 197; ++i) {
        layout += " 0.5 0.5";
    }
    layout += " fir.mod 1 1 1";
    WriteScene([](float, float) { return 0.0f; }, layout);
    const std::string out = Load();

    // The slots in use are 0 to 198. Pine index 195 gets slot 3 + 195 = 198, the last one.
    EXPECT_EQ(199, sceneGraph->numNodes);
    EXPECT_EQ(198, tree1Objects[195]);
    // An instance that is left out still has an entry, 199, the first slot past the used ones. Its
    // node is null, so such an entry must not be followed.
    EXPECT_EQ(199, tree1Objects[196]);
    EXPECT_EQ(199, tree2Objects[0]);
    EXPECT_EQ(nullptr, sceneGraph->nodes[199]);
    EXPECT_NE(std::string::npos, out.find("Error: No more space for new models\n"));
    EXPECT_NE(std::string::npos, out.find("Error: map_layout.map: scenery kind 1, instance 197 "
                                          "(pine.mod) left out: the scene is full\n"))
        << out;
    EXPECT_NE(std::string::npos, out.find("Error: map_layout.map: scenery kind 2, instance 1 "
                                          "(fir.mod) left out: the scene is full\n"));
    // After a failed add the loader must not go on to work with the empty slot, which would print
    // this text.
    EXPECT_EQ(std::string::npos, out.find("No model in slot"));
}

// Counts the triangles a display list sends through the pipeline.
int TrianglesInList(unsigned int list, float scale = 1.0f) {
    // A triangle takes 11 floats in GL_3D feedback, so 65536 are ample for the 288 used here. On
    // overflow glRenderMode returns a negative count and the result would be 0.
    std::vector<float> feedback(1 << 16);
    glFeedbackBuffer(static_cast<int>(feedback.size()), GL_3D, feedback.data());
    // GL requires the feedback buffer to be set before this mode is entered.
    glRenderMode(GL_FEEDBACK);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    // With both matrices at identity the view volume runs from -1 to 1 on each axis. Geometry
    // outside it is clipped and would be missed or change its corner count, hence the scale
    // parameter.
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glScalef(scale, scale, scale);
    glCallList(list);
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    // Leaving feedback mode returns how many floats were written.
    const int used = glRenderMode(GL_RENDER);
    int triangles = 0;
    for (int i = 0; i < used;) {
        // A polygon record is the token, the corner count and x, y, z for each corner. A triangle
        // thus advances i by 2 + 3 * 3 = 11.
        if (feedback[i] == GL_POLYGON_TOKEN) {
            const int corners = static_cast<int>(feedback[i + 1]);
            triangles += corners == 3 ? 1 : 0;
            i += 2 + corners * 3;
        } else {
            ++i;
        }
    }
    return triangles;
}

TEST_F(SceneLoaderGlTest, DisplayListHoldsEveryTriangleAndIsReplacedOnRecompile) {
    // Small enough to stay inside the unit view volume.
    fixture::WriteModel(dir_.File("one.mod"),
                        {fixture::Tri(NewVertex(0, 0, 0), NewVertex(0.5f, 0, 0),
                                      NewVertex(0, 0.5f, 0), NewVertex(0, 0, 1))});
    fixture::WriteModel(dir_.File("box.mod"),
                        fixture::Box(NewVertex(-0.3f, -0.3f, -0.3f), NewVertex(0.3f, 0.3f, 0.3f)));
    const unsigned int list = glGenLists(1);
    CreateModelDisplayList(list, dir_.File("box.mod").c_str(), 0);
    // Culled faces never reach the feedback buffer, and about half of a closed box faces away from
    // the viewer.
    glDisable(GL_CULL_FACE);
    EXPECT_EQ(12, TrianglesInList(list));
    CreateModelDisplayList(list, dir_.File("one.mod").c_str(), 0);
    // Compiling into the same id discards the old contents; had they been kept, the count would be
    // 13.
    EXPECT_EQ(1, TrianglesInList(list));
    glDeleteLists(list, 1);
}

TEST_F(SceneLoaderGlTest, EachModelFileIsReadOnce) {
    // No missing.mod is written, so that kind fails to open, and it has two instances that could
    // each have tried.
    WriteScene([](float, float) { return 0.0f; },
               "a b missing.mod 2 1 1 2 2 fir.mod 3 -1 -1 -2 -2 -3 -3");
    // A file that breaks off: its error line shows once, however many
    // instances use it.
    fixture::WriteText(dir_.File("fir.mod"), "12\n0 0 1 0 0 0 0 0 1 1 0 0 0 0 1 0 1 0\n");
    const std::string out = Load();
    const auto count = [&](const std::string& what) {
        int n = 0;
        for (size_t at = out.find(what); at != std::string::npos; at = out.find(what, at + 1)) {
            ++n;
        }
        return n;
    };
    EXPECT_EQ(1, count("Cannot open the model: missing.mod")) << out;
    // The text promises 12 triangles but holds 18 numbers, enough for one.
    EXPECT_EQ(1, count("Error: model file fir.mod ends after 1 of its 12 triangles")) << out;
    // 3 base nodes, 2 instances of the missing model and 3 firs. A model without triangles still
    // gets its nodes, so the firs hold slots 5 to 7.
    ASSERT_EQ(8, sceneGraph->numNodes);
    // One Model serves every instance of a kind: their trees share its array.
    EXPECT_EQ(sceneGraph->nodes[5]->aabbTree->GetTriangles(),
              sceneGraph->nodes[7]->aabbTree->GetTriangles());
    EXPECT_EQ(1, TrianglesInList(tree2Model));
    EXPECT_EQ(0, TrianglesInList(tree1Model));
}

TEST_F(SceneLoaderGlTest, TheTiledTerrainListHoldsEveryTriangle) {
    // A 20 x 20 terrain of 12 x 12 cells, lying in the model's x-y plane.
    std::vector<Triangle> terrain;
    const Vertex up = NewVertex(0, 0, -1);
    for (int j = 0; j < 12; ++j) {
        for (int i = 0; i < 12; ++i) {
            // The right edge of a cell is computed by the same formula as the left edge of the
            // next, so neighbours share exactly equal corners.
            const float x0 = -10 + i * 20.0f / 12, x1 = -10 + (i + 1) * 20.0f / 12;
            const float y0 = -10 + j * 20.0f / 12, y1 = -10 + (j + 1) * 20.0f / 12;
            terrain.push_back(
                fixture::Tri(NewVertex(x0, y0, 0), NewVertex(x1, y1, 0), NewVertex(x1, y0, 0), up));
            terrain.push_back(
                fixture::Tri(NewVertex(x0, y0, 0), NewVertex(x0, y1, 0), NewVertex(x1, y1, 0), up));
        }
    }
    WriteScene([](float, float) { return 0.0f; }, "a b pine.mod 0 fir.mod 0");
    // Replaces the flat terrain that WriteScene has just written, so it has to come after that
    // call and before Load.
    fixture::WriteModel(dir_.File("terrain.mod"), terrain);
    Load();
    // With a single tile the comparison of the tiles with the whole list would prove little.
    EXPECT_GT(terrainTiles.size(), 1u);
    // Scaled into the unit volume, so that feedback keeps every triangle.
    glDisable(GL_CULL_FACE);
    // 12 * 12 cells of 2 triangles give 288. The scale brings the edge at 10 to 0.5, inside the
    // view volume.
    EXPECT_EQ(288, TrianglesInList(terrainModel, 0.05f));
    int inTiles = 0;
    for (const PartList& tile : terrainTiles) {
        inTiles += TrianglesInList(tile.listId, 0.05f);
    }
    // A triangle put into two tiles would raise the sum, and one left out of the tiles would lower
    // it.
    EXPECT_EQ(288, inTiles);
}

}  // namespace
