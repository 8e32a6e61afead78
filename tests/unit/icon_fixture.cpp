/*
 * Builds icon test inputs in memory. Artwork draws a smoothed disc-and-square picture as RGBA
 * bytes. PngFile encodes a picture through stb_image_write into a byte vector, with Append
 * collecting what the encoder emits. Dib32 lays a picture out as a bottom-up 32-bit bitmap
 * followed by its 1-bit mask. IcoFile puts already encoded images behind an icon header and
 * directory. Put16 and Put32 write each header field little-endian, and ReadFile loads a file
 * whole, giving an empty vector when it cannot be opened.
 */
#include "icon_fixture.h"

#include <stdio.h>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include "stb_image_write.h"

namespace icon_fixture {
namespace {

// Low byte first, so 0x1234 is written as 0x34 then 0x12.
void Put16(Bytes* out, uint16_t v) {
  out->push_back(static_cast<uint8_t>(v));
  out->push_back(static_cast<uint8_t>(v >> 8));
}

// Two 16-bit halves, low half first, so 40 becomes the bytes 28 00 00 00.
void Put32(Bytes* out, uint32_t v) {
  Put16(out, static_cast<uint16_t>(v));
  Put16(out, static_cast<uint16_t>(v >> 16));
}

// Write callback for stbi_write_png_to_func: context is the Bytes handed over as &out, and each
// piece is appended in the order the encoder produces it.
void Append(void* context, void* data, int size) {
  auto* out = static_cast<Bytes*>(context);
  out->insert(out->end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
}

}  // namespace

// Each pixel is sampled on a 4x4 grid in coordinates centred on the picture, from -0.5 to 0.5. A
// sample inside |u|,|v| < 0.17 belongs to the square; otherwise it belongs to the disc if it lies
// within radius 0.45. The drawing is the same at every size.
Picture Artwork(int size, Colour disc) {
  constexpr int kSamples = 4;
  Picture p;
  p.width = p.height = size;
  // Every pixel starts transparent black; a size of 0 leaves rgba empty.
  p.rgba.assign(4ull * size * size, 0);
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      int inDisc = 0;
      int inSquare = 0;
      for (int sy = 0; sy < kSamples; ++sy) {
        for (int sx = 0; sx < kSamples; ++sx) {
          // Sample centres sit at (sx + 0.5) / 4 inside the pixel: with size 32, x = 16 and sx = 0
          // give u = 16.125 / 32 - 0.5, about 0.004.
          double u = (x + (sx + 0.5) / kSamples) / size - 0.5;
          double v = (y + (sy + 0.5) / kSamples) / size - 0.5;
          bool square = u > -0.17 && u < 0.17 && v > -0.17 && v < 0.17;
          inSquare += square;
          inDisc += !square && u * u + v * v < 0.45 * 0.45;
        }
      }
      int covered = inDisc + inSquare;
      uint8_t* out = &p.rgba[4ull * (y * size + x)];
      // Pixels no sample covers stay all zero, and the colour divisions below never see a zero
      // divisor.
      if (covered == 0) continue;
      // Colour is averaged over covered samples only, so an edge pixel keeps the full disc colour
      // while its alpha fades; 8 disc samples give (r * 8) / 8 = r.
      out[0] = static_cast<uint8_t>((disc.r * inDisc + 20 * inSquare) / covered);
      out[1] = static_cast<uint8_t>((disc.g * inDisc + 60 * inSquare) / covered);
      out[2] = static_cast<uint8_t>((disc.b * inDisc + 210 * inSquare) / covered);
      // Alpha is the covered share of the 16 samples: 8 covered gives 255 * 8 / 16 = 127.
      out[3] = static_cast<uint8_t>(255 * covered / (kSamples * kSamples));
    }
  }
  return p;
}

// Four channels with a row stride of width * 4 bytes, matching Picture's packed RGBA rows.
Bytes PngFile(const Picture& picture) {
  Bytes out;
  stbi_write_png_to_func(Append, &out, picture.width, picture.height, 4, picture.rgba.data(), picture.width * 4);
  return out;
}

// The mask row stride rounds the width up to whole 32-bit words: width 32 gives (32 + 31) / 32 * 4
// = 4 bytes, and width 48 gives 8.
Bytes Dib32(const Picture& p) {
  Bytes out;
  uint32_t maskStride = (p.width + 31) / 32 * 4;
  // A 40-byte info header: its size, width, height, planes, bit count, then the six zero fields
  // written below.
  Put32(&out, 40);
  Put32(&out, p.width);
  // The height field counts the colour rows and the mask rows together, as icon bitmaps do.
  Put32(&out, 2 * p.height);
  Put16(&out, 1);
  Put16(&out, 32);
  for (int i = 0; i < 6; ++i) Put32(&out, 0);
  // Rows go bottom-up, and each pixel's RGBA is reordered to B, G, R, A.
  for (int y = p.height - 1; y >= 0; --y) {
    for (int x = 0; x < p.width; ++x) {
      const uint8_t* c = &p.rgba[4ull * (y * p.width + x)];
      out.insert(out.end(), {c[2], c[1], c[0], c[3]});
    }
  }
  for (int y = p.height - 1; y >= 0; --y) {
    Bytes row(maskStride, 0);
    for (int x = 0; x < p.width; ++x) {
      // A mask bit is set where alpha is below 128, most significant bit first: x = 9 sets 0x40 in
      // byte 1.
      if (p.rgba[4ull * (y * p.width + x) + 3] < 128) row[x / 8] |= 0x80 >> (x % 8);
    }
    out.insert(out.end(), row.begin(), row.end());
  }
  return out;
}

// The layout is a 6-byte header (0, type 1, count), a 16-byte entry per image, then the images
// back to back. With two images the first starts at 6 + 32 = 38.
Bytes IcoFile(const std::vector<Bytes>& images) {
  Bytes out;
  Put16(&out, 0);
  Put16(&out, 1);
  Put16(&out, static_cast<uint16_t>(images.size()));
  uint32_t offset = static_cast<uint32_t>(6 + 16 * images.size());
  for (const Bytes& image : images) {
    // Width, height and depth in the directory are hints; readers take the image's own.
    out.insert(out.end(), {0, 0, 0, 0});
    // One plane and 32 bits for every entry, whatever the image holds.
    Put16(&out, 1);
    Put16(&out, 32);
    Put32(&out, static_cast<uint32_t>(image.size()));
    Put32(&out, offset);
    // Each following image starts where the previous one ends.
    offset += static_cast<uint32_t>(image.size());
  }
  for (const Bytes& image : images) out.insert(out.end(), image.begin(), image.end());
  return out;
}

// Reads in 64 KiB pieces until fread returns 0; a file that cannot be opened gives an empty
// vector, which the tests take as a program not built.
Bytes ReadFile(const std::string& path) {
  Bytes bytes;
  FILE* f = fopen(path.c_str(), "rb");
  if (f == nullptr) return bytes;
  uint8_t buffer[65536];
  size_t n = 0;
  while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
  fclose(f);
  return bytes;
}

}  // namespace icon_fixture
