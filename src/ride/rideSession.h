// The ride as a game: the keys (from the keyboard or a recorded file, and
// recorded when asked), the fixed steps one at a time, the run's clock from
// the first push, the course and its finish with the best times, and the
// trace. GL-free: the driver draws what Status() says.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ride/bestTimes.h"
#include "ride/course.h"
#include "ride/keyLog.h"
#include "ride/textFile.h"

class SceneGraph;
class SledRide;

namespace snowsled {

// A turn key held longer than a tap (a press and release take 50 to 120 ms)
// turns at the turn rate; a tap turns the one degree of its press.
constexpr int kTurnHoldSteps = 18;  // 0.15 s

// What the overlay shows.
struct RideStatus {
    double speed = 0.0;    // m/s, the length of the velocity
    double seconds = 0.0;  // the run's time: 0 before the first push
    bool hasCourse = false;
    int gates = 0;
    int gatesPassed = 0;
    int missedGate = 0;  // the first missed, from 1; 0 for none
    bool finished = false;
    bool counts = false;         // finished with no gate missed
    std::optional<double> best;  // this scene's best, once finished
};

// The overlay's lines: speed in km/h, the run's time, the gates passed, a
// missed gate, and at the finish its time and the best.
std::vector<std::string> OverlayLines(const RideStatus& status);

class RideSession {
  public:
    // The course of this scene folder (`scene`, its full path), with the
    // best times kept in `bestTimesFolder`. Without it the ride is free.
    void UseCourse(Course course, std::string scene, const std::string& bestTimesFolder);
    // Writes every key to `record`, a row per step to `trace`.
    void Record(LineWriter record) { record_ = std::move(record); }
    void Trace(LineWriter trace) { trace_ = std::move(trace); }
    // Plays these keys at their steps; the keyboard's ride keys, but Esc,
    // are then ignored.
    void Replay(std::vector<KeyEvent> events);

    // A ride key pressed or released on the keyboard.
    void Key(SledRide& ride, SceneGraph& graph, unsigned char key, bool down);
    // Runs up to `steps` fixed steps one at a time, the replay's keys at
    // their steps before them (at rest, at once): answers how many ran.
    int Run(SledRide& ride, SceneGraph& graph, int steps);

    // Whether steps or keys are still to come: the sled moves, a turn key
    // is held, or a replay has keys left.
    bool Busy(const SledRide& ride) const;
    // The sled is at rest and no turn key is held: no step runs until a key.
    bool Resting(const SledRide& ride) const;
    bool QuitAsked() const { return quit_; }
    std::int64_t Steps() const { return steps_; }
    // How often the sled was put back at the start.
    int Restarts() const { return restarts_; }
    RideStatus Status(const SledRide& ride) const;

  private:
    void Apply(SledRide& ride, SceneGraph& graph, const KeyEvent& event);
    void Push(SledRide& ride, double speedChange);
    void Restart(SledRide& ride, SceneGraph& graph);
    // The held turn key's direction, once held past a tap, before a step.
    void HoldTurns(SledRide& ride);
    void FollowCourse(double x0, double z0, double x1, double z1);
    void Finish(double seconds);
    void WriteTraceRow(const SledRide& ride, float x, float y, float z);

    // On the heap, so that the run's pointer to it survives a move.
    std::unique_ptr<Course> course_;
    CourseRun run_;
    std::string scene_;
    std::optional<BestTimes> bestTimes_;
    std::optional<double> best_;
    double finishSeconds_ = 0.0;

    LineWriter record_;
    LineWriter trace_;
    std::vector<KeyEvent> replay_;
    std::size_t replayed_ = 0;
    bool replaying_ = false;

    std::int64_t steps_ = 0;        // fixed steps run since the program started
    std::int64_t clockStart_ = -1;  // the step of the first push, -1 before it
    // The step each turn key was pressed at, -1 while it is up; the one
    // pressed last turns.
    std::int64_t leftSince_ = -1, rightSince_ = -1;
    bool braking_ = false;
    bool quit_ = false;
    int restarts_ = 0;
};

}  // namespace snowsled
