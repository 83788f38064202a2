// Tree against tree beside FCL's first-contact query (BVHModel<OBBRSS> in
// double) on the same meshes and poses: wherever the case is clear, contact
// or separation by more than 1e-4 of the size, the two answers agree.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bvh/posed_collision.h"
#include "scenegen/scenegen.h"
#include "support/fclMesh.h"

namespace {

using namespace posed;

bool FclCollide(const FclModel& a, const Pose& pa, const FclModel& b, const Pose& pb) {
    return ::FclCollide(a, pa.m, b, pb.m);
}

double FclDistance(const FclModel& a, const Pose& pa, const FclModel& b, const Pose& pb) {
    fcl::DistanceRequestd request;
    fcl::DistanceResultd result;
    fcl::distance(&a, ToFcl(pa.m), &b, ToFcl(pb.m), request, result);
    return result.min_distance;
}

struct Shape {
    std::string name;
    Body body;
    std::shared_ptr<FclModel> fcl;
    explicit Shape(std::string n, Mesh mesh)
        : name(std::move(n)), body(std::move(mesh)), fcl(ToFcl(body.mesh)) {}
};

// One receiving model standing still and one brought to it along random
// approaches, turned by `turn`.
struct Encounter {
    const Shape* still;
    Pose stillPose;
    const Shape* moving;
    Vertex base;  // where the approaches aim
    float size;
};

// Rigid poses only: FCL's transforms are rotations and translations. Along
// each approach FCL's first contact is found by bisection, and poses around
// it are compared.
void CompareAlongApproaches(const Encounter& e, const std::string& name, std::mt19937* rng,
                            Pose (*turn)(std::mt19937*), bool level, int* contacts,
                            int* separations) {
    const float clear = 1e-4f * e.size;
    const float far = 4.0f * e.size;
    std::uniform_real_distribution<float> beside(-0.3f * e.size, 0.3f * e.size);
    for (int i = 0; i < 24; ++i) {
        Approach approach{
            turn(rng),
            {e.base.x + beside(*rng), e.base.y + beside(*rng), e.base.z + beside(*rng)},
            RandomDirection(rng)};
        if (level) {
            approach.direction.y = 0.0f;
            Normalize(&approach.direction);
        }
        const auto fclAt = [&](float shift) {
            return FclCollide(*e.still->fcl, e.stillPose, *e.moving->fcl, approach.At(shift));
        };
        float out = far;
        float in = 0.0f;
        if (fclAt(out) || !fclAt(in))
            continue;
        for (int k = 0; k < 30; ++k) {
            const float mid = 0.5f * (in + out);
            (fclAt(mid) ? in : out) = mid;
        }
        for (float shift : {in - 0.05f * e.size, in - 0.005f * e.size, in - 2 * clear,
                            out + 2 * clear, out + 0.005f * e.size, out + 0.05f * e.size, far}) {
            const std::string what =
                name + " pose " + std::to_string(i) + " shift " + std::to_string(shift);
            const Pose pb = approach.At(shift);
            const bool fcl = fclAt(shift);
            // Clear contact: still touching after backing out by 1e-4 of the
            // size. Clear separation: further apart than that.
            const bool clearContact = fcl && fclAt(shift + clear);
            const bool clearSeparation =
                !fcl && FclDistance(*e.still->fcl, e.stillPose, *e.moving->fcl, pb) > clear;
            if (!clearContact && !clearSeparation)
                continue;
            *contacts += clearContact;
            *separations += clearSeparation;
            EXPECT_EQ(fcl, TreesMeet(e.still->body, e.stillPose, e.moving->body, pb)) << what;
            EXPECT_EQ(fcl, TreesMeet(e.moving->body, pb, e.still->body, e.stillPose)) << what;
        }
    }
}

Pose AnyTurn(std::mt19937* rng) {
    std::uniform_real_distribution<float> angle(0.0f, 360.0f);
    return Turn(angle(*rng), angle(*rng), angle(*rng));
}

// Turned 30 to 60 degrees about the vertical: where world-aligned cubes
// used to lose contacts.
Pose SteepTurn(std::mt19937* rng) {
    std::uniform_real_distribution<float> angle(30.0f, 60.0f);
    return Turn(0, angle(*rng), 0);
}

TEST(CollisionReference, ClearCasesAgreeWithFcl) {
    const Shape sled("sled", MakeSled());
    const Shape pine("pine", MakePine());
    const Shape fir("fir", MakeFir());
    const Shape sledBox("sled box", Block(4, 0.3f, 0.2f, 0.6f));
    const Shape treeBox("tree box", Block(4, 0.8f, 2.5f, 0.8f));
    std::mt19937 rng(13);
    int contacts = 0;
    int separations = 0;
    const Pose standing = Translation(0, 0.75f, 0);
    CompareAlongApproaches({&pine, standing, &sled, {0, 1.0f, 0}, 2.0f}, "pine", &rng, AnyTurn,
                           false, &contacts, &separations);
    CompareAlongApproaches({&fir, standing, &sled, {0, 1.0f, 0}, 2.0f}, "fir", &rng, AnyTurn, false,
                           &contacts, &separations);
    CompareAlongApproaches({&treeBox, Identity(), &sledBox, {0, 0, 0}, 1.2f}, "boxes", &rng,
                           SteepTurn, true, &contacts, &separations);
    RecordProperty("clear_contacts", contacts);
    RecordProperty("clear_separations", separations);
    EXPECT_GT(contacts, 80);
    EXPECT_GT(separations, 80);
}

}  // namespace
