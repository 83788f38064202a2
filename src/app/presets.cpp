// Ready-made GL state beside the start-up state: the snow texture and a grey
// exponential-squared fog. Nothing undoes either.
#include <GL/gl.h>
#include <GL/glu.h>

#include <cstdio>
#include <cstdlib>

#include "app/driver.h"
#include "assets/texture.h"

void EnableTexturing() {
    int width = 0, height = 0, components = 0;
    unsigned char* image = read_texture("snowfield2.rgb", &width, &height, &components);
    if (!image) {
        // The reader has said what is wrong with the file; GL never sees a
        // missing image, and texturing stays as it was.
        std::printf("Error: Snow texture not loaded\n");
        return;
    }
    glEnable(GL_TEXTURE_2D);
    glGenTextures(1, &snowTexture);
    glBindTexture(GL_TEXTURE_2D, snowTexture);
    gluBuild2DMipmaps(GL_TEXTURE_2D, GL_RGBA, width, height, GL_RGBA, GL_UNSIGNED_BYTE, image);
    std::free(image);
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
}

void EnableFog() {
    const GLfloat grey[4] = {0.5f, 0.5f, 0.5f, 1.0f};
    glFogi(GL_FOG_MODE, GL_EXP2);
    glFogfv(GL_FOG_COLOR, grey);
    glFogf(GL_FOG_DENSITY, 0.15f);
    glHint(GL_FOG_HINT, GL_NICEST);
    // Set for completeness: the exponential-squared mode ignores both.
    glFogf(GL_FOG_START, 20.0f);
    glFogf(GL_FOG_END, 40.0f);
    glEnable(GL_FOG);
}
