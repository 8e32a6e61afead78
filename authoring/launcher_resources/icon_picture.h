// Pictures for icons: what an icon image, an .ico file, a PNG file or a
// program's first icon group holds, decoded to plain RGBA, and the layout of
// the bitmaps Windows stores icon images in.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

namespace launcher_resources {

// Straight (not premultiplied) RGBA, rows top-down.
struct Picture {
  int width = 0;
  int height = 0;
  int bitCount = 32;  // of the stored image it was decoded from; 32 for a PNG
  std::vector<uint8_t> rgba;
};

// Where the parts of an icon bitmap lie: BITMAPINFOHEADER, colour table,
// colour (XOR) rows and mask (AND) rows, both bottom-up. The header's height
// counts both, so it is twice the icon's.
struct DibLayout {
  int width = 0;
  int height = 0;  // of the icon, not the header's doubled figure
  int bitCount = 0;
  size_t paletteEntries = 0;
  size_t paletteOffset = 0;
  size_t xorOffset = 0;
  size_t xorStride = 0;
  size_t andOffset = 0;
  size_t andStride = 0;
  size_t end = 0;  // the first byte after the mask
};

// Pictures larger than this on either side are refused, so that a hostile
// file cannot ask for gigabytes; the largest icon image Windows shows is
// 256 pixels a side, the rest is room for a picture drawn large.
constexpr int kLargestSide = 4096;
// What the pictures of one file (an .ico, a program's icon group) may hold
// in all: one picture of the largest size, or 256 of the largest icon
// images. Each picture is counted before it is decoded, so that one small
// image named a thousand times cannot be decoded a thousand times.
constexpr uint64_t kMostPixels = uint64_t{kLargestSide} * kLargestSide;

bool ReadDibLayout(const uint8_t* data, size_t size, DibLayout* layout, std::string* problem);

// One stored icon image: a bitmap with its mask, or a PNG.
bool DecodeIconImage(const uint8_t* data, size_t size, Picture* picture, std::string* problem);

// A file's kind told by its first bytes, as DecodeIconSource tells it.
bool IsPng(const uint8_t* data, size_t size);
bool LooksLikeIcoFile(const uint8_t* data, size_t size);

// Everything the file offers as icon pictures: each image of an .ico file,
// a PNG file, or each image of a program's or DLL's first icon group, at
// most kMostImages of them and kMostPixels in all. The error is one line
// that names the file as `name`.
bool DecodeIconSource(const uint8_t* data, size_t size, const std::string& name, std::vector<Picture>* pictures,
                      std::string* error);

}  // namespace launcher_resources
