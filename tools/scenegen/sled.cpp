// A wooden sled: two runners curling up at the front (towards -z), posts
// and cross beams carrying a seat of lengthwise slats, a backrest at the
// rear and a bar between the runner tips. The runners' bottoms lie at y = 0.
#include <cmath>
#include <vector>

#include "scenegen/meshBuilder.h"
#include "scenegen/scenegen.h"

namespace {

constexpr float kPi = 3.14159265358979f;

constexpr float kRunnerX = 0.26f;
constexpr float kRunnerWidth = 0.04f;
constexpr float kRunnerThickness = 0.035f;
constexpr float kBackZ = 0.55f;
// The front curl: a circle about (kCurlZ, kCurlCentreY) in the (z, y)
// plane, followed from its bottom forwards, up and back over the top.
constexpr float kCurlZ = -0.45f;
constexpr float kCurlRadius = 0.17f;
constexpr float kCurlEndDegrees = 160.0f;

constexpr float kDeckBottom = 0.18f;
constexpr float kDeckTop = 0.21f;

// The runner's centre line as (z, y) pairs, back to front.
std::vector<Vertex> RunnerPath() {
    const float centreY = 0.5f * kRunnerThickness + kCurlRadius;
    std::vector<Vertex> path;
    const int straight = 4;
    for (int k = 0; k < straight; ++k) {
        const float z = kBackZ + (kCurlZ - kBackZ) * k / straight;
        path.push_back(NewVertex(z, 0.5f * kRunnerThickness, 0.0f));
    }
    const int arc = 14;
    for (int k = 0; k <= arc; ++k) {
        const float phi = kCurlEndDegrees * kPi / 180.0f * k / arc;
        path.push_back(NewVertex(kCurlZ - kCurlRadius * std::sin(phi),
                                 centreY - kCurlRadius * std::cos(phi), 0.0f));
    }
    return path;
}

}  // namespace

std::vector<Triangle> MakeSled() {
    MeshBuilder mesh;
    const std::vector<Vertex> path = RunnerPath();
    for (float side : {-1.0f, 1.0f}) {
        const float x = side * kRunnerX;
        mesh.AddSweptBar(path, x, kRunnerWidth, kRunnerThickness);
        // Posts from the runner up to the seat's cross beams.
        for (float z : {-0.32f, 0.05f, 0.40f}) {
            mesh.AddBox(NewVertex(x - 0.018f, kRunnerThickness, z - 0.018f),
                        NewVertex(x + 0.018f, kDeckBottom - 0.03f, z + 0.018f));
        }
        // Backrest uprights at the rear of the seat.
        mesh.AddBox(NewVertex(x - 0.02f, kDeckTop, 0.40f), NewVertex(x + 0.02f, 0.46f, 0.44f));
    }
    // Cross beams under the seat, over the posts.
    for (float z : {-0.32f, 0.05f, 0.40f}) {
        mesh.AddBox(NewVertex(-0.29f, kDeckBottom - 0.03f, z - 0.025f),
                    NewVertex(0.29f, kDeckBottom, z + 0.025f));
    }
    // The seat: four lengthwise slats with gaps between them.
    const float slat = 0.12f, gap = 0.04f;
    for (int k = 0; k < 4; ++k) {
        const float x0 = -0.30f + k * (slat + gap);
        mesh.AddBox(NewVertex(x0, kDeckBottom, -0.42f), NewVertex(x0 + slat, kDeckTop, 0.46f));
    }
    // Backrest rail and the bar joining the runner tips at the front.
    mesh.AddBox(NewVertex(-0.28f, 0.40f, 0.40f), NewVertex(0.28f, 0.48f, 0.44f));
    const Vertex tip = path.back();
    mesh.AddRodAlongX(-kRunnerX, kRunnerX, tip.y, tip.x, 0.02f, 10);
    return mesh.Take();
}
