/*
 * Turns course text into gates and a finish, writes them back as text, and works out which of
 * those lines a moving point crosses. Reading goes from file to lines to words to numbers, and the
 * first faulty line ends it with a one-line error and no course. CourseRun keeps the progress of
 * one run between calls: Follow expects the steps in the order they were made, as each crossing
 * moves the next gate onward. The run only points at its course, which must outlive it.
 */
#include "ride/course.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#include "ride/textFile.h"

namespace snowsled {

namespace {

constexpr const char* kWithout = "; riding without a course";

// A whole word that is a finite decimal number.
bool ReadNumber(std::string_view word, double* value) {
    // The word must be used up to its end, so "1.5m" is refused, and from_chars takes no leading
    // plus or blank. It does read "inf" and "nan", hence the last test.
    const char* end = word.data() + word.size();
    const auto [stop, error] = std::from_chars(word.data(), end, *value);
    return error == std::errc() && stop == end && std::isfinite(*value);
}

std::string LineError(const char* fileName, std::size_t line, const std::string& what) {
    return std::string("Error: ") + fileName + ": line " + std::to_string(line) + ": " + what +
           kWithout;
}

// One "gate" or "finish" line's segment, or the reason it is none.
std::string ReadSegment(const std::vector<std::string_view>& words, GroundSegment* segment) {
    if (words.size() != 5) {
        return "expected \"gate X1 Z1 X2 Z2\" or \"finish X1 Z1 X2 Z2\"";
    }
    // The fields are filled in the order of the words. The message counts the keyword as word 1,
    // so a bad X1 (i = 0) is word 2.
    double* const values[4] = {&segment->x1, &segment->z1, &segment->x2, &segment->z2};
    for (int i = 0; i < 4; ++i) {
        if (!ReadNumber(words[i + 1], values[i])) {
            return "word " + std::to_string(i + 2) + " is not a finite number";
        }
    }
    // A segment without length has no sides: both side values in CrossingFraction would be 0 and
    // no path could ever cross it.
    if (segment->x1 == segment->x2 && segment->z1 == segment->z2) {
        return "the two ends are the same point";
    }
    return "";
}

}  // namespace

CourseReading ParseCourse(std::string_view text, const char* fileName) {
    CourseReading reading;
    Course course;
    bool finished = false;
    std::size_t number = 0;
    for (const std::string_view line : SplitLines(text)) {
        const std::vector<std::string_view> words = SplitWords(line);
        // Counted before blank and comment lines are skipped, so that the number in an error is
        // the line's place in the file.
        ++number;
        if (words.empty() || words[0][0] == '#') {
            continue;
        }
        const bool gate = words[0] == "gate";
        GroundSegment segment{};
        std::string problem = gate || words[0] == "finish"
                                  ? ReadSegment(words, &segment)
                                  : "expected \"gate X1 Z1 X2 Z2\" or \"finish X1 Z1 X2 Z2\"";
        // A line's own form is judged first: a malformed gate after the finish gets the message
        // about its form.
        if (problem.empty() && finished) {
            problem = gate ? "a gate after the finish" : "a second finish";
        }
        if (!problem.empty()) {
            reading.error = LineError(fileName, number, problem);
            return reading;
        }
        if (gate) {
            course.gates.push_back(segment);
        } else {
            course.finish = segment;
            finished = true;
        }
    }
    // An empty text ends here too. No single line is at fault, so the error names none.
    if (!finished) {
        reading.error = std::string("Error: ") + fileName + ": no finish line" + kWithout;
        return reading;
    }
    reading.course = std::move(course);
    return reading;
}

CourseReading ReadCourseFile(const std::string& path) {
    CourseReading reading;
    std::string text;
    int error = 0;
    switch (ReadTextFile(path, kMaxCourseBytes, &text, &error)) {
        case FileRead::kRead:
            return ParseCourse(text, path.c_str());
        case FileRead::kMissing:
            break;
        case FileRead::kFailed:
            reading.error =
                "Error: " + path + ": cannot be read: " + std::strerror(error) + kWithout;
            break;
        case FileRead::kTooLarge:
            reading.error = "Error: " + path + ": larger than " +
                            std::to_string(kMaxCourseBytes >> 20) + " MiB, not a course" + kWithout;
            break;
    }
    return reading;
}

namespace {

void AppendLine(std::string* text, const char* word, const GroundSegment& s) {
    *text += word;
    for (const double value : {s.x1, s.z1, s.x2, s.z2}) {
        // The shortest text that reads back to the same double takes at most 24 characters, so 32
        // hold any value. to_chars writes no closing null, so the text is appended up to
        // result.ptr.
        char number[32];
        const auto result = std::to_chars(number, number + sizeof number, value);
        *text += ' ';
        text->append(number, result.ptr);
    }
    *text += '\n';
}

}  // namespace

std::string FormatCourse(const Course& course) {
    std::string text;
    for (const GroundSegment& gate : course.gates) {
        AppendLine(&text, "gate", gate);
    }
    AppendLine(&text, "finish", course.finish);
    return text;
}

namespace {

// Where the path from p0 to p1 crosses the segment, as a fraction of the
// path, or a negative number when it does not. The sides are those of the
// segment's line, whose own points count with the negative side.
double CrossingFraction(const GroundSegment& s, double x0, double z0, double x1, double z1) {
    // Take the segment (0, 0) to (10, 0) and a path from (5, -1) to (5, 3): side0 is 10 and side1
    // is -30, so t = 10 / 40 = 0.25. The path is then at (5, 0), u = 50 / 100 = 0.5 lies on the
    // segment, and the answer is 0.25.
    const double dx = s.x2 - s.x1, dz = s.z2 - s.z1;
    const double side0 = (x0 - s.x1) * dz - (z0 - s.z1) * dx;
    const double side1 = (x1 - s.x1) * dz - (z1 - s.z1) * dx;
    // Past this test one side is above 0 and the other is not, so the division below has no zero
    // divisor.
    if ((side0 > 0.0) == (side1 > 0.0)) {
        return -1.0;
    }
    const double t = side0 / (side0 - side1);
    // Where on the segment, from 0 at its first end to 1 at its second.
    const double px = x0 + t * (x1 - x0) - s.x1, pz = z0 + t * (z1 - z0) - s.z1;
    const double u = (px * dx + pz * dz) / (dx * dx + dz * dz);
    return u >= 0.0 && u <= 1.0 ? t : -1.0;
}

}  // namespace

std::vector<CourseCrossing> CourseRun::Follow(double x0, double z0, double x1, double z1) {
    std::vector<CourseCrossing> met;
    if (course_ == nullptr || finished_) {
        return met;
    }
    // Every line still ahead that the path crosses, in the order met.
    std::vector<std::pair<double, int>> lines;  // fraction, gate index or -1 for the finish
    const int gates = Gates();
    for (int i = next_; i < gates; ++i) {
        const double t = CrossingFraction(course_->gates[i], x0, z0, x1, z1);
        if (t >= 0.0) {
            lines.emplace_back(t, i);
        }
    }
    const double finish = CrossingFraction(course_->finish, x0, z0, x1, z1);
    if (finish >= 0.0) {
        // The finish takes the index after the last gate, so the test for skipped gates below
        // covers it too, and at an equal fraction it sorts behind the gates.
        lines.emplace_back(finish, gates);
    }
    std::sort(lines.begin(), lines.end());
    for (const auto& [t, index] : lines) {
        if (index < next_) {
            continue;  // a gate met again after a later one
        }
        // Only the first miss is told. With next_ at 1 and a crossing of index 3, gate 2 is
        // reported missed, then gate 4 passed at the same fraction; gate 3 gets no event.
        if (index > next_ && firstMissed_ == 0) {
            firstMissed_ = next_ + 1;
            met.push_back({CourseEvent::kGateMissed, firstMissed_, t});
        }
        if (index == gates) {
            finished_ = true;
            met.push_back({CourseEvent::kFinished, 0, t});
            break;
        }
        // Skipped gates fall behind next_ and cannot be passed later, so passed_ may stay below
        // next_.
        next_ = index + 1;
        ++passed_;
        met.push_back({CourseEvent::kGatePassed, index + 1, t});
    }
    return met;
}

void CourseRun::Restart() {
    next_ = 0;
    passed_ = 0;
    firstMissed_ = 0;
    finished_ = false;
}

}  // namespace snowsled
