// Bounding-box trees over arbitrary triangle soups (NaN, infinities,
// coincident corners, huge and tiny values): construction must end with a
// well-formed tree holding every triangle once, and the line, tree-against-
// tree and plane queries must answer without undefined behaviour and only
// with answers that the exact tests back; the tree must also find every
// pair of triangles that really meet.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "../tests/bvh/lineOracle.h"
#include "bvh/AABB.h"
#include "bvh/ground.h"
#include "float_source.h"
#include "fuzz_support.h"
#include "math/Matrix.h"

namespace {

using fuzz::Check;

// The matrix that puts one soup into the world. The tree queries and Placed are given the same m,
// so the brute-force answers are about the same placed corners as the tree's.
struct Placement {
    float m[4][4];
    bool translationOnly;
};

// The first byte modulo 5 picks the kind, and the kind decides how many numbers follow: none for 0
// and 2, three for 1, four for 3, sixteen for 4. Byte 8 gives kind 3, a turn and a move. Whatever
// is read afterwards starts where these numbers end.
Placement ReadPlacement(fuzz::FloatSource& in) {
    Placement p{};
    const uint8_t kind = in.Byte() % 5;
    p.translationOnly = kind < 2;
    if (kind == 0) {
        CreateIdentityMatrix(p.m);
    } else if (kind == 1) {
        const float x = in.Float(), y = in.Float(), z = in.Float();
        CreateTranslateMatrix(x, y, z, p.m);
    } else if (kind == 2) {
        // The terrain's placement: stood up by a quarter turn about x.
        CreateRotateXMatrix(90.0f, p.m);
    } else if (kind == 3) {
        float turn[4][4], move[4][4];
        const float degrees = in.Float();
        CreateRotateYMatrix(degrees, turn);
        const float x = in.Float(), y = in.Float(), z = in.Float();
        CreateTranslateMatrix(x, y, z, move);
        MatrixMultiply(move, turn, p.m);
    } else {
        // Sixteen free numbers: nothing keeps the matrix invertible, finite or free of shear, so
        // the queries also meet placements that no scene would build.
        for (auto& row : p.m) {
            for (float& v : row) {
                v = in.Float();
            }
        }
    }
    return p;
}

Vertex ReadVertex(fuzz::FloatSource& in) {
    // Separate initialisers fix the reading order x, y, z. As arguments of one call the reads
    // could be evaluated in another order, and the same input would then mean another vertex under
    // another compiler.
    const float x = in.Float(), y = in.Float(), z = in.Float();
    return NewVertex(x, y, z);
}

// Reads nine numbers for each triangle. The count may be larger than the remaining input can fill,
// so this relies on the source still answering after its bytes have run out.
std::vector<Triangle> ReadTriangles(fuzz::FloatSource& in, int count) {
    std::vector<Triangle> triangles(static_cast<size_t>(count));
    for (Triangle& t : triangles) {
        for (int k = 0; k < 3; ++k) {
            t.vertex[k] = ReadVertex(in);
            // The tree copies whole records: give the other fields values to
            // compare as well.
            t.normal[k] = NewVertex(static_cast<float>(k), 1.0f, -1.0f);
        }
        t.faceNormal = NewVertex(0.5f, 0.25f, 0.125f);
    }
    return triangles;
}

// Decides whether CheckTree compares box sizes and positions; the shape of the tree is checked
// either way. Each test is a negated "less than" because a comparison with NaN is false, so NaN is
// refused along with infinity. An empty soup counts as finite.
bool AllFinite(const std::vector<Triangle>& triangles) {
    for (const Triangle& t : triangles) {
        for (const Vertex& v : t.vertex) {
            // Past 1e30 the box's centre and half-length themselves overflow.
            if (!(std::fabs(v.x) < 1e30f && std::fabs(v.y) < 1e30f && std::fabs(v.z) < 1e30f)) {
                return false;
            }
        }
    }
    return true;
}

// Compares the distance from the centre with the half-length, axis by axis, the border included:
// with centre 2, half-length 1 and no slack, 3 is inside and 3.5 is not. A NaN distance would
// pass, so callers ask only about finite soups.
bool Inside(const BoundingVolume& box, const Vertex& v, float slack) {
    const float p[3] = {v.x, v.y, v.z};
    const float c[3] = {box.center.x, box.center.y, box.center.z};
    for (int a = 0; a < 3; ++a) {
        if (std::fabs(p[a] - c[a]) > box.halfLength[a] + slack) {
            return false;
        }
    }
    return true;
}

// An arbitrary but strict order, needed only to line up two sets of records. Comparing floats with
// "<" would not do for std::sort, since NaN breaks the ordering it requires.
bool ByBytes(const Triangle& a, const Triangle& b) {
    return std::memcmp(&a, &b, sizeof(Triangle)) < 0;
}

// Walks the whole tree without recursion (a soup can make it deep) and
// checks its shape; answers every node in walk order.
std::vector<AABB*> CheckTree(AABB* root, std::vector<Triangle>& soup, bool finite) {
    const int count = static_cast<int>(soup.size());
    std::vector<AABB*> nodes;
    std::vector<Triangle> held;
    std::vector<AABB*> stack{root};
    // Rounding of the centre and half-length, relative to the soup's size.
    float scale = 0.0f;
    for (const Triangle& t : soup) {
        for (const Vertex& v : t.vertex) {
            scale = std::max({scale, std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)});
        }
    }
    // About three float epsilons of the largest coordinate: a soup reaching 1000 gets a slack of
    // 0.0004. The second term matters for tiny soups, where the product rounds to zero: at a scale
    // of 1e-40 only the four smallest denormals are left.
    const float slack = scale * 4e-7f + 4 * std::numeric_limits<float>::denorm_min();
    Check(root->GetDepth() == 1, "the root's depth is not the one it was built with");
    if (count <= 14) {
        Check(root->IsLeaf() && root->GetNumTriangles() == count &&
                  (count == 0 || root->GetTriangles() == soup.data()),
              "a small soup is not a root leaf on the caller's array");
    }
    while (!stack.empty()) {
        AABB* node = stack.back();
        stack.pop_back();
        nodes.push_back(node);
        const BoundingVolume box = node->GetBoundingVolume();
        const float longest = std::max({box.halfLength[0], box.halfLength[1], box.halfLength[2]});
        if (finite) {
            // Exact equality is right because the largest value is picked from the three and not
            // computed anew. With NaN it could not hold, hence the guard.
            Check(box.maxHalfLength == longest, "maxHalfLength is not the largest half-length");
        }
        Check(node->HasLeftChild() == (node->GetLeftChild() != nullptr) &&
                  node->HasRightChild() == (node->GetRightChild() != nullptr),
              "child accessors disagree");
        if (node->IsLeaf()) {
            Check(!node->HasLeftChild() && !node->HasRightChild(), "a leaf with a child");
            const int n = node->GetNumTriangles();
            Check(n >= 0 && (n == 0 || node->GetTriangles() != nullptr),
                  "a leaf's triangles are missing");
            // Only an empty soup may give an empty leaf, and that leaf is the root. Below it each
            // side of a split must receive a triangle, so that both children are smaller than
            // their parent and splitting comes to an end.
            Check(node == root || n >= 1, "an empty leaf below the root");
            for (int i = 0; i < n; ++i) {
                const Triangle& t = node->GetTriangles()[i];
                held.push_back(t);
                for (const Vertex& v : t.vertex) {
                    Check(!finite || Inside(box, v, slack), "a corner outside its leaf's box");
                }
            }
            continue;
        }
        Check(node->HasLeftChild() && node->HasRightChild(), "an inner node lacks a child");
        Check(node->GetTriangles() == nullptr && node->GetNumTriangles() == 0,
              "an inner node holds triangles");
        for (AABB* child : {node->GetLeftChild(), node->GetRightChild()}) {
            Check(child->GetDepth() == node->GetDepth() + 1, "a child's depth is not one more");
            const BoundingVolume inner = child->GetBoundingVolume();
            // The three bits of corner choose the side on x, y and z: corner 5 is +x, -y, +z. For
            // a soup that is not finite the loop does not run at all.
            for (int corner = 0; corner < 8 && finite; ++corner) {
                const Vertex v =
                    NewVertex(inner.center.x + ((corner & 1) ? 1 : -1) * inner.halfLength[0],
                              inner.center.y + ((corner & 2) ? 1 : -1) * inner.halfLength[1],
                              inner.center.z + ((corner & 4) ? 1 : -1) * inner.halfLength[2]);
                // Twice the slack, because here both boxes carry rounding, while a triangle's
                // corner in the leaf check is exact.
                Check(Inside(box, v, 2 * slack), "a child's box leaves its parent's");
            }
            // The right child is pushed last and so visited first. The order of the answered nodes
            // carries no meaning; CheckCollision only looks a node up among them.
            stack.push_back(child);
        }
    }
    // Every triangle sits in exactly one leaf, copied whole.
    Check(static_cast<int>(held.size()) == count, "the leaves do not hold every triangle once");
    // Sorts a copy: a small tree's root leaf works directly on the soup's array, and sorting in
    // place would reorder the triangles under the tree.
    std::vector<Triangle> sorted(soup);
    std::sort(sorted.begin(), sorted.end(), ByBytes);
    std::sort(held.begin(), held.end(), ByBytes);
    // This form of std::equal reads as many elements from held as sorted has, which is why the two
    // counts are compared first.
    Check(std::equal(sorted.begin(), sorted.end(), held.begin(),
                     [](const Triangle& a, const Triangle& b) {
                         return std::memcmp(&a, &b, sizeof(Triangle)) == 0;
                     }),
          "a leaf's triangle is not one of the soup's");
    return nodes;
}

