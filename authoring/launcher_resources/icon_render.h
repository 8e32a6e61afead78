// Renders a picture into one icon image of a fixed size and depth: the best
// source picture for the size, scaled, its mask made from alpha and its
// colours reduced to the image's bit depth.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "icon_picture.h"

namespace launcher_resources {

// Pixels with less alpha than this are transparent in the mask.
constexpr uint8_t kMaskAlphaThreshold = 128;

// The source for a square of `side` pixels: the exact size if there is one
// (the deepest of them), else the next larger, else the largest.
size_t ChooseSource(const std::vector<Picture>& sources, int side);

// The chosen source scaled into `width` x `height` with a filter that keeps
// edges smooth without ringing, centred when its shape differs; this is the
// full-colour picture before its colours are reduced.
Picture ScaleForSlot(const std::vector<Picture>& sources, int width, int height);

// Sources of more than this many pixels a side are scaled from a copy halved
// as often as the slot allows: scaling costs what the source holds, and a
// launcher of many images drawn from one 4096-pixel picture would otherwise
// read its 16 million pixels once for each image.
constexpr int kLargeSourceSide = 1024;

// The sources of every slot of one launcher: ScaleForSlot for each, with the
// halved copies of a large source made once and shared. The sources must
// outlive it.
class SlotSources {
 public:
  explicit SlotSources(const std::vector<Picture>& sources);
  Picture ScaleForSlot(int width, int height);

 private:
  const Picture& Halved(size_t source, int side);
  const std::vector<Picture>& sources_;
  std::vector<std::vector<Picture>> halved_;  // per source, each half the one before
};

// Writes `picture` (already of the bitmap's size) into the icon bitmap `dib`
// of `size` bytes: the header and the length of the colour table stay, only
// colours, pixels and mask change, so the byte count holds.
bool WriteIconBitmap(const Picture& picture, uint8_t* dib, size_t size, std::string* problem);

}  // namespace launcher_resources
