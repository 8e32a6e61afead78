// Where the tests of a stopped packtool stop it, natively and under Wine:
// while a build writes a projector large enough to be caught at each point.
#pragma once
#include <stdint.h>

namespace stop_points {

// Long enough to be stopped at every point; sparse, so cheap to make.
constexpr uint64_t kProjectorSize = 1ull << 30;

enum class Point { kEarly, kMidway, kNearTheEnd };

inline const char* PointName(Point point) {
  switch (point) {
    case Point::kEarly: return "early";
    case Point::kMidway: return "midway";
    case Point::kNearTheEnd: return "near the end";
  }
  return "";
}

// How much of the output's temporary file is written when packtool is stopped.
inline uint64_t BytesWrittenAt(Point point) {
  switch (point) {
    case Point::kEarly: return 1 << 20;
    case Point::kMidway: return kProjectorSize / 2;
    case Point::kNearTheEnd: return kProjectorSize / 8 * 7;
  }
  return 0;
}

}  // namespace stop_points
