// The launcher images and the player variants built into packtool, found by the build in
// the Windows tree. An image the build did not have has size 0.
#pragma once
#include "image_loaders.h"

namespace packaging {

BuiltInImages EmbeddedImages();

}  // namespace packaging
