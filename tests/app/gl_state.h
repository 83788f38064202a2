// Resetting the driver's program-wide state between GL tests, and reading
// the frame back.
#pragma once

#include <GL/freeglut.h>

#include "app/driver.h"
#include "assets/Model.h"
#include "camera/NavCam.h"
#include "camera/PosCam.h"
#include "scene/sceneGraph.h"
#include "scene/viewCulling.h"

namespace glstate {

inline void ResetDriver() {
    delete sceneGraph;
    sceneGraph = nullptr;
    CleanUp();
    delete posCam;
    posCam = nullptr;
    sceneModels.clear();
    terrainTiles.clear();
    posX = posY = posZ = 0.0f;
    rot = 0.0f;
    radius = 3.0f;
    snowTexture = 0;
    terrainModel = sledModel = tree1Model = tree2Model = 0;
}

// Start-up as the program does it, up to the first reshape.
inline void StartDriver() {
    ResetDriver();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    InitGL();
}

struct Rgb {
    int r, g, b;
};

// One pixel of the frame RenderChaseView has just drawn (not yet swapped).
inline Rgb FramePixel(int x, int y) {
    unsigned char p[3] = {0, 0, 0};
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, p);
    return Rgb{p[0], p[1], p[2]};
}

}  // namespace glstate
