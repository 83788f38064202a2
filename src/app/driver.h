// The program's driver: start-up, fixed GL state, the frame loop and chase
// view, scene assembly from the layout file, the keyboard and the presets.
#pragma once

#include <memory>
#include <vector>

class Model;
class SceneGraph;
class NavCam;
class PosCam;

// Program-wide state, living for the whole run.
extern float posX, posY, posZ;  // chase-view target: the sled's centre
extern float rot;               // orbit angle of the eye, degrees
extern float radius;            // horizontal eye distance
extern SceneGraph* sceneGraph;
extern NavCam* navCam;
extern PosCam* posCam;
extern unsigned int snowTexture;
extern unsigned int terrainModel, sledModel, tree1Model, tree2Model;
extern int* tree1Objects;
extern int* tree2Objects;
// The Models handed to the scene graph: its trees work on their triangles,
// so they are kept for the whole run.
extern std::vector<std::unique_ptr<Model>> sceneModels;

// Entry and frame loop.
int RunSnowsled(int argc, char** argv);
void InitGL();
void EnableLighting();
void ReSizeGLScene(int width, int height);
void DrawGLScene();
// The frame into the back buffer, without showing it: DrawGLScene's work
// before the swap, so that the picture can be read back.
void RenderChaseView();
void IdleAction();
void CleanUp();

// Scene assembly.
void InitModels();
void CreateModelDisplayList(unsigned int listId, const char* fileName, unsigned int textureId);

// Keyboard. HandleKey applies one key to the program state and answers
// whether it acted (and so whether KeyDown posts a redisplay).
bool HandleKey(unsigned char key);
void KeyDown(unsigned char key, int x, int y);
void TrackSled();

// Presets (not called at start-up).
void EnableTexturing();
void EnableFog();
