// An answer to "does some triangle of one placed mesh meet one of another"
// that owes nothing to the project's own triangle test: CGAL's exact
// predicates on the float corners as they are.
#pragma once

#include <vector>

#include "math/geometry.h"

enum class ExactContact { kApart, kMeet, kUnknown };

// kUnknown when a pair that may meet holds a triangle of no area, which the
// exact triangle test does not take.
ExactContact ExactlyAnyPairMeets(const std::vector<Triangle>& placedA,
                                 const std::vector<Triangle>& placedB);
