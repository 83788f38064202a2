// Tree against tree: the default sled against a default tree, touching and
// apart, in fixed poses and in seeded random encounters (turned, tilted,
// pushed a little in or held a little short), and the scene's collision pass
// after one sled move. Beside each, when FCL is present, FCL's first-contact
// query on the same meshes and poses (BVHModel<OBBRSS> in double, first
// contact); the counters give both CPU times, their ratio and whether the
// answers agree.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "app/sceneLoader.h"
#include "assets/Model.h"
#include "bench_models.h"
#include "bvh/AABB.h"
#include "bvh/collision.h"
#include "math/Matrix.h"
#include "scene/sceneGraph.h"
#include "scenegen/scenegen.h"

#ifdef SNOWSLED_HAVE_FCL
#include "support/fclMesh.h"
#endif

namespace {

struct Pose {
    float m[4][4];
};

Pose Translation(float x, float y, float z) {
    Pose p;
    CreateTranslateMatrix(x, y, z, p.m);
    return p;
}

Pose TurnY(float degrees) {
    Pose p;
    CreateRotateYMatrix(degrees, p.m);
    return p;
}

Pose TiltX(float degrees) {
    Pose p;
    CreateRotateXMatrix(degrees, p.m);
    return p;
}

#ifdef SNOWSLED_HAVE_FCL
Pose RollZ(float degrees) {
    Pose p;
    CreateRotateZMatrix(degrees, p.m);
    return p;
}

Pose Compose(Pose outer, Pose inner) {
    Pose p;
    MatrixMultiply(outer.m, inner.m, p.m);
    return p;
}
#endif

// The sled's poses of the rows: turned about the vertical, or tilted
// forward as on a slope.
struct SledPose {
    const char* name;
    Pose pose;
};

SledPose SledPoseOf(int64_t index) {
    switch (index) {
        case 1:
            return {"turned 30", TurnY(30)};
        case 2:
            return {"turned 45", TurnY(45)};
        case 3:
            return {"tilted 20 about x", TiltX(20)};
        default:
            return {"straight", TurnY(0)};
    }
}

// One mesh with the trees both sides query.
struct Body {
    explicit Body(std::vector<Triangle> mesh) : triangles(std::move(mesh)) {
        tree = std::make_unique<AABB>(triangles.data(), static_cast<int>(triangles.size()), 1);
        collisionTrees = snowsled::BuildCollisionTrees(*tree);
#ifdef SNOWSLED_HAVE_FCL
        fcl = ToFcl(triangles);
#endif
    }
    std::vector<Triangle> triangles;
    std::unique_ptr<AABB> tree;
    // As the scene graph derives it when the model enters the collision pass.
    std::vector<snowsled::CollisionNode> collisionTrees;
#ifdef SNOWSLED_HAVE_FCL
    std::shared_ptr<FclModel> fcl;
#endif
};

struct Bodies {
    Body sled{MakeSled()};
    Body pine{MakePine()};
    Body fir{MakeFir()};
};

Bodies& Meshes() {
    static Bodies bodies;
    return bodies;
}

// The query as the collision pass asks it, with a scratch kept from query
// to query as the scene graph keeps one.
bool Ours(Body& a, Pose pa, Body& b, Pose pb) {
    static snowsled::CollisionScratch scratch;
    AABB* recorded = nullptr;
    return snowsled::DetectCollision(scratch, a.tree.get(), pa.m, &a.collisionTrees, b.tree.get(),
                                     pb.m, &b.collisionTrees, &recorded);
}

double ThreadSeconds() {
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec + 1e-9 * t.tv_nsec;
}

// CPU microseconds per call of f and of g, each the best of a few short
// rounds taken in turn: the machine is shared, so wall time would count
// other people's work, and rounds of the two taken in turn see the same
// load.
struct Paired {
    double first;
    double second;
    double Ratio() const { return first / second; }
};

template <typename F>
int CallsPerRound(F&& f) {
    int calls = 1;
    for (;;) {
        const double start = ThreadSeconds();
        for (int i = 0; i < calls; ++i) {
            benchmark::DoNotOptimize(f());
        }
        if (ThreadSeconds() - start > 0.01) {
            return calls;
        }
        calls *= 2;
    }
}

template <typename F>
double MicrosecondsPerCall(F&& f, int calls) {
    const double start = ThreadSeconds();
    for (int i = 0; i < calls; ++i) {
        benchmark::DoNotOptimize(f());
    }
    return (ThreadSeconds() - start) * 1e6 / calls;
}

template <typename F, typename G>
Paired PairedMicroseconds(F&& f, G&& g) {
    const int fCalls = CallsPerRound(f);
    const int gCalls = CallsPerRound(g);
    Paired best{1e300, 1e300};
    for (int round = 0; round < 5; ++round) {
        best.first = std::min(best.first, MicrosecondsPerCall(f, fCalls));
        best.second = std::min(best.second, MicrosecondsPerCall(g, gCalls));
    }
    return best;
}

// The sled stands at the origin in its pose; the tree, base on the ground
// and `side` to the right, comes towards the sled's front along -z. The
// first distance at which they touch, to 5 mm.
float ContactDistance(Body& tree, float side, const Pose& sled) {
    for (float d = 4.0f; d > -1.0f; d -= 0.005f) {
        if (Ours(Meshes().sled, sled, tree, Translation(side, kSceneryStandHeight, -d))) {
            return d;
        }
    }
    return -1.0f;
}

enum Placement { kTouching, kApart, kFar };

// Poses: touching is 2 cm past the first contact, apart 5 cm short of it,
// far 10 units away with the root cubes apart.
void BM_SledAgainstTree(benchmark::State& state) {
    Body& sled = Meshes().sled;
    Body& tree = state.range(0) == 0 ? Meshes().pine : Meshes().fir;
    const float side = state.range(0) == 0 ? 0.0f : 0.9f;
    const SledPose pose = SledPoseOf(state.range(2));
    const float contact = ContactDistance(tree, side, pose.pose);
    float d = 10.0f;
    switch (static_cast<Placement>(state.range(1))) {
        case kTouching:
            d = contact - 0.02f;
            break;
        case kApart:
            d = contact + 0.05f;
            break;
        case kFar:
            d = 10.0f;
            break;
    }
    const Pose sledPose = pose.pose;
    const Pose treePose = Translation(side, kSceneryStandHeight, -d);
    const bool answer = Ours(sled, sledPose, tree, treePose);
    state.SetLabel(std::string(state.range(0) == 0 ? "pine " : "fir ") + pose.name);

    for (auto _ : state) {
        benchmark::DoNotOptimize(Ours(sled, sledPose, tree, treePose));
    }

    state.counters["touch"] = answer;
    state.counters["contactAt"] = contact;
    const auto ours = [&] { return Ours(sled, sledPose, tree, treePose); };
#ifdef SNOWSLED_HAVE_FCL
    Pose a = sledPose;
    Pose b = treePose;
    const auto fcl = [&] { return FclCollide(*sled.fcl, a.m, *tree.fcl, b.m); };
    state.counters["agree"] = answer == fcl();
    const Paired times = PairedMicroseconds(ours, fcl);
    state.counters["ours_us"] = times.first;
    state.counters["fcl_us"] = times.second;
    state.counters["ratio"] = times.Ratio();
#else
    state.counters["ours_us"] = MicrosecondsPerCall(ours, CallsPerRound(ours));
#endif
}
BENCHMARK(BM_SledAgainstTree)
    ->ArgNames({"tree", "place", "pose"})
    ->ArgsProduct({{0, 1}, {kTouching, kApart, kFar}, {0, 1, 2, 3}})
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(0.2);

#ifdef SNOWSLED_HAVE_FCL
// One random encounter: the sled, turned to any heading and tilted as on a
// slope, comes at a standing tree from any side along the ground. `contact`
// is how far along the approach they first touch, found with FCL, so that
// the poses do not depend on the code being measured.
struct Encounter {
    Body* tree;
    Pose treePose;
    Pose shape;  // the sled's turn and tilts
    float base[3];
    float direction[3];
    float contact;
    float beyond;  // a random share in [0, 1) that places the pose within its class

