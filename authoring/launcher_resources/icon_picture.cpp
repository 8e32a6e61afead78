#include "icon_picture.h"

#include <string.h>

#include "big_endian.h"
#include "icon_group.h"
#include "little_endian.h"
#include "pe_resources.h"
#include "quoted.h"
#include "stb_image.h"
#include "stb_memory.h"

namespace launcher_resources {
namespace {

constexpr uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr size_t kBitmapInfoHeaderSize = 40;
constexpr uint32_t kUncompressed = 0;  // BI_RGB

using core::ReadBe32;

using core::Quoted;

bool SideProblem(int64_t width, int64_t height, std::string* problem) {
  if (width <= 0 || height <= 0) {
    *problem = "a picture of " + std::to_string(width) + "x" + std::to_string(height) + " pixels has none";
    return true;
  }
  if (width > kLargestSide || height > kLargestSide) {
    *problem = "a picture of " + std::to_string(width) + "x" + std::to_string(height) + " pixels is larger than " +
               std::to_string(kLargestSide) + "x" + std::to_string(kLargestSide);
    return true;
  }
  return false;
}

// stb_image puts an unknown chunk's name, any four bytes, into its reason.
std::string PrintableAscii(const char* text) {
  std::string out;
  for (; *text != '\0'; ++text) out += *text >= 0x20 && *text < 0x7F ? *text : '?';
  return out;
}

constexpr size_t kChunkFrame = 12;  // length, type, CRC

bool IsEmptyIdat(const uint8_t* chunk) { return ReadBe32(chunk) == 0 && memcmp(chunk + 4, "IDAT", 4) == 0; }

// The PNG's chunks as stb_image is given them. stb_image takes a chunk's
// length on trust and reserves that much before it reads, so a chunk that
// runs past the end is refused before it starts; and it copies an empty
// first IDAT chunk from a null buffer (harmless, but undefined), so empty
// IDAT chunks, which hold nothing, are left out of what it reads. The
// picture's size is taken from the first IHDR chunk of that stream, the one
// stb_image decodes, wherever it lies in the file.
struct PngStream {
  const uint8_t* data = nullptr;
  size_t end = 0;      // after IEND, or the end of the data
  bool hasSize = false;
  uint32_t width = 0;
  uint32_t height = 0;
  // Where stb_image reads next: `at` in the file, `left` bytes of its chunk
  // (or of the signature) still to give.
  size_t at = 0;
  size_t left = sizeof kPngSignature;

  bool Check(const uint8_t* bytes, size_t size, std::string* problem) {
    data = bytes;
    for (size_t chunk = sizeof kPngSignature; chunk < size;) {
      uint64_t length = size - chunk < kChunkFrame ? 0 : ReadBe32(data + chunk);
      if (size - chunk < kChunkFrame || length > size - chunk - kChunkFrame) {
        *problem = "damaged PNG data (a chunk runs past the end)";
        return false;
      }
      const uint8_t* type = data + chunk + 4;
      if (!hasSize && length == 13 && memcmp(type, "IHDR", 4) == 0) {
        hasSize = true;
        width = ReadBe32(data + chunk + 8);
        height = ReadBe32(data + chunk + 12);
      }
      chunk += kChunkFrame + length;
      end = chunk;
      if (memcmp(type, "IEND", 4) == 0) break;
    }
    if (end == 0) end = size;
    return true;
  }

  // At a chunk's start, passes empty IDAT chunks by and takes the next one.
  void NextChunk() {
    if (left != 0) return;
    while (at < end && IsEmptyIdat(data + at)) at += kChunkFrame;
    if (at < end) left = kChunkFrame + ReadBe32(data + at);
  }

  // Gives up to `count` bytes of the stream to `out` (null: passes them by).
  size_t Read(uint8_t* out, size_t count) {
    size_t given = 0;
    while (given < count) {
      NextChunk();
      if (left == 0) break;
      size_t take = count - given < left ? count - given : left;
      if (out != nullptr) memcpy(out + given, data + at, take);
      given += take;
      at += take;
      left -= take;
    }
    return given;
  }

