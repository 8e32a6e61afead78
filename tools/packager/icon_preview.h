// What the packaged file will look like in Explorer: the 32x32 image its
// launcher wears, rendered with launcher_resources as `packtool build --icon`
// renders it, so the preview is the result and not an approximation.
#pragma once
#include <stdint.h>

#include <string>
#include <vector>

#include "package_reader.h"
#include "image_loaders.h"

namespace packager {

constexpr int kPreviewSide = 32;

// The deepest 32x32 image of `variant`'s built-in launcher after the picture
// of `iconPath` is given to it (with an empty path: the launcher's own
// picture), as the bytes of an icon resource. Errors are packtool's lines.
bool RenderIconPreview(const std::string& iconPath, const packaging::BuiltInImages& images, core::Variant variant,
                       std::vector<uint8_t>* image, std::string* error);

}  // namespace packager
