/*
 * Builds triangle meshes from boxes, turned profiles, bars swept along a path and round rods,
 * appending everything to one growing list. The shape methods work out corners and outward
 * normals, and their triangles all pass through AddTriangle, directly or by way of AddQuad. That
 * step settles the winding from the normals, so a shape may list its corners in either turning
 * sense but must get its normals right. Nothing is merged or removed, so shapes can be added in
 * any order.
 */
#include "scenegen/meshBuilder.h"

#include <cmath>
#include <utility>

namespace {

constexpr float kPi = 3.14159265358979f;

// Works on a copy, since Normalize changes its argument in place.
Vertex Unit(Vertex v) {
    Normalize(&v);
    return v;
}

}  // namespace

// Keeps the winding in step with the normals: the cross product of the edges must not point
// against the sum of the corner normals. For (0,0,0), (1,0,0), (0,0,1) with all normals (0,1,0),
// the cross product is (0,-1,0) and the dot product -3, so the last two corners change places.
void MeshBuilder::AddTriangle(Vertex p0, Vertex n0, Vertex p1, Vertex n1, Vertex p2, Vertex n2) {
    const Vertex wound = CrossProduct(SubtractVertices(p1, p0), SubtractVertices(p2, p0));
    const Vertex facing = AddVertices(AddVertices(n0, n1), n2);
    if (CalculateDotProduct(wound, facing) < 0.0f) {
        std::swap(p1, p2);
        // Each normal moves with its corner, or smooth shading would be attached to the wrong
        // points.
        std::swap(n1, n2);
    }
    Triangle t{};
    t.vertex[0] = p0;
    t.vertex[1] = p1;
    t.vertex[2] = p2;
    t.normal[0] = n0;
    t.normal[1] = n1;
    t.normal[2] = n2;
    // Taken after the swap, so the face normal comes from the final corner order.
    t.faceNormal = FaceNormal(p0, p1, p2);
    triangles.push_back(t);
}

// The corners must follow the outline, in either direction, because the quad is split along a-c; a
// crossed order would make the two halves overlap.
void MeshBuilder::AddQuad(Vertex a, Vertex b, Vertex c, Vertex d, Vertex normal) {
    AddTriangle(a, normal, b, normal, c, normal);
    AddTriangle(a, normal, c, normal, d, normal);
}

// Needs lo below hi on each axis. The normals are fixed per side, so exchanged corners would turn
// faces inwards.
void MeshBuilder::AddBox(Vertex lo, Vertex hi) {
    auto p = [&](bool x, bool y, bool z) {
        return NewVertex(x ? hi.x : lo.x, y ? hi.y : lo.y, z ? hi.z : lo.z);
    };
    AddQuad(p(0, 0, 0), p(0, 1, 0), p(0, 1, 1), p(0, 0, 1), NewVertex(-1, 0, 0));
    AddQuad(p(1, 0, 0), p(1, 1, 0), p(1, 1, 1), p(1, 0, 1), NewVertex(1, 0, 0));
    AddQuad(p(0, 0, 0), p(1, 0, 0), p(1, 0, 1), p(0, 0, 1), NewVertex(0, -1, 0));
    AddQuad(p(0, 1, 0), p(1, 1, 0), p(1, 1, 1), p(0, 1, 1), NewVertex(0, 1, 0));
    AddQuad(p(0, 0, 0), p(1, 0, 0), p(1, 1, 0), p(0, 1, 0), NewVertex(0, 0, -1));
    AddQuad(p(0, 0, 1), p(1, 0, 1), p(1, 1, 1), p(0, 1, 1), NewVertex(0, 0, 1));
}

void MeshBuilder::AddLathe(const std::vector<ProfilePoint>& profile, int sides, float centreX,
                           float centreZ) {
    // Writing the test as k + 1 < size keeps an empty profile from wrapping the unsigned size. The
    // ends are not capped: a closed solid needs a profile that starts and ends on the axis.
    for (size_t k = 0; k + 1 < profile.size(); ++k) {
        const ProfilePoint a = profile[k];
        const ProfilePoint b = profile[k + 1];
        // Walking out, up and in, the outside lies to the right of the
        // profile: the normal is (dy, -dr) in the (radius, y) plane.
        float nr = b.y - a.y, ny = -(b.radius - a.radius);
        // A wall from (1, 0) to (1, 2) gives (2, 0), straight out; a base from (0, 0) to (1, 0)
        // gives (0, -1), straight down. A profile listed the other way round would turn the
        // surface inside out.
        const float length = std::sqrt(nr * nr + ny * ny);
        // A repeated profile point has no direction, and dividing by its length would spoil the
        // normals.
        if (length == 0.0f)
            continue;
        nr /= length;
        ny /= length;
        for (int s = 0; s < sides; ++s) {
            const float t0 = 2.0f * kPi * s / sides;
            const float t1 = 2.0f * kPi * (s + 1) / sides;
            const float tm = 0.5f * (t0 + t1);
            auto at = [&](ProfilePoint p, float t) {
                return NewVertex(centreX + p.radius * std::cos(t), p.y,
                                 centreZ + p.radius * std::sin(t));
            };
            // The slope belongs to one profile segment, so shading is smooth around the axis but
            // creased where segments meet.
            auto normal = [&](float t) {
                return NewVertex(nr * std::cos(t), ny, nr * std::sin(t));
            };
            // On the axis a ring shrinks to one point: one triangle, whose
            // point takes the normal of the middle of the wedge.
            if (a.radius == 0.0f) {
                AddTriangle(at(a, tm), normal(tm), at(b, t0), normal(t0), at(b, t1), normal(t1));
            } else if (b.radius == 0.0f) {
                AddTriangle(at(a, t0), normal(t0), at(a, t1), normal(t1), at(b, tm), normal(tm));
            } else {
                AddTriangle(at(a, t0), normal(t0), at(a, t1), normal(t1), at(b, t1), normal(t1));
                AddTriangle(at(a, t0), normal(t0), at(b, t1), normal(t1), at(b, t0), normal(t0));
            }
        }
    }
}

