// The package appended to a launcher image: header record, segments and the
// rules a package must meet. Shared by the launcher, packtool and the tests.
#pragma once
#include <stddef.h>
#include <stdint.h>

namespace core {

// The build reads these three lengths from here: each launcher variant is
// padded to its package offset, the player to its image size.
constexpr uint32_t kSixIconPackageOffset = 62464;   // 0xF400
constexpr uint32_t kNineIconPackageOffset = 82944;  // 0x14400
constexpr uint32_t kPlayerImageSize = 17408;        // 0x4400
constexpr uint32_t kPackageHeaderSize = 288;        // 0x120
// The launcher reads a segment's length as signed 32-bit: one of 2 GiB or
// more counts as more than any file holds, however long the file is.
constexpr uint32_t kLargestSegmentLength = 0x7FFFFFFF;
constexpr size_t kTitleFieldSize = 256;

// The two builds of the launcher; they differ in their icons and in where
// the package starts, which is the exact length of their image.
enum class Variant { kSix, kNine };
constexpr Variant kVariants[] = {Variant::kSix, Variant::kNine};

constexpr uint32_t PackageOffset(Variant variant) {
  return variant == Variant::kSix ? kSixIconPackageOffset : kNineIconPackageOffset;
}
const char* VariantName(Variant variant);      // "six", "nine", as in "base-six.exe"
const char* VariantLongName(Variant variant);  // "six-icon variant"

// The music mode byte: any mode above once loops, so a package never reads
// as a mode it has no meaning for.
constexpr uint8_t kMusicNone = 0;
constexpr uint8_t kMusicOnce = 1;
constexpr uint8_t kMusicLoop = 2;  // as written; 2..255 all loop

// The placement mode byte: every mode but centre and at X,Y leaves the
// window where the projector puts it.
constexpr uint8_t kPlaceCentre = 0;
constexpr uint8_t kPlaceKeep = 1;  // as written; any other value keeps too
constexpr uint8_t kPlaceAt = 2;

// One record, fields in file order. Lengths are unsigned, X and Y signed.
struct PackageHeader {
  uint8_t musicMode;        // kMusicNone, kMusicOnce, other: loop
  uint32_t projectorLength;
  uint32_t songLength;
  uint8_t reserved9;
  uint8_t reserved10;
  uint8_t placementMode;    // kPlaceCentre, kPlaceAt, other: leave
  int32_t x;
  int32_t y;
  uint8_t maximizeFlag;
  uint8_t reserved21[4];
  uint8_t reserved25[4];
  uint8_t reserved29;
  uint8_t skipped30[2];     // never read by the launcher; kept for packtool show
  char title[kTitleFieldSize];  // always NUL-terminated after decoding
};

// Decodes the header from the bytes at the package offset. Bytes past
// `available` read as zero, as a header cut short by the end of the file does.
// A title field without NUL is cut at 255 characters.
void DecodePackageHeader(const uint8_t* bytes, size_t available, PackageHeader* header);
void EncodePackageHeader(const PackageHeader& header, uint8_t out[kPackageHeaderSize]);

bool HasMusic(const PackageHeader& header);
// '0' plays once (kMusicOnce), '1' loops (every other mode with music).
char LoopFlagCharacter(uint8_t musicMode);

// A length of 0 would make the reader take the whole image: the launcher
// would start a copy of itself as the projector, again and again.
bool HasUsableLengths(const PackageHeader& header);

enum SegmentId { kProjectorSegment, kSongSegment, kPlayerSegment };

struct Segment {
  SegmentId id;
  const char* fileName;  // name in the instance folder
  uint64_t offset;       // from the start of the packaged file
  uint32_t length;
};

// The segments the music mode calls for, in file order; returns their count (1 or 3).
int PlanSegments(const PackageHeader& header, uint32_t packageOffset, Segment out[3]);

// Every way in which a packaged file can break the rules of a valid package.
// Their names and texts are the packaging library's (package_reader.cpp).
enum PackageBreach : uint32_t {
  kBreachNone = 0,
  kBreachNoHeader = 1u << 0,          // fewer than 288 bytes after the package offset
  kBreachZeroProjector = 1u << 1,
  kBreachProjectorCut = 1u << 2,
  kBreachZeroSong = 1u << 3,
  kBreachSongCut = 1u << 4,
  kBreachPlayerCut = 1u << 5,
  kBreachTitleWithoutNul = 1u << 6,
  kBreachProjectorTooLong = 1u << 7,  // of kLargestSegmentLength + 1 bytes or more
  kBreachSongTooLong = 1u << 8,
};

// `headerBytes` are the raw bytes at the package offset (up to 288 of them).
uint32_t CheckPackage(uint64_t fileSize, uint32_t packageOffset, const uint8_t* headerBytes,
                      size_t headerAvailable);

}  // namespace core
