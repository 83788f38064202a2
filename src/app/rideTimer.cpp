// Ride mode in the window: while the sled moves (or a replay has keys to
// come, or the chase view is still settling), a GLUT timer at about 60 Hz
// runs the fixed steps the wall clock owes, moves the chase view after them
// and asks for one frame. At rest the timer is not re-armed, so the program
// waits for keys without using the processor.
#include <GL/freeglut.h>

#include <algorithm>

#include "app/driver.h"
#include "ride/rideClock.h"
#include "scene/sceneGraph.h"

namespace {

using Clock = std::chrono::steady_clock;

// Ticks fall on a 60 Hz grid from the moment the sled set off.
constexpr std::chrono::nanoseconds kTickPeriod{1000000000 / 60};

RideClock rideClock;
bool tickArmed = false;
Clock::time_point tickDue;

RideClock::Time Now() {
    return Clock::now().time_since_epoch();
}

void RideTick(int);

// Arms the timer for the next tick on the grid after `now`: a late tick
// does not bring the ones after it forward. GLUT counts whole milliseconds.
void ArmTick(Clock::time_point now) {
    do {
        tickDue += kTickPeriod;
    } while (tickDue <= now);
    const auto delay = std::chrono::duration_cast<std::chrono::milliseconds>(tickDue - now);
    tickArmed = true;
    glutTimerFunc(static_cast<unsigned int>(delay.count()), RideTick, 0);
}

void RideTick(int /*value*/) {
    tickArmed = false;
    snowsled::AdvanceRide(rideClock.StepsDue(Now()));
    if (snowsled::rideSession.QuitAsked()) {
        glutLeaveMainLoop();
        return;
    }
    if (snowsled::rideSession.Busy(sledRide) || !snowsled::chaseHeight.Settled()) {
        ArmTick(Clock::now());
    }
    glutPostRedisplay();
}

}  // namespace

void snowsled::AdvanceRide(int steps) {
    RunRideSteps(steps);
    chaseHeight.Follow(posY, GroundUnderEye(), static_cast<double>(steps) / kRideStepsPerSecond);
}

void RunRideSteps(int steps) {
    if (sceneGraph == nullptr || sceneGraph->nodes[SceneGraph::kSledPoseSlot] == nullptr) {
        return;
    }
    const int ran = snowsled::rideSession.Run(sledRide, *sceneGraph, steps);
    if (ran > 0 && snowsled::rideSession.Resting(sledRide)) {
        TrackSled();
    }
    snowsled::FollowRidingSled();
}

void KeepRideGoing() {
    if (!rideMode) {
        return;
    }
    if (snowsled::rideSession.QuitAsked()) {
        glutLeaveMainLoop();
        return;
    }
    if (tickArmed || !snowsled::rideSession.Busy(sledRide)) {
        return;
    }
    const Clock::time_point now = Clock::now();
    rideClock.StartBetweenSteps(now.time_since_epoch());
    tickDue = now;
    ArmTick(now);
}

std::chrono::milliseconds RideTickWait(std::chrono::milliseconds longest) {
    if (!tickArmed) {
        return longest;
    }
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(tickDue - Clock::now());
    return std::max(std::chrono::milliseconds(0), std::min(left, longest));
}
