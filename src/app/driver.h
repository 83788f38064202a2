// The program's driver: start-up, fixed GL state, the frame loop and chase
// view, scene assembly from the layout file, the keyboard and the presets.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "ride/chaseView.h"
#include "ride/rideSession.h"
#include "ride/sledRide.h"
#include "scene/viewCulling.h"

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
// The terrain's display list calls these, one list per tile, so that a
// frame can draw only the tiles in view.
extern std::vector<PartList> terrainTiles;
// The Models handed to the scene graph: its trees work on their triangles,
// so they are kept for the whole run.
extern std::vector<std::unique_ptr<Model>> sceneModels;

// The program's own options, read after GLUT has taken its own.
extern bool collideWithScenery;  // --collide: the trees stop the sled
extern bool cullHiddenModels;    // off with --no-cull: every model is sent each frame
// Whether the drawn sled touched a scenery model after the last collision
// pass; only kept with --collide.
extern bool sledTouchesScenery;
// --ride (implies --collide): the sled slides; --friction and --drag set
// its settings.
extern bool rideMode;
extern RideSettings rideSettings;
namespace snowsled {
// The files of --record, --replay and --trace; empty when not given.
struct RideFiles {
    std::string record;
    std::string replay;
    std::string trace;
};
extern RideFiles rideFiles;

// Ride mode's game: keys, steps, clock, course, files (rideSession.h).
extern RideSession rideSession;
// Whether key releases come (GLUT's key-up callback is registered): without
// them every ride key press is a tap, pressed and released at once.
extern bool keyReleasesKnown;
// The chase view's eye height in ride mode.
extern ChaseHeight chaseHeight;
// The course on the ground, for drawing: each gate's two posts' feet in
// order, and the finish line along the snow from end to end.
struct CourseMarks {
    std::vector<Vertex> gatePosts;
    std::vector<Vertex> finishLine;
};
extern CourseMarks courseMarks;

// Before the scene loads: reads the replay file (a damaged one is refused
// on stderr in one line) and opens the record and trace files; false when
// any cannot be used.
bool PrepareRideFiles();
// After the scene loads: the riding sled, the course of the working
// directory if any (a faulty file is reported in one line, and the ride is
// free), the chase view on the sled.
void StartRideGame();
// The ground's height under (x, z), NaN where the terrain is not; under the
// chase view's eye.
double GroundAt(double x, double z);
double GroundUnderEye();
// GLUT's key-up callback in ride mode: a ride key released.
void KeyUp(unsigned char key, int x, int y);
// After a ride key or steps: the chase view follows the sled's centre and
// turns with its heading; after a restart its eye is at its place at once.
void FollowRidingSled();
// Ride mode's drawing over the scene: the course's posts, then the speed,
// time, gates and finish in the picture's top left corner.
void DrawCourse();
void DrawRideOverlay(int width, int height);
}  // namespace snowsled
// The riding sled; every sled move goes through it in ride mode.
extern SledRide sledRide;

enum class OptionsVerdict { kRun, kHelpShown, kVersionShown, kUsageError };
// Sets the option globals from the command line, read before GLUT opens the
// display; a "--" word it does not know prints the usage line on stderr and
// answers kUsageError, "--help" prints it on stdout with the options, and
// "--version" prints "snowsled <version>". Other words (GLUT's own, such as
// -display) are ignored, as they always were.
OptionsVerdict ReadProgramOptions(int argc, char** argv);
// Exit status of a usage error.
constexpr int kUsageStatus = 2;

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
// Frees the two scenery kinds' slot arrays, leaving them null.
void FreeScenerySlots();

// Scene assembly.
void InitModels();
void CreateModelDisplayList(unsigned int listId, const char* fileName, unsigned int textureId);
// The same list from a Model already read.
void CompileModelDisplayList(unsigned int listId, Model& model);
// The same picture as CompileModelDisplayList, but listId calls one list per
// tile of the model (filling terrainTiles), in tile order.
void CompileTiledDisplayList(unsigned int listId, Model& model);

// Keyboard. HandleKey applies one key to the program state and answers
// whether it acted (and so whether KeyDown posts a redisplay).
bool HandleKey(unsigned char key);
void KeyDown(unsigned char key, int x, int y);
// Sets the chase-view target to the sled's centre and prints it.
void TrackSled();
// The same without printing: the chase view following a riding sled.
void FollowSled();

// The trees stop the sled (--collide). CheckSledAgainstScenery runs the
// collision pass over everything moved since the last one and records in
// sledTouchesScenery whether the drawn sled touches scenery. MoveSledUntil-
// Scenery makes one sled move; a move that ends touching scenery while the
// sled was clear before is taken back: the sled pose returns to where it
// was, the sled is placed again and rot loses the turn the key added.
void CheckSledAgainstScenery();
void MoveSledUntilScenery(float (*move)[4], float turnDegrees);

// Ride mode in the window. RunRideSteps runs up to that many of the ride's
// fixed steps and moves the chase view after them; when the sled has come to
// rest it prints the sled's centre (TrackSled). KeepRideGoing, after a key,
// starts the ride's timer if the sled is moving and the timer is not
// running; the timer stops by itself at rest. RideTickWait answers how long
// the idle callback may wait for events before the timer is due: at most
// `longest`.
void RunRideSteps(int steps);
namespace snowsled {
// A tick's work: RunRideSteps, then the chase view's eye follows for the
// steps' time.
void AdvanceRide(int steps);
}  // namespace snowsled
void KeepRideGoing();
std::chrono::milliseconds RideTickWait(std::chrono::milliseconds longest);

// Presets (not called at start-up).
void EnableTexturing();
void EnableFog();
