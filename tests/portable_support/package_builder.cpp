/*
 * Assembles packaged files and their parts from named fields. BuildPackage appends an encoded
 * header, and then the segments the music mode calls for, to a launcher image. BuildExtension lays
 * out an extension record byte by byte, and RestampExtension recomputes that record's checksum.
 * Program, StandInLauncher and StandInPlayer make images of set lengths from the seeded filler
 * that Bytes produces, so the same seed always gives the same bytes. Any change a test makes to a
 * record's bytes after the checksum start needs RestampExtension afterwards.
 */
#include "package_builder.h"

#include <stdio.h>
#include <stdlib.h>

#include "package_extension.h"

namespace fixture {

std::string BuildPackage(const std::string& launcher, const Package& package) {
  core::PackageHeader header = package.header;
  // Unless keepLengths is set, the header's lengths are replaced by the real segment sizes.
  // songLength is replaced only when the mode has music or a song was given. For example, mode 0
  // with an empty song keeps a songLength of 7 as set.
  if (!package.keepLengths) {
    header.projectorLength = static_cast<uint32_t>(package.projector.size());
    if (core::HasMusic(header) || !package.song.empty()) header.songLength = static_cast<uint32_t>(package.song.size());
  }
  uint8_t headerBytes[core::kPackageHeaderSize];
  core::EncodePackageHeader(header, headerBytes);
  std::string file = launcher;
  file.append(reinterpret_cast<const char*>(headerBytes), sizeof headerBytes);
  // headerOnly gives a file that ends right after the header, whatever lengths the header holds.
  if (package.headerOnly) return file;
  file += package.projector;
  // The song and player are written only when HasMusic holds. A song given with a music-less mode
  // still sets songLength above but is not written.
  if (core::HasMusic(header)) file += package.song + package.player;
  return file + package.trailing;
}

namespace {

// Little-endian, lowest byte first: 0x01020304 becomes the bytes 04 03 02 01.
void Append32(std::string* bytes, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes->push_back(static_cast<char>(value >> (8 * i)));
}

}  // namespace

// Laid out here on its own rather than by the library's writer, which
// refuses what hostile records need, and so that the two can be compared.
std::string BuildExtension(uint32_t runLimit, const BundleFiles& files) {
  std::string directory;
  std::string data;
  for (const auto& file : files) {
    // Each directory entry is the 32-bit size of the file's bytes, a 16-bit little-endian name
    // length, and then the name. Only the low 16 bits of a name's length are kept.
    Append32(&directory, static_cast<uint32_t>(file.second.size()));
    directory.push_back(static_cast<char>(file.first.size()));
    directory.push_back(static_cast<char>(file.first.size() >> 8));
    directory += file.first;
    data += file.second;
  }
  std::string record(reinterpret_cast<const char*>(core::kExtensionMagic), sizeof core::kExtensionMagic);
  Append32(&record, core::kExtensionVersion);
  // The declared total counts the fixed part, the directory and the data together.
  Append32(&record, static_cast<uint32_t>(core::kExtensionFixedSize + directory.size() + data.size()));
  Append32(&record, 0);
  Append32(&record, runLimit);
  Append32(&record, static_cast<uint32_t>(files.size()));
  Append32(&record, static_cast<uint32_t>(directory.size()));
  record += directory + data;
  // The checksum covers the directory and data, so it is taken only after they are appended.
  RestampExtension(&record);
  return record;
}

void RestampExtension(std::string* record) {
  // CRC-32 seeded with 0 over every byte from kExtensionChecksumStart to the end. The record must
  // be at least that long.
  uint32_t crc = core::Crc32(0, record->data() + core::kExtensionChecksumStart,
                             record->size() - core::kExtensionChecksumStart);
  core::SetExtensionChecksum(reinterpret_cast<uint8_t*>(&(*record)[0]), crc);
}

std::string Bytes(size_t count, uint32_t seed) {
  std::string bytes(count, '\0');
  // Each output byte is bits 16 to 23 of a linear congruential state that advances once per byte.
  uint32_t state = seed * 2654435761u + 1;
  for (size_t i = 0; i < count; ++i) {
    state = state * 1103515245u + 12345u;
    bytes[i] = static_cast<char>(state >> 16);
  }
  return bytes;
}

namespace {

// Writes a little-endian 16-bit value at a fixed offset. Both bytes must already exist in the
// string.
void Put16(std::string* bytes, size_t at, uint16_t value) {
  (*bytes)[at] = static_cast<char>(value);
  (*bytes)[at + 1] = static_cast<char>(value >> 8);
}

}  // namespace

std::string Program(size_t size, uint32_t seed, const ProgramHeaders& headers) {
  // The headers below need kSmallestProgram bytes, so a smaller request aborts the test process
  // with a message instead of writing past the end.
  if (size < kSmallestProgram) {
    fprintf(stderr, "fixture::Program: %zu bytes asked, a program takes at least %zu\n", size, kSmallestProgram);
    abort();
  }
  // The PE signature sits just past the 64-byte MS-DOS header. The optional header starts 24 bytes
  // later, after the 4-byte signature and the 20-byte file header.
  constexpr size_t kPeAt = 64;
  constexpr size_t kOptionalAt = kPeAt + 24;
  std::string bytes = std::string(kSmallestProgram, '\0') + Bytes(size - kSmallestProgram, seed);
  bytes[0] = 'M';
  bytes[1] = 'Z';
  // Offset 0x3C of the MS-DOS header is where the PE format keeps the position of the PE
  // signature.
  Put16(&bytes, 0x3C, kPeAt);
  bytes.replace(kPeAt, 4, std::string("PE\0\0", 4));
  Put16(&bytes, kPeAt + 4, headers.machine);
  // The optional header's size is 112 for PE32+ and 96 for PE32, which is each header's size with
  // zero data directories.
  Put16(&bytes, kPeAt + 20, headers.magic == 0x20B ? 112 : 96);  // no data directories
  Put16(&bytes, kPeAt + 22, headers.characteristics);
  Put16(&bytes, kOptionalAt, headers.magic);
  // The subsystem field lies 68 bytes into the optional header in both PE32 and PE32+.
  Put16(&bytes, kOptionalAt + 68, headers.subsystem);
  return bytes;
}

std::string StandInLauncher(Variant variant) {
  // The image's length equals the variant's package offset, so a package built on it has its
  // header exactly at PackageOffset. Each variant gets its own seed, so the two images differ.
  std::string bytes = Bytes(core::PackageOffset(variant), variant == Variant::kSix ? 61 : 91);
  bytes[0] = 'M';
  bytes[1] = 'Z';
  return bytes;
}

std::string StandInPlayer() { return StandInPlayer(core::SongFormat::kMidi); }

std::string StandInPlayer(core::SongFormat format) {
  // The seed is 17 plus the format's value, so each song format gets distinct filler.
  return Bytes(core::kPlayerImageSize, 17 + static_cast<uint32_t>(format));
}

void SetTitle(Package* package, const std::string& title) {
  // A title of kTitleFieldSize characters or more fills the field with no NUL, and a longer one is
  // cut.
  for (size_t i = 0; i < core::kTitleFieldSize; ++i) package->header.title[i] = i < title.size() ? title[i] : '\0';
}

core::PackageHeader HeaderOfLengths(uint8_t musicMode, uint32_t projectorLength, uint32_t songLength) {
  // Zero-initialised, so the title and every reserved field are zero.
  core::PackageHeader header = {};
  header.musicMode = musicMode;
  header.projectorLength = projectorLength;
  header.songLength = songLength;
  return header;
}

}  // namespace fixture
