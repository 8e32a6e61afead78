#include "run_state.h"

// LAUNCHER_VARIANT is set per build variant; the build pads that variant's
// image to exactly this offset, read from the same constant.
const uint32_t kPackageOffset = core::PackageOffset(core::Variant::LAUNCHER_VARIANT);