    Pose SledAt(float shift) const {
        return Compose(
            Translation(base[0] + shift * direction[0], base[1], base[2] + shift * direction[2]),
            shape);
    }
};

constexpr int kEncountersPerClass = 60;

std::vector<Encounter> MakeEncounters() {
    std::mt19937 rng(18);
    std::uniform_real_distribution<float> anyAngle(0.0f, 360.0f);
    std::uniform_real_distribution<float> tilt(-20.0f, 20.0f);
    std::uniform_real_distribution<float> beside(-0.5f, 0.5f);
    std::uniform_real_distribution<float> height(0.0f, 1.2f);
    std::uniform_real_distribution<float> share(0.0f, 1.0f);
    Bodies& meshes = Meshes();
    std::vector<Encounter> out;
    while (static_cast<int>(out.size()) < kEncountersPerClass) {
        Encounter e;
        e.tree = out.size() % 2 == 0 ? &meshes.pine : &meshes.fir;
        e.treePose = Translation(0.0f, kSceneryStandHeight, 0.0f);
        // Turned to its heading first, then tilted forward and sideways.
        const Pose heading = TurnY(anyAngle(rng));
        const Pose pitch = TiltX(tilt(rng));
        e.shape = Compose(RollZ(tilt(rng)), Compose(pitch, heading));
        e.base[0] = beside(rng);
        e.base[1] = height(rng);
        e.base[2] = beside(rng);
        const float way = anyAngle(rng) * 3.14159265f / 180.0f;
        e.direction[0] = std::cos(way);
        e.direction[1] = 0.0f;
        e.direction[2] = std::sin(way);
        e.beyond = share(rng);
        const auto touching = [&](float shift) {
            Pose sled = e.SledAt(shift);
            return FclCollide(*meshes.sled.fcl, sled.m, *e.tree->fcl, e.treePose.m);
        };
        float in = 0.0f;
        float out4 = 4.0f;
        if (!touching(in) || touching(out4)) {
            continue;
        }
        for (int step = 0; step < 30; ++step) {
            const float mid = 0.5f * (in + out4);
            (touching(mid) ? in : out4) = mid;
        }
        e.contact = in;
        out.push_back(e);
    }
    return out;
}

const std::vector<Encounter>& Encounters() {
    static const std::vector<Encounter> encounters = MakeEncounters();
    return encounters;
}

// The same encounters in two classes: the sled pushed 1 to 3 cm past the
// first contact, and held 1 to 5 cm short of it. Each pose is timed on its
// own, ours and FCL's, and the class reports the mean of the per-pose
// ratios, the worst one and how many answers agree.
void BM_SledEncounters(benchmark::State& state) {
    const bool pushed = state.range(0) == 0;
    Body& sled = Meshes().sled;
    struct Posed {
        Body* tree;
        Pose sledPose;
        Pose treePose;
    };
    std::vector<Posed> poses;
    for (const Encounter& e : Encounters()) {
        const float shift = pushed ? e.contact - (0.01f + 0.02f * e.beyond)
                                   : e.contact + (0.01f + 0.04f * e.beyond);
        poses.push_back({e.tree, e.SledAt(shift), e.treePose});
    }
    for (auto _ : state) {
        for (Posed& p : poses) {
            benchmark::DoNotOptimize(Ours(sled, p.sledPose, *p.tree, p.treePose));
        }
    }
    double ratioSum = 0.0, worst = 0.0, oursSum = 0.0, fclSum = 0.0;
    int agree = 0, touching = 0;
    for (Posed& p : poses) {
        const bool ours = Ours(sled, p.sledPose, *p.tree, p.treePose);
        const bool fcl = FclCollide(*sled.fcl, p.sledPose.m, *p.tree->fcl, p.treePose.m);
        agree += ours == fcl;
        touching += fcl;
        const Paired times = PairedMicroseconds(
            [&] { return Ours(sled, p.sledPose, *p.tree, p.treePose); },
            [&] { return FclCollide(*sled.fcl, p.sledPose.m, *p.tree->fcl, p.treePose.m); });
        oursSum += times.first;
        fclSum += times.second;
        ratioSum += times.Ratio();
        worst = std::max(worst, times.Ratio());
    }
    const double n = static_cast<double>(poses.size());
    state.SetLabel(pushed ? "pushed 1-3 cm in" : "held 1-5 cm apart");
    state.counters["poses"] = n;
    state.counters["agree"] = agree;
    state.counters["touching"] = touching;
    state.counters["ours_us"] = oursSum / n;
    state.counters["fcl_us"] = fclSum / n;
    state.counters["mean_ratio"] = ratioSum / n;
    state.counters["worst_ratio"] = worst;
}
BENCHMARK(BM_SledEncounters)->ArgName("apart")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
#endif

// The program's scene: terrain stood up, the sled on it, the scenery of the
// default layout each on the ground under it.
struct DefaultScene {
    DefaultScene() {
        const SceneOptions options;
        terrain = LoadThroughFile(MakeTerrain(options));
        sled = LoadThroughFile(MakeSled());
        pine = LoadThroughFile(MakePine());
        fir = LoadThroughFile(MakeFir());
        graph = std::make_unique<SceneGraph>();
        AddTerrainAndSled(*graph, terrain.get(), sled.get());
        const SceneLayout layout = MakeLayout(options);
        for (const GroundPosition& p : layout.pines) {
            Place(pine.get(), p);
        }
        for (const GroundPosition& p : layout.firs) {
            Place(fir.get(), p);
        }
        firstPine = layout.pines.front();
        Release(graph->DetectCollisions());
#ifdef SNOWSLED_HAVE_FCL
        sledFcl = ToFcl(MakeSled());
        pineFcl = ToFcl(MakePine());
        firFcl = ToFcl(MakeFir());
        for (int i = 3; i < graph->numNodes; ++i) {
            kinds.push_back(i - 3 < static_cast<int>(layout.pines.size()) ? pineFcl.get()
                                                                          : firFcl.get());
        }
#endif
    }

