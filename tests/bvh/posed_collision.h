// Tree-against-tree answers checked against every pair of placed triangles,
// under poses that turn, tilt, scale and mirror the models.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bvh/AABB.h"
#include "math/Matrix.h"
#include "math/geometry.h"
#include "support/exactContact.h"
#include "support/expect.h"
#include "support/pose.h"

namespace posed {

using Mesh = std::vector<Triangle>;

// A mesh with its tree.
struct Body {
    explicit Body(Mesh triangles) : mesh(std::move(triangles)) {
        tree = std::make_unique<AABB>(mesh.data(), static_cast<int>(mesh.size()), 1);
    }
    Mesh mesh;
    std::unique_ptr<AABB> tree;
};

inline Pose Compose(Pose outer, Pose inner) {
    Pose p;
    MatrixMultiply(outer.m, inner.m, p.m);
    return p;
}

inline Pose Turn(float x, float y, float z) {
    Pose rx, ry, rz;
    CreateRotateXMatrix(x, rx.m);
    CreateRotateYMatrix(y, ry.m);
    CreateRotateZMatrix(z, rz.m);
    return Compose(rz, Compose(ry, rx));
}

inline Pose Scale(float x, float y, float z) {
    // Written out: the library's scale matrix divides by its factors.
    Pose p;
    CreateIdentityMatrix(p.m);
    p.m[0][0] = x;
    p.m[1][1] = y;
    p.m[2][2] = z;
    return p;
}

// A cube of half-size `half` about the origin, each face cut into n by n
// squares of two triangles.
inline Mesh TessellatedCube(int n, float half) {
    Mesh mesh;
    const float step = 2.0f * half / n;
    for (int axis = 0; axis < 3; ++axis) {
        for (float side : {-half, half}) {
            for (int i = 0; i < n; ++i) {
                for (int j = 0; j < n; ++j) {
                    auto at = [&](int di, int dj) {
                        float p[3];
                        p[axis] = side;
                        p[(axis + 1) % 3] = -half + (i + di) * step;
                        p[(axis + 2) % 3] = -half + (j + dj) * step;
                        return Vertex{p[0], p[1], p[2]};
                    };
                    mesh.push_back(MakeTriangle(at(0, 0), at(1, 0), at(1, 1)));
                    mesh.push_back(MakeTriangle(at(0, 0), at(1, 1), at(0, 1)));
                }
            }
        }
    }
    return mesh;
}

// A closed box of half-sizes (x, y, z), each face cut into n by n squares.
inline Mesh Block(int n, float x, float y, float z) {
    Mesh mesh = TessellatedCube(n, 1.0f);
    for (Triangle& t : mesh) {
        for (Vertex& v : t.vertex) {
            v.x *= x;
            v.y *= y;
            v.z *= z;
        }
    }
    return mesh;
}

inline Mesh PlacedMesh(const Mesh& mesh, Pose pose) {
    Mesh placed;
    placed.reserve(mesh.size());
    for (const Triangle& t : mesh) {
        Triangle p{};
        for (int k = 0; k < 3; ++k)
            p.vertex[k] = TransformPoint(pose.m, t.vertex[k]);
        placed.push_back(p);
    }
    return placed;
}

// Brute force: the triangle test over every pair of placed triangles.
inline bool AnyPairMeets(const Mesh& a, Pose pa, const Mesh& b, Pose pb) {
    const Mesh placedA = PlacedMesh(a, pa);
    const Mesh placedB = PlacedMesh(b, pb);
    for (const Triangle& s : placedA) {
        for (const Triangle& t : placedB) {
            if (TriangleTriangleIntersect(s, t))
                return true;
        }
    }
    return false;
}

// Brute force leans on the project's own triangle test, so where the exact
// answer is clear (the same with the second mesh moved by `clearance` along
// each world axis, both ways) it must be brute force's answer too. Counts
// the clear cases in *checked.
inline void ExpectExactWhereClear(const Mesh& a, Pose pa, const Mesh& b, Pose pb, bool bruteForce,
                                  float clearance, int* checked, const std::string& what) {
    const Mesh placedA = PlacedMesh(a, pa);
    const ExactContact answer = ExactlyAnyPairMeets(placedA, PlacedMesh(b, pb));
    if (answer == ExactContact::kUnknown)
        return;
    for (int axis = 0; axis < 3; ++axis) {
        for (float sign : {-1.0f, 1.0f}) {
            Pose moved = pb;
            moved.m[axis][3] += sign * clearance;
            if (ExactlyAnyPairMeets(placedA, PlacedMesh(b, moved)) != answer)
                return;
        }
    }
    ++*checked;
    EXPECT_EQ(answer == ExactContact::kMeet, bruteForce)
        << what << ": brute force differs from the exact answer";
}

inline bool TreesMeet(const Body& a, Pose pa, const Body& b, Pose pb) {
    AABB* recorded = nullptr;
    return a.tree->DetectCollision(b.tree.get(), pa.m, pb.m, &recorded);
}

// A pose of the second body: its own turn and scale, then moved by `shift`
// along a unit direction from `base`.
struct Approach {
    Pose shape;  // turn and scale about the body's own origin
    Vertex base;
    Vertex direction;
    Pose At(float shift) const {
        return Compose(Translation(base.x + shift * direction.x, base.y + shift * direction.y,
                                   base.z + shift * direction.z),
                       shape);
    }
};

// How many poses of each kind were checked, so a test can tell that its
// poses reached both answers.
struct Tally {
    int touching = 0;
    int apart = 0;
    int exact = 0;  // poses whose exact answer was clear and checked
};

// Brings the second body towards the first along the approach, finds by
// bisection with brute force where they first touch, and checks the tree's
// answer, both ways round, against brute force there (just touching), a
// near miss `nearMiss` further out, 2% of `size` further in and halfway in,
// and brute force against the exact answer where that is clear.
// The bisection starts between `far` and `near`.
inline void CheckApproach(const Body& a, Pose pa, const Body& b, const Approach& approach,
                          float far, float size, float nearMiss, Tally* tally,
                          const std::string& what, float near = 0.0f) {
    const auto touching = [&](float shift) {
        return AnyPairMeets(a.mesh, pa, b.mesh, approach.At(shift));
    };
    float out = far;
    float in = near;
    if (touching(far)) {
        ADD_FAILURE() << what << ": touching at the far start";
        return;
    }
    std::vector<float> shifts;
    if (touching(in)) {
        for (int i = 0; i < 40 && out - in > nearMiss; ++i) {
            const float mid = 0.5f * (out + in);
            (touching(mid) ? in : out) = mid;
        }
        shifts = {in, out + nearMiss, in - 0.02f * size, 0.5f * (in + near)};
    } else {
        shifts = {near, 0.5f * (near + far)};
    }
    for (float shift : shifts) {
        const Pose pb = approach.At(shift);
        const bool expected = AnyPairMeets(a.mesh, pa, b.mesh, pb);
        (expected ? tally->touching : tally->apart) += 1;
        ExpectExactWhereClear(a.mesh, pa, b.mesh, pb, expected, 1e-4f * size, &tally->exact,
                              what + " at shift " + std::to_string(shift));
        EXPECT_EQ(expected, TreesMeet(a, pa, b, pb)) << what << " at shift " << shift;
        EXPECT_EQ(expected, TreesMeet(b, pb, a, pa))
            << what << " at shift " << shift << " (swapped)";
    }
}

// A random unit direction.
inline Vertex RandomDirection(std::mt19937* rng) {
    std::normal_distribution<float> n(0.0f, 1.0f);
    Vertex d{n(*rng), n(*rng), n(*rng)};
    Normalize(&d);
    return d;
}

// Turned about all three axes; every fourth pose also scaled unevenly, every
// eighth mirrored as well.
inline Pose RandomShape(std::mt19937* rng, int i) {
    std::uniform_real_distribution<float> angle(0.0f, 360.0f);
    std::uniform_real_distribution<float> stretch(0.6f, 1.6f);
    Pose turn = Turn(angle(*rng), angle(*rng), angle(*rng));
    if (i % 4 != 3)
        return turn;
    const float mirror = i % 8 == 7 ? -1.0f : 1.0f;
    return Compose(turn, Scale(mirror * stretch(*rng), stretch(*rng), stretch(*rng)));
}

}  // namespace posed
