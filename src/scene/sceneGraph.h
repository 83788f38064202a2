// The fixed table of placed models, with its slot conventions (the k...Slot
// constants below).
#pragma once

#include <memory>
#include <vector>

#include "assets/Model.h"
#include "bvh/AABB.h"
#include "bvh/collision.h"
#include "math/geometry.h"

struct Collision {
    int nodeIndex;
    int partnerIndex;
};

// Owned by the caller of DetectCollisions, together with its records.
struct CollisionReport {
    Collision* collisions[200];
    int numCollisions;
};

// The sled's tilt after a placement, in degrees. Both are 0 when the sled
// could not be placed.
struct SledTilt {
    float xAngle;
    float zAngle;
};

class SceneGraph {
  public:
    struct SceneGraphNode {
        AABB* aabbTree;
        float transformation[4][4];
        // Set to the identity when the node is made and never read.
        float spareTransformation[4][4];
        unsigned int displayListIndex;
        unsigned int textureIndex;
        bool moved;
        int collisionPartner;
        AABB* lastCollisionBox;
        bool pruned;
    };

    // The slots with fixed roles; scenery fills the slots after them.
    static constexpr int kSledPoseSlot = 0;   // the sled pose the keys drive, never drawn
    static constexpr int kDrawnSledSlot = 1;  // the dummy sled: the sled as drawn
    static constexpr int kTerrainSlot = 2;
    static constexpr int kFirstScenerySlot = 3;
    // The table's size. kFullSlot is AddModel's answer when the table is
    // full and is never filled, so 199 slots are usable.
    static constexpr int kSlots = 200;
    static constexpr int kFullSlot = 199;
    // Scenery models the table has room for (196).
    static constexpr int kSceneryCapacity = kFullSlot - kFirstScenerySlot;

    SceneGraph();
    // Frees every node still in the table.
    ~SceneGraph();
    SceneGraph(const SceneGraph&) = delete;
    SceneGraph& operator=(const SceneGraph&) = delete;

    // The slot filled, or kFullSlot (199, not a usable slot) when full.
    int AddModel(Model* model);
    SceneGraphNode* CreateGraphNode(Model* model);
    // Accepts null. A tree other nodes still use is kept for them.
    void FreeGraphNode(SceneGraphNode* node);
    void AddTerrain(Model* model);
    // Hands the graph a tree built elsewhere over the model's own triangles
    // (for instance on another thread while the model's display list was
    // compiled): the nodes made from the model use it instead of building
    // their own.
    void ShareTree(Model* model, std::unique_ptr<AABB> tree);
    // g acts in the model's own frame: transformation = transformation * g.
    // A slot that is out of range or empty is refused with an "Error: " line
    // and nothing changes; MoveTerrain likewise when there is no terrain.
    void MoveModel(int slot, float (*g)[4]);
    void MoveTerrain(float (*g)[4]);
    void SetModelTransformation(float (*m)[4], int slot);
    // Drawing is Draw and DrawModel in scene/sceneDraw.h, in the GL library.

    // Sled placement on the terrain.
    void AddSled(Model* sled);
    SledTilt MoveSled(float (*g)[4]);
    SledTilt PlaceSledder();
    // PlaceSledder in its parts, for a caller that finds the ground under
    // the sled itself (the riding sled). GetSledProbes writes the five world
    // points the placement probes, in its order: the pose's four bottom box
    // corners, then its bottom centre. PlaceSledderOn sets the drawn sled on
    // the ground hit under them (hits in the same order) and answers its
    // tilt. SetDrawnSled makes the drawn sled the pose lifted by `lift`
    // along its vertical and tilted by `tilt`. All three need both sled
    // slots filled.
    void GetSledProbes(Vertex* points);
    SledTilt PlaceSledderOn(Vertex* hits);
    void SetDrawnSled(float lift, SledTilt tilt);
    // The drawn sled's box centre in the world; (NaN, NaN, NaN) when there
    // is no sled (test with std::isnan).
    Vertex GetSledCenter();
    // Height of p above the terrain on the vertical through p (negative
    // below it). NaN when there is no terrain or the vertical misses it,
    // so a caller can tell an instance that is not over the terrain
    // (test with std::isnan).
    float GetDistanceToTerrain(Vertex p);
    float FindTranslation(Vertex hit, float bottom);
    float CalculateXAxisRotation(Vertex* hits, float halfDepth);
    float CalculateZAxisRotation(Vertex* hits, float halfWidth);
    void GenerateRotationMatrix(float ax, float ay, float az, float (*out)[4]);

    // Collision pass over the nodes moved since the last pass.
    CollisionReport* DetectCollisions();
    void DetectNodeCollisions(SceneGraphNode* node, int slot, CollisionReport* report);
    Collision* NewCollision(int nodeIndex, int partnerIndex);

    // View-frustum pruning. The six planes (normals pointing out of the
    // volume, a point on each) are given in world coordinates. Each node's
    // box stays in its model's coordinates, so the planes are carried into
    // the node's model frame by the inverse of its transformation before the
    // box test: a moved model is pruned where it stands. A node once marked
    // stays marked; the terrain is never marked.
    void PruneViewFrustum(Vertex* normals, Vertex* points);
    bool IsPruned(SceneGraphNode* node);

    SceneGraphNode* nodes[kSlots];
    int numNodes;

  private:
    // Nodes made from the same model share one box tree, built once, and
    // the collision trees over it, built when a node of the model first
    // enters the collision pass (the sled and the scenery, never the
    // terrain); the last node that uses a tree frees both.
    struct SharedTree {
        const Triangle* source;
        int numTriangles;
        std::unique_ptr<AABB> tree;
        int users;
        std::unique_ptr<std::vector<snowsled::CollisionNode>> collisionTrees;
    };
    AABB* UseTree(Model* model);
    void ReleaseTree(AABB* tree);
    void EnterCollisionPass(SceneGraphNode* node);
    const std::vector<snowsled::CollisionNode>* CollisionTreesOf(SceneGraphNode* node);
    bool Collide(SceneGraphNode* node, const std::vector<snowsled::CollisionNode>* nodeTrees,
                 SceneGraphNode* partner, AABB** recorded, AABB* below = nullptr);

    std::vector<SharedTree> trees_;
    // What the collision pass's queries place, kept between them.
    snowsled::CollisionScratch collisionScratch_;
};
