/*
 * Finds whether two triangle lists touch by a sweep along x: both lists become entries sorted by
 * their lowest x, each entry of the first visits only the entries of the second near it in x, and
 * pairs whose boxes meet go to CGAL's exact test. The first meeting pair ends the search; a
 * degenerate pair only leaves a doubt, reported if no other pair meets.
 */
#include "support/exactContact.h"

#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/intersections.h>

#include <algorithm>

namespace {

using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;

struct Entry {
    float lo[3];
    float hi[3];
    Kernel::Triangle_3 triangle;
};

std::vector<Entry> Entries(const std::vector<Triangle>& mesh) {
    std::vector<Entry> out;
    out.reserve(mesh.size());
    for (const Triangle& t : mesh) {
        Entry e;
        for (int axis = 0; axis < 3; ++axis) {
            const float c[3] = {(&t.vertex[0].x)[axis], (&t.vertex[1].x)[axis],
                                (&t.vertex[2].x)[axis]};
            e.lo[axis] = std::min({c[0], c[1], c[2]});
            e.hi[axis] = std::max({c[0], c[1], c[2]});
        }
        const auto point = [](const Vertex& v) { return Kernel::Point_3(v.x, v.y, v.z); };
        e.triangle = Kernel::Triangle_3(point(t.vertex[0]), point(t.vertex[1]), point(t.vertex[2]));
        out.push_back(e);
    }
    // Swept along x: a pair can meet only where their ranges along x do.
    std::sort(out.begin(), out.end(),
              [](const Entry& a, const Entry& b) { return a.lo[0] < b.lo[0]; });
    return out;
}

bool BoxesMeet(const Entry& a, const Entry& b) {
    for (int axis = 0; axis < 3; ++axis) {
        // Strict comparisons let boxes that merely touch through, so the exact test decides those
        // pairs.
        if (a.hi[axis] < b.lo[axis] || b.hi[axis] < a.lo[axis]) {
            return false;
        }
    }
    return true;
}

}  // namespace

ExactContact ExactlyAnyPairMeets(const std::vector<Triangle>& placedA,
                                 const std::vector<Triangle>& placedB) {
    const std::vector<Entry> a = Entries(placedA);
    const std::vector<Entry> b = Entries(placedB);
    // A triangle of b can reach s only from this far to its left.
    float widest = 0.0f;
    for (const Entry& t : b) {
        widest = std::max(widest, t.hi[0] - t.lo[0]);
    }
    bool unknown = false;
    for (const Entry& s : a) {
        const float from = s.lo[0] - widest;
        // The binary search relies on the order Entries gives b. With s spanning 5 to 6 in x and a
        // widest of 2, the scan starts at the first lo of at least 3 and stops once lo passes 6.
        auto j = std::lower_bound(b.begin(), b.end(), from,
                                  [](const Entry& e, float x) { return e.lo[0] < x; });
        for (; j != b.end() && j->lo[0] <= s.hi[0]; ++j) {
            const Entry& t = *j;
            if (!BoxesMeet(s, t)) {
                continue;
            }
            if (s.triangle.is_degenerate() || t.triangle.is_degenerate()) {
                // The search goes on, since a later pair may still give a definite kMeet.
                unknown = true;
                continue;
            }
            if (CGAL::do_intersect(s.triangle, t.triangle)) {
                return ExactContact::kMeet;
            }
        }
    }
    return unknown ? ExactContact::kUnknown : ExactContact::kApart;
}
