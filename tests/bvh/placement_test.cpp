#include "bvh/placement.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "bvh/posed_collision.h"
#include "support/pose.h"

namespace {

using snowsled::ModelRadius;
using snowsled::PlacedModel;

// A box of the given half-lengths along axes turned by `degrees` about z,
// then by half as much about x, centred at `at`, in a model's coordinates;
// the axes are orthonormal to double rounding.
OrientedBox ModelBox(Vertex at, Vertex half, double degrees) {
    const double a = degrees * 3.14159265358979323846 / 180.0, b = 0.5 * a;
    const double ca = std::cos(a), sa = std::sin(a), cb = std::cos(b), sb = std::sin(b);
    // tilt about x times turn about z, column k is axis k
    const double m[3][3] = {{ca, -sa, 0.0}, {cb * sa, cb * ca, -sb}, {sb * sa, sb * ca, cb}};
    OrientedBox box{{at.x, at.y, at.z}, {}, {half.x, half.y, half.z}};
    for (int k = 0; k < 3; ++k) {
        for (int r = 0; r < 3; ++r)
            box.axis[k][r] = m[r][k];
    }
    return box;
}

// The eight corners of a box, placed by m in double.
std::vector<std::array<double, 3>> PlacedCorners(const OrientedBox& box, const float (*m)[4]) {
    std::vector<std::array<double, 3>> corners;
    for (int corner = 0; corner < 8; ++corner) {
        double p[3];
        for (int r = 0; r < 3; ++r) {
            p[r] = box.centre[r];
            for (int k = 0; k < 3; ++k)
                p[r] += (corner >> k & 1 ? 1.0 : -1.0) * box.half[k] * box.axis[k][r];
        }
        std::array<double, 3> placed;
        for (int r = 0; r < 3; ++r)
            placed[r] = m[r][0] * p[0] + m[r][1] * p[1] + m[r][2] * p[2] + m[r][3];
        corners.push_back(placed);
    }
    return corners;
}

// Placed for any matrix, a box becomes one with orthonormal axes that holds
// all eight placed corners; for a rotation it is the placed box itself.
TEST(BoxPlacements, EnclosingBoxesHoldThePlacedCornersForAnyMatrix) {
    Pose turned;
    CreateRotateYMatrix(37.0f, turned.m);
    turned.m[0][3] = 3;
    turned.m[1][3] = -1;
    turned.m[2][3] = 2;
    Pose sheared = turned;
    sheared.m[0][1] = 0.8f;
    Pose stretched = turned;
    for (int r = 0; r < 3; ++r)
        stretched.m[r][2] *= 4.0f;
    Pose flattened = turned;
    for (int r = 0; r < 3; ++r)
        flattened.m[r][1] = 0.0f;
    Pose firstColumnGone = turned;
    for (int r = 0; r < 3; ++r)
        firstColumnGone.m[r][0] = 0.0f;
    // Two equal columns: taking one from the other leaves only rounding.
    const Pose twoColumnsAlike{
        {{-16, -16, 16, 16}, {-16, -16, -4, 16.5f}, {-16, -16, 16, 16}, {0, 0, 0, 1}}};
    struct Case {
        std::string name;
        Pose pose;
        bool exact;  // the enclosing box is the placed box itself
    } cases[] = {
        {"turned", turned, true},
        {"sheared", sheared, false},
        {"stretched", stretched, false},
        {"flattened", flattened, false},
        {"no first column", firstColumnGone, false},
        {"two columns alike", twoColumnsAlike, false},
    };
    const OrientedBox box = ModelBox({0.5f, -0.25f, 1}, {1, 0.5f, 0.25f}, 50);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlacedModel model;
        model.PlaceEnclosing(c.pose.m);
        const OrientedBox placed = model.Place(box);
        double volume = 1.0;
        for (int k = 0; k < 3; ++k) {
            volume *= placed.half[k];
            for (int j = 0; j < 3; ++j) {
                const double dot = placed.axis[k][0] * placed.axis[j][0] +
                                   placed.axis[k][1] * placed.axis[j][1] +
                                   placed.axis[k][2] * placed.axis[j][2];
                EXPECT_NEAR(k == j ? 1.0 : 0.0, dot, 1e-12);
            }
        }
        for (const auto& corner : PlacedCorners(box, c.pose.m)) {
            for (int k = 0; k < 3; ++k) {
                double along = 0.0;
                for (int r = 0; r < 3; ++r)
                    along += placed.axis[k][r] * (corner[r] - placed.centre[r]);
                EXPECT_LE(std::fabs(along), placed.half[k] + 1e-12);
            }
        }
        if (c.exact) {
            EXPECT_NEAR(box.half[0] * box.half[1] * box.half[2], volume, 1e-6);
        }
    }
}

