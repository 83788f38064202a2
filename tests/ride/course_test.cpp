/*
 * Checks the reading of course files and the judging of a ride against a course. The file tests
 * turn text into gates and a finish line, or into a one-line error and no course. The run tests
 * feed a CourseRun successive positions of the ride, then look at the crossings each step returns
 * and at the totals the run keeps. A run is given a pointer to its course, so each test declares
 * the course first and it outlives the run.
 */
#include "ride/course.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "assets/tempDir.h"

using snowsled::Course;
using snowsled::CourseCrossing;
using snowsled::CourseEvent;
using snowsled::CourseReading;
using snowsled::CourseRun;
using snowsled::GroundSegment;
using snowsled::ParseCourse;

namespace {

// Compares bytes rather than values, so 0.0 and -0.0 count as different, which == would not
// notice. That makes it strict enough for the round-trip test.
bool Same(const GroundSegment& a, const GroundSegment& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

TEST(CourseFile, ReadsGatesInOrderThenTheFinish) {
    const struct {
        const char* text;
        std::vector<GroundSegment> gates;
        GroundSegment finish;
    } cases[] = {
        {"finish -60 -50 60 -50\n", {}, {-60, -50, 60, -50}},
        {"gate -3 -12 3 -12\ngate -1.5 -24 4.5 -24\nfinish -60 -50 60 -50",
         {{-3, -12, 3, -12}, {-1.5, -24, 4.5, -24}},
         {-60, -50, 60, -50}},
        // Blanks, tabs, Windows line ends, blank lines and comments.
        {"# a course\n\n  gate\t1e1 -2.5E-1  3 4\r\n\t\n# the end\nfinish 0 0 0 1\r\n",
         {{10, -0.25, 3, 4}},
         {0, 0, 0, 1}},
        // Upright or slanted lines, and numbers as C writes them.
        {"gate 0.1 0.2 0.30000000000000004 -7e-300\nfinish 5 -5 -5 5\n",
         {{0.1, 0.2, 0.30000000000000004, -7e-300}},
         {5, -5, -5, 5}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const CourseReading r = ParseCourse(c.text, "course.map");
        // Stops the test here if there is no course, since the lines below dereference it.
        ASSERT_TRUE(r.course.has_value()) << r.error;
        EXPECT_EQ("", r.error);
        // Checked before the loop, which indexes both lists by the same i and would run off the
        // shorter one.
        ASSERT_EQ(c.gates.size(), r.course->gates.size());
        for (std::size_t i = 0; i < c.gates.size(); ++i) {
            EXPECT_TRUE(Same(c.gates[i], r.course->gates[i])) << i;
        }
        EXPECT_TRUE(Same(c.finish, r.course->finish));
    }
}

TEST(CourseFile, AFaultAnywhereIsOneLineAndNoCourse) {
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {"", "no finish line"},
        {"# only a comment\n\n", "no finish line"},
        {"gate 0 -1 1 -1\n", "no finish line"},
        {"gates 0 -1 1 -1\nfinish 0 0 1 0\n", "line 1: expected \"gate X1 Z1 X2 Z2\" or"},
        {"Gate 0 -1 1 -1\nfinish 0 0 1 0\n", "line 1: expected"},
        {"gate 0 -1 1\nfinish 0 0 1 0\n", "line 1: expected"},
        {"\n\ngate 0 -1 1 -1 2\nfinish 0 0 1 0\n", "line 3: expected"},
        {"gate 0 -1 x -1\nfinish 0 0 1 0\n", "line 1: word 4 is not a finite number"},
        {"gate 0 -1 1 -1\nfinish 0 0 1 nan\n", "line 2: word 5 is not a finite number"},
        {"finish 0 0 inf 1\n", "line 1: word 4 is not a finite number"},
        {"finish 0 0 1e999 1\n", "line 1: word 4 is not a finite number"},
        {"finish 0 0 1,5 1\n", "line 1: word 4 is not a finite number"},
        {"finish 0 0 0x10 1\n", "line 1: word 4 is not a finite number"},
        {"finish 1 2 1 2\n", "line 1: the two ends are the same point"},
        {"finish 0 0 1 0\ngate 0 -1 1 -1\n", "line 2: a gate after the finish"},
        {"finish 0 0 1 0\nfinish 0 -5 1 -5\n", "line 2: a second finish"},
        {"finish 0 0 1 0\n# fine\nwhatever\n", "line 3: expected"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const CourseReading r = ParseCourse(c.text, "my.map");
        EXPECT_FALSE(r.course.has_value());
        // The table holds only the start of each message, so the match is tied to position 0 and
        // the rest may go on freely.
        EXPECT_EQ(0u, r.error.find(std::string("Error: my.map: ") + c.error)) << r.error;
        EXPECT_EQ(std::string::npos, r.error.find('\n'));
        const std::string tail = "; riding without a course";
        // Finds the last occurrence of the tail and requires it to end exactly where the message
        // ends.
        EXPECT_EQ(r.error.size() - tail.size(), r.error.rfind(tail)) << r.error;
    }
}

TEST(CourseFile, AWordWithANulIsNotANumber) {
    // The length is passed because the literal has a NUL in its middle; without it the string
    // would stop after "1". A parser that treats the word as a C string would see a valid 1 and
    // accept it, so the whole word must be consumed.
    const std::string text("finish 0 0 1\0 0\n", 16);
    const CourseReading r = ParseCourse(text, "course.map");
    EXPECT_FALSE(r.course.has_value());
    EXPECT_EQ(0u, r.error.find("Error: course.map: line 1: word 4 is not a finite number"))
        << r.error;
}

TEST(CourseFile, FormattedCourseReadsBackBitForBit) {
    Course course;
    // Values that lose bits easily: a third has no exact binary form, 1e-310 is below the normal
    // range of a double, and -0.0 keeps its sign only if the minus is written.
    course.gates = {{-3.0, -12.0, 3.0, -12.0},
                    {0.1, -1.0 / 3.0, 1e-310, 2.5e17},
                    {-0.0, 4.0 * std::atan(1.0), 7.0, -1e300}};
    course.finish = {-60.0, -50.25, 60.0, -50.25};
    const std::string text = snowsled::FormatCourse(course);
    EXPECT_EQ(0u, text.find("gate -3 -12 3 -12\n")) << text;
    const CourseReading r = ParseCourse(text, "course.map");
    ASSERT_TRUE(r.course.has_value()) << r.error;
    ASSERT_EQ(3u, r.course->gates.size());
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(Same(course.gates[i], r.course->gates[i])) << i;
    }
    EXPECT_TRUE(Same(course.finish, r.course->finish));
}

// A good file gives a course and a refused one gives an error; a missing file gives neither, which
// is how a caller can tell a free ride from a fault.
TEST(CourseFile, AMissingFileIsAFreeRideWithoutAWord) {
    TempDir dir;
    const CourseReading r = snowsled::ReadCourseFile(dir.File("course.map"));
    EXPECT_FALSE(r.course.has_value());
    EXPECT_EQ("", r.error);
}

TEST(CourseFile, ReadsAFileAndRefusesOneItCannotReadOrThatIsTooLarge) {
    TempDir dir;
    const std::string path = dir.File("course.map");
    { std::ofstream(path) << "gate -1 -2 1 -2\nfinish -5 -9 5 -9\n"; }
    CourseReading r = snowsled::ReadCourseFile(path);
    ASSERT_TRUE(r.course.has_value()) << r.error;
    EXPECT_EQ(1u, r.course->gates.size());

    // A folder by that name cannot be read.
    const std::string folder = dir.File("folder.map");
    // Opening a folder may succeed where reading it fails, so this covers a failure other than a
    // missing file.
    ASSERT_EQ(0, mkdir(folder.c_str(), 0700));
    r = snowsled::ReadCourseFile(folder);
    EXPECT_FALSE(r.course.has_value());
    EXPECT_EQ(0u, r.error.find("Error: " + folder + ": cannot be read: ")) << r.error;

    // A valid course padded with comments past the limit.
    {
        // The stream lives in its own block so that it is closed, and all of it on disk, before
        // the file is read again.
        std::ofstream out(path);
        out << "finish -5 -9 5 -9\n";
        const std::string comment = "#" + std::string(1022, '.') + "\n";
        // Starts at 18, the length of the finish line, and adds 1024 bytes per comment. With a
        // limit of 1 MiB that makes 1024 comments and a file 18 bytes too large. The content is
        // valid throughout, so only the size can be the cause of the refusal.
        for (std::size_t size = 18; size <= snowsled::kMaxCourseBytes; size += comment.size()) {
            out << comment;
        }
    }
    r = snowsled::ReadCourseFile(path);
    EXPECT_FALSE(r.course.has_value());
    EXPECT_EQ("Error: " + path + ": larger than 1 MiB, not a course; riding without a course",
              r.error);
}

// ------------------------------------------------------------- the run

// Three gates across the fall line (-z) and a finish, each 4 wide.
Course Slalom() {
    Course c;
    // The lines lie 10 apart and reach from x = -2 to 2, so the tests go around a gate at x = 3 or
    // 5.
    c.gates = {{-2, -10, 2, -10}, {-2, -20, 2, -20}, {-2, -30, 2, -30}};
    c.finish = {-2, -40, 2, -40};
    return c;
}

struct Point {
    double x, z;
};

// Follows a path of points and lists what was met, in order.
std::vector<CourseCrossing> Ride(CourseRun& run, const std::vector<Point>& path) {
    std::vector<CourseCrossing> all;
    // Each step starts where the last one ended, so no line can slip between two steps. A path of
    // fewer than two points makes no step.
    for (std::size_t i = 1; i < path.size(); ++i) {
        for (const CourseCrossing& c :
             run.Follow(path[i - 1].x, path[i - 1].z, path[i].x, path[i].z)) {
            // The fraction in a crossing refers to its own step, not to the whole path, and is
            // passed on unchanged.
            all.push_back(c);
        }
    }
    return all;
}

// Straight down from z = 0 to z = -50 in steps of `step`, at x.
std::vector<Point> Straight(double x, double step) {
    std::vector<Point> path;
    // A step of 1 lands exactly on every line, while 0.3 has no exact binary form and accumulates
    // rounding. The last point may fall short of -50, as with 0.3, but is still well past the
    // finish at -40.
    for (double z = 0.0; z >= -50.0; z -= step) {
        path.push_back({x, z});
    }
    return path;
}

TEST(CourseRun, PassingEveryGateInOrderThenTheFinishCounts) {
    const Course course = Slalom();
    CourseRun run(&course);
    const std::vector<CourseCrossing> met = Ride(run, Straight(0.5, 0.3));
    ASSERT_EQ(4u, met.size());
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(CourseEvent::kGatePassed, met[i].event);
        // Gates are numbered from 1, which leaves 0 free to mean that none was missed.
        EXPECT_EQ(i + 1, met[i].gate);
    }
    EXPECT_EQ(CourseEvent::kFinished, met[3].event);
    EXPECT_TRUE(run.Finished());
    EXPECT_TRUE(run.Counts());
    EXPECT_EQ(3, run.GatesPassed());
    EXPECT_EQ(0, run.FirstMissed());
    // After the finish nothing more counts.
    EXPECT_TRUE(run.Follow(0.5, -39.0, 0.5, -41.0).empty());
}

TEST(CourseRun, TheCrossingsFractionIsWhereAlongTheStepTheLineLies) {
    const Course course = Slalom();
    const struct {
        Point from, to;
        double fraction;
    } cases[] = {
        {{0, -9}, {0, -11}, 0.5},
        {{0, -9.5}, {0, -10.5}, 0.5},
        {{0, -9.9}, {0, -10.9}, 0.1},
        {{-1, -8}, {1, -12}, 0.5},  // slanted path
        // A gate's own points lie on its uphill side here: a step onto the
        // line crosses nothing, and the step leaving it downhill crosses it.
        {{0, -10}, {0, -11}, 0.0},
    };
    for (const auto& c : cases) {
        // A fresh run for each case, because a gate already passed would not be reported again.
        CourseRun run(&course);
        const std::vector<CourseCrossing> met = run.Follow(c.from.x, c.from.z, c.to.x, c.to.z);
        ASSERT_EQ(1u, met.size());
        EXPECT_EQ(CourseEvent::kGatePassed, met[0].event);
        // The fraction is the distance to the line over the length of the step: from -9.9 to -10.9
        // the line at -10 is 0.1 away in a step of 1.0.
        EXPECT_NEAR(c.fraction, met[0].fraction, 1e-12);
    }
}

TEST(CourseRun, ThePostsAreInsideTheGateAndJustBesideThemIsOutside) {
    const Course course = Slalom();
    const struct {
        double x;
        bool passes;
    } cases[] = {{-2.0, true}, {2.0, true}, {1.999, true}, {2.001, false}, {-2.001, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.x);
        CourseRun run(&course);
        // A step beside the posts returns nothing at all, not a miss. The gate could still be
        // ridden, so a miss is only reported once a later line is crossed.
        EXPECT_EQ(c.passes ? 1u : 0u, run.Follow(c.x, -9.0, c.x, -11.0).size());
    }
}

TEST(CourseRun, ALineTouchedAndLeftOnTheSameSideIsNotCrossedAndOneStoppedOnIsCrossedOnce) {
    const Course course = Slalom();
    // Up to the line of gate 1 and back: the line's own points lie on one
    // of its sides, for this gate the uphill one.
    CourseRun run(&course);
    EXPECT_TRUE(Ride(run, {{0, -9}, {0, -10}, {0, -9}}).empty());
    // From below up onto the line and back down: crossed twice, counted once.
    CourseRun back(&course);
    // The line's points belong to the uphill side, so stepping up onto it from -11 is already a
    // crossing and passes the gate. The step back down crosses again, but the gate has been dealt
    // with.
    EXPECT_EQ(1u, Ride(back, {{0, -11}, {0, -10}, {0, -11}}).size());
    // Stopping on the line, then going on downhill: crossed once.
    CourseRun on(&course);
    const std::vector<CourseCrossing> met = Ride(on, {{0, -9}, {0, -10}, {0, -10}, {0, -10.5}});
    ASSERT_EQ(1u, met.size());
    // The crossing belongs to the step that leaves the line, which starts on it, hence 0. The step
    // of no length before it crosses nothing.
    EXPECT_DOUBLE_EQ(0.0, met[0].fraction);
}

TEST(CourseRun, AGateRiddenAroundIsMissedAtTheNextLineAndVoidsTheRun) {
    const Course course = Slalom();
    CourseRun run(&course);
    // Through gate 1, around gate 2 (at x = 3), back through gate 3.
    const std::vector<CourseCrossing> met =
        Ride(run, {{0, 0}, {0, -15}, {3, -18}, {3, -22}, {0, -25}, {0, -45}});
    // The third step passes z = -20 at x = 3, outside gate 2, and reports nothing. The last step,
    // from -25 to -45, gives three crossings: reaching gate 3 settles that gate 2 was missed, then
    // come the pass of gate 3 and the finish.
    ASSERT_EQ(4u, met.size());
    EXPECT_EQ(CourseEvent::kGatePassed, met[0].event);
    EXPECT_EQ(CourseEvent::kGateMissed, met[1].event);
    EXPECT_EQ(2, met[1].gate);
    EXPECT_EQ(CourseEvent::kGatePassed, met[2].event);
    EXPECT_EQ(3, met[2].gate);
    EXPECT_EQ(CourseEvent::kFinished, met[3].event);
    EXPECT_TRUE(run.Finished());
    EXPECT_FALSE(run.Counts());
    // Equal by chance: this is the number of the first gate missed, the next line the count of
    // gates passed, here 1 and 3.
    EXPECT_EQ(2, run.FirstMissed());
    EXPECT_EQ(2, run.GatesPassed());
}

TEST(CourseRun, TheFinishReachedPastEveryGateMissesTheFirstOnlyOnce) {
    const Course course = Slalom();
    CourseRun run(&course);
    // At x = 5 the path goes around all three gates, then moves in to x = 0 above the finish.
    // Gates 2 and 3 are missed as well, but only the first is named.
    const std::vector<CourseCrossing> met = Ride(run, {{5, 0}, {5, -35}, {0, -38}, {0, -45}});
    ASSERT_EQ(2u, met.size());
    EXPECT_EQ(CourseEvent::kGateMissed, met[0].event);
    EXPECT_EQ(1, met[0].gate);
    EXPECT_EQ(CourseEvent::kFinished, met[1].event);
    EXPECT_FALSE(run.Counts());
    EXPECT_EQ(0, run.GatesPassed());
}

TEST(CourseRun, OneLongStepMeetsTheLinesInTheOrderOfThePath) {
    const Course course = Slalom();
    CourseRun run(&course);
    // One step from above gate 1 to below the finish.
    const std::vector<CourseCrossing> met = run.Follow(0.0, 0.0, 0.0, -50.0);
    ASSERT_EQ(4u, met.size());
    // The lines at -10, -20, -30 and -40 on a step 50 long.
    const double fractions[] = {0.2, 0.4, 0.6, 0.8};
    for (int i = 0; i < 4; ++i) {
        EXPECT_DOUBLE_EQ(fractions[i], met[i].fraction);
    }
    EXPECT_TRUE(run.Counts());
    // Uphill, the same step meets the finish first and nothing after it.
    CourseRun up(&course);
    const std::vector<CourseCrossing> first = up.Follow(0.0, -50.0, 0.0, 0.0);
    // The finish is 10 from the start of this step, so it is met first. The missed gate 1 is
    // reported before it, and the gates farther up are ignored because the run is over.
    ASSERT_EQ(2u, first.size());
    EXPECT_EQ(CourseEvent::kGateMissed, first[0].event);
    EXPECT_EQ(CourseEvent::kFinished, first[1].event);
}

TEST(CourseRun, RestartForgetsTheRunAndNoCourseMeetsNothing) {
    const Course course = Slalom();
    CourseRun run(&course);
    Ride(run, {{5, 0}, {5, -35}, {0, -38}, {0, -45}});
    ASSERT_TRUE(run.Finished());
    run.Restart();
    EXPECT_FALSE(run.Finished());
    EXPECT_EQ(0, run.FirstMissed());
    EXPECT_EQ(0, run.GatesPassed());
    // The same object completes a full run after the restart. With a step of 1 the path has a
    // point on every line, and each is still met just once.
    EXPECT_EQ(4u, Ride(run, Straight(0.0, 1.0)).size());
    EXPECT_TRUE(run.Counts());

    // A run made without a course can be followed like any other, so a free ride needs no special
    // case in the caller.
    CourseRun none;
    EXPECT_FALSE(none.HasCourse());
    EXPECT_TRUE(Ride(none, Straight(0.0, 1.0)).empty());
    EXPECT_FALSE(none.Finished());
}

TEST(CourseRun, NonFiniteCentresCrossNothing) {
    const Course course = Slalom();
    CourseRun run(&course);
    const double nan = std::nan("");
    // With finite numbers, going from -9 to -11 at x = 0 would pass gate 1. One NaN end is enough
    // to rule that out, whether it is the start or the end of the step.
    EXPECT_TRUE(run.Follow(0.0, -9.0, nan, nan).empty());
    EXPECT_TRUE(run.Follow(nan, nan, 0.0, -11.0).empty());
    EXPECT_EQ(0, run.GatesPassed());
}

}  // namespace
