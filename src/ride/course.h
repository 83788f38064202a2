// A course down the hill: gates to pass in order, then a finish line, each a
// segment on the ground in world x and z; and a run on it, which follows the
// sled's centre step by step and tells which lines it crossed.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace snowsled {

// The file a scene folder may hold beside its layout.
constexpr const char* kCourseFile = "course.map";
// A course file is a few lines; anything larger is not one (and reading
// stops there, so that a device or a huge file cannot hold the start-up).
constexpr std::size_t kMaxCourseBytes = 1 << 20;

// A line on the ground from (x1, z1) to (x2, z2), world coordinates.
struct GroundSegment {
    double x1, z1, x2, z2;
};

struct Course {
    std::vector<GroundSegment> gates;  // to pass in this order
    GroundSegment finish;
};

// A course, or without one the reason in one line
// ("Error: course.map: line 3: ..."); neither for a folder without a course.
struct CourseReading {
    std::optional<Course> course;
    std::string error;
};

// The text of a course file: lines "gate X1 Z1 X2 Z2" in order, then one
// line "finish X1 Z1 X2 Z2". Words are separated by blanks or tabs; blank
// lines and lines starting with '#' say nothing. Anything else, a segment
// whose two ends are one point, a second finish, a gate after the finish or
// no finish at all makes the whole file unusable. fileName names the file in
// the error line.
CourseReading ParseCourse(std::string_view text, const char* fileName);
// The file at `path`: no course and no error when there is no such file.
CourseReading ReadCourseFile(const std::string& path);
// The text ParseCourse reads back to the same course, every number exactly.
std::string FormatCourse(const Course& course);

// What one step of the sled's centre did on the course.
enum class CourseEvent { kGatePassed, kGateMissed, kFinished };
struct CourseCrossing {
    CourseEvent event;
    // The gate passed or missed, counted from 1; for the finish, 0.
    int gate;
    // Where along the step's path the line was crossed, 0 to 1.
    double fraction;
};

// A run on a course. A line is crossed when the centre goes from one side of
// it to the other between the ends of the segment, ends included. The line's
// own points count as lying on one of its sides, always the same, so that a
// path that stops on a line crosses it once. Gates count
// only in order: crossing a later gate or the finish first misses every gate
// before it, and a missed gate voids the run. The finish ends the run; what
// the centre does after that does not count.
class CourseRun {
  public:
    explicit CourseRun(const Course* course = nullptr) : course_(course) {}

    // The centre moved from (x0, z0) to (x1, z1): what it crossed, in the
    // order it met them.
    std::vector<CourseCrossing> Follow(double x0, double z0, double x1, double z1);
    // Back to the start of the run.
    void Restart();

    bool HasCourse() const { return course_ != nullptr; }
    int Gates() const { return course_ ? static_cast<int>(course_->gates.size()) : 0; }
    int GatesPassed() const { return passed_; }
    // The first gate missed, from 1; 0 while none is.
    int FirstMissed() const { return firstMissed_; }
    bool Finished() const { return finished_; }
    // Finished with every gate passed in order.
    bool Counts() const { return finished_ && firstMissed_ == 0; }

  private:
    const Course* course_;
    int next_ = 0;  // index of the gate to pass next
    int passed_ = 0;
    int firstMissed_ = 0;
    bool finished_ = false;
};

}  // namespace snowsled
