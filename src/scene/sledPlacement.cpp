#include <cmath>
#include <cstdio>
#include <limits>

#include "math/Matrix.h"
#include "scene/sceneGraph.h"

namespace {

// The tilt is damped: a slope's rise over the sled's half-size is scaled
// by this before the arctangent.
constexpr float kTiltGain = 0.7f;
// The tilt angles leave the arctangent in radians; 180/pi in double.
constexpr double kRadiansToDegrees = 180.0 / 3.14159265358979323846;

constexpr Vertex kDown{0.0f, -1.0f, 0.0f};
constexpr SledTilt kNotPlaced{0.0f, 0.0f};

float NotANumber() {
    return std::numeric_limits<float>::quiet_NaN();
}

}  // namespace

void SceneGraph::AddSled(Model* sled) {
    nodes[kSledPoseSlot] = CreateGraphNode(sled);
    nodes[kDrawnSledSlot] = CreateGraphNode(sled);
    numNodes += 2;
    EnterCollisionPass(nodes[kDrawnSledSlot]);
    PlaceSledder();
    std::printf("adding sled and dummy sled\n");
}

SledTilt SceneGraph::MoveSled(float (*g)[4]) {
    if (nodes[kSledPoseSlot] == nullptr || nodes[kDrawnSledSlot] == nullptr) {
        std::printf("Error: No sled exists, sledder not placed\n");
        return kNotPlaced;
    }
    MoveModel(kSledPoseSlot, g);
    return PlaceSledder();
}

SledTilt SceneGraph::PlaceSledder() {
    SceneGraphNode* terrain = nodes[kTerrainSlot];
    if (terrain == nullptr) {
        std::printf("Error: No terrain exists, sledder not placed\n");
        return kNotPlaced;
    }
    SceneGraphNode* pose = nodes[kSledPoseSlot];
    if (pose == nullptr || nodes[kDrawnSledSlot] == nullptr) {
        std::printf("Error: No sled exists, sledder not placed\n");
        return kNotPlaced;
    }

    Vertex points[5];
    GetSledProbes(points);
    Vertex hits[5];
    for (int k = 0; k < 5; ++k) {
        if (!terrain->aabbTree->VectorIntercept(kDown, points[k], terrain->transformation,
                                                &hits[k])) {
            std::printf("Error: Sled has left terrain\n");
            return kNotPlaced;
        }
    }
    return PlaceSledderOn(hits);
}

void SceneGraph::GetSledProbes(Vertex* points) {
    SceneGraphNode* pose = nodes[kSledPoseSlot];
    const BoundingVolume box = pose->aabbTree->GetBoundingVolume();
    const Vertex c = box.center;
    const float* h = box.halfLength;
    const float minX = c.x - h[0];
    const float maxX = c.x + h[0];
    const float minY = c.y - h[1];
    const float minZ = c.z - h[2];
    const float maxZ = c.z + h[2];

    // The four bottom corners, then the bottom centre; the box top is unused.
    const Vertex probes[5] = {
        {minX, minY, minZ}, {maxX, minY, minZ}, {maxX, minY, maxZ},
        {minX, minY, maxZ}, {c.x, minY, c.z},
    };
    for (int k = 0; k < 5; ++k) {
        points[k] = TransformPoint(pose->transformation, probes[k]);
    }
}

SledTilt SceneGraph::PlaceSledderOn(Vertex* hits) {
    const BoundingVolume box = nodes[kSledPoseSlot]->aabbTree->GetBoundingVolume();
    const float minY = box.center.y - box.halfLength[1];
    const SledTilt tilt{CalculateXAxisRotation(hits, box.halfLength[2]),
                        CalculateZAxisRotation(hits, box.halfLength[0])};
    SetDrawnSled(FindTranslation(hits[4], minY), tilt);
    return tilt;
}

void SceneGraph::SetDrawnSled(float lift, SledTilt tilt) {
    float liftMatrix[4][4];
    CreateTranslateMatrix(0.0f, lift, 0.0f, liftMatrix);
    float tiltMatrix[4][4];
    GenerateRotationMatrix(tilt.xAngle, 0.0f, tilt.zAngle, tiltMatrix);

    // Drawn sled = pose * lift * tilt: tilted about its own origin, lifted
    // along its vertical axis, then placed by the pose.
    SetModelTransformation(nodes[kSledPoseSlot]->transformation, kDrawnSledSlot);
    MoveModel(kDrawnSledSlot, liftMatrix);
    MoveModel(kDrawnSledSlot, tiltMatrix);
}

Vertex SceneGraph::GetSledCenter() {
    SceneGraphNode* sled = nodes[kDrawnSledSlot];
    if (sled == nullptr) {
        return Vertex{NotANumber(), NotANumber(), NotANumber()};
    }
    return TransformPoint(sled->transformation, sled->aabbTree->GetBoundingVolume().center);
}

float SceneGraph::GetDistanceToTerrain(Vertex p) {
    SceneGraphNode* terrain = nodes[kTerrainSlot];
    if (terrain == nullptr) {
        return NotANumber();
    }
    Vertex hit{};
    if (!terrain->aabbTree->VectorIntercept(kDown, p, terrain->transformation, &hit)) {
        return NotANumber();
    }
    return p.y - hit.y;
}

float SceneGraph::FindTranslation(Vertex hit, float bottom) {
    return hit.y - bottom;
}

// Corners 2 and 3 lie on the +x edge at its -z and +z ends: lower ground
// under the +z end gives a positive angle, which lowers that end.
float SceneGraph::CalculateXAxisRotation(Vertex* hits, float halfDepth) {
    const double rise = kTiltGain * (hits[1].y - hits[2].y) / halfDepth;
    return static_cast<float>(std::atan(rise) * kRadiansToDegrees);
}

// Corners 3 and 4 lie on the +z edge at its +x and -x ends: higher ground
// under the +x end gives a positive angle, which raises that end.
float SceneGraph::CalculateZAxisRotation(Vertex* hits, float halfWidth) {
    const double rise = kTiltGain * (hits[2].y - hits[3].y) / halfWidth;
    return static_cast<float>(std::atan(rise) * kRadiansToDegrees);
}

// Rz acts first, then Ry, then Rx.
void SceneGraph::GenerateRotationMatrix(float ax, float ay, float az, float (*out)[4]) {
    float x[4][4];
    float y[4][4];
    float z[4][4];
    float xy[4][4];
    CreateRotateXMatrix(ax, x);
    CreateRotateYMatrix(ay, y);
    CreateRotateZMatrix(az, z);
    MatrixMultiply(x, y, xy);
    MatrixMultiply(xy, z, out);
}
