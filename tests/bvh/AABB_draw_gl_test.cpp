/*
 * Runs Draw with GL in feedback mode, where GL writes the transformed primitives to memory instead
 * of rasterizing them, and compares them with corners computed on the CPU. Feedback wraps a draw
 * callable and parses the buffer into a Fed, whose corners the tests match by index against
 * Window's results. SetUp fixes the GL state that the comparison relies on, so a GL context must
 * already be current when it runs.
 */
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <vector>

#include "bvh/AABB.h"
#include "bvh/AABB_draw.h"
#include "bvh/bvh_fixtures.h"
#include "math/Matrix.h"
#include "support/expect.h"

namespace {

// What a draw call hands to GL, caught in feedback mode with identity
// matrices: one entry per polygon with its window-space corners.
struct Fed {
    int polygons = 0;
    int vertices = 0;
    std::vector<Vertex> corners;
};

template <typename F>
Fed Feedback(F&& draw) {
    // A triangle takes 11 floats: token, corner count and three xyz corners. Forty triangles need
    // 440 of the 65536.
    std::vector<GLfloat> buffer(1 << 16);
    glFeedbackBuffer(GLsizei(buffer.size()), GL_3D, buffer.data());
    glRenderMode(GL_FEEDBACK);
    draw();
    // Leaving feedback mode returns the number of floats written, or a negative value on overflow,
    // in which case the loop is skipped and the Fed stays empty.
    GLint size = glRenderMode(GL_RENDER);
    Fed fed;
    for (GLint i = 0; i < size;) {
        GLint token = GLint(buffer[i++]);
        // Other tokens have other lengths, so parsing can't resume after one.
        if (token != GL_POLYGON_TOKEN) {
            ADD_FAILURE() << "unexpected feedback token " << token;
            break;
        }
        int n = int(buffer[i++]);
        ++fed.polygons;
        fed.vertices += n;
        for (int k = 0; k < n; ++k, i += 3)
            fed.corners.push_back({buffer[i], buffer[i + 1], buffer[i + 2]});
    }
    return fed;
}

class DrawTest : public testing::Test {
  protected:
    void SetUp() override {
        glViewport(0, 0, 200, 200);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        // Culling happens before feedback, so back-facing triangles would go missing from the
        // count.
        glDisable(GL_CULL_FACE);
        glDisable(GL_LIGHTING);
        glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    }
    // Window coordinates of a point in clip space with identity matrices.
    static Vertex Window(Vertex p) { return {(p.x + 1) * 100, (p.y + 1) * 100, (p.z + 1) * 0.5f}; }
};

// Small triangles inside the unit cube, laid out along x.
std::vector<Triangle> Strip(int n) {
    std::vector<Triangle> out;
    for (int i = 0; i < n; ++i) {
        // The last of 40 triangles ends at x = 0.68, or 0.93 after the 0.25 move below, still
        // inside the clip volume. Clipping would change the corner counts.
        float x = -0.9f + i * 0.04f;
        out.push_back(MakeTriangle({x, 0, 0}, {x + 0.02f, 0, 0}, {x, 0.1f, 0.2f}));
    }
    return out;
}

TEST_F(DrawTest, ALeafOfFourteenDrawsEachTriangleOnce) {
    std::vector<Triangle> model = Strip(14);
    AABB root(model.data(), 14, 1);
    ASSERT_TRUE(root.IsLeaf());
    float id[4][4];
    CreateIdentityMatrix(id);
    Fed fed = Feedback([&] { Draw(root, id); });
    EXPECT_EQ(14, fed.polygons);
    EXPECT_EQ(42, fed.vertices);
    ASSERT_EQ(42u, fed.corners.size());
    for (int i = 0; i < 14; ++i)
        for (int k = 0; k < 3; ++k)
            ExpectNear(Window(model[i].vertex[k]), fed.corners[3 * i + k], 1e-3f);
}

TEST_F(DrawTest, ATreeDrawsItsLeavesInWalkOrderUnderTheMatrix) {
    std::vector<Triangle> model = Strip(40);
    AABB root(model.data(), 40, 1);
    ASSERT_FALSE(root.IsLeaf());
    float move[4][4];
    CreateTranslateMatrix(0.25f, -0.25f, 0, move);
    GLfloat before[16], after[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, before);
    Fed fed = Feedback([&] { Draw(root, move); });
    glGetFloatv(GL_MODELVIEW_MATRIX, after);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(before[i], after[i]) << "the GL matrix stack is left alone";

    // Expected corners come from the leaves, not from model, because drawing follows the tree's
    // order.
    std::vector<AABB*> leaves;
    CollectLeaves(&root, &leaves);
    std::vector<Vertex> expected;
    for (AABB* leaf : leaves)
        for (int i = 0; i < leaf->GetNumTriangles(); ++i)
            for (const Vertex& v : leaf->GetTriangles()[i].vertex)
                expected.push_back(Window(TransformPoint(move, v)));
    EXPECT_EQ(40, fed.polygons);
    ASSERT_EQ(expected.size(), fed.corners.size());
    for (size_t i = 0; i < expected.size(); ++i)
        ExpectNear(expected[i], fed.corners[i], 1e-3f);
}

TEST_F(DrawTest, AnEmptyTreeDrawsNothing) {
    AABB root(nullptr, 0, 1);
    float id[4][4];
    CreateIdentityMatrix(id);
    EXPECT_EQ(0, Feedback([&] { Draw(root, id); }).polygons);
    // The tracing aids draw nothing either.
    std::vector<Triangle> model = Strip(40);
    AABB tree(model.data(), 40, 1);
    // Outlines would be caught too: Feedback fails the test on a line token.
    EXPECT_EQ(0, Feedback([&] {
                     tree.DescendTree();
                     tree.DrawBoundingVolume();
                 }).polygons);
}

}  // namespace
