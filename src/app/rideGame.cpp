// Ride mode's game around the sled: the ride's files from the command line,
// the scene folder's course, and the keys held and released.
#include <GL/freeglut.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "app/driver.h"
#include "bvh/ground.h"
#include "ride/bestTimes.h"
#include "ride/course.h"
#include "ride/rideTrace.h"
#include "scene/sceneGraph.h"

namespace snowsled {

RideSession rideSession;
bool keyReleasesKnown = false;
ChaseHeight chaseHeight;
CourseMarks courseMarks;

namespace {

// The chase view converts rot with pi/180 in double.
constexpr double kPi = 3.14159265358979323846;
// The restarts the chase view has followed.
int restartsFollowed = 0;

// Two names for one file: writing the one would destroy the other.
bool SameFile(const std::string& a, const std::string& b) {
    struct stat sa {
    }, sb{};
    return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

bool OpenForWriting(const std::string& path, const char* firstLine, LineWriter* out) {
    if (!out->Open(path, firstLine)) {
        std::fprintf(stderr, "Error: cannot write %s: %s\n", path.c_str(), std::strerror(errno));
        return false;
    }
    return true;
}

// The finish line is drawn in pieces this long, each end on the snow.
constexpr double kFinishPiece = 0.5;
// Lifted this far off the snow so that the snow's own pixels do not hide it.
constexpr double kOnTheSnow = 0.05;

Vertex OnTheSnow(double x, double z) {
    const double ground = GroundAt(x, z);
    return NewVertex(static_cast<float>(x), static_cast<float>(std::isnan(ground) ? 0.0 : ground),
                     static_cast<float>(z));
}

void MarkCourse(const Course& course) {
    for (const GroundSegment& s : course.gates) {
        courseMarks.gatePosts.push_back(OnTheSnow(s.x1, s.z1));
        courseMarks.gatePosts.push_back(OnTheSnow(s.x2, s.z2));
    }
    const GroundSegment& f = course.finish;
    const int pieces =
        std::max(1, static_cast<int>(std::hypot(f.x2 - f.x1, f.z2 - f.z1) / kFinishPiece));
    for (int i = 0; i <= pieces; ++i) {
        const double t = static_cast<double>(i) / pieces;
        Vertex p = OnTheSnow(f.x1 + t * (f.x2 - f.x1), f.z1 + t * (f.z2 - f.z1));
        p.y += static_cast<float>(kOnTheSnow);
        courseMarks.finishLine.push_back(p);
    }
}

}  // namespace

bool PrepareRideFiles() {
    const RideFiles& files = rideFiles;
    for (const std::string* out : {&files.record, &files.trace}) {
        if (!out->empty() && (SameFile(*out, files.replay) ||
                              (out == &files.trace && SameFile(*out, files.record)))) {
            std::fprintf(stderr, "Error: %s is named twice: it would be overwritten\n",
                         out->c_str());
            return false;
        }
    }
    if (!files.replay.empty()) {
        KeyLogReading keys = ReadKeyLogFile(files.replay);
        if (!keys.error.empty()) {
            std::fprintf(stderr, "%s\n", keys.error.c_str());
            return false;
        }
        rideSession.Replay(std::move(keys.events));
    }
    LineWriter record, trace;
    if ((!files.record.empty() && !OpenForWriting(files.record, kKeyLogHeader, &record)) ||
        (!files.trace.empty() && !OpenForWriting(files.trace, kTraceHeader, &trace))) {
        return false;
    }
    rideSession.Record(std::move(record));
    rideSession.Trace(std::move(trace));
    return true;
}

namespace {

void LoadRideCourse() {
    CourseReading reading = ReadCourseFile(kCourseFile);
    if (!reading.error.empty()) {
        std::printf("%s\n", reading.error.c_str());
    }
    if (!reading.course || sceneGraph == nullptr) {
        return;
    }
    MarkCourse(*reading.course);
    std::error_code ignored;
    rideSession.UseCourse(std::move(*reading.course),
                          std::filesystem::current_path(ignored).string(), BestTimesFolder());
}

}  // namespace

void StartRideGame() {
    sledRide = SledRide(rideSettings, sledTouchesScenery);
    LoadRideCourse();
    if (sceneGraph != nullptr && sceneGraph->nodes[SceneGraph::kSledPoseSlot] != nullptr) {
        FollowRidingSled();
        chaseHeight.Snap(posY, GroundUnderEye());
    }
}

double GroundAt(double x, double z) {
    SceneGraph::SceneGraphNode* terrain =
        sceneGraph != nullptr ? sceneGraph->nodes[SceneGraph::kTerrainSlot] : nullptr;
    GroundHit hit{};
    // The ride's own ground query: it finds the ground also exactly on an
    // edge or a corner the terrain's triangles share.
    if (terrain == nullptr ||
        !FindGround(*terrain->aabbTree, terrain->transformation,
                    NewVertex(static_cast<float>(x), 0.0f, static_cast<float>(z)), &hit)) {
        return std::nan("");
    }
    return hit.point.y;
}

double GroundUnderEye() {
    const double a = rot * kPi / 180.0;
    return GroundAt(posX + radius * std::sin(a), posZ + radius * std::cos(a));
}

void FollowRidingSled() {
    FollowSled();
    // The eye stays behind the sled's heading: rot 0 looks along -z, as
    // heading 0 faces, and both grow with a turn to the left.
    rot = static_cast<float>(sledRide.State().heading);
    // Back at the start, the eye is there at once; after a turn it is
    // still above the snow under its new place.
    if (rideSession.Restarts() != restartsFollowed) {
        restartsFollowed = rideSession.Restarts();
        chaseHeight.Snap(posY, GroundUnderEye());
    } else {
        chaseHeight.Follow(posY, GroundUnderEye(), 0.0);
    }
}

void KeyUp(unsigned char key, int /*x*/, int /*y*/) {
    if (rideMode && IsRideKey(key) && sceneGraph != nullptr &&
        sceneGraph->nodes[SceneGraph::kSledPoseSlot] != nullptr) {
        rideSession.Key(sledRide, *sceneGraph, key, false);
        FollowRidingSled();
        KeepRideGoing();
        glutPostRedisplay();
    }
}

}  // namespace snowsled
