// The driver's program-wide state.
#include "app/driver.h"

#include "assets/Model.h"
#include "scene/viewCulling.h"

// Start-up values of the state that the driver's start-up, drawing and keyboard code share. The
// command line sets the option flags first, then InitGL creates the scene graph, and ReSizeGLScene
// replaces both cameras at each resize.
float posX = 0.0f, posY = 0.0f, posZ = 0.0f;
float rot = 0.0f;
float radius = 3.0f;
SceneGraph* sceneGraph = nullptr;
NavCam* navCam = nullptr;
PosCam* posCam = nullptr;
unsigned int snowTexture = 0;
unsigned int terrainModel = 0, sledModel = 0, tree1Model = 0, tree2Model = 0;
int* tree1Objects = nullptr;
int* tree2Objects = nullptr;
std::vector<std::unique_ptr<Model>> sceneModels;
std::vector<PartList> terrainTiles;
bool collideWithScenery = false;
bool cullHiddenModels = true;
bool sledTouchesScenery = false;
bool rideMode = false;
RideSettings rideSettings;
snowsled::RideFiles snowsled::rideFiles;
SledRide sledRide;
