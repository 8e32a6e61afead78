#include "icon_render.h"

#include <string.h>

#include <algorithm>

#include "icon_palette.h"
#include "stb_image_resize.h"

namespace launcher_resources {
namespace {

int Side(const Picture& p) { return std::max(p.width, p.height); }

bool Transparent(const uint8_t* rgba) { return rgba[3] < kMaskAlphaThreshold; }

Rgb ColourAt(const Picture& picture, size_t pixel) {
  const uint8_t* p = &picture.rgba[4 * pixel];
  return {p[0], p[1], p[2]};
}

std::vector<Rgb> OpaqueColours(const Picture& picture) {
  std::vector<Rgb> colours;
  for (size_t i = 0; i < picture.rgba.size() / 4; ++i) {
    if (!Transparent(&picture.rgba[4 * i])) colours.push_back(ColourAt(picture, i));
  }
  return colours;
}

void SetBits(uint8_t* row, int x, int bitCount, uint32_t value) {
  int perByte = 8 / bitCount;
  int shift = 8 - bitCount * (x % perByte + 1);
  uint8_t mask = static_cast<uint8_t>(((1u << bitCount) - 1) << shift);
  row[x / perByte] = static_cast<uint8_t>((row[x / perByte] & ~mask) | (value << shift));
}

// Dark and light parts closer than this are one tone: no split.
constexpr float kSeparatePartsDistance = 8.0f;

float Brightness(const uint8_t* p) { return 0.299f * p[0] + 0.587f * p[1] + 0.114f * p[2]; }

// The brightness that best splits the opaque pixels into a dark and a light
// part (Otsu's method), and how far apart the parts' means lie.
float DarkLightSplit(const std::vector<float>& light, const Picture& picture, float* distance) {
  double histogram[256] = {};
  double count = 0;
  for (size_t i = 0; i < light.size(); ++i) {
    if (Transparent(&picture.rgba[4 * i])) continue;
    histogram[std::min(255, static_cast<int>(light[i]))] += 1;
    count += 1;
  }
  double total = 0;
  for (int t = 0; t < 256; ++t) total += t * histogram[t];
  double darkCount = 0;
  double darkSum = 0;
  double bestSpread = -1;
  float split = 128.0f;
  *distance = 0;
  for (int t = 0; t < 255; ++t) {
    darkCount += histogram[t];
    darkSum += t * histogram[t];
    double lightCount = count - darkCount;
    if (darkCount == 0 || lightCount == 0) continue;
    double darkMean = darkSum / darkCount;
    double lightMean = (total - darkSum) / lightCount;
    double spread = darkCount * lightCount * (lightMean - darkMean) * (lightMean - darkMean);
    if (spread > bestSpread) {
      bestSpread = spread;
      split = t + 0.5f;
      *distance = static_cast<float>(lightMean - darkMean);
    }
  }
  return split;
}

// Black and white by error diffusion (Floyd-Steinberg) over the opaque
// pixels. At 16 pixels a flat area dithered into dots drowns the shapes, so
// the contrast is raised around the split between the picture's dark and
// light parts first: tones from a quarter of the parts' distance away from
// the split on turn solid, and only those between, edges and gradients, are
// dithered. A picture of one tone keeps its tone as a dither. Transparent
// pixels take no error, so shapes keep their outline.
std::vector<uint32_t> DitheredBlackAndWhite(const Picture& picture) {
  int w = picture.width;
  int h = picture.height;
  std::vector<float> light(static_cast<size_t>(w) * h);
  for (size_t i = 0; i < light.size(); ++i) light[i] = Brightness(&picture.rgba[4 * i]);
  float distance = 0;
  float split = DarkLightSplit(light, picture, &distance);
  if (distance >= kSeparatePartsDistance) {
    float gain = 128.0f / (distance / 4);
    for (float& l : light) l = std::min(255.0f, std::max(0.0f, 128.0f + (l - split) * gain));
  }
  std::vector<uint32_t> indices(light.size(), 0);
  auto spread = [&](int x, int y, float error) {
    if (x < 0 || x >= w || y >= h) return;
    size_t i = static_cast<size_t>(y) * w + x;
    if (!Transparent(&picture.rgba[4 * i])) light[i] += error;
  };
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      size_t i = static_cast<size_t>(y) * w + x;
      if (Transparent(&picture.rgba[4 * i])) continue;
      bool white = light[i] >= 128.0f;
      indices[i] = white ? 1 : 0;
      float error = light[i] - (white ? 255.0f : 0.0f);
      spread(x + 1, y, error * 7 / 16);
      spread(x - 1, y + 1, error * 3 / 16);
      spread(x, y + 1, error * 5 / 16);
      spread(x + 1, y + 1, error * 1 / 16);
    }
  }
  return indices;
}

