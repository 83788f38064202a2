// The default scene in the engine: the terrain turned and stood up, the
// sled set on it and ridden downhill, the trees stood on the ground, the
// way the program assembles and drives it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "assets/Model.h"
#include "math/Matrix.h"
#include "ride/course.h"
#include "ride/sledRide.h"
#include "scene/sceneGraph.h"
#include "scene/sledContact.h"
#include "scenegen/scenegen.h"
#include "support/capture.h"

namespace fs = std::filesystem;

namespace {

class DefaultSceneRide : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        folder = new fs::path(fs::path(testing::TempDir()) /
                              ("scenegen_ride_" + std::to_string(getpid())));
        fs::remove_all(*folder);
        ASSERT_EQ(0, WriteScene(folder->string(), SceneOptions()));
    }
    static void TearDownTestSuite() {
        fs::remove_all(*folder);
        delete folder;
    }

    std::unique_ptr<Model> Load(const char* file) {
        const std::string path = (*folder / file).string();
        return std::make_unique<Model>(path.c_str(), 0, 0, true, false, true);
    }

    // Terrain first, turned a quarter about X, then the sled, as the
    // program's start-up does; what the scene graph printed on the way.
    std::string Assemble() {
        return CaptureStdout([&] {
            graph.AddTerrain(terrain.get());
            float turn[4][4];
            CreateRotateXMatrix(90.0f, turn);
            graph.MoveTerrain(turn);
            graph.AddSled(sled.get());
        });
    }

    // The trees of the layout stood on the ground, as the loader stands them.
    void StandTrees() {
        const SceneLayout layout = MakeLayout(SceneOptions());
        CaptureStdout([&] {
            for (const auto& [kind, positions] :
                 {std::pair{pine.get(), &layout.pines}, std::pair{fir.get(), &layout.firs}}) {
                for (const GroundPosition& p : *positions) {
                    const int slot = graph.AddModel(kind);
                    const float d = graph.GetDistanceToTerrain(NewVertex(p.x, 0.0f, p.z));
                    float place[4][4];
                    CreateTranslateMatrix(p.x, 0.75f - d, p.z, place);
                    graph.MoveModel(slot, place);
                }
            }
        });
    }

    static fs::path* folder;
    // The models outlive the scene graph's trees over their triangles.
    std::unique_ptr<Model> terrain = Load("terrain.mod");
    std::unique_ptr<Model> sled = Load("dolphin.mod");
    std::unique_ptr<Model> pine = Load("pine.mod");
    std::unique_ptr<Model> fir = Load("fir.mod");
    SceneGraph graph;
};

fs::path* DefaultSceneRide::folder = nullptr;

TEST_F(DefaultSceneRide, TheSledStartsOnTheSnowAtTheOriginAndRidesTwentyUnitsDownhill) {
    const std::string assembly = Assemble();
    EXPECT_EQ(std::string::npos, assembly.find("Error")) << assembly;

    const SceneOptions options;
    const Vertex start = graph.GetSledCenter();
    EXPECT_NEAR(0.0f, start.x, 0.05f);
    // The tilt to the slope swings the box centre a little along z.
    EXPECT_NEAR(0.0f, start.z, 0.2f);
    // The box centre stands half the sled's height (0.24) above the snow.
    EXPECT_NEAR(TerrainHeight(options, start.x, start.z) + 0.24f, start.y, 0.05f);

    // The "y" key's step, two hundred times.
    const std::string ride = CaptureStdout([&] {
        for (int step = 0; step < 200; ++step) {
            float forward[4][4];
            CreateTranslateMatrix(0.0f, 0.0f, -0.1f, forward);
            graph.MoveSled(forward);
        }
    });
    EXPECT_EQ(std::string::npos, ride.find("Error")) << ride;
    const Vertex end = graph.GetSledCenter();
    EXPECT_NEAR(-20.0f, end.z - start.z, 0.2f);
    EXPECT_NEAR(0.0f, end.x, 0.3f);
    EXPECT_NEAR(TerrainHeight(options, end.x, end.z) + 0.24f, end.y, 0.1f);
    EXPECT_LT(end.y, start.y - 1.0f);
}

