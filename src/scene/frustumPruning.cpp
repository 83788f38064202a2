#include <cmath>

#include "scene/sceneGraph.h"

namespace {

constexpr int kPlanes = 6;

// The world planes in one node's model frame.
struct ModelFramePlanes {
    Vertex normals[kPlanes];
    Vertex points[kPlanes];
};

// With p = A p_model + t, n.(p - q) = (A^T n).(p_model - q_model) where
// q_model = A^-1 (q - t): the normal goes by the transpose of A, the point by
// the inverse of the placement. False when A cannot be inverted.
bool ToModelFrame(float (*m)[4], const Vertex* normals, const Vertex* points,
                  ModelFramePlanes* out) {
    const double a = m[0][0], b = m[0][1], c = m[0][2];
    const double d = m[1][0], e = m[1][1], f = m[1][2];
    const double g = m[2][0], h = m[2][1], k = m[2][2];
    const double det = a * (e * k - f * h) - b * (d * k - f * g) + c * (d * h - e * g);
    if (det == 0.0 || !std::isfinite(det)) {
        return false;
    }
    // The inverse of A as its adjugate over the determinant.
    const double inv[3][3] = {
        {(e * k - f * h) / det, (c * h - b * k) / det, (b * f - c * e) / det},
        {(f * g - d * k) / det, (a * k - c * g) / det, (c * d - a * f) / det},
        {(d * h - e * g) / det, (b * g - a * h) / det, (a * e - b * d) / det},
    };
    for (int i = 0; i < kPlanes; ++i) {
        const Vertex n = normals[i];
        out->normals[i] = Vertex{
            static_cast<float>(a * n.x + d * n.y + g * n.z),
            static_cast<float>(b * n.x + e * n.y + h * n.z),
            static_cast<float>(c * n.x + f * n.y + k * n.z),
        };
        const double qx = points[i].x - m[0][3];
        const double qy = points[i].y - m[1][3];
        const double qz = points[i].z - m[2][3];
        out->points[i] = Vertex{
            static_cast<float>(inv[0][0] * qx + inv[0][1] * qy + inv[0][2] * qz),
            static_cast<float>(inv[1][0] * qx + inv[1][1] * qy + inv[1][2] * qz),
            static_cast<float>(inv[2][0] * qx + inv[2][1] * qy + inv[2][2] * qz),
        };
    }
    return true;
}

}  // namespace

void SceneGraph::PruneViewFrustum(Vertex* normals, Vertex* points) {
    for (int i = kDrawnSledSlot; i < numNodes; ++i) {
        SceneGraphNode* node = nodes[i];
        if (i == kTerrainSlot || node == nullptr) {
            continue;
        }
        // A placement that flattens the model has no model frame to carry
        // the planes into; such a node is left unmarked.
        ModelFramePlanes planes;
        if (!ToModelFrame(node->transformation, normals, points, &planes)) {
            continue;
        }
        if (node->aabbTree->IsOutsideFrustum(planes.normals, planes.points)) {
            node->pruned = true;
        }
    }
}

bool SceneGraph::IsPruned(SceneGraphNode* node) {
    return node->pruned;
}