  static int StbRead(void* user, char* out, int count) {
    return static_cast<int>(static_cast<PngStream*>(user)->Read(reinterpret_cast<uint8_t*>(out), count));
  }
  static void StbSkip(void* user, int count) {
    if (count > 0) static_cast<PngStream*>(user)->Read(nullptr, static_cast<size_t>(count));
  }
  static int StbEof(void* user) {
    PngStream* stream = static_cast<PngStream*>(user);
    stream->NextChunk();
    return stream->left == 0;
  }
};

bool DecodePng(const uint8_t* data, size_t size, Picture* picture, std::string* problem) {
  if (size > static_cast<size_t>(INT32_MAX)) {
    *problem = "the PNG data is larger than 2 GiB";
    return false;
  }
  PngStream stream;
  if (!stream.Check(data, size, problem)) return false;
  // stb_image says no more than "bad IHDR len" about a 0-pixel picture, and
  // reserves the memory for any size up to 2^24 pixels a side before it
  // reads a row: the size is checked here first.
  if (stream.hasSize && SideProblem(stream.width, stream.height, problem)) return false;
  int width = 0;
  int height = 0;
  int channels = 0;
  const stbi_io_callbacks callbacks = {PngStream::StbRead, PngStream::StbSkip, PngStream::StbEof};
  DecodeMemoryScope memory;
  stbi_uc* pixels = stbi_load_from_callbacks(&callbacks, &stream, &width, &height, &channels, 4);
  if (pixels == nullptr) {
    *problem = memory.Exceeded() ? "decoding it takes more than " + std::to_string(kDecodeMemory >> 20) + " MiB"
                                 : std::string("damaged PNG data (") + PrintableAscii(stbi_failure_reason()) + ")";
    return false;
  }
  picture->width = width;
  picture->height = height;
  picture->bitCount = 32;
  picture->rgba.assign(pixels, pixels + 4ull * width * height);
  stbi_image_free(pixels);
  return !SideProblem(width, height, problem);
}

uint32_t PixelValue(const uint8_t* row, int x, int bitCount) {
  if (bitCount >= 8) return row[x * (bitCount / 8)];
  int perByte = 8 / bitCount;
  int shift = 8 - bitCount * (x % perByte + 1);
  return (row[x / perByte] >> shift) & ((1u << bitCount) - 1);
}

bool MaskBit(const uint8_t* row, int x) { return (row[x / 8] >> (7 - x % 8)) & 1; }

void DecodeDib(const uint8_t* data, const DibLayout& layout, bool hasMask, Picture* picture) {
  picture->width = layout.width;
  picture->height = layout.height;
  picture->bitCount = layout.bitCount;
  picture->rgba.assign(4ull * layout.width * layout.height, 0);
  bool anyAlpha = false;
  for (int y = 0; y < layout.height; ++y) {
    size_t stored = layout.height - 1 - y;  // bottom-up
    const uint8_t* row = data + layout.xorOffset + stored * layout.xorStride;
    const uint8_t* mask = data + layout.andOffset + stored * layout.andStride;
    for (int x = 0; x < layout.width; ++x) {
      uint8_t* out = &picture->rgba[4ull * (y * layout.width + x)];
      const uint8_t* bgr = nullptr;
      if (layout.bitCount <= 8) {
        uint32_t index = PixelValue(row, x, layout.bitCount);
        static const uint8_t kBlack[4] = {0, 0, 0, 0};
        bgr = index < layout.paletteEntries ? data + layout.paletteOffset + 4 * index : kBlack;
      } else {
        bgr = row + x * (layout.bitCount / 8);
      }
      out[0] = bgr[2];
      out[1] = bgr[1];
      out[2] = bgr[0];
      if (layout.bitCount == 32) {
        out[3] = bgr[3];
        anyAlpha |= bgr[3] != 0;
      } else {
        out[3] = hasMask && MaskBit(mask, x) ? 0 : 255;
      }
    }
  }
  // A 32-bit image whose alpha bytes are all 0 predates alpha: its mask rules.
  if (layout.bitCount != 32 || anyAlpha) return;
  for (int y = 0; y < layout.height; ++y) {
    const uint8_t* mask = data + layout.andOffset + (layout.height - 1 - y) * layout.andStride;
    for (int x = 0; x < layout.width; ++x) {
      picture->rgba[4ull * (y * layout.width + x) + 3] = hasMask && MaskBit(mask, x) ? 0 : 255;
    }
  }
}

// The pixels an icon image states it holds, before anything is decoded; 0
// when it states none or a size that decoding it refuses with its reason.
uint64_t StatedPixels(const uint8_t* data, size_t size) {
  std::string ignored;
  if (IsPng(data, size)) {
    PngStream stream;
    if (!stream.Check(data, size, &ignored) || !stream.hasSize ||
        SideProblem(stream.width, stream.height, &ignored)) {
      return 0;
    }
    return uint64_t{stream.width} * stream.height;
  }
  DibLayout layout;
  return ReadDibLayout(data, size, &layout, &ignored) ? uint64_t(layout.width) * layout.height : 0;
}

struct StoredImage {
  const uint8_t* data;
  size_t size;
};

// All of a file's pictures are counted before the first is decoded, so that
// one picture named a thousand times is refused without decoding it once.
bool TooManyPixels(const std::vector<StoredImage>& images, std::string* problem) {
  uint64_t pixels = 0;
  for (const StoredImage& image : images) {
    pixels += StatedPixels(image.data, image.size);
    if (pixels > kMostPixels) {
      *problem = "its pictures hold more than " + std::to_string(kMostPixels) + " pixels in all";
      return true;
    }
  }
  return false;
}

bool DecodeIcoFile(const uint8_t* data, size_t size, const std::string& name, std::vector<Picture>* pictures,
                   std::string* error) {
  uint16_t count = core::ReadLe16(data + 4);
  if (count == 0) {
    *error = Quoted(name) + " is an icon file without pictures";
    return false;
  }
  if (kIcoHeaderSize + kIcoEntrySize * count > size) {
    *error = Quoted(name) + " is a damaged icon file: its directory runs past the end";
    return false;
  }
  if (count > kMostImages) {
    *error = Quoted(name) + " is an icon file of " + std::to_string(count) + " pictures; at most " +
             std::to_string(kMostImages) + " are read";
    return false;
  }
  std::vector<StoredImage> images;
  for (uint16_t i = 0; i < count; ++i) {
    const uint8_t* entry = data + kIcoHeaderSize + kIcoEntrySize * i;
    uint64_t length = core::ReadLe32(entry + 8);
    uint64_t offset = core::ReadLe32(entry + 12);
    if (offset > size || length > size - offset) {
      *error = Quoted(name) + " is a damaged icon file: picture " + std::to_string(i + 1) +
               ": it runs past the end of the file";
      return false;
    }
    images.push_back({data + offset, static_cast<size_t>(length)});
  }
  std::string problem;
  if (TooManyPixels(images, &problem)) {
    *error = Quoted(name) + " is an icon file too large to read: " + problem;
    return false;
  }
  for (size_t i = 0; i < images.size(); ++i) {
    Picture picture;
    if (!DecodeIconImage(images[i].data, images[i].size, &picture, &problem)) {
      *error = Quoted(name) + " is a damaged icon file: picture " + std::to_string(i + 1) + ": " + problem;
      return false;
    }
    pictures->push_back(std::move(picture));
  }
  return true;
}

bool DecodeProgramIcon(const uint8_t* data, size_t size, const std::string& name, std::vector<Picture>* pictures,
                       std::string* error) {
  std::vector<Resource> resources;
  std::string problem;
  if (!ReadResources(data, size, &resources, &problem)) {
    *error = Quoted(name) + " is a damaged Windows program: " + problem;
    return false;
  }
  const Resource* group = FindIconGroup(resources, nullptr);
  if (group == nullptr) {
    *error = Quoted(name) + " is a Windows program without icons";
    return false;
  }
  std::vector<GroupEntry> entries;
  if (!ReadIconGroup(data, size, resources, *group, &entries, &problem)) {
    *error = Quoted(name) + " is a damaged Windows program: " + problem;
    return false;
  }
  std::vector<StoredImage> images;
  for (const GroupEntry& entry : entries) images.push_back({data + entry.fileOffset, entry.size});
  if (TooManyPixels(images, &problem)) {
    *error = Quoted(name) + " is a Windows program whose icon is too large to read: " + problem;
    return false;
  }
  for (const GroupEntry& entry : entries) {
    Picture picture;
    if (!DecodeIconImage(data + entry.fileOffset, entry.size, &picture, &problem)) {
      *error = Quoted(name) + " is a damaged Windows program: its icon " + std::to_string(entry.iconId) + ": " +
               problem;
      return false;
    }
    pictures->push_back(std::move(picture));
  }
  if (!pictures->empty()) return true;
  *error = Quoted(name) + " is a Windows program whose icon group holds no pictures";
  return false;
}

}  // namespace

bool IsPng(const uint8_t* data, size_t size) {
  return size >= sizeof kPngSignature && memcmp(data, kPngSignature, sizeof kPngSignature) == 0;
}

bool LooksLikeIcoFile(const uint8_t* data, size_t size) {
  return size >= kIcoHeaderSize && core::ReadLe16(data) == 0 && core::ReadLe16(data + 2) == 1;
}

bool ReadDibLayout(const uint8_t* data, size_t size, DibLayout* layout, std::string* problem) {
  if (size < kBitmapInfoHeaderSize || core::ReadLe32(data) < kBitmapInfoHeaderSize || core::ReadLe32(data) > size) {
    *problem = "the bitmap header is cut short";
    return false;
  }
  int64_t width = static_cast<int32_t>(core::ReadLe32(data + 4));
  int64_t doubledHeight = static_cast<int32_t>(core::ReadLe32(data + 8));
  int bitCount = core::ReadLe16(data + 14);
  uint32_t compression = core::ReadLe32(data + 16);
  uint32_t colorsUsed = core::ReadLe32(data + 32);
  if (SideProblem(width, doubledHeight / 2, problem)) return false;
  if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 24 && bitCount != 32) {
    *problem = "a bitmap of " + std::to_string(bitCount) + " bits per pixel is no icon";
    return false;
  }
  if (compression != kUncompressed) {
    *problem = "the bitmap is compressed";
    return false;
  }
  size_t fullPalette = bitCount <= 8 ? size_t{1} << bitCount : 0;
  if (colorsUsed > fullPalette) {
    *problem = "the colour table is longer than the bit depth allows";
    return false;
  }
  layout->width = static_cast<int>(width);
  layout->height = static_cast<int>(doubledHeight / 2);
  layout->bitCount = bitCount;
  layout->paletteEntries = colorsUsed != 0 ? colorsUsed : fullPalette;
  layout->paletteOffset = core::ReadLe32(data);
  layout->xorOffset = layout->paletteOffset + 4 * layout->paletteEntries;
  layout->xorStride = (static_cast<size_t>(layout->width) * bitCount + 31) / 32 * 4;
  layout->andOffset = layout->xorOffset + layout->xorStride * layout->height;
  layout->andStride = (static_cast<size_t>(layout->width) + 31) / 32 * 4;
  layout->end = layout->andOffset + layout->andStride * layout->height;
  return true;
}