TEST_F(DefaultSceneRide, OnePushDownTheHillRidesTheCourseThroughEveryGateToTheFinish) {
    Assemble();
    StandTrees();
    const snowsled::CourseReading read =
        snowsled::ReadCourseFile((*folder / snowsled::kCourseFile).string());
    ASSERT_TRUE(read.course.has_value()) << read.error;
    bool touching = false;
    CaptureStderr([&] { touching = PassFindsSledTouching(graph); });
    ASSERT_FALSE(touching);
    SledRide ride(RideSettings(), touching);

    snowsled::CourseRun run(&*read.course);
    std::string said;
    const std::string err = CaptureStderr([&] {
        said = CaptureStdout([&] {
            ride.Push(kPushSpeed);
            Vertex before = graph.GetSledCenter();
            for (int step = 0; step < 120 * 60 && !run.Finished() && ride.Advance(graph, 1) == 1;
                 ++step) {
                const Vertex after = graph.GetSledCenter();
                run.Follow(before.x, before.z, after.x, after.z);
                before = after;
            }
        });
    });
    EXPECT_EQ("", err);
    EXPECT_EQ("", said);
    EXPECT_TRUE(run.Finished()) << "stopped at " << graph.GetSledCenter().z;
    EXPECT_TRUE(run.Counts());
    EXPECT_EQ(3, run.GatesPassed());
}

TEST_F(DefaultSceneRide, BrakedFromTheFinishTheSledComesToRestInTheRunOut) {
    Assemble();
    StandTrees();
    const snowsled::CourseReading read =
        snowsled::ReadCourseFile((*folder / snowsled::kCourseFile).string());
    ASSERT_TRUE(read.course.has_value()) << read.error;
    float pose[4][4], drawn[4][4];
    std::memcpy(pose, graph.nodes[SceneGraph::kSledPoseSlot]->transformation, sizeof pose);
    std::memcpy(drawn, graph.nodes[SceneGraph::kDrawnSledSlot]->transformation, sizeof drawn);
    // One push, and as fast as pushes go: up to the push limit.
    for (const int pushes : {1, 6}) {
        SCOPED_TRACE(pushes);
        graph.SetModelTransformation(pose, SceneGraph::kSledPoseSlot);
        graph.SetModelTransformation(drawn, SceneGraph::kDrawnSledSlot);
        SledRide ride(RideSettings(), false);
        snowsled::CourseRun run(&*read.course);
        double finishSpeed = 0.0;
        const std::string said = CaptureStderr([&] {
            return CaptureStdout([&] {
                for (int i = 0; i < pushes; ++i) {
                    ride.Push(kPushSpeed);
                }
                Vertex before = graph.GetSledCenter();
                for (int step = 0; step < 120 * 60 && ride.Advance(graph, 1) == 1; ++step) {
                    const Vertex after = graph.GetSledCenter();
                    if (!run.Finished()) {
                        run.Follow(before.x, before.z, after.x, after.z);
                        if (run.Finished()) {
                            finishSpeed = Length(ride.State().velocity);
                            ride.SetBraking(true);
                        }
                    }
                    before = after;
                }
            });
        });
        ASSERT_TRUE(run.Finished());
        EXPECT_GT(finishSpeed, 10.0);
        // At rest on the snow below the finish, never at the terrain's edge.
        EXPECT_EQ("", said);
        EXPECT_TRUE(ride.AtRest());
        const float z = graph.GetSledCenter().z;
        EXPECT_LT(z, read.course->finish.z1 - 5.0);
        EXPECT_GT(z, -SceneOptions().halfSize + 1.0f);
    }
}

TEST_F(DefaultSceneRide, EveryTreeFindsTheGroundUnderItsPosition) {
    Assemble();
    const SceneOptions options;
    const SceneLayout layout = MakeLayout(options);
    for (const auto* kind : {&layout.pines, &layout.firs}) {
        for (const GroundPosition& p : *kind) {
            // The loader stands a tree 0.75 above the point the probe finds.
            const float distance = graph.GetDistanceToTerrain(NewVertex(p.x, 0.0f, p.z));
            EXPECT_NEAR(-TerrainHeight(options, p.x, p.z), distance, 0.05f) << p.x << ", " << p.z;
        }
    }
}

}  // namespace
