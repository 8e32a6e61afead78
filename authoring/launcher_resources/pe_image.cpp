/*
 * Reads PE headers from a byte string and computes the PE image checksum. ReadPeHeaders checks
 * each offset against the bytes held before reading there. It walks, in order, the MS-DOS header,
 * the PE signature and file header, the optional header, the data directories and the section
 * table. It records in `start` how far it got, so a failure can still say what the file is.
 * RunningChecksum adds 16-bit little-endian words with end-around carry, holding an odd byte over
 * to the next Add, and adds the byte count at the end.
 */
#include "pe_image.h"

#include <string.h>

#include "little_endian.h"

namespace launcher_resources {
namespace {

using core::ReadLe16;
using core::ReadLe32;

constexpr uint64_t kPeOffsetField = 0x3C;
constexpr uint64_t kFileHeaderSize = 24;  // with the "PE\0\0" signature
constexpr uint64_t kLinkTimeField = 8;     // from the signature
constexpr uint64_t kSectionEntrySize = 40;

// Offsets are 64-bit so that a 32-bit offset plus a 32-bit length never wraps.
bool Holds(uint64_t size, uint64_t offset, uint64_t length) { return offset <= size && length <= size - offset; }

// Adds the carry above bit 16 back into the low half, e.g. 0x12345 becomes 0x2345 + 1 = 0x2346.
uint64_t Fold(uint64_t sum) { return (sum & 0xFFFF) + (sum >> 16); }

}  // namespace

const PeSection* PeImage::SectionAt(uint32_t address) const {
  for (const PeSection& s : sections) {
    // A section of zero virtual size is taken to span its raw size.
    uint32_t span = s.virtualSize != 0 ? s.virtualSize : s.rawSize;
    if (address >= s.virtualAddress && address - s.virtualAddress < span) return &s;
  }
  return nullptr;
}

bool PeImage::MapRange(uint64_t address, uint64_t length, uint64_t* offset) const {
  for (const PeSection& s : sections) {
    // Only bytes present in the file count: the smaller of the virtual and raw sizes, or the raw
    // size when the virtual size is zero; e.g. virtual 0x3000 and raw 0x2000 map 0x2000 bytes.
    uint64_t mapped = s.virtualSize == 0 || s.virtualSize > s.rawSize ? s.rawSize : s.virtualSize;
    if (address >= s.virtualAddress && address - s.virtualAddress < mapped) {
      *offset = s.rawOffset + (address - s.virtualAddress);
      // `offset` is set even when this returns false because `length` runs past the mapped bytes.
      return length <= mapped - (address - s.virtualAddress);
    }
  }
  return false;
}

bool ReadPeImage(const uint8_t* bytes, size_t size, PeImage* image, std::string* problem) {
  return ReadPeHeaders(bytes, size, size, image, problem);
}

bool ReadPeHeaders(const uint8_t* bytes, size_t size, uint64_t fileSize, PeImage* image, std::string* problem) {
  *image = PeImage();
  // The MS-DOS header must be whole, since the PE offset is read at 0x3C.
  if (!Holds(size, 0, 64) || bytes[0] != 'M' || bytes[1] != 'Z') {
    *problem = "no MZ header";
    return false;
  }
  image->start = PeStart::kMsDos;
  uint64_t pe = ReadLe32(bytes + kPeOffsetField);
  if (!Holds(size, pe, kFileHeaderSize) || memcmp(bytes + pe, "PE\0\0", 4) != 0) {
    // Still a failure, but a 16-bit "NE" header is recorded so the refusal can name the file's
    // kind.
    if (Holds(size, pe, 2) && bytes[pe] == 'N' && bytes[pe + 1] == 'E') image->start = PeStart::kSixteenBit;
    *problem = "no PE header";
    return false;
  }
  image->start = PeStart::kPe;
  image->machine = ReadLe16(bytes + pe + 4);
  image->characteristics = ReadLe16(bytes + pe + 22);
  uint16_t sectionCount = ReadLe16(bytes + pe + 6);
  if (sectionCount > kMostSections) {
    *problem = "it has " + std::to_string(sectionCount) + " sections; Windows loads images of at most " +
               std::to_string(kMostSections);
    return false;
  }
  image->linkTimeOffset = pe + kLinkTimeField;
  uint16_t optionalSize = ReadLe16(bytes + pe + 20);
  image->optionalHeader = pe + kFileHeaderSize;
  // Fewer than 2 bytes leave no room for the magic read next.
  if (!Holds(size, image->optionalHeader, optionalSize) || optionalSize < 2) {
    *problem = "the optional header runs past the end";
    return false;
  }
  const uint8_t* optional = bytes + image->optionalHeader;
  uint16_t magic = ReadLe16(optional);
  // PE32+ has a wider image base and stack and heap sizes before its directories.
  uint64_t countField = magic == kPe32Magic ? 92 : magic == kPe32PlusMagic ? 108 : 0;
  if (countField == 0 || optionalSize < countField + 4) {
    *problem = "unknown optional header";
    return false;
  }
  image->magic = magic;
  image->subsystem = ReadLe16(optional + 68);
  image->sectionAlignment = ReadLe32(optional + 32);
  image->fileAlignment = ReadLe32(optional + 36);
  image->directoryTable = image->optionalHeader + countField + 4;
  uint64_t directoryCount = ReadLe32(optional + countField);
  // Directories are read only as far as both the stated count and the header's room allow, e.g. a
  // PE32 header of 224 bytes has room for (224 - 96) / 8 = 16.
  uint64_t room = (optionalSize - countField - 4) / 8;
  for (uint64_t i = 0; i < directoryCount && i < room; ++i) {
    const uint8_t* entry = bytes + image->directoryTable + 8 * i;
    image->directories.push_back({ReadLe32(entry), ReadLe32(entry + 4)});
  }
  uint64_t table = image->optionalHeader + optionalSize;
  if (!Holds(size, table, kSectionEntrySize * sectionCount)) {
    *problem = "the section table runs past the end";
    return false;
  }
  for (uint16_t i = 0; i < sectionCount; ++i) {
    PeSection s;
    s.headerOffset = table + kSectionEntrySize * i;
    const uint8_t* entry = bytes + s.headerOffset;
    s.virtualSize = ReadLe32(entry + kSectionVirtualSize);
    s.virtualAddress = ReadLe32(entry + kSectionVirtualAddress);
    s.rawSize = ReadLe32(entry + kSectionRawSize);
    s.rawOffset = ReadLe32(entry + kSectionRawOffset);
    // Checked against the whole file's size, not the bytes held, because ReadPeHeaders may be
    // given only the headers; a section with no raw bytes is not checked.
    if (s.rawSize != 0 && !Holds(fileSize, s.rawOffset, s.rawSize)) {
      *problem = "a section runs past the end";
      return false;
    }
    image->sections.push_back(s);
  }
  return true;
}

void RunningChecksum::Add(const uint8_t* bytes, size_t count) {
  length_ += count;
  size_t i = 0;
  // The byte held from the last Add was a word's low half, so this first byte is its high half.
  if (odd_ && count > 0) {
    sum_ = Fold(sum_ + (static_cast<uint32_t>(bytes[0]) << 8));
    odd_ = false;
    i = 1;
  }
  for (; i + 1 < count; i += 2) sum_ = Fold(sum_ + ReadLe16(bytes + i));
  if (i < count) {
    // The low half of a word whose high half comes with the next bytes.
    sum_ = Fold(sum_ + bytes[i]);
    odd_ = true;
  }
}

// One more fold brings the sum below 0x10000 before the file's length in bytes is added.
uint32_t RunningChecksum::Value() const { return static_cast<uint32_t>(Fold(sum_) + length_); }

uint32_t ImageChecksum(const uint8_t* bytes, size_t count, uint64_t checksumOffset) {
  static const uint8_t kZeros[4] = {};
  RunningChecksum sum;
  // A field lying past the bytes leaves every byte summed as it is.
  if (checksumOffset >= count) {
    sum.Add(bytes, count);
    return sum.Value();
  }
  // A field cut off by the end is zeroed only as far as the bytes go.
  size_t fieldEnd = checksumOffset + 4 < count ? static_cast<size_t>(checksumOffset + 4) : count;
  sum.Add(bytes, static_cast<size_t>(checksumOffset));
  sum.Add(kZeros, fieldEnd - static_cast<size_t>(checksumOffset));
  sum.Add(bytes + fieldEnd, count - fieldEnd);
  return sum.Value();
}

}  // namespace launcher_resources