// Palette entries and each pixel's index; transparent pixels take entry 0.
void ReduceColours(const Picture& picture, size_t entries, std::vector<Rgb>* palette, std::vector<uint32_t>* indices) {
  if (entries == 2) {
    *palette = {{0, 0, 0}, {255, 255, 255}};
    *indices = DitheredBlackAndWhite(picture);
    return;
  }
  *palette = BestPalette(OpaqueColours(picture), entries);
  indices->assign(picture.rgba.size() / 4, 0);
  for (size_t i = 0; i < indices->size(); ++i) {
    if (!Transparent(&picture.rgba[4 * i])) (*indices)[i] = static_cast<uint32_t>(NearestIndex(*palette, ColourAt(picture, i)));
  }
}

void WritePaletteRows(const Picture& picture, const DibLayout& layout, uint8_t* dib) {
  std::vector<Rgb> palette;
  std::vector<uint32_t> indices;
  ReduceColours(picture, layout.paletteEntries, &palette, &indices);
  for (size_t i = 0; i < layout.paletteEntries; ++i) {
    uint8_t* entry = dib + layout.paletteOffset + 4 * i;
    Rgb c = i < palette.size() ? palette[i] : kTransparentColour;
    entry[0] = c.b;
    entry[1] = c.g;
    entry[2] = c.r;
    entry[3] = 0;
  }
  for (int y = 0; y < layout.height; ++y) {
    uint8_t* row = dib + layout.xorOffset + (layout.height - 1 - y) * layout.xorStride;
    memset(row, 0, layout.xorStride);
    for (int x = 0; x < layout.width; ++x) {
      uint32_t index = indices[static_cast<size_t>(y) * layout.width + x];
      if (layout.bitCount == 8) row[x] = static_cast<uint8_t>(index);
      else SetBits(row, x, layout.bitCount, index);
    }
  }
}

void WriteDirectColourRows(const Picture& picture, const DibLayout& layout, uint8_t* dib) {
  size_t bytesPerPixel = layout.bitCount / 8;
  for (int y = 0; y < layout.height; ++y) {
    uint8_t* row = dib + layout.xorOffset + (layout.height - 1 - y) * layout.xorStride;
    memset(row, 0, layout.xorStride);
    for (int x = 0; x < layout.width; ++x) {
      const uint8_t* p = &picture.rgba[4 * (static_cast<size_t>(y) * layout.width + x)];
      uint8_t* out = row + x * bytesPerPixel;
      // A fully transparent pixel carries no colour: no stray hue shows
      // where a program scales the icon without heeding alpha.
      bool clear = p[3] == 0;
      out[0] = clear ? 0 : p[2];
      out[1] = clear ? 0 : p[1];
      out[2] = clear ? 0 : p[0];
      if (bytesPerPixel == 4) out[3] = p[3];
    }
  }
}

void WriteMaskRows(const Picture& picture, const DibLayout& layout, uint8_t* dib) {
  for (int y = 0; y < layout.height; ++y) {
    uint8_t* row = dib + layout.andOffset + (layout.height - 1 - y) * layout.andStride;
    memset(row, 0, layout.andStride);
    for (int x = 0; x < layout.width; ++x) {
      if (Transparent(&picture.rgba[4 * (static_cast<size_t>(y) * layout.width + x)])) SetBits(row, x, 1, 1);
    }
  }
}

}  // namespace

