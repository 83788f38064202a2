// The hillside: an even slope falling towards -z, with rolling waves and
// scattered mounds and hollows drawn from the seed, and a jump on the
// course, levelling off at the finish into a run-out. Around the start the
// surface stays a plain slope so the sled sets off calmly.
#include <algorithm>
#include <cmath>
#include <future>
#include <vector>

#include "app/sceneLoader.h"
#include "math/hugePages.h"
#include "scenegen/random.h"
#include "scenegen/scenegen.h"

namespace {

struct Mound {
    double x, z, height, inverseTwoSigmaSquared;
};

struct Wave {
    double kx, kz, phase, height;
};

// A jump across the course: a ramp up to a lip, then a quicker drop, so that
// a sled at the course's speed (about 9 m/s there) flies a few metres. Its
// lip curves at 2 h / drop^2 = 0.3 per metre, over which the ground can hold
// a sled only below about 5.5 m/s.
struct Kicker {
    bool present = false;
    double x = 0.0, z = 0.0;  // the middle of its lip
};
constexpr double kKickerHeight = 0.6;
constexpr double kKickerRamp = 3.0;  // the ramp's 1/e length, uphill of the lip
constexpr double kKickerDrop = 2.0;  // the drop's, downhill
// Full height this far to either side of the middle, then gone over the
// fade, gently enough that its sides are no steeper than the hill's bumps.
constexpr double kKickerHalfWidth = 3.0;
constexpr double kKickerFade = 3.0;

// The hill levels off at the course's finish into the run-out below it:
// over this share of the run above the finish, below the last gate, its
// slope and its bumps ease to nothing (a smoothstep, whose bend presses a
// sled at the course's 11 m/s there by at most about half a g on the
// default hill), and from the finish down to the bottom edge it lies level.
constexpr double kRunOutEase = 0.25;

struct RunOut {
    double top = 0.0;     // where the ease begins
    double finish = 0.0;  // where the level begins
};

// The surface's parameters, drawn once from the seed; every height and
// normal is evaluated from them.
struct HillShape {
    double slope = 0.26;
    std::vector<Mound> mounds;
    std::vector<Wave> waves;
    double bumpsAtStart = 0.0;
    Kicker kicker;
    RunOut runOut;
};

// The bumps fade in between these distances from the start.
constexpr double kCalmRadius = 6.0;
constexpr double kFullRadius = 26.0;

struct Bumps {
    double height, dx, dz;
};

Bumps SumBumps(const HillShape& shape, double x, double z) {
    Bumps b{0.0, 0.0, 0.0};
    for (const Wave& w : shape.waves) {
        const double a = w.kx * x + w.kz * z + w.phase;
        b.height += w.height * std::sin(a);
        const double c = w.height * std::cos(a);
        b.dx += c * w.kx;
        b.dz += c * w.kz;
    }
    for (const Mound& m : shape.mounds) {
        const double ex = x - m.x, ez = z - m.z;
        const double g = m.height * std::exp(-(ex * ex + ez * ez) * m.inverseTwoSigmaSquared);
        b.height += g;
        b.dx -= 2.0 * m.inverseTwoSigmaSquared * ex * g;
        b.dz -= 2.0 * m.inverseTwoSigmaSquared * ez * g;
    }
    return b;
}

HillShape DrawHillShape(const SceneOptions& options) {
    SceneRandom random(options.seed, 1);
    HillShape shape;
    // Steeper than the chase view looks down past the sled (about 11 degrees
    // at the top of the picture), so the sky shows above the hill ahead.
    shape.slope = random.Uniform(0.24, 0.28);

    const double pi = 3.14159265358979323846;
    for (int i = 0; i < 3; ++i) {
        const double wavelength = random.Uniform(25.0, 50.0);
        const double angle = random.Uniform(0.0, 2.0 * pi);
        const double k = 2.0 * pi / wavelength;
        shape.waves.push_back({k * std::cos(angle), k * std::sin(angle),
                               random.Uniform(0.0, 2.0 * pi), random.Uniform(0.3, 0.6)});
    }

    // About one mound per 20 x 20 units, whatever the terrain size.
    const double half = options.halfSize;
    const int count = static_cast<int>(std::clamp(half * half / 100.0, 6.0, 256.0));
    for (int i = 0; i < count; ++i) {
        const double sigma = random.Uniform(4.0, 11.0);
        Mound m;
        m.x = random.Uniform(-half, half);
        m.z = random.Uniform(-half, half);
        m.height = random.Uniform(-1.4, 1.4);
        m.inverseTwoSigmaSquared = 1.0 / (2.0 * sigma * sigma);
        shape.mounds.push_back(m);
    }
    // Measured from their value at the start, the bumps fade in from
    // nearly nothing: the start lies at height 0 and the fade adds no ramp.
    shape.bumpsAtStart = SumBumps(shape, 0.0, 0.0).height;
    // The kicker halfway between the second gate and the third, on the
    // course's line.
    const snowsled::Course course = MakeCourse(options);
    shape.runOut.finish = course.finish.z1;
    shape.runOut.top = (1.0 - kRunOutEase) * course.finish.z1;
    if (course.gates.size() >= 3) {
        shape.kicker.present = true;
        shape.kicker.z = (course.gates[1].z1 + course.gates[2].z1) / 2;
        shape.kicker.x = CourseLineX(course, shape.kicker.z);
    }
    return shape;
}

struct Sample {
    double height;
    double dx;  // dh/dx
    double dz;  // dh/dz
};

// The kicker's height and slopes at (x, z): a Gaussian along the run, longer
// on the ramp's side, times a smoothstep window across it.
Sample KickerAt(const Kicker& k, double x, double z) {
    if (!k.present) {
        return {0.0, 0.0, 0.0};
    }
    const double d = z - k.z;  // the ramp lies uphill, at d > 0
    const double length = d > 0.0 ? kKickerRamp : kKickerDrop;
    const double along = kKickerHeight * std::exp(-(d * d) / (length * length));
    const double alongSlope = along * (-2.0 * d / (length * length));
    const double q = std::fabs(x - k.x);
    double window = 1.0, windowSlope = 0.0;
    if (q > kKickerHalfWidth) {
        const double t = std::min(1.0, (q - kKickerHalfWidth) / kKickerFade);
        window = 1.0 - t * t * (3.0 - 2.0 * t);
        windowSlope = t < 1.0 ? -6.0 * t * (1.0 - t) / kKickerFade * (x > k.x ? 1.0 : -1.0) : 0.0;
    }
    return {along * window, along * windowSlope, alongSlope * window};
}

// How much of the hill's slope and bumps is left at z: 1 above the
// run-out's ease, 0 on its level, a smoothstep between; and the height of
// the eased slope, slope times the integral of that share from the top.
struct Ease {
    double share, shareSlope, height;
};

Ease EaseAt(const HillShape& shape, double z) {
    const RunOut& r = shape.runOut;
    if (z >= r.top) {
        return {1.0, 0.0, shape.slope * z};
    }
    const double length = r.top - r.finish;
    const double u = std::max(0.0, (z - r.finish) / length);
    const double below = length * (0.5 - u * u * u + 0.5 * u * u * u * u);
    return {u * u * (3.0 - 2.0 * u), 6.0 * u * (1.0 - u) / length, shape.slope * (r.top - below)};
}

Sample Evaluate(const HillShape& shape, double x, double z) {
    const Bumps b = SumBumps(shape, x, z);
    const double bumps = b.height - shape.bumpsAtStart;
    const Ease ease = EaseAt(shape, z);

    // Smoothstep of the distance from the start; its derivative keeps the
    // normals exact across the fade.
    const double r = std::sqrt(x * x + z * z);
    double fade = 1.0, fadeSlope = 0.0;
    if (r < kFullRadius) {
        const double t = std::max(0.0, (r - kCalmRadius) / (kFullRadius - kCalmRadius));
        fade = t * t * (3.0 - 2.0 * t);
        fadeSlope = t > 0.0 ? 6.0 * t * (1.0 - t) / (kFullRadius - kCalmRadius) : 0.0;
    }
    const double fx = r > 0.0 ? fadeSlope * x / r : 0.0;
    const double fz = r > 0.0 ? fadeSlope * z / r : 0.0;

    // On the eased slope: the bumps, which ease out into the run-out, and
    // the kicker; both fade in from the start, which stays at height 0.
    const Sample kick = KickerAt(shape.kicker, x, z);
    const double relief = ease.share * bumps + kick.height;
    Sample s;
    s.height = ease.height + fade * relief;
    s.dx = fx * relief + fade * (ease.share * b.dx + kick.dx);
    s.dz = shape.slope * ease.share + fz * relief +
           fade * (ease.shareSlope * bumps + ease.share * b.dz + kick.dz);
    return s;
}

}  // namespace

