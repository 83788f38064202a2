// The default scene's course: a few gates straight down the hill, each a
// little to one side, and a finish line across the bottom of the run, above
// a run-out. The trees keep out of a corridor along it.
#include <algorithm>
#include <cmath>

#include "ride/rideLaw.h"
#include "scenegen/scenegen.h"

namespace {

// Below the finish the hill lies level to its bottom edge (terrain.cpp): a
// run-out as long as a braking sled needs there. The brake takes speed
// squared away at 2 g kBrakeFriction, 7.8 m^2/s^2 a metre, so a sled pushed
// off at the push limit stops in 4.6 m; the run above adds at most 4.3 a
// metre (2 g (sin - mu cos) on the generated slopes of 0.24 to 0.28), of
// which the drag takes a good part at the course's speeds, so a quarter of
// the terrain's half more stops what the run adds (on halves of 10 to 200 m
// and four seeds, at most a fifth was needed; the default run-out is 19.6 m).
constexpr double kRunOutForPushes =
    snowsled::kPushLimit * snowsled::kPushLimit / (2.0 * kGravity * snowsled::kBrakeFriction);
constexpr double kRunOutShare = 0.25;
// Gates need this much of a run between the start and the finish to fit
// with room between them; a shorter run has only the finish.
constexpr double kShortestGatedRun = 20.0;
// Where the gates stand across the hill: a rider steers a little left and
// right, but the whole course can be ridden straight down, since a sled
// turns wide (at 12 m/s a grip of 0.3 turns it no tighter than about 50 m)
// and the gates lie only 10 m apart on the default hill.
constexpr double kGateCentres[] = {-1.2, 1.2, -0.8};
constexpr int kGates = sizeof kGateCentres / sizeof kGateCentres[0];

// The corridor's line: the start, each gate's middle, the finish's middle
// below the last gate.
std::vector<GroundPosition> CourseLine(const snowsled::Course& course) {
    std::vector<GroundPosition> line = {{0.0f, 0.0f}};
    for (const snowsled::GroundSegment& g : course.gates) {
        line.push_back({static_cast<float>((g.x1 + g.x2) / 2), static_cast<float>(g.z1)});
    }
    line.push_back({line.back().x, static_cast<float>(course.finish.z1)});
    return line;
}

double DistanceToSegment(GroundPosition a, GroundPosition b, double x, double z) {
    const double dx = b.x - a.x, dz = b.z - a.z;
    const double t = std::clamp(((x - a.x) * dx + (z - a.z) * dz) / (dx * dx + dz * dz), 0.0, 1.0);
    return std::hypot(x - (a.x + t * dx), z - (a.z + t * dz));
}

}  // namespace

snowsled::Course MakeCourse(const SceneOptions& options) {
    snowsled::Course course;
    const double half = options.halfSize;
    const double finish = -(half - kRunOutForPushes - kRunOutShare * half);
    course.finish = {-half, finish, half, finish};
    const double run = -finish;
    if (run < kShortestGatedRun) {
        return course;
    }
    for (int i = 0; i < kGates; ++i) {
        const double z = -run * (i + 1) / (kGates + 1);
        const double x = kGateCentres[i];
        course.gates.push_back({x - kGateWidth / 2, z, x + kGateWidth / 2, z});
    }
    return course;
}

double CourseLineX(const snowsled::Course& course, double z) {
    const std::vector<GroundPosition> line = CourseLine(course);
    for (std::size_t i = 1; i < line.size(); ++i) {
        if (z >= line[i].z) {
            const double t = (z - line[i - 1].z) / (line[i].z - line[i - 1].z);
            return line[i - 1].x + std::clamp(t, 0.0, 1.0) * (line[i].x - line[i - 1].x);
        }
    }
    return line.back().x;
}

bool InCourseCorridor(const snowsled::Course& course, double x, double z) {
    const std::vector<GroundPosition> line = CourseLine(course);
    // Below the finish, straight on down through the run-out.
    if (z <= line.back().z) {
        return std::fabs(x - line.back().x) < kCourseCorridorHalfWidth;
    }
    for (std::size_t i = 1; i < line.size(); ++i) {
        if (DistanceToSegment(line[i - 1], line[i], x, z) < kCourseCorridorHalfWidth) {
            return true;
        }
    }
    return false;
}
