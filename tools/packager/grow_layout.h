// Where the window's controls go when some of them need more height for
// their text than the dialog template gives them: each control moves down by
// what every growing control above it has grown, so a message of any length
// is shown whole and nothing overlaps. Plain arithmetic, in any unit.
#pragma once
#include <vector>

namespace packager {

struct Band {
  int top;
  int bottom;  // first unit below
};

// `extra[i]` is how much control i has grown (0: as in the template). A
// control moves down by the growth of those that end at or above its top;
// the window grows by the sum.
std::vector<int> ShiftsDown(const std::vector<Band>& controls, const std::vector<int>& extra);

}  // namespace packager