// Seen from one model's coordinates, a box of the other lands where the two
// similarities put it: the other's placement followed by the inverse of the
// first's.
TEST(BoxPlacements, RelativePlacementIsTheSecondSimilaritySeenFromTheFirst) {
    Pose first;
    CreateRotateYMatrix(-20.0f, first.m);
    for (int r = 0; r < 3; ++r) {
        for (int k = 0; k < 3; ++k)
            first.m[r][k] *= 2.0f;
    }
    first.m[0][3] = 4;
    Pose second;
    CreateRotateZMatrix(65.0f, second.m);
    second.m[1][3] = -3;
    PlacedModel a, b;
    double slack = 0.0;
    ASSERT_TRUE(a.PlaceBySimilarity(first.m, 3.0, &slack));
    ASSERT_TRUE(b.PlaceBySimilarity(second.m, 3.0, &slack));
    b.PlaceRelativeTo(a);
    const OrientedBox box = ModelBox({0.5f, -0.25f, 1}, {1, 0.5f, 0.25f}, 50);
    const OrientedBox placed = b.Place(box);
    // Each placed corner, carried back into the world by the first matrix,
    // is where the second matrix puts the model's corner.
    const auto world = PlacedCorners(box, second.m);
    const auto own = PlacedCorners(placed, first.m);
    for (int corner = 0; corner < 8; ++corner) {
        for (int r = 0; r < 3; ++r)
            EXPECT_NEAR(world[corner][r], own[corner][r], 1e-5) << "corner " << corner;
    }
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(0.5 * box.half[k], placed.half[k], 1e-6);
}

// Which matrices are taken for a scale times a rotation or mirroring, and
// that the slack bounds where a model's points really land.
TEST(SimilarPlacements, ScaledTurnsAndMirrorsAreSimilaritiesWithTheirSlack) {
    struct Case {
        std::string name;
        Pose pose;
        bool usable;
        double scale;
    };
    Pose turn;
    CreateRotateYMatrix(37.0f, turn.m);
    turn.m[0][3] = 5.0f;
    Pose scaled = turn;
    Pose mirrored = turn;
    Pose stretched = turn;
    Pose flat = turn;
    Pose bad = turn;
    for (int r = 0; r < 3; ++r) {
        for (int k = 0; k < 3; ++k) {
            scaled.m[r][k] *= 2.5f;
        }
        mirrored.m[r][0] *= -1.0f;
        stretched.m[r][1] *= 1.5f;
        flat.m[r][2] = 0.0f;
    }
    bad.m[1][1] = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {"identity", Identity(), true, 1.0},
        {"turned", turn, true, 1.0},
        {"scaled", scaled, true, 2.5},
        {"mirrored", mirrored, true, 1.0},
        {"stretched", stretched, false, 0.0},
        {"flattened", flat, false, 0.0},
        {"NaN", bad, false, 0.0},
    };
    const double radius = 3.0;
    // A box along the model's axes: placed by the similarity, its centre is
    // where the similarity puts the point, its axes are the turn's columns
    // and its half-lengths the scale.
    const auto pointBox = [](const double* at) {
        return OrientedBox{{at[0], at[1], at[2]}, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {1, 1, 1}};
    };
    for (const Case& c : cases) {
        PlacedModel p;
        double slack = -1.0;
        ASSERT_EQ(c.usable, p.PlaceBySimilarity(c.pose.m, radius, &slack)) << c.name;
        if (!c.usable) {
            // Left in the model's own frame.
            EXPECT_EQ(-1.0, slack) << c.name;
            const OrientedBox box = ModelBox({0.5f, -0.25f, 1}, {1, 0.5f, 0.25f}, 50);
            EXPECT_EQ(box.centre[0], p.Place(box).centre[0]) << c.name;
            continue;
        }
        EXPECT_NEAR(c.scale, p.Scale(), 1e-6) << c.name;
        EXPECT_LE(slack, 1e-6 * radius) << c.name;
        // Points on the ball of that radius land within the slack of where
        // the similarity puts them.
        const double points[][3] = {{3, 0, 0}, {0, -3, 0}, {1.7, 1.7, 1.7}, {0, 0, 3}};
        for (const auto& point : points) {
            const OrientedBox placed = p.Place(pointBox(point));
            for (int r = 0; r < 3; ++r) {
                double exact = c.pose.m[r][3];
                for (int k = 0; k < 3; ++k) {
                    exact += static_cast<double>(c.pose.m[r][k]) * point[k];
                }
                EXPECT_LE(std::fabs(exact - placed.centre[r]), slack + 1e-12) << c.name;
                EXPECT_NEAR(c.scale, placed.half[r], 1e-6) << c.name;
            }
            // The turn is orthonormal.
            for (int a = 0; a < 3; ++a) {
                for (int b = 0; b < 3; ++b) {
                    double dot = 0.0;
                    for (int r = 0; r < 3; ++r)
                        dot += placed.axis[a][r] * placed.axis[b][r];
                    EXPECT_NEAR(a == b ? 1.0 : 0.0, dot, 1e-12) << c.name;
                }
            }
        }
    }
}

