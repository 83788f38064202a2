// The fixed table of placed models. Slot 0 is the sled pose the keys drive
// (never drawn), slot 1 the drawn sled, slot 2 the terrain, scenery from 3.
#pragma once

#include "assets/Model.h"
#include "bvh/AABB.h"
#include "math/geometry.h"

struct Collision {
    int nodeIndex;
    int partnerIndex;
};

struct CollisionReport {
    Collision* collisions[200];
    int numCollisions;
};

// The sled's tilt after a placement, in degrees.
struct SledTilt {
    float xAngle;
    float zAngle;
};

class SceneGraph {
public:
    struct SceneGraphNode {
        AABB* aabbTree;
        float transformation[4][4];
        float spareTransformation[4][4];
        unsigned int displayListIndex;
        unsigned int textureIndex;
        bool moved;
        int collisionPartner;
        AABB* lastCollisionBox;
        bool pruned;
    };

    static constexpr int kSlots = 200;
    static constexpr int kFullSlot = 199;

    SceneGraph();
    ~SceneGraph();
    SceneGraph(const SceneGraph&) = delete;
    SceneGraph& operator=(const SceneGraph&) = delete;

    int AddModel(Model* model);
    SceneGraphNode* CreateGraphNode(Model* model);
    void FreeGraphNode(SceneGraphNode* node);
    void AddTerrain(Model* model);
    void MoveModel(int slot, float (*g)[4]);
    void MoveTerrain(float (*g)[4]);
    void SetModelTransformation(float (*m)[4], int slot);
    void Draw();
    void DrawModel(SceneGraphNode* node);

    // Sled placement on the terrain.
    void AddSled(Model* sled);
    SledTilt MoveSled(float (*g)[4]);
    SledTilt PlaceSledder();
    Vertex GetSledCenter();
    float GetDistanceToTerrain(Vertex p);
    float FindTranslation(Vertex hit, float bottom);
    float CalculateXAxisRotation(Vertex* hits, float halfDepth);
    float CalculateZAxisRotation(Vertex* hits, float halfWidth);
    void GenerateRotationMatrix(float ax, float ay, float az, float (*out)[4]);

    // Collision pass over the nodes moved since the last pass.
    CollisionReport* DetectCollisions();
    void DetectNodeCollisions(SceneGraphNode* node, int slot, CollisionReport* report);
    Collision* NewCollision(int nodeIndex, int partnerIndex);

    // View-frustum pruning.
    void PruneViewFrustum(Vertex* normals, Vertex* points);
    bool IsPruned(SceneGraphNode* node);

    SceneGraphNode* nodes[kSlots];
    int numNodes;
};
