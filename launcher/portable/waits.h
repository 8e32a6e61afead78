// The launcher's bounded waits on its children, in milliseconds. The tests
// that time a run derive their expectations from these.
#pragma once
#include <stdint.h>

#include "package_extension.h"

namespace launcher {

// For the projector to become input-idle before its first window is taken.
constexpr uint32_t kIdleWaitMs = 10000;
// For the projector to end; after it both children are ended by force.
constexpr uint32_t kSupervisionWaitMs = 120000;
// The system's wait without a time limit.
constexpr uint32_t kWaitWithoutLimit = 0xFFFFFFFF;

// The supervision wait for an extension record's limit: its whole seconds,
// no limit, or the two minutes when the package gives none.
constexpr uint32_t SupervisionWaitMs(uint32_t runLimit) {
  return runLimit == core::kRunLimitDefault ? kSupervisionWaitMs
         : runLimit == core::kRunLimitNone  ? kWaitWithoutLimit
                                            : runLimit * 1000;
}
static_assert(SupervisionWaitMs(core::kLongestRunLimitSeconds) < kWaitWithoutLimit,
              "a long limit must stay a limit");

// Enough for a terminated child to release its files before the removal.
constexpr uint32_t kChildExitWaitMs = 5000;

}  // namespace launcher