// The corners placed the way the queries place them.
Triangle Placed(float (*m)[4], Triangle t) {
    // Only the corners are filled in. The normals and the face normal stay zero, so the result
    // must not be compared as a whole record with one of the soup.
    Triangle placed{};
    for (int k = 0; k < 3; ++k) {
        // Passes the address of x as the start of three floats, which relies on x, y and z lying
        // next to each other in Vertex.
        MatrixTimesVector(m, &t.vertex[k].x, &placed.vertex[k].x);
    }
    return placed;
}

void CheckLine(AABB* root, std::vector<Triangle>& soup, Placement& at, Vertex direction,
               Vertex origin) {
    // Both hits start from the same marker values, so the byte comparison also holds on a miss,
    // and a write to hit on a miss shows up as a changed marker.
    const Vertex untouched = NewVertex(123.0f, -456.0f, 789.0f);
    Vertex hit = untouched;
    Vertex expected = untouched;
    const bool found = OracleIntercept(root, direction, origin, at.m, &expected);
    // Compared by bytes, so that a NaN coordinate equals the same NaN and -0 differs from +0.
    Check(root->VectorIntercept(direction, origin, at.m, &hit) == found &&
              std::memcmp(&hit, &expected, sizeof hit) == 0,
          "the line walk's answer is not the plain walk's");
    if (found) {
        bool met = false;
        // The oracle walks the same tree, so agreement with it says nothing about the tree's
        // contents. This loop goes over the soup itself and asks for at least one placed triangle
        // on the line.
        for (const Triangle& t : soup) {
            met = met || RayTriangleIntersection(Placed(at.m, t), direction, origin);
        }
        Check(met, "a line intercept without a triangle on the line");
    } else {
        Check(std::memcmp(&hit, &untouched, sizeof hit) == 0, "a missed line wrote the hit");
    }
}