// The path lies in the (z, y) plane: a point's x field holds world z and its y field world y. The
// path is the bar's centre line, with the width along world x and the thickness across the path.
void MeshBuilder::AddSweptBar(const std::vector<Vertex>& path, float centreX, float width,
                              float thickness) {
    const size_t n = path.size();
    if (n < 2)
        return;
    // At every path point: the direction across the bar in the (z, y) plane,
    // turned a quarter from the path's tangent; smooth along the path.
    std::vector<Vertex> across(n);
    // The tangent runs from the previous point to the next, and at the two ends along the single
    // segment there. These points must differ for a tangent to exist.
    for (size_t k = 0; k < n; ++k) {
        const Vertex from = path[k == 0 ? 0 : k - 1];
        const Vertex to = path[k + 1 == n ? k : k + 1];
        const Vertex tangent = Unit(SubtractVertices(to, from));  // (dz, dy)
        // A path towards -z has tangent (-1, 0) and gives (0, 1, 0), world up; towards +z it gives
        // world down. Either works, since corners and normals both use this vector.
        across[k] = NewVertex(0.0f, -tangent.x, tangent.y);       // (x, y, z)
    }
    const float hw = 0.5f * width, ht = 0.5f * thickness;
    auto corner = [&](size_t k, float side, float up) {
        return NewVertex(centreX + side * hw, path[k].y + up * ht * across[k].y,
                         path[k].x + up * ht * across[k].z);
    };
    const Vertex left = NewVertex(-1, 0, 0), right = NewVertex(1, 0, 0);
    for (size_t k = 0; k + 1 < n; ++k) {
        const Vertex up0 = across[k], up1 = across[k + 1];
        const Vertex down0 = VectorTimesScaler(up0, -1.0f), down1 = VectorTimesScaler(up1, -1.0f);
        // Upper and lower faces, smooth along the path.
        AddTriangle(corner(k, -1, 1), up0, corner(k, 1, 1), up0, corner(k + 1, 1, 1), up1);
        AddTriangle(corner(k, -1, 1), up0, corner(k + 1, 1, 1), up1, corner(k + 1, -1, 1), up1);
        AddTriangle(corner(k, -1, -1), down0, corner(k, 1, -1), down0, corner(k + 1, 1, -1), down1);
        AddTriangle(corner(k, -1, -1), down0, corner(k + 1, 1, -1), down1, corner(k + 1, -1, -1),
                    down1);
        // Flat sides.
        AddQuad(corner(k, -1, -1), corner(k, -1, 1), corner(k + 1, -1, 1), corner(k + 1, -1, -1),
                left);
        AddQuad(corner(k, 1, -1), corner(k, 1, 1), corner(k + 1, 1, 1), corner(k + 1, 1, -1),
                right);
    }
    // End caps face along the path, outwards.
    const Vertex back = Unit(SubtractVertices(path[0], path[1]));
    // The end tangents use the same segments, so each cap is square to the bar where it closes it.
    const Vertex front = Unit(SubtractVertices(path[n - 1], path[n - 2]));
    AddQuad(corner(0, -1, -1), corner(0, 1, -1), corner(0, 1, 1), corner(0, -1, 1),
            NewVertex(0.0f, back.y, back.x));
    AddQuad(corner(n - 1, -1, -1), corner(n - 1, 1, -1), corner(n - 1, 1, 1), corner(n - 1, -1, 1),
            NewVertex(0.0f, front.y, front.x));
}

// Needs x0 below x1, because the cap at x0 faces -x and the one at x1 faces +x.
void MeshBuilder::AddRodAlongX(float x0, float x1, float y, float z, float radius, int sides) {
    const Vertex left = NewVertex(-1, 0, 0), right = NewVertex(1, 0, 0);
    const Vertex leftCentre = NewVertex(x0, y, z), rightCentre = NewVertex(x1, y, z);
    for (int s = 0; s < sides; ++s) {
        const float t0 = 2.0f * kPi * s / sides;
        const float t1 = 2.0f * kPi * (s + 1) / sides;
        // The angle starts at +y and turns towards +z: with four sides the first strip runs from
        // (0, 1, 0) to (0, 0, 1).
        const Vertex n0 = NewVertex(0.0f, std::cos(t0), std::sin(t0));
        const Vertex n1 = NewVertex(0.0f, std::cos(t1), std::sin(t1));
        auto at = [&](float x, Vertex n) {
            return NewVertex(x, y + radius * n.y, z + radius * n.z);
        };
        AddTriangle(at(x0, n0), n0, at(x1, n0), n0, at(x1, n1), n1);
        AddTriangle(at(x0, n0), n0, at(x1, n1), n1, at(x0, n1), n1);
        // The caps reuse the rim points but with the flat end normal, which keeps the rim a sharp
        // edge.
        AddTriangle(leftCentre, left, at(x0, n0), left, at(x0, n1), left);
        AddTriangle(rightCentre, right, at(x1, n0), right, at(x1, n1), right);
    }
}
