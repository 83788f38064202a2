// The generated sled against the generated trees under turned, tilted,
// scaled and mirrored poses: the tree answers as brute force does.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "bvh/posed_collision.h"
#include "scenegen/scenegen.h"

namespace {

using namespace posed;

TEST(SceneCollision, SledAgainstTreesAgreesWithBruteForce) {
    const Body sled(MakeSled());
    const Body pine(MakePine());
    const Body fir(MakeFir());
    std::mt19937 rng(12);
    std::uniform_real_distribution<float> beside(-0.8f, 0.8f);
    std::uniform_real_distribution<float> upright(0.0f, 360.0f);
    std::uniform_real_distribution<float> tilt(-25.0f, 25.0f);
    for (const Body* tree : {&pine, &fir}) {
        Tally tally;
        for (int i = 0; i < 16; ++i) {
            // The tree stands on the ground; the sled comes at it from any
            // side, turned about the vertical and tilted as on a slope, or
            // from any direction in any pose, scaled and mirrored.
            const bool onGround = i % 2 == 0;
            Approach approach;
            approach.shape =
                onGround ? Turn(tilt(rng), upright(rng), tilt(rng)) : RandomShape(&rng, i / 2);
            approach.base = {beside(rng), onGround ? 0.2f : 1.5f + beside(rng), beside(rng)};
            approach.direction = RandomDirection(&rng);
            if (onGround) {
                approach.direction.y = 0.0f;
                Normalize(&approach.direction);
            }
            const Pose treePose = Translation(0, 0.75f, 0);
            CheckApproach(
                *tree, treePose, sled, approach, 8.0f, 2.0f, 2e-3f, &tally,
                std::string(tree == &pine ? "pine" : "fir") + " pose " + std::to_string(i));
        }
        EXPECT_GT(tally.touching, 12);
        EXPECT_GT(tally.apart, 12);
        EXPECT_GT(tally.exact, 24);
    }
}

}  // namespace
