/*
 * Converts the fixed 288-byte package header between raw bytes and PackageHeader, places the
 * segments that follow it and checks a packaged file against the package rules. Decoding reads
 * through a bounded Reader whose bytes past `available` come back as zero, so a header cut short
 * still decodes. CheckPackage decodes the header, plans the segments with PlanSegments and ORs in
 * one breach bit for each rule broken. Encoding writes the fields at the same offsets the decoder
 * reaches in sequence: 0, 1, 5, 9, 10, 11, 12, 16, 20, 21, 25, 29, 30 and 32.
 */
#include "package_layout.h"

#include "little_endian.h"
#include "paths.h"

namespace core {
namespace {

// `position` may run past `available`; every read beyond that point yields zero.
struct Reader {
  const uint8_t* bytes;
  size_t available;
  size_t position;
};

uint8_t ReadByte(Reader* reader) {
  uint8_t value = reader->position < reader->available ? reader->bytes[reader->position] : 0;
  // The position advances even past the end, so every field keeps its fixed offset and all later
  // fields also decode as zero.
  ++reader->position;
  return value;
}

void ReadBytes(Reader* reader, uint8_t* out, size_t count) {
  for (size_t i = 0; i < count; ++i) out[i] = ReadByte(reader);
}

// Byte by byte through ReadByte, so that a header cut short reads as zeros
// past its end instead of past the buffer.
uint32_t ReadUint32(Reader* reader) {
  uint32_t value = 0;
  // Least significant byte first: the bytes 01 02 00 00 give 0x0201, which is 513.
  for (int i = 0; i < 4; ++i) value |= static_cast<uint32_t>(ReadByte(reader)) << (8 * i);
  return value;
}

}  // namespace

void DecodePackageHeader(const uint8_t* bytes, size_t available, PackageHeader* header) {
  Reader reader = {bytes, available, 0};
  header->musicMode = ReadByte(&reader);
  header->projectorLength = ReadUint32(&reader);
  header->songLength = ReadUint32(&reader);
  header->reserved9 = ReadByte(&reader);
  header->reserved10 = ReadByte(&reader);
  header->placementMode = ReadByte(&reader);
  header->x = static_cast<int32_t>(ReadUint32(&reader));
  header->y = static_cast<int32_t>(ReadUint32(&reader));
  header->maximizeFlag = ReadByte(&reader);
  ReadBytes(&reader, header->reserved21, 4);
  ReadBytes(&reader, header->reserved25, 4);
  header->reserved29 = ReadByte(&reader);
  ReadBytes(&reader, header->skipped30, 2);
  // All 256 title bytes are read, then the last is forced to NUL, so a title with no NUL keeps at
  // most 255 characters.
  ReadBytes(&reader, reinterpret_cast<uint8_t*>(header->title), kTitleFieldSize);
  header->title[kTitleFieldSize - 1] = '\0';
}

void EncodePackageHeader(const PackageHeader& header, uint8_t out[kPackageHeaderSize]) {
  out[0] = header.musicMode;
  WriteLe32(out + 1, header.projectorLength);
  WriteLe32(out + 5, header.songLength);
  out[9] = header.reserved9;
  out[10] = header.reserved10;
  out[11] = header.placementMode;
  WriteLe32(out + 12, static_cast<uint32_t>(header.x));
  WriteLe32(out + 16, static_cast<uint32_t>(header.y));
  out[20] = header.maximizeFlag;
  for (int i = 0; i < 4; ++i) out[21 + i] = header.reserved21[i];
  for (int i = 0; i < 4; ++i) out[25 + i] = header.reserved25[i];
  out[29] = header.reserved29;
  out[30] = header.skipped30[0];
  out[31] = header.skipped30[1];
  // All 256 title bytes are written, including any after the first NUL.
  for (size_t i = 0; i < kTitleFieldSize; ++i) out[32 + i] = static_cast<uint8_t>(header.title[i]);
}

const char* VariantName(Variant variant) { return variant == Variant::kSix ? "six" : "nine"; }

const char* VariantLongName(Variant variant) {
  return variant == Variant::kSix ? "six-icon variant" : "nine-icon variant";
}

bool HasMusic(const PackageHeader& header) { return header.musicMode != kMusicNone; }

// Every mode other than kMusicOnce gives '1', kMusicNone included.
char LoopFlagCharacter(uint8_t musicMode) { return musicMode == kMusicOnce ? '0' : '1'; }

bool HasUsableLengths(const PackageHeader& header) {
  if (header.projectorLength == 0) return false;
  // The song length matters only when the header has music.
  return !HasMusic(header) || header.songLength != 0;
}

int PlanSegments(const PackageHeader& header, uint32_t packageOffset, Segment out[3]) {
  // Offsets are 64-bit so that adding two lengths of up to 0xFFFFFFFF cannot wrap. With the
  // six-icon offset 62464, the projector starts at 62752.
  uint64_t offset = static_cast<uint64_t>(packageOffset) + kPackageHeaderSize;
  out[0] = {kProjectorSegment, kProjectorFileName, offset, header.projectorLength};
  if (!HasMusic(header)) return 1;
  // The song follows the projector and the player follows the song, with its fixed length. A
  // projector of 1000 bytes at 62752 puts the song at 63752.
  offset += header.projectorLength;
  out[1] = {kSongSegment, kSongFileName, offset, header.songLength};
  offset += header.songLength;
  out[2] = {kPlayerSegment, kPlayerName, offset, kPlayerImageSize};
  return 3;
}

uint32_t CheckPackage(uint64_t fileSize, uint32_t packageOffset, const uint8_t* headerBytes,
                      size_t headerAvailable) {
  uint32_t breaches = kBreachNone;
  uint64_t headerEnd = static_cast<uint64_t>(packageOffset) + kPackageHeaderSize;
  // Decoding still runs after this breach; any bytes that are missing decode as zeros.
  if (fileSize < headerEnd || headerAvailable < kPackageHeaderSize) breaches |= kBreachNoHeader;

  PackageHeader header;
  DecodePackageHeader(headerBytes, headerAvailable, &header);
  bool titleHasNul = false;
  for (size_t i = 0; i < kTitleFieldSize; ++i) {
    size_t at = 32 + i;
    // Running out of available bytes counts as a NUL, matching the zeros the decoder supplies
    // there.
    if (at >= headerAvailable || headerBytes[at] == 0) {
      titleHasNul = true;
      break;
    }
  }
  if (!titleHasNul) breaches |= kBreachTitleWithoutNul;

  // These tables are indexed by segment position. The player's length is the fixed
  // kPlayerImageSize, so it has no bit for a zero or too-long length, only for being cut.
  static const uint32_t kZero[] = {kBreachZeroProjector, kBreachZeroSong, 0};
  static const uint32_t kCut[] = {kBreachProjectorCut, kBreachSongCut, kBreachPlayerCut};
  static const uint32_t kTooLong[] = {kBreachProjectorTooLong, kBreachSongTooLong, 0};
  Segment segments[3];
  int count = PlanSegments(header, packageOffset, segments);
  for (int i = 0; i < count; ++i) {
    if (segments[i].length == 0) breaches |= kZero[i];
    if (segments[i].offset + segments[i].length > fileSize) breaches |= kCut[i];
    if (segments[i].length > kLargestSegmentLength) breaches |= kTooLong[i];
  }
  return breaches;
}

}  // namespace core
