// Builds the small models (sled, trees) from boxes, solids of revolution and
// swept bars. Every triangle is wound counter-clockwise seen from the side
// its corner normals face, the side OpenGL lights as the front.
#pragma once

#include <utility>
#include <vector>

#include "math/geometry.h"

// One point of a profile revolved about the y axis: its distance from the
// axis and its height.
struct ProfilePoint {
    float radius;
    float y;
};

class MeshBuilder {
  public:
    // Orders the corners so that they wind counter-clockwise about the mean
    // of the three normals.
    void AddTriangle(Vertex p0, Vertex n0, Vertex p1, Vertex n1, Vertex p2, Vertex n2);
    // A flat quad a b c d (in order around it) with the normal given.
    void AddQuad(Vertex a, Vertex b, Vertex c, Vertex d, Vertex normal);
    // An axis-aligned box with flat faces.
    void AddBox(Vertex min, Vertex max);
    // Revolves the profile (from the bottom of the axis, out, up and back in)
    // about the vertical axis through (centreX, centreZ) in the given number
    // of sides. Smooth around the axis, sharp at every profile point.
    void AddLathe(const std::vector<ProfilePoint>& profile, int sides, float centreX = 0.0f,
                  float centreZ = 0.0f);
    // A bar of rectangular section (width along x, thickness across the
    // path) swept along a path in the plane x = centreX; the path's points
    // are (z, y) pairs stored as Vertex x = z, y = y.
    void AddSweptBar(const std::vector<Vertex>& pathZY, float centreX, float width,
                     float thickness);
    // A horizontal round bar along x between x0 and x1.
    void AddRodAlongX(float x0, float x1, float y, float z, float radius, int sides);

    std::vector<Triangle> Take() { return std::move(triangles); }

  private:
    std::vector<Triangle> triangles;
};