// A sheet standing in the plane x = 0, y in [-1, 1.5], z in [0, 10], in
// rows of one unit. Its triangles are upright and upside-down isosceles
// ones with a side or a corner on each row's top, so that the box of each
// along its own principal axes stops at the row's top: near the sheet's top
// nothing but the slack keeps a box test from ruling a pair out.
std::vector<Triangle> UprightSheet() {
    std::vector<Triangle> mesh;
    for (int i = 0; i < 2; ++i) {
        for (int j = 0; j < 10; ++j) {
            const float y = i - 1.0f, z = static_cast<float>(j);
            mesh.push_back(MakeTriangle({0, y, z}, {0, y + 1, z}, {0, y + 0.5f, z + 1}));
            mesh.push_back(MakeTriangle({0, y + 0.5f, z + 1}, {0, y + 1, z}, {0, y + 1.5f, z + 1}));
        }
    }
    return mesh;
}

// A flat plate at height z across the sheet's top: one triangle (a lone
// leaf, so the walk answers), or 4 by 4 cells (a divided tree, so the
// fitted search does).
std::vector<Triangle> Plate(float z, bool divided) {
    if (!divided)
        return {MakeTriangle({-0.5f, -0.5f, z}, {0.7f, -0.5f, z}, {-0.5f, 0.7f, z})};
    std::vector<Triangle> mesh;
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            const float x = -0.5f + 0.25f * i, y = -0.5f + 0.25f * j;
            mesh.push_back(MakeTriangle({x, y, z}, {x + 0.25f, y, z}, {x, y + 0.25f, z}));
            mesh.push_back(
                MakeTriangle({x + 0.25f, y, z}, {x + 0.25f, y + 0.25f, z}, {x, y + 0.25f, z}));
        }
    }
    return mesh;
}

// A matrix a hair from a similarity: the sheet stretched by 1 + 5e-5 along
// z, so that its top edge reaches z = 10.0005. Taken for a similarity, its
// scale is the columns' root mean square, about 1 + 1.7e-5, which puts the
// top at 10.00017; the slack (4e-5 of the model's size of 10, ten times the
// query's margin) covers the rest. A plate at 10.0003 or 10.00045 is
// pierced by the sheet, but lies above the similarity's top by more than
// the margin: only the slack keeps the boxes from ruling the contact out.
// The answer is checked against CGAL's exact one, both trees receiving in
// turn, and with both models turned alike, so that the similarity has a
// turn.
TEST(SimilarPlacements, ContactInsideTheSlackOfANearSimilarityIsFound) {
    const posed::Body sheet(UprightSheet());
    ASSERT_FALSE(sheet.tree->IsLeaf());
    const Pose stretch = posed::Scale(1.0f, 1.0f, 1.00005f);
    const Pose turn = posed::Compose(Translation(3, -2, 1), posed::Turn(20, 35, -50));
    PlacedModel similar;
    double slack = 0.0;
    ASSERT_TRUE(
        similar.PlaceBySimilarity(stretch.m, ModelRadius(sheet.tree->GetBoundingVolume()), &slack));
    ASSERT_GT(slack, 2e-4);
    struct Case {
        std::string name;
        float plateZ;
        bool divided;
        bool turned;
        bool meet;
    } cases[] = {
        {"pierced above the similarity's top, lone plate", 10.00045f, false, false, true},
        {"pierced above the similarity's top, divided plate", 10.00045f, true, false, true},
        {"pierced above the similarity's top, turned", 10.00045f, true, true, true},
        {"pierced 2e-4 deep, lone plate", 10.0003f, false, false, true},
        {"pierced 2e-4 deep, divided plate, turned", 10.0003f, true, true, true},
        {"clear of the stretched top", 10.0008f, false, false, false},
        {"clear of the stretched top, divided plate", 10.0008f, true, true, false},
    };
    int exact = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const posed::Body plate(Plate(c.plateZ, c.divided));
        ASSERT_EQ(c.divided, !plate.tree->IsLeaf());
        const Pose sheetPose = c.turned ? posed::Compose(turn, stretch) : stretch;
        const Pose platePose = c.turned ? turn : Identity();
        const bool bruteForce = posed::AnyPairMeets(sheet.mesh, sheetPose, plate.mesh, platePose);
        ASSERT_EQ(c.meet, bruteForce);
        posed::ExpectExactWhereClear(sheet.mesh, sheetPose, plate.mesh, platePose, bruteForce,
                                     1e-5f, &exact, c.name);
        EXPECT_EQ(c.meet, posed::TreesMeet(sheet, sheetPose, plate, platePose));
        EXPECT_EQ(c.meet, posed::TreesMeet(plate, platePose, sheet, sheetPose));
    }
    EXPECT_EQ(7, exact);
}

}  // namespace
