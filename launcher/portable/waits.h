// The launcher's bounded waits on its children, in milliseconds. The tests
// that time a run derive their expectations from these.
#pragma once
#include <stdint.h>

namespace launcher {

// For the projector to become input-idle before its first window is taken.
constexpr uint32_t kIdleWaitMs = 10000;
// For the projector to end; after it both children are ended by force.
constexpr uint32_t kSupervisionWaitMs = 120000;
// Enough for a terminated child to release its files before the removal.
constexpr uint32_t kChildExitWaitMs = 5000;

}  // namespace launcher
