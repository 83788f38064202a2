/*
 * Runs a ride in fixed steps: keys act on the sled, a step moves it, and the way its centre went
 * is checked against the course, timed and traced. Keyboard and replay both end in Apply, so a
 * replayed key acts as a pressed one does. steps_ is the common time: the run's clock and the held
 * turn keys are kept as step numbers, -1 for none, and a restart does not set it back. Status
 * gathers the result, which OverlayLines puts into words.
 */
#include "ride/rideSession.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "ride/rideTrace.h"
#include "ride/sledRide.h"
#include "scene/sceneGraph.h"

namespace snowsled {

void RideSession::UseCourse(Course course, std::string scene, const std::string& bestTimesFolder) {
    course_ = std::make_unique<Course>(std::move(course));
    // The run gets the address of the course just put on the heap, so course_ must be set first.
    run_ = CourseRun(course_.get());
    scene_ = std::move(scene);
    bestTimes_.emplace(bestTimesFolder);
}

void RideSession::Replay(std::vector<KeyEvent> events) {
    replay_ = std::move(events);
    replayed_ = 0;
    replaying_ = true;
}

bool RideSession::Resting(const SledRide& ride) const {
    // A held turn key must keep steps running, because its hold is measured in steps and would
    // otherwise never outlast a tap.
    return ride.AtRest() && leftSince_ < 0 && rightSince_ < 0;
}

void RideSession::Key(SledRide& ride, SceneGraph& graph, unsigned char key, bool down) {
    if (replaying_ && key != kEscapeKey) {
        return;
    }
    // The key is stamped with the steps already run, the same count Run compares with when it
    // plays the key back before the next step.
    const KeyEvent event{steps_, key, down};
    if (record_.IsOpen()) {
        record_.Write(FormatKeyEvent(event));
        record_.Flush();
    }
    Apply(ride, graph, event);
}

void RideSession::Apply(SledRide& ride, SceneGraph& graph, const KeyEvent& event) {
    const bool down = event.down;
    switch (event.key) {
        case 'y':
        case 'h':
            if (down) {
                Push(ride, event.key == 'y' ? kPushSpeed : -kPushSpeed);
            }
            break;
        case 'b':
            braking_ = down;
            ride.SetBraking(down);
            break;
        case 'g':
        case 'j': {
            std::int64_t& since = event.key == 'g' ? leftSince_ : rightSince_;
            // A second press without a release starts the tap anew from the current step.
            since = down ? steps_ : -1;
            if (down) {
                ride.Turn(graph, event.key == 'g' ? 1.0f : -1.0f);
            }
            // Called at once, so that a release ends a held turn without waiting for a step.
            HoldTurns(ride);
            break;
        }
        case 'r':
            if (down) {
                Restart(ride, graph);
            }
            break;
        case kEscapeKey:
            quit_ = quit_ || down;
            break;
        default:
            break;
    }
}

void RideSession::Push(SledRide& ride, double speedChange) {
    ride.Push(speedChange);
    // Only the first push of a run starts the clock; later ones leave it alone.
    if (clockStart_ < 0) {
        clockStart_ = steps_;
    }
}

void RideSession::Restart(SledRide& ride, SceneGraph& graph) {
    // The reset ends the brake and the turns: a key still held acts again
    // once pressed again.
    ride.Reset(graph);
    braking_ = false;
    leftSince_ = rightSince_ = -1;
    run_.Restart();
    clockStart_ = -1;
    finishSeconds_ = 0.0;
    ++restarts_;
}

void RideSession::HoldTurns(SledRide& ride) {
    // The later press wins. With g down at step 100 and j at 110, j turns from step 128 on; if j
    // is let go at 140, g has been held long enough and turns at once. Pressed at the same step, g
    // wins.
    const std::int64_t since = std::max(leftSince_, rightSince_);
    const int direction = since < 0 ? 0 : (since == leftSince_ ? 1 : -1);
    ride.SetTurning(since >= 0 && steps_ >= since + kTurnHoldSteps ? direction : 0);
}

int RideSession::Run(SledRide& ride, SceneGraph& graph, int steps) {
    int ran = 0;
    while (ran < steps && !quit_) {
        // The replay's keys due now; at rest nothing moves until the next
        // key, so it comes at once.
        while (replayed_ < replay_.size() && (replay_[replayed_].step <= steps_ || Resting(ride))) {
            // Both conditions are tested again after each key: once a push has set the sled
            // moving, the keys after it wait for their own steps.
            Apply(ride, graph, replay_[replayed_++]);
            if (quit_) {
                break;
            }
        }
        if (quit_ || Resting(ride)) {
            break;
        }
        HoldTurns(ride);
        // Taken after the keys have acted, so that a restart's jump back to the start is not
        // followed as a path across the course.
        const Vertex before = graph.GetSledCenter();
        // A sled at rest runs no step, but a turn key held on it counts
        // the steps of its tap, then turns it at the turn rate.
        ride.Advance(graph, 1);
        ++steps_;
        ++ran;
        // A sled that set off without a push starts the clock as it moves;
        // one aimed where it stands does not.
        if (clockStart_ < 0 && !(ride.State().velocity == Vec3d{0.0, 0.0, 0.0})) {
            // steps_ already counts the step that moved the sled, so one is taken off for that
            // step to belong to the run.
            clockStart_ = steps_ - 1;
        }
        const Vertex after = graph.GetSledCenter();
        // Must follow the step count and the clock's start, as the finish time is worked out from
        // both.
        FollowCourse(before.x, before.z, after.x, after.z);
        WriteTraceRow(ride, after.x, after.y, after.z);
    }
    trace_.Flush();
    return ran;
}

// With the clock started at step 120, a finish crossed halfway through the step that brings steps_
// to 1321 gives (1321 - 120 - 1 + 0.5) / 120, about 10.00 s. Passed gates print nothing.
void RideSession::FollowCourse(double x0, double z0, double x1, double z1) {
    for (const CourseCrossing& c : run_.Follow(x0, z0, x1, z1)) {
        if (c.event == CourseEvent::kGateMissed) {
            std::printf("Missed gate %d\n", c.gate);
        } else if (c.event == CourseEvent::kFinished) {
            // The crossing lies within this step: its share of the step
            // counts, not the whole step.
            Finish((static_cast<double>(steps_ - clockStart_ - 1) + c.fraction) /
                   kRideStepsPerSecond);
        }
    }
}

void RideSession::Finish(double seconds) {
    finishSeconds_ = seconds;
    if (!run_.Counts()) {
        std::printf("Finish: %.2f s (not counted: gate %d missed)\n", seconds, run_.FirstMissed());
        return;
    }
    // A finish needs a course, and UseCourse sets the best times along with it, so bestTimes_
    // holds a value here. A run with a missed gate has returned before its time is entered.
    best_ = bestTimes_->Finish(scene_, seconds);
    std::printf("Finish: %.2f s\n", seconds);
    std::printf("Best: %.2f s\n", *best_);
}

void RideSession::WriteTraceRow(const SledRide& ride, float x, float y, float z) {
    if (!trace_.IsOpen()) {
        return;
    }
    const SledState& s = ride.State();
    trace_.Write(FormatTraceRow(
        {steps_, x, y, z, s.velocity.x, s.velocity.y, s.velocity.z, s.heading, s.airborne}));
}

bool RideSession::Busy(const SledRide& ride) const {
    // Keys left in a replay count even at rest, since Run plays the next one at once.
    return !quit_ && (!Resting(ride) || replayed_ < replay_.size());
}

RideStatus RideSession::Status(const SledRide& ride) const {
    RideStatus status;
    const Vec3d v = ride.State().velocity;
    status.speed = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    // After the finish the time stands still, though the sled may slide on and steps_ keeps
    // counting.
    if (run_.Finished()) {
        status.seconds = finishSeconds_;
    } else if (clockStart_ >= 0) {
        status.seconds = static_cast<double>(steps_ - clockStart_) / kRideStepsPerSecond;
    }
    status.hasCourse = run_.HasCourse();
    status.gates = run_.Gates();
    status.gatesPassed = run_.GatesPassed();
    status.missedGate = run_.FirstMissed();
    status.finished = run_.Finished();
    status.counts = run_.Counts();
    // The best time is looked up after an uncounted finish too.
    if (status.finished && bestTimes_) {
        status.best = bestTimes_->Best(scene_);
    }
    return status;
}

std::vector<std::string> OverlayLines(const RideStatus& status) {
    // 1 m/s is 3.6 km/h.
    constexpr double kKmhPerMs = 3.6;
    std::vector<std::string> lines;
    char line[128];
    // 10 m/s shows as 36 km/h. The buffer is used again for each line, as push_back makes a string
    // of its own from it.
    std::snprintf(line, sizeof line, "Speed %.0f km/h", status.speed * kKmhPerMs);
    lines.push_back(line);
    std::snprintf(line, sizeof line, "Time %.2f s", status.seconds);
    lines.push_back(line);
    if (status.gates > 0) {
        std::snprintf(line, sizeof line, "Gates %d/%d", status.gatesPassed, status.gates);
        lines.push_back(line);
    }
    if (status.missedGate > 0) {
        std::snprintf(line, sizeof line, "Missed gate %d: this run does not count",
                      status.missedGate);
        lines.push_back(line);
    }
    if (status.finished) {
        std::snprintf(line, sizeof line,
                      status.counts ? "Finish %.2f s" : "Finish %.2f s, not counted",
                      status.seconds);
        lines.push_back(line);
        if (status.best) {
            std::snprintf(line, sizeof line, "Best %.2f s", *status.best);
            lines.push_back(line);
        }
    }
    return lines;
}

}  // namespace snowsled