// Distances between placed triangles in double, as a witness that two
// triangles really meet (Ericson, Real-Time Collision Detection, 5.1.5 and
// 5.1.9). Only used for triangles that are not slivers.
struct D3 {
    double x, y, z;
};
D3 operator-(D3 a, D3 b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
D3 operator+(D3 a, D3 b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
D3 operator*(double s, D3 a) {
    return {s * a.x, s * a.y, s * a.z};
}
double Dot(D3 a, D3 b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
D3 Cross(D3 a, D3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
D3 ToD3(const Vertex& v) {
    return {v.x, v.y, v.z};
}

// Dot products tell which part of the triangle is nearest: a corner, an edge or the face, tried in
// that order with an early return. For a (0,0,0), b (1,0,0), c (0,1,0) and p (0.25,0.25,1), vb and
// vc are 0.25 and va is 0.5, which gives (0.25,0.25,0). The triangle must have an area, or the
// divisions can be by zero.
D3 ClosestOnTriangle(D3 p, D3 a, D3 b, D3 c) {
    const D3 ab = b - a, ac = c - a, ap = p - a;
    const double d1 = Dot(ab, ap), d2 = Dot(ac, ap);
    if (d1 <= 0 && d2 <= 0)
        return a;
    const D3 bp = p - b;
    const double d3 = Dot(ab, bp), d4 = Dot(ac, bp);
    if (d3 >= 0 && d4 <= d3)
        return b;
    const double vc = d1 * d4 - d3 * d2;
    // A vc of zero or less puts p on or beyond edge ab, and the signs of d1 and d3 put its
    // projection between the ends. d1 - d3 is the squared length of ab, so the quotient is the
    // fraction of the way from a to b.
    if (vc <= 0 && d1 >= 0 && d3 <= 0)
        return a + (d1 / (d1 - d3)) * ab;
    const D3 cp = p - c;
    const double d5 = Dot(ab, cp), d6 = Dot(ac, cp);
    if (d6 >= 0 && d5 <= d6)
        return c;
    const double vb = d5 * d2 - d1 * d6;
    if (vb <= 0 && d2 >= 0 && d6 <= 0)
        return a + (d2 / (d2 - d6)) * ac;
    const double va = d3 * d6 - d5 * d4;
    // The same test for edge bc: d4 - d3 and d5 - d6 measure the projection from b and from c, and
    // their sum is the squared length of bc.
    if (va <= 0 && (d4 - d3) >= 0 && (d5 - d6) >= 0)
        return b + ((d4 - d3) / ((d4 - d3) + (d5 - d6))) * (c - b);
    const double denom = 1.0 / (va + vb + vc);
    return a + (vb * denom) * ab + (vc * denom) * ac;
}

// Finds the nearest points p1 + s * d1 and p2 + t * d2 with s and t held in 0 to 1. Both segments
// need a length, since a and e are divisors; TriangleDistance refuses triangles with a zero edge
// before it gets here.
double SegmentDistance(D3 p1, D3 q1, D3 p2, D3 q2) {
    const D3 d1 = q1 - p1, d2 = q2 - p2, r = p1 - p2;
    const double a = Dot(d1, d1), e = Dot(d2, d2), f = Dot(d2, r);
    const double c = Dot(d1, r), b = Dot(d1, d2), denom = a * e - b * b;
    auto clamp = [](double v) { return v < 0 ? 0.0 : (v > 1 ? 1.0 : v); };
    // denom is zero for parallel segments. Any start on the first one will then do, so s is 0 and
    // t follows from it.
    double s = denom > 0 ? clamp((b * f - c * e) / denom) : 0.0;
    double t = (b * s + f) / e;
    // Clamping t moves the point on the second segment, so s has to be worked out again for that
    // end. Without this step the two points would no longer be the nearest pair.
    if (t < 0) {
        t = 0;
        s = clamp(-c / a);
    } else if (t > 1) {
        t = 1;
        s = clamp((b - c) / a);
    }
    const D3 gap = (p1 + s * d1) - (p2 + t * d2);
    return std::sqrt(Dot(gap, gap));
}

// Whether the segment crosses the triangle's plane inside the triangle.
bool SegmentPierces(D3 p, D3 q, D3 a, D3 b, D3 c) {
    const D3 n = Cross(b - a, c - a);
    const double dp = Dot(n, p - a), dq = Dot(n, q - a);
    // Both ends strictly on one side of the plane cannot pierce it. Equal values that get past the
    // first test mean a segment lying in the plane, where the division below would be by zero;
    // such pairs are left to the distance tests. With dp 2 and dq -2 the crossing is halfway.
    if (dp * dq > 0 || dp == dq)
        return false;
    const D3 x = p + (dp / (dp - dq)) * (q - p);
    // The crossing point must lie on the inner side of all three edges as seen along n. Zero is
    // accepted, so touching an edge counts as piercing.
    const double s0 = Dot(Cross(b - a, x - a), n), s1 = Dot(Cross(c - b, x - b), n),
                 s2 = Dot(Cross(a - c, x - c), n);
    return s0 >= 0 && s1 >= 0 && s2 >= 0;
}

// The distance between two triangles that are not slivers, or -1 when one
// is: zero when an edge of one passes through the other, otherwise the
// closest of corners to faces and edges to edges.
double TriangleDistance(const Triangle& s, const Triangle& t) {
    const D3 a[3] = {ToD3(s.vertex[0]), ToD3(s.vertex[1]), ToD3(s.vertex[2])};
    const D3 b[3] = {ToD3(t.vertex[0]), ToD3(t.vertex[1]), ToD3(t.vertex[2])};
    for (const D3* tri : {a, b}) {
        const D3 n = Cross(tri[1] - tri[0], tri[2] - tri[0]);
        double longest = 0;
        for (int k = 0; k < 3; ++k) {
            const D3 e = tri[(k + 1) % 3] - tri[k];
            longest = std::max(longest, Dot(e, e));
        }
        // The normal's length is twice the area and longest is a squared length, so this asks for
        // a height above one hundredth of the longest edge, whatever the triangle's size. An edge
        // of 10 with a height of 0.05 gives 0.5 against 1 and is refused. Points, zero edges and
        // NaN fail as well.
        if (!(std::sqrt(Dot(n, n)) > 1e-2 * longest))
            return -1;
    }
    double best = std::numeric_limits<double>::infinity();
    for (int k = 0; k < 3; ++k) {
        const int l = (k + 1) % 3;
        if (SegmentPierces(a[k], a[l], b[0], b[1], b[2]) ||
            SegmentPierces(b[k], b[l], a[0], a[1], a[2]))
            return 0.0;
        const D3 pa = a[k] - ClosestOnTriangle(a[k], b[0], b[1], b[2]);
        const D3 pb = b[k] - ClosestOnTriangle(b[k], a[0], a[1], a[2]);
        best = std::min({best, std::sqrt(Dot(pa, pa)), std::sqrt(Dot(pb, pb))});
        for (int m = 0; m < 3; ++m)
            best = std::min(best, SegmentDistance(a[k], a[l], b[m], b[(m + 1) % 3]));
    }
    return best;
}

// Both triangles placed, finite and within a range where doubles hold their
// distance to far better than the tree's margin.
bool Tame(const Triangle& t) {
    // NaN fails the negated comparisons too. Below 1e15 the largest products in the distance code,
    // such as dp * dq, stay under 1e95, far from where a double overflows.
    for (const Vertex& v : t.vertex) {
        if (!(std::fabs(v.x) < 1e15f && std::fabs(v.y) < 1e15f && std::fabs(v.z) < 1e15f))
            return false;
    }
    return true;
}

// The ride's ground query: a hit lies on the vertical through the point,
// over a placed triangle's shadow (its edges within a hair), with an upward
// unit normal.
void CheckGround(AABB* root, std::vector<Triangle>& soup, Placement& at, Vertex point) {
    // Marker values: on a miss the first and the last of the six must still be there.
    snowsled::GroundHit hit{NewVertex(1, 2, 3), NewVertex(4, 5, 6)};
    if (!snowsled::FindGround(*root, at.m, point, &hit)) {
        Check(hit.point.x == 1 && hit.normal.z == 6, "a missed ground query wrote the hit");
        return;
    }
    // Exact equality, because x and z are to be the point's own and only the height is found. A
    // hit for a point whose x or z is NaN would fail here.
    Check(hit.point.x == point.x && hit.point.z == point.z, "the ground is not under the point");
    const Vertex n = hit.normal;
    const double length = std::sqrt(double(n.x) * n.x + double(n.y) * n.y + double(n.z) * n.z);
    // The negated comparison lets a NaN height of the normal through, and a NaN length is accepted
    // too; a level or downward check on real numbers stays strict up to 1e-5 in length.
    Check(!(n.y < 0) && (std::isnan(length) || std::fabs(length - 1) < 1e-5),
          "the ground's normal is not an upward unit vector");
    bool over = false;
    for (const Triangle& t : soup) {
        const Triangle p = Placed(at.m, t);
        double s[3];
        for (int k = 0; k < 3; ++k) {
            const Vertex& a = p.vertex[k];
            const Vertex& b = p.vertex[(k + 1) % 3];
            // The sign tells on which side of edge k the point lies, seen along y. For corners
            // (0,0), (4,0), (0,4) in x and z and the point (1,1), the values are 4, 8 and 4: one
            // sign throughout, so the point is over the triangle.
            s[k] = (double(b.x) - a.x) * (double(point.z) - a.z) -
                   (double(b.z) - a.z) * (double(point.x) - a.x);
        }
        double size = 0;
        for (const Vertex& v : p.vertex) {
            size = std::max(
                {size, std::fabs(double(v.x) - point.x), std::fabs(double(v.z) - point.z)});
        }
        // The edge values are products of two lengths, so the tolerance grows with the square of
        // the size: 0.1 where the farthest corner is 100 away.
        const double hair = 1e-5 * size * size;
        // Either sign is accepted, since the winding seen from above depends on the triangle and
        // its placement.
        over = over || (s[0] >= -hair && s[1] >= -hair && s[2] >= -hair) ||
               (s[0] <= hair && s[1] <= hair && s[2] <= hair);
    }
    Check(over, "ground found where no triangle lies under the point");
}

void CheckCollision(AABB* receiving, std::vector<Triangle>& mine, Placement& myPlace,
                    const std::vector<AABB*>& myNodes, AABB* other, std::vector<Triangle>& theirs,
                    Placement& theirPlace) {
    AABB* recorded = nullptr;
    const bool found = receiving->DetectCollision(other, myPlace.m, theirPlace.m, &recorded);
    // Brute force: every pair of placed triangles. A pair the triangle test
    // calls meeting whose triangles really share a point (within a hair of
    // their size) must be found by the tree; the test's far-apart reports
    // of nearly parallel, tiny or degenerate triangles need not be.
    bool touching = false;
    bool mustFind = false;
    for (const Triangle& a : mine) {
        const Triangle pa = Placed(myPlace.m, a);
        for (const Triangle& b : theirs) {
            const Triangle pb = Placed(theirPlace.m, b);
            if (!TriangleTriangleIntersect(pa, pb))
                continue;
            touching = true;
            // The distance is costly and one certain pair is enough, so it is skipped once
            // mustFind is set.
            if (!mustFind && Tame(pa) && Tame(pb)) {
                // Starting at 1 keeps the tolerance from falling below 1e-7 for small triangles;
                // corners near 1000 give 1e-4.
                double size = 1.0;
                for (const Triangle* t : {&pa, &pb})
                    for (const Vertex& v : t->vertex)
                        size = std::max({size, std::fabs(static_cast<double>(v.x)),
                                         std::fabs(static_cast<double>(v.y)),
                                         std::fabs(static_cast<double>(v.z))});
                const double distance = TriangleDistance(pa, pb);
                // TriangleDistance answers -1 for slivers, so the lower bound keeps them from
                // obliging the tree to report anything.
                mustFind = distance >= 0 && distance <= 1e-7 * size;
            }
        }
    }
    if (!found) {
        Check(recorded == nullptr, "a miss recorded a node");
        Check(!mustFind, "a meeting pair of triangles the tree did not find");
        return;
    }
    Check(touching, "a collision without a touching pair of triangles");
    // A collision may be reported without a node. One that is recorded has to come from the
    // receiving tree, which is why the walk's list of that tree is passed in.
    if (recorded != nullptr) {
        Check(recorded->GetDepth() == 8 &&
                  std::find(myNodes.begin(), myNodes.end(), recorded) != myNodes.end(),
              "the recorded node is not a depth-8 node of the receiving tree");
    }
}

// Six planes, each given by a normal and a point on the same index. They are kept as two arrays
// because IsOutsideFrustum takes them that way.
struct Frustum {
    Vertex normals[6];
    Vertex points[6];
};

Frustum ReadFrustum(fuzz::FloatSource& in) {
    Frustum f;
    for (int i = 0; i < 6; ++i) {
        f.normals[i] = ReadVertex(in);
        f.points[i] = ReadVertex(in);
    }
    return f;
}

// Asks about each plane singly and expects the combined query to agree: the root's box is outside
// as soon as one plane answers 2, whatever the other five say.
void CheckPlanes(AABB* root, Frustum& f) {
    Vertex* normals = f.normals;
    Vertex* points = f.points;
    bool outside = false;
    for (int i = 0; i < 6; ++i) {
        const int side = root->IntersectWithPlane(normals[i], points[i]);
        Check(side >= 0 && side <= 2, "a plane answer other than 0, 1 or 2");
        outside = outside || side == 2;
    }
    Check(root->IsOutsideFrustum(normals, points) == outside,
          "the frustum answer is not the six plane answers");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::FloatSource in(data, size);
    const int countA = in.Byte();
    // Kept below 64 because CheckCollision tries every triangle of one soup against every triangle
    // of the other, and does so twice for each input.
    const int countB = in.Byte() % 64;
    Placement placeA = ReadPlacement(in);
    Placement placeB = ReadPlacement(in);
    const Vertex direction = ReadVertex(in);
    const Vertex origin = ReadVertex(in);
    const Vertex drop = ReadVertex(in);
    Frustum frustum = ReadFrustum(in);
    // The triangles come last, so the same queries meet the soup as it grows.
    std::vector<Triangle> soupA = ReadTriangles(in, std::min<int>(countA, in.left() / 9 + 15));
    // left() is asked again after the first soup has been read. With 90 left and a count of 40
    // this makes 90 / 9 + 1 = 11 triangles, so the work stays in proportion to the input.
    std::vector<Triangle> soupB = ReadTriangles(in, std::min<int>(countB, in.left() / 9 + 1));

    // A tree can point into its soup's array, so the soups are declared before the trees, outlive
    // them and must not be resized from here on.
    AABB treeA(soupA.data(), static_cast<int>(soupA.size()), 1);
    AABB treeB(soupB.data(), static_cast<int>(soupB.size()), 1);
    // The shape is checked before any query walks the trees, and the node lists are kept for the
    // collision checks.
    const std::vector<AABB*> nodesA = CheckTree(&treeA, soupA, AllFinite(soupA));
    const std::vector<AABB*> nodesB = CheckTree(&treeB, soupB, AllFinite(soupB));

    CheckLine(&treeA, soupA, placeA, direction, origin);
    // The sled's probe: straight down through a point.
    CheckLine(&treeA, soupA, placeA, NewVertex(0.0f, -1.0f, 0.0f), drop);
    CheckGround(&treeA, soupA, placeA, drop);
    CheckCollision(&treeA, soupA, placeA, nodesA, &treeB, soupB, placeB);
    // The same pair with the roles swapped, since the recorded node belongs to whichever tree
    // receives.
    CheckCollision(&treeB, soupB, placeB, nodesB, &treeA, soupA, placeA);
    CheckPlanes(&treeA, frustum);
    return 0;
}