size_t ChooseSource(const std::vector<Picture>& sources, int side) {
  auto better = [side](const Picture& candidate, const Picture& best) {
    int c = Side(candidate);
    int b = Side(best);
    if ((c == side) != (b == side)) return c == side;
    if (c == side) return candidate.bitCount > best.bitCount;
    if ((c > side) != (b > side)) return c > side;
    if (c != b) return c > side ? c < b : c > b;
    return candidate.bitCount > best.bitCount;
  };
  size_t best = 0;
  for (size_t i = 1; i < sources.size(); ++i) {
    if (better(sources[i], sources[best])) best = i;
  }
  return best;
}

Picture ScaleForSlot(const std::vector<Picture>& sources, int width, int height) {
  return SlotSources(sources).ScaleForSlot(width, height);
}

SlotSources::SlotSources(const std::vector<Picture>& sources) : sources_(sources), halved_(sources.size()) {}

// Scaling from a copy at least four times the slot's size, halved with a box
// filter in linear light, looks as scaling from the source itself does.
const Picture& SlotSources::Halved(size_t index, int side) {
  const Picture* picture = &sources_[index];
  if (Side(*picture) <= kLargeSourceSide) return *picture;
  std::vector<Picture>& chain = halved_[index];
  for (size_t level = 0;; ++level) {
    if (Side(*picture) / 2 < 4 * side || std::min(picture->width, picture->height) < 2) return *picture;
    if (level == chain.size()) {
      Picture half;
      half.width = picture->width / 2;
      half.height = picture->height / 2;
      half.bitCount = picture->bitCount;
      half.rgba.resize(4ull * half.width * half.height);
      stbir_resize_uint8_generic(picture->rgba.data(), picture->width, picture->height, 0, half.rgba.data(),
                                 half.width, half.height, 0, 4, 3, 0, STBIR_EDGE_CLAMP, STBIR_FILTER_BOX,
                                 STBIR_COLORSPACE_SRGB, nullptr);
      chain.push_back(std::move(half));
    }
    picture = &chain[level];
  }
}

Picture SlotSources::ScaleForSlot(int width, int height) {
  int side = std::max(width, height);
  const Picture& source = Halved(ChooseSource(sources_, side), side);
  Picture out;
  out.width = width;
  out.height = height;
  out.rgba.assign(4ull * width * height, 0);
  if (source.width == width && source.height == height) {
    out.rgba = source.rgba;
    return out;
  }
  // Fit the longer side and centre the other.
  double scale = std::min(static_cast<double>(width) / source.width, static_cast<double>(height) / source.height);
  int fittedWidth = std::max(1, static_cast<int>(source.width * scale + 0.5));
  int fittedHeight = std::max(1, static_cast<int>(source.height * scale + 0.5));
  std::vector<uint8_t> fitted(4ull * fittedWidth * fittedHeight);
  // sRGB-aware and alpha-weighted, so that edges against transparency do not
  // darken; the default filters are Mitchell down and Catmull-Rom up.
  stbir_resize_uint8_generic(source.rgba.data(), source.width, source.height, 0, fitted.data(), fittedWidth,
                             fittedHeight, 0, 4, 3, 0, STBIR_EDGE_CLAMP, STBIR_FILTER_DEFAULT, STBIR_COLORSPACE_SRGB,
                             nullptr);
  int left = (width - fittedWidth) / 2;
  int top = (height - fittedHeight) / 2;
  for (int y = 0; y < fittedHeight; ++y) {
    memcpy(&out.rgba[4 * (static_cast<size_t>(top + y) * width + left)], &fitted[4ull * y * fittedWidth],
           4ull * fittedWidth);
  }
  return out;
}

bool WriteIconBitmap(const Picture& picture, uint8_t* dib, size_t size, std::string* problem) {
  DibLayout layout;
  if (!ReadDibLayout(dib, size, &layout, problem)) return false;
  if (layout.end != size) {
    *problem = "its bitmap of " + std::to_string(size) + " bytes is not laid out as packtool writes icons";
    return false;
  }
  if (layout.width != picture.width || layout.height != picture.height) {
    *problem = "the picture does not have the bitmap's size";
    return false;
  }
  if (layout.bitCount <= 8) WritePaletteRows(picture, layout, dib);
  else WriteDirectColourRows(picture, layout, dib);
  WriteMaskRows(picture, layout, dib);
  return true;
}

}  // namespace launcher_resources