std::vector<Triangle> GridTriangles(const std::vector<Vertex>& positions,
                                    const std::vector<Vertex>& normals, int columns, int rows) {
    const size_t count = static_cast<size_t>(columns - 1) * (rows - 1) * 2;
    std::vector<Triangle> triangles;
    pages::ReserveLarge(&triangles, count);
    // Fresh memory costs about as much to fault in as the triangles cost to
    // make: a helper faults in the second half while this thread fills the
    // first.
    const std::future<void> secondHalf =
        std::async(std::launch::async | std::launch::deferred, [&triangles, count] {
            pages::Populate(triangles.data() + count / 2, (count - count / 2) * sizeof(Triangle));
        });
    auto add = [&](size_t a, size_t b, size_t c) {
        Triangle t{};
        t.vertex[0] = positions[a];
        t.vertex[1] = positions[b];
        t.vertex[2] = positions[c];
        t.normal[0] = normals[a];
        t.normal[1] = normals[b];
        t.normal[2] = normals[c];
        t.faceNormal = FaceNormal(t.vertex[0], t.vertex[1], t.vertex[2]);
        triangles.push_back(t);
    };
    // Each cell is split along its diagonal from (x0, z0) to (x1, z1). Both
    // triangles wind counter-clockwise seen from above once stood up, the
    // side OpenGL lights as the front.
    for (int j = 0; j + 1 < rows; ++j) {
        for (int i = 0; i + 1 < columns; ++i) {
            const size_t a = static_cast<size_t>(j) * columns + i;  // (x0, z0)
            const size_t b = a + 1;                                 // (x1, z0)
            const size_t c = a + columns + 1;                       // (x1, z1)
            const size_t d = a + columns;                           // (x0, z1)
            add(a, d, c);
            add(a, c, b);
        }
    }
    secondHalf.wait();
    return triangles;
}

