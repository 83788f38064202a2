// Start-up, the fixed GL state, the projection and the chase-view frame.
#include "app/driver.h"

#include <GL/freeglut.h>
#include <GL/glu.h>
#include <GL/glx.h>
#include <malloc.h>
#include <poll.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <thread>

#include "app/installedScene.h"
#include "camera/NavCam.h"
#include "camera/PosCam.h"
#include "scene/sceneDraw.h"
#include "scene/sceneGraph.h"

namespace {
// The chase view converts rot with pi/180 in double (not the matrices' factor).
constexpr double kPi = 3.14159265358979323846;
// Every piece of work (keys, exposures, resizes) arrives over the X
// connection and ends the wait at once; the bound only keeps the main loop
// turning now and then. Shorter waits cost measurable processor time at rest.
constexpr std::chrono::milliseconds kIdleWait{50};
// Mesa's software rasteriser allocates each draw's vertex buffers and frees
// them after the draw. With glibc's default thresholds a freed block at the
// top of the heap (or one large enough to be mapped on its own) goes back to
// the system at once, and the next draw faults the same pages in again: with
// the terrain drawn in tiles that tripled a frame's processor time. Freed
// memory up to these sizes stays with the process instead.
constexpr int kKeptHeapTop = 64 << 20;
constexpr int kOwnMappingSize = 32 << 20;

void KeepFreedDrawBuffers() {
    mallopt(M_TRIM_THRESHOLD, kKeptHeapTop);
    mallopt(M_MMAP_THRESHOLD, kOwnMappingSize);
}

// After "Could not read layout map": where the scene installed with the
// program is, when there is one.
void PointToTheDefaultScene() {
    const std::string folder =
        snowsled::InstalledSceneFolder(snowsled::RunningProgramPath(), SNOWSLED_SCENE_FROM_PROGRAM);
    if (!folder.empty()) {
        std::printf("The default scene is in %s; run snowsled there.\n", folder.c_str());
    }
}
}  // namespace

namespace {
// The window, after GLUT has taken what it reads from the command line.
void OpenWindow(int* argc, char** argv) {
    glutInit(argc, argv);
    glutInitDisplayMode(GLUT_RGB | GLUT_DOUBLE | GLUT_DEPTH);
    glutInitWindowSize(1024, 768);
    glutInitWindowPosition(100, 100);
    glutCreateWindow(argv[0]);
}

// The GL state, the scene and, riding, the game, before the first frame.
void PrepareScene() {
    InitGL();
    InitModels();
    if (sceneGraph->numNodes == 0) {
        // Nothing was loaded: the working directory holds no layout.
        PointToTheDefaultScene();
    }
    if (collideWithScenery) {
        // Settles what the loading moved, so that the first key knows
        // whether the sled starts clear.
        CheckSledAgainstScenery();
    }
    if (rideMode) {
        snowsled::StartRideGame();
    }
}

void RegisterCallbacks() {
    glutDisplayFunc(DrawGLScene);
    glutReshapeFunc(ReSizeGLScene);
    glutKeyboardFunc(KeyDown);
    glutIdleFunc(IdleAction);
    if (rideMode) {
        // A held key is one press and one release, which the ride needs
        // for the brake and the turns; Esc ends the main loop, which then
        // returns here so that the files are closed.
        glutIgnoreKeyRepeat(1);
        glutKeyboardUpFunc(snowsled::KeyUp);
        snowsled::keyReleasesKnown = true;
        glutSetOption(GLUT_ACTION_ON_WINDOW_CLOSE, GLUT_ACTION_GLUTMAINLOOP_RETURNS);
    }
}
}  // namespace

int RunSnowsled(int argc, char** argv) {
    // Lines such as "posX: ..." must reach a pipe as they are printed.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    KeepFreedDrawBuffers();

    // Read before glutInit, which opens the display: --help, --version and
    // a usage error answer without one. The whole command line still goes
    // to GLUT unchanged.
    switch (ReadProgramOptions(argc, argv)) {
        case OptionsVerdict::kRun:
            break;
        case OptionsVerdict::kHelpShown:
        case OptionsVerdict::kVersionShown:
            return 0;
        case OptionsVerdict::kUsageError:
            return kUsageStatus;
    }
    // A replay that cannot be played, or a file that cannot be written,
    // stops the program before its window opens.
    if (rideMode && !snowsled::PrepareRideFiles()) {
        return kUsageStatus;
    }
    OpenWindow(&argc, argv);
    PrepareScene();
    RegisterCallbacks();
    glutMainLoop();
    CleanUp();
    return 0;
}

