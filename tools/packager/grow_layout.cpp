/*
 * Works out how far each control moves down once some controls grow taller than in the template.
 */
#include "grow_layout.h"

#include <stddef.h>

namespace packager {

std::vector<int> ShiftsDown(const std::vector<Band>& controls, const std::vector<int>& extra) {
  std::vector<int> shifts(controls.size(), 0);
  for (size_t grown = 0; grown < controls.size(); ++grown) {
    if (extra[grown] <= 0) continue;
    for (size_t i = 0; i < controls.size(); ++i) {
      // A control whose bottom is 50 and which grows by 10 moves a control whose top is 50 down by
      // 10, but not one whose top is 49.
      if (i != grown && controls[i].top >= controls[grown].bottom) shifts[i] += extra[grown];
    }
  }
  return shifts;
}

}  // namespace packager