float TerrainHeight(const SceneOptions& options, float x, float z) {
    return static_cast<float>(Evaluate(DrawHillShape(options), x, z).height);
}

std::vector<Triangle> MakeTerrain(const SceneOptions& options) {
    const HillShape shape = DrawHillShape(options);
    const int n = std::max(1, options.cellsPerSide);
    const int side = n + 1;
    const double half = options.halfSize;
    const double step = 2.0 * half / n;

    // Corner positions and normals, already in the terrain file's
    // coordinates.
    std::vector<Vertex> positions = pages::LargeVector<Vertex>(static_cast<size_t>(side) * side);
    std::vector<Vertex> normals = pages::LargeVector<Vertex>(positions.size());
    for (int j = 0; j < side; ++j) {
        // The last line lands exactly on the far edge.
        const float z = j == n ? static_cast<float>(half) : static_cast<float>(-half + j * step);
        for (int i = 0; i < side; ++i) {
            const float x =
                i == n ? static_cast<float>(half) : static_cast<float>(-half + i * step);
            const Sample s = Evaluate(shape, x, z);
            const size_t k = static_cast<size_t>(j) * side + i;
            positions[k] = TerrainFromWorld(NewVertex(x, static_cast<float>(s.height), z));
            // World normal (-dh/dx, 1, -dh/dz), turned like the positions.
            const double length = std::sqrt(s.dx * s.dx + 1.0 + s.dz * s.dz);
            normals[k] = TerrainFromWorld(NewVertex(static_cast<float>(-s.dx / length),
                                                    static_cast<float>(1.0 / length),
                                                    static_cast<float>(-s.dz / length)));
        }
    }

    return GridTriangles(positions, normals, side, side);
}