bool DecodeIconImage(const uint8_t* data, size_t size, Picture* picture, std::string* problem) {
  if (IsPng(data, size)) return DecodePng(data, size, picture, problem);
  DibLayout layout;
  if (!ReadDibLayout(data, size, &layout, problem)) return false;
  // Some writers leave the mask out of 32-bit images, whose alpha carries it.
  bool hasMask = layout.end <= size;
  if (layout.andOffset > size || (!hasMask && layout.bitCount != 32)) {
    *problem = "the bitmap is cut short";
    return false;
  }
  DecodeDib(data, layout, hasMask, picture);
  return true;
}

bool DecodeIconSource(const uint8_t* data, size_t size, const std::string& name, std::vector<Picture>* pictures,
                      std::string* error) {
  pictures->clear();
  std::string problem;
  if (size == 0) {
    *error = Quoted(name) + " is empty";
    return false;
  }
  if (IsPng(data, size)) {
    Picture picture;
    if (!DecodePng(data, size, &picture, &problem)) {
      *error = Quoted(name) + " is no usable PNG picture: " + problem;
      return false;
    }
    pictures->push_back(std::move(picture));
    return true;
  }
  if (size >= 2 && data[0] == 'M' && data[1] == 'Z') return DecodeProgramIcon(data, size, name, pictures, error);
  if (LooksLikeIcoFile(data, size)) return DecodeIcoFile(data, size, name, pictures, error);
  *error = Quoted(name) + " is no .ico file, PNG picture or Windows program";
  return false;
}

}  // namespace launcher_resources