    void Place(Model* model, GroundPosition at) {
        const int slot = graph->AddModel(model);
        const float d = graph->GetDistanceToTerrain(NewVertex(at.x, 0.0f, at.z));
        float place[4][4];
        CreateTranslateMatrix(at.x, kSceneryStandHeight - d, at.z, place);
        graph->MoveModel(slot, place);
    }

    static void Release(CollisionReport* report) {
        for (int i = 0; i < report->numCollisions; ++i) {
            delete report->collisions[i];
        }
        delete report;
    }

#ifdef SNOWSLED_HAVE_FCL
    // The same search as the pass for the drawn sled: the first scenery
    // node in slot order that it touches.
    int FclFirstPartner() {
        SceneGraph::SceneGraphNode* sledNode = graph->nodes[SceneGraph::kDrawnSledSlot];
        for (int j = 3; j < graph->numNodes; ++j) {
            if (FclCollide(*sledFcl, sledNode->transformation, *kinds[j - 3],
                           graph->nodes[j]->transformation)) {
                return j;
            }
        }
        return -1;
    }
    std::shared_ptr<FclModel> sledFcl, pineFcl, firFcl;
    std::vector<const FclModel*> kinds;  // per scenery slot from 3
#endif

    std::unique_ptr<Model> terrain, sled, pine, fir;
    std::unique_ptr<SceneGraph> graph;
    GroundPosition firstPine{};
};

// Standard error goes to /dev/null while one of these lives.
class QuietStderr {
  public:
    QuietStderr() {
        std::fflush(stderr);
        saved = dup(2);
        const int null = open("/dev/null", O_WRONLY);
        if (null >= 0) {
            dup2(null, 2);
            close(null);
        }
    }
    ~QuietStderr() {
        std::fflush(stderr);
        if (saved >= 0) {
            dup2(saved, 2);
            close(saved);
        }
    }
    QuietStderr(const QuietStderr&) = delete;
    QuietStderr& operator=(const QuietStderr&) = delete;

