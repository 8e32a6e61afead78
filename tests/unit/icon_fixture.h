// Pictures and icon files made in memory for the icon tests: a drawn
// artwork at any size, and .ico and PNG files holding it.
#pragma once
#include <stdint.h>

#include <string>
#include <vector>

#include "icon_picture.h"

namespace icon_fixture {

using Bytes = std::vector<uint8_t>;
using launcher_resources::Picture;

struct Colour {
  uint8_t r, g, b;
};

// A disc of `disc` colour with a blue square in its middle on a transparent
// ground, edges smoothed; the same drawing at every size.
Picture Artwork(int size, Colour disc);

Bytes PngFile(const Picture& picture);
// A bitmap icon image of 32 bits per pixel with its mask.
Bytes Dib32(const Picture& picture);

// An .ico file with these images, stored as given (PNG or bitmap).
Bytes IcoFile(const std::vector<Bytes>& images);

Bytes ReadFile(const std::string& path);

}  // namespace icon_fixture
