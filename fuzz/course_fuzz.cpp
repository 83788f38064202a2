// Course files: arbitrary bytes are a course or one refusal line, a course
// reads back from its own text bit for bit, and a run over the course
// follows any path of the sled's centre (the bytes after the text, as
// points) meeting its lines in order.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "float_source.h"
#include "fuzz_support.h"
#include "ride/course.h"

namespace {

using fuzz::Check;
using snowsled::Course;
using snowsled::CourseCrossing;
using snowsled::CourseEvent;

bool SameBits(const Course& a, const Course& b) {
    if (a.gates.size() != b.gates.size() ||
        std::memcmp(&a.finish, &b.finish, sizeof a.finish) != 0) {
        return false;
    }
    return a.gates.empty() ||
           std::memcmp(a.gates.data(), b.gates.data(), a.gates.size() * sizeof a.gates[0]) == 0;
}

bool Usable(const snowsled::GroundSegment& s) {
    return std::isfinite(s.x1) && std::isfinite(s.z1) && std::isfinite(s.x2) &&
           std::isfinite(s.z2) && (s.x1 != s.x2 || s.z1 != s.z2);
}

void CheckReading(const snowsled::CourseReading& r) {
    if (!r.course) {
        Check(r.error.rfind("Error: course.map: ", 0) == 0, "a refusal names the file");
        Check(r.error.find('\n') == std::string::npos, "a refusal is one line");
        return;
    }
    Check(r.error.empty(), "a course with an error");
    Check(Usable(r.course->finish), "an unusable finish");
    for (const auto& gate : r.course->gates) {
        Check(Usable(gate), "an unusable gate");
    }
    const snowsled::CourseReading again =
        snowsled::ParseCourse(snowsled::FormatCourse(*r.course), "course.map");
    Check(again.course && SameBits(*again.course, *r.course), "the course does not read back");
}

// The path's crossings: fractions within the step and in order, gates
// passed in order, one finish at most and nothing after it.
void CheckRun(const Course& course, fuzz::FloatSource& points) {
    snowsled::CourseRun run(&course);
    double x0 = points.Float(), z0 = points.Float();
    int lastGate = 0;
    bool finished = false;
    for (int step = 0; step < 64 && !points.empty(); ++step) {
        const double x1 = points.Float(), z1 = points.Float();
        double lastFraction = 0.0;
        for (const CourseCrossing& c : run.Follow(x0, z0, x1, z1)) {
            Check(!finished, "a line met after the finish");
            Check(c.fraction >= lastFraction && c.fraction <= 1.0, "crossings out of order");
            lastFraction = c.fraction;
            if (c.event == CourseEvent::kFinished) {
                finished = true;
            } else if (c.event == CourseEvent::kGatePassed) {
                Check(c.gate > lastGate && c.gate <= run.Gates(), "a gate passed out of order");
                lastGate = c.gate;
            }
        }
        x0 = x1;
        z0 = z1;
    }
    Check(finished == run.Finished(), "the finish was not told");
    Check(run.GatesPassed() <= run.Gates(), "more gates passed than there are");
    Check(!run.Counts() || run.GatesPassed() == run.Gates(), "a run counts with gates missed");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The text up to the first byte 0xff; the rest are the points of a path.
    const uint8_t* cut = static_cast<const uint8_t*>(std::memchr(data, 0xff, size));
    const size_t textSize = cut ? static_cast<size_t>(cut - data) : size;
    const std::string text(reinterpret_cast<const char*>(data), textSize);

    const snowsled::CourseReading parsed = snowsled::ParseCourse(text, "course.map");
    CheckReading(parsed);

    // The file reader reads the same.
    const fuzz::ScratchDir& dir = fuzz::ScratchDir::Get();
    const std::string path =
        dir.Write("course.map", reinterpret_cast<const uint8_t*>(text.data()), text.size());
    const snowsled::CourseReading read = snowsled::ReadCourseFile(path);
    Check(read.course.has_value() == parsed.course.has_value(), "the file reads differently");
    Check(!read.course || SameBits(*read.course, *parsed.course), "the file reads differently");

    if (parsed.course && cut != nullptr) {
        fuzz::FloatSource points(cut + 1, size - textSize - 1);
        CheckRun(*parsed.course, points);
    }
    return 0;
}