  private:
    int saved = -1;
};

// The pass after one sled move: at the start, clear of every tree, and with
// the sled driven to beside the first pine of the layout: inside the cubes of
// its branches, without touching them, so the walk goes deep and finds nothing.
void BM_CollisionPassAfterSledMove(benchmark::State& state) {
    DefaultScene scene;
    SceneGraph& graph = *scene.graph;
    if (state.range(0) == 1) {
        // 0.8 to the side of the trunk.
        float to[4][4];
        CreateTranslateMatrix(scene.firstPine.x + 0.8f, 0.0f, scene.firstPine.z, to);
        graph.MoveSled(to);
        DefaultScene::Release(graph.DetectCollisions());
    }
    float forward[4][4];
    float back[4][4];
    CreateTranslateMatrix(0, 0, -0.02f, forward);
    CreateTranslateMatrix(0, 0, 0.02f, back);
    bool out = true;
    int pairs = 0;
    QuietStderr quiet;  // the pass reports every collision found there
    for (auto _ : state) {
        state.PauseTiming();
        graph.MoveSled(out ? forward : back);
        out = !out;
        state.ResumeTiming();
        CollisionReport* report = graph.DetectCollisions();
        state.PauseTiming();
        pairs = report->numCollisions;
        DefaultScene::Release(report);
        state.ResumeTiming();
    }
    state.counters["pairs"] = pairs;
    state.counters["nodes"] = graph.numNodes;

    // The pass again without a remembered partner, so that it searches the
    // slots in order as FCL does below over the same nodes.
    const auto freshPass = [&] {
        graph.nodes[SceneGraph::kDrawnSledSlot]->moved = true;
        graph.nodes[SceneGraph::kDrawnSledSlot]->lastCollisionBox = nullptr;
        CollisionReport* report = graph.DetectCollisions();
        const int found = report->numCollisions > 0 ? report->collisions[0]->partnerIndex : -1;
        DefaultScene::Release(report);
        return found;
    };
    const int freshPartner = freshPass();
#ifdef SNOWSLED_HAVE_FCL
    const int fclPartner = scene.FclFirstPartner();
    state.counters["agree"] = fclPartner == freshPartner;
    const Paired times = PairedMicroseconds(freshPass, [&] { return scene.FclFirstPartner(); });
    state.counters["ours_scan_us"] = times.first;
    state.counters["fcl_scan_us"] = times.second;
    state.counters["ratio"] = times.Ratio();
#else
    state.counters["ours_scan_us"] = MicrosecondsPerCall(freshPass, CallsPerRound(freshPass));
#endif
}
BENCHMARK(BM_CollisionPassAfterSledMove)
    ->ArgName("byTree")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(0.2);

}  // namespace
