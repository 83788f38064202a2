// Two conifers. The loader stands every model's origin kSceneryStandHeight
// above the ground, so each trunk's foot lies that far below its origin.
// Display lists carry no colour, so the two differ in shape: the pine is
// tall with a bare trunk and a few spaced tiers, the fir broad and dense
// down to the ground.
#include <vector>

#include "app/sceneLoader.h"
#include "scenegen/meshBuilder.h"
#include "scenegen/scenegen.h"

namespace {

constexpr float kGround = -kSceneryStandHeight;
constexpr int kSides = 20;

struct Tier {
    float bottom;  // height of the tier's rim
    float top;     // height of its tip
    float radius;  // radius of its rim
};

// A trunk (closed at the foot) with conical tiers. Each tier has a skirt:
// its underside rises from the rim back to the trunk, so the tiers read as
// layered boughs rather than one cone.
std::vector<Triangle> MakeConifer(float trunkRadius, float trunkTop,
                                  const std::vector<Tier>& tiers) {
    MeshBuilder mesh;
    mesh.AddLathe(
        {{0.0f, kGround}, {trunkRadius, kGround}, {trunkRadius, trunkTop}, {0.0f, trunkTop}},
        kSides);
    for (const Tier& t : tiers) {
        const float skirt = 0.2f * (t.top - t.bottom);
        mesh.AddLathe({{trunkRadius, t.bottom + skirt}, {t.radius, t.bottom}, {0.0f, t.top}},
                      kSides);
    }
    return mesh.Take();
}

}  // namespace

std::vector<Triangle> MakePine() {
    return MakeConifer(0.13f, 1.0f,
                       {{0.4f, 2.0f, 1.05f},
                        {1.1f, 2.6f, 0.85f},
                        {1.8f, 3.2f, 0.65f},
                        {2.5f, 3.8f, 0.45f},
                        {3.1f, 4.3f, 0.28f}});
}

std::vector<Triangle> MakeFir() {
    return MakeConifer(0.11f, 0.0f,
                       {{-0.45f, 0.8f, 1.35f},
                        {0.05f, 1.3f, 1.15f},
                        {0.55f, 1.8f, 0.95f},
                        {1.05f, 2.3f, 0.75f},
                        {1.55f, 2.8f, 0.55f},
                        {2.05f, 3.3f, 0.35f}});
}
