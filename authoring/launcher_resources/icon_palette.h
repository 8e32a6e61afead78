// Colour tables for icon images of 8 bits per pixel or fewer. No packaged
// library that builds for packtool.exe reduces colours, so this is our own:
// median cut, then a few rounds of k-means to settle the colours.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include <vector>

namespace launcher_resources {

struct Rgb {
  uint8_t r = 0;
  uint8_t g = 0;
  uint8_t b = 0;

  bool operator==(const Rgb& other) const { return r == other.r && g == other.g && b == other.b; }
};

// Transparent pixels of a palette image must be black, so that the colour
// bits leave the screen as the mask cleared it: entry 0 is always black.
constexpr Rgb kTransparentColour = {0, 0, 0};

// Weighted squared distance, green counting most as the eye sees it.
uint32_t ColourDistance(Rgb a, Rgb b);
size_t NearestIndex(const std::vector<Rgb>& palette, Rgb colour);
// Sum of the distances of every colour to its nearest palette entry.
uint64_t PaletteError(const std::vector<Rgb>& palette, const std::vector<Rgb>& colours);

// `count` entries fitted to `colours` (the picture's opaque pixels, one per
// pixel so that large areas weigh more); entry 0 is black.
std::vector<Rgb> FitPalette(const std::vector<Rgb>& colours, size_t count);

// The standard 16 colours of Windows, black first.
const std::vector<Rgb>& StandardSixteenColours();

// For 16 entries: a fitted table or the standard one, whichever is closer.
std::vector<Rgb> BestPalette(const std::vector<Rgb>& colours, size_t count);

}  // namespace launcher_resources