void InitGL() {
    glShadeModel(GL_SMOOTH);
    glClearColor(0.15f, 0.55f, 0.75f, 0.5f);
    glClearDepth(1.0);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
    EnableLighting();
    sceneGraph = new SceneGraph();
}

void EnableLighting() {
    const GLfloat specular[] = {1.0f, 1.0f, 1.0f, 1.0f};
    const GLfloat shininess[] = {50.0f};
    // w = 0: a directional light. Given while the modelview matrix is the
    // identity, it stays fixed to the viewer and shines from the view's up.
    const GLfloat lightPosition[] = {0.0f, 10.0f, 0.0f, 0.0f};
    const GLfloat white[] = {1.0f, 1.0f, 1.0f, 1.0f};

    glMaterialfv(GL_FRONT, GL_SPECULAR, specular);
    glMaterialfv(GL_FRONT, GL_SHININESS, shininess);
    glLightfv(GL_LIGHT0, GL_POSITION, lightPosition);
    glLightfv(GL_LIGHT0, GL_DIFFUSE, white);
    glLightfv(GL_LIGHT0, GL_SPECULAR, white);
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, white);
    glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, 1);
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
}

void ReSizeGLScene(int width, int height) {
    if (height == 0) {
        height = 1;
    }
    glViewport(0, 0, width, height);

    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(45.0, static_cast<double>(width) / static_cast<double>(height), 0.1, 1000.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();

    delete navCam;
    navCam = new NavCam();
    navCam->move(create3dVector(0.0f, 5.5f, 2.0f));

    delete posCam;
    posCam = new PosCam(NewVertex(0.0f, 5.5f, 2.0f), NewVertex(0.0f, 0.0f, -1.0f), 45.0f);
}

void DrawGLScene() {
    RenderChaseView();
    glutSwapBuffers();
    // A replay plays from the first frame on, as the window shows; later
    // frames find the ride going, or nothing to do.
    if (rideMode) {
        KeepRideGoing();
    }
}

void RenderChaseView() {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glLoadIdentity();

    const double a = rot * kPi / 180.0;
    // Riding, the eye glides after the sled and stays above the snow.
    const double eyeY = rideMode ? snowsled::chaseHeight.EyeY() : posY + 2.0;
    gluLookAt(posX + radius * std::sin(a), eyeY, posZ + radius * std::cos(a), posX, posY, posZ, 0.0,
              1.0, 0.0);

    if (sceneGraph != nullptr) {
        if (cullHiddenModels) {
            GLfloat projection[16], modelview[16];
            glGetFloatv(GL_PROJECTION_MATRIX, projection);
            glGetFloatv(GL_MODELVIEW_MATRIX, modelview);
            DrawVisibleNodes(*sceneGraph, MakeClipMatrix(projection, modelview), terrainTiles);
        } else {
            Draw(*sceneGraph);
        }
    }
    if (rideMode) {
        snowsled::DrawCourse();
        GLint viewport[4];
        glGetIntegerv(GL_VIEWPORT, viewport);
        snowsled::DrawRideOverlay(viewport[2], viewport[3]);
    }

    glFlush();
}

// freeglut calls the idle callback again as soon as it returns, and waits
// for events only when none is registered. So the callback waits here, on
// the X connection, until an event comes in or a short time has passed: the
// waiting program stays off the processor, and a key is handled the moment
// it arrives. freeglut runs its timers only between idle calls, so a riding
// sled's timer cuts the wait short.
void IdleAction() {
    const std::chrono::milliseconds wait = RideTickWait(kIdleWait);
    Display* display = glXGetCurrentDisplay();
    if (display == nullptr) {
        std::this_thread::sleep_for(wait);
        return;
    }
    // Events already read into Xlib's queue (a buffer swap can read some)
    // never wake poll().
    if (XPending(display) > 0) {
        return;
    }
    pollfd connection{ConnectionNumber(display), POLLIN, 0};
    poll(&connection, 1, static_cast<int>(wait.count()));
}

void CleanUp() {
    delete navCam;
    navCam = nullptr;
    FreeScenerySlots();
}

void FreeScenerySlots() {
    delete[] tree1Objects;
    tree1Objects = nullptr;
    delete[] tree2Objects;
    tree2Objects = nullptr;
}
