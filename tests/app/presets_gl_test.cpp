// The texturing and fog presets, read back from GL. Each test gets a window
// of its own, so it starts from GL's initial state with both features off.
#include <GL/freeglut.h>
#include <GL/glu.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/driver.h"
#include "assets/sgiWriter.h"
#include "assets/tempDir.h"
#include "assets/texture.h"
#include "support/capture.h"

namespace {

// The sides differ, so a swap of width and height shows, and the height reaches 1 a level before
// the width does.
constexpr int kWidth = 64, kHeight = 32;

// Holds the process-wide state these tests disturb: the current window, snowTexture and the
// working directory. SetUp saves each and TearDown puts it back.
class PresetsGlTest : public testing::Test {
  protected:
    void SetUp() override {
        // Read before the new window is created, because glutCreateWindow makes its window the
        // current one.
        mainWindow_ = glutGetWindow();
        window_ = glutCreateWindow("presets");
        // GLUT expects every window to have a display callback, even one that draws nothing.
        glutDisplayFunc([] {});
        savedTexture_ = snowTexture;
        snowTexture = 0;
        // Errors left from earlier calls are drained here, so that a later glGetError reports only
        // what the test itself caused.
        while (glGetError() != GL_NO_ERROR) {
        }
        previousDir_ = std::filesystem::current_path();
        // The image is written and read by a bare file name, so both must happen in this
        // directory.
        std::filesystem::current_path(dir_.Path());
    }
    void TearDown() override {
        // Done first, as dir_ is destroyed after TearDown and the process should not still be
        // standing in it.
        std::filesystem::current_path(previousDir_);
        snowTexture = savedTexture_;
        // Textures made by a test go with this window's context, so none is deleted by hand.
        // Destroying the current window leaves none current, hence the glutSetWindow after it.
        glutDestroyWindow(window_);
        glutSetWindow(mainWindow_);
    }

    // A 64x32 colour snow image, run-length encoded, under the preset's name.
    static void WriteSnowImage() {
        // Three planes of 64 * 32 = 2048 bytes each, one after the other.
        sgiwriter::Bytes planes(3 * kWidth * kHeight);
        // Every fifth byte is i * 13 cut to 8 bits and the rest cycle through 200 to 202: byte 5
        // is 65, byte 6 is 200, byte 20 is 260 - 256 = 4. The variation makes misplaced texels
        // visible.
        for (std::size_t i = 0; i < planes.size(); ++i)
            planes[i] = static_cast<std::uint8_t>(i % 5 == 0 ? i * 13 : 200 + i % 3);
        sgiwriter::WriteFile("snowfield2.rgb",
                             sgiwriter::RunLengthImage(kWidth, kHeight, 3, planes));
    }

    TempDir dir_;

  private:
    int mainWindow_ = 0, window_ = 0;
    unsigned int savedTexture_ = 0;
    std::filesystem::path previousDir_;
};

GLint TexInt(GLenum name) {
    // GL leaves the value untouched when a query fails, so -1 marks a failed read.
    GLint value = -1;
    glGetTexParameteriv(GL_TEXTURE_2D, name, &value);
    return value;
}

// A level that holds no image reports width 0, which the tests use to find the end of the mipmap
// chain.
GLint LevelInt(int level, GLenum name) {
    GLint value = -1;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, level, name, &value);
    return value;
}

