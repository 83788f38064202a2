// Where the trees stand: scattered over the whole terrain, a few units
// inside its edge, clear of the sled's start, of its straight run downhill
// and of the course, and never on a line of the terrain's grid.
#include <cmath>
#include <vector>

#include "scenegen/random.h"
#include "scenegen/scenegen.h"

namespace {

// Extra room beyond the clear zone for the boughs (up to 1.35 wide).
constexpr float kBoughRoom = 1.0f;
// Rows of the avenue lining the run: the first this far down, then one
// every step.
constexpr double kAvenueStart = 4.0;
constexpr double kAvenueStep = 5.5;

bool NearGridEdge(const SceneOptions& options, float x, float z) {
    const double step = 2.0 * options.halfSize / options.cellsPerSide;
    const double u = (x + options.halfSize) / step;
    const double v = (z + options.halfSize) / step;
    const double fu = u - std::floor(u), fv = v - std::floor(v);
    auto near = [](double a, double b) { return std::fabs(a - b) < kTreeEdgeClearance; };
    return near(fu, 0.0) || near(fu, 1.0) || near(fv, 0.0) || near(fv, 1.0) || near(fu, fv);
}

}  // namespace

bool InTreeClearZone(float x, float z) {
    const float radius = kClearRadius + kBoughRoom;
    if (x * x + z * z < radius * radius)
        return true;
    return std::fabs(x) < kClearStripHalfWidth + kBoughRoom &&
           z > -(kClearStripLength + kBoughRoom) && z < kBoughRoom;
}

SceneLayout MakeLayout(const SceneOptions& options) {
    SceneLayout layout;
    if (!SceneOptionsProblem(options).empty())
        return layout;

    SceneRandom random(options.seed, 2);
    const double reach = options.halfSize - kTreeEdgeMargin;
    // The same trees with or without the course file.
    const snowsled::Course course = MakeCourse(options);
    std::vector<GroundPosition> placed;
    double spacing = kTreeStartSpacing;
    auto place = [&](float x, float z, bool pine) {
        if (InTreeClearZone(x, z) || InCourseCorridor(course, x, z) ||
            NearGridEdge(options, x, z) || std::fabs(x) > reach || std::fabs(z) > reach) {
            return false;
        }
        for (const GroundPosition& p : placed) {
            const double dx = p.x - x, dz = p.z - z;
            if (dx * dx + dz * dz < spacing * spacing)
                return false;
        }
        placed.push_back({x, z});
        (pine ? layout.pines : layout.firs).push_back({x, z});
        return true;
    };

    // A loose avenue along the run, just outside the course's corridor, so
    // the chase view passes trees on the way down.
    const int avenue = options.trees / 6;
    for (int row = 0; static_cast<int>(placed.size()) < avenue; ++row) {
        const double z = -kAvenueStart - kAvenueStep * row;
        if (z < -reach)
            break;
        for (double side : {-1.0, 1.0}) {
            const double out = kCourseCorridorHalfWidth + random.Uniform(0.3, 2.0);
            const float jittered = static_cast<float>(z + random.Uniform(-1.5, 1.5));
            const float x = static_cast<float>(CourseLineX(course, jittered) + side * out);
            const bool pine = random.Unit() < 0.5;
            if (static_cast<int>(placed.size()) < avenue)
                place(x, jittered, pine);
        }
    }

    // The rest anywhere over the terrain.
    int failures = 0;
    while (static_cast<int>(placed.size()) < options.trees) {
        const float x = static_cast<float>(random.Uniform(-reach, reach));
        const float z = static_cast<float>(random.Uniform(-reach, reach));
        const bool pine = random.Unit() < 0.5;
        if (!place(x, z, pine) && ++failures == kTreeTriesPerSpacing) {
            failures = 0;
            spacing = spacing < 0.1 ? 0.0 : spacing * 0.8;
        }
    }
    return layout;
}