TEST_F(PresetsGlTest, FogPresetTurnsOnGreyExponentialSquaredFog) {
    EXPECT_FALSE(glIsEnabled(GL_FOG));
    EnableFog();
    EXPECT_TRUE(glIsEnabled(GL_FOG));
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));

    GLint mode = 0, hint = 0;
    glGetIntegerv(GL_FOG_MODE, &mode);
    glGetIntegerv(GL_FOG_HINT, &hint);
    EXPECT_EQ(mode, GL_EXP2);
    EXPECT_EQ(hint, GL_NICEST);

    GLfloat colour[4] = {}, density = 0, start = 0, end = 0;
    glGetFloatv(GL_FOG_COLOR, colour);
    glGetFloatv(GL_FOG_DENSITY, &density);
    glGetFloatv(GL_FOG_START, &start);
    glGetFloatv(GL_FOG_END, &end);
    const GLfloat grey[4] = {0.5f, 0.5f, 0.5f, 1.0f};
    for (int i = 0; i < 4; ++i)
        EXPECT_FLOAT_EQ(colour[i], grey[i]) << "colour[" << i << "]";
    EXPECT_FLOAT_EQ(density, 0.15f);
    // GL_EXP2 fog is computed from the density alone. Start and end do not affect the picture in
    // this mode, but the preset sets them and they are checked too.
    EXPECT_FLOAT_EQ(start, 20.0f);
    EXPECT_FLOAT_EQ(end, 40.0f);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(PresetsGlTest, TexturingPresetMakesTheSnowImageTheCurrentMipmappedTexture) {
    WriteSnowImage();
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    EnableTexturing();
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_FALSE(glIsEnabled(GL_FOG));

    ASSERT_NE(snowTexture, 0u);
    EXPECT_TRUE(glIsTexture(snowTexture));
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(static_cast<unsigned int>(bound), snowTexture);

    EXPECT_EQ(TexInt(GL_TEXTURE_MAG_FILTER), GL_LINEAR);
    EXPECT_EQ(TexInt(GL_TEXTURE_MIN_FILTER), GL_LINEAR_MIPMAP_LINEAR);
    GLint env = 0;
    glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &env);
    EXPECT_EQ(env, GL_MODULATE);

    // Every level from 64x32 down to 1x1, and nothing beyond.
    int level = 0;
    // The sizes run 64x32, 32x16, 16x8, 8x4, 4x2, 2x1, 1x1. The break comes before the increment,
    // so level ends as 6, the index of the last level.
    for (int w = kWidth, h = kHeight;; ++level) {
        EXPECT_EQ(LevelInt(level, GL_TEXTURE_WIDTH), w) << "level " << level;
        EXPECT_EQ(LevelInt(level, GL_TEXTURE_HEIGHT), h) << "level " << level;
        EXPECT_EQ(LevelInt(level, GL_TEXTURE_INTERNAL_FORMAT), GL_RGBA) << "level " << level;
        if (w == 1 && h == 1)
            break;
        w = w > 1 ? w / 2 : 1;
        h = h > 1 ? h / 2 : 1;
    }
    EXPECT_EQ(level, 6);
    EXPECT_EQ(LevelInt(level + 1, GL_TEXTURE_WIDTH), 0);

    // The top level holds the image as the reader gives it.
    int w = 0, h = 0, c = 0;
    // The reader returns four bytes per pixel in a buffer the caller releases with free.
    unsigned char* image = read_texture("snowfield2.rgb", &w, &h, &c);
    ASSERT_NE(image, nullptr);
    std::vector<unsigned char> expected(image, image + 4 * w * h);
    std::free(image);
    std::vector<unsigned char> texels(4 * kWidth * kHeight);
    // A row is 64 * 4 = 256 bytes, so no padding arises, and alignment 1 keeps that true for any
    // width.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    EXPECT_EQ(texels, expected);
}

TEST_F(PresetsGlTest, EveryTexturingCallMakesANewTexture) {
    WriteSnowImage();
    EnableTexturing();
    const unsigned int first = snowTexture;
    EnableTexturing();
    EXPECT_NE(snowTexture, 0u);
    EXPECT_NE(snowTexture, first);
    // The second call does not delete the first texture; its name stays valid although snowTexture
    // no longer holds it.
    EXPECT_TRUE(glIsTexture(first));
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(static_cast<unsigned int>(bound), snowTexture);
}

TEST_F(PresetsGlTest, AMalformedSnowImageLeavesTexturingUnset) {
    // One row that expands past the image width.
    sgiwriter::WriteFile("snowfield2.rgb", sgiwriter::RunLength(4, 1, 1, {{0x05, 9, 0}}));
    std::string out;
    const std::string err = CaptureStderr([&] { out = CaptureStdout([] { EnableTexturing(); }); });
    // rfind with position 0 can match only at the start, which makes it a prefix test.
    EXPECT_EQ(err.rfind("Error: snowfield2.rgb: ", 0), 0u) << err;
    EXPECT_EQ(out.rfind("Error: ", 0), 0u) << out;

    EXPECT_EQ(snowTexture, 0u);
    // Name 0 is GL's default texture. Starting from -1 tells a real answer of 0 from a query that
    // failed.
    GLint bound = -1;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(bound, 0);
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_EQ(LevelInt(0, GL_TEXTURE_WIDTH), 0) << "no image reached the default texture";
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

}  // namespace
